/*
 * Edits how synced clips are named, whether a suffix is added, which metadata rule applies and the
 * track name prefix. The constructor fills the widgets from the shared sync settings, save()
 * writes them back and reset() puts defaults into the widgets without touching the stored record.
 * Both rule lists depend on row number, item id and enumerator value being equal: loading selects
 * by row, while saving reads the id. _retranslate_ui rebuilds those lists from the record, so it
 * also affects what is selected.
 */
#include "settings/export_settings.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app_log.h"
#include "common/configuration_manager.h"
#include "components/combo_box.h"
#include "components/label.h"
#include "settings/help_tips.h"

namespace {

// Used by reset() only; the constructor shows the stored prefix, whatever it is.
const char* const kDefaultPrefix = "Trk";

// Takes the id out of the list item kept under Qt::UserRole, so saving does not depend on the row
// or on the translated label.
int current_id(const CustomComboBox* box)
{
    return box->current_data(Qt::UserRole).value<common::ListModel::Item>().first;
}

}  // namespace

ExportSettings::ExportSettings() : SettingsGroupFrame(QStringLiteral("Export"))
{
    const common::SyncSettings& record = ConfigurationManager::instance().sync_settings;
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(20, 20, 15, 20);
    layout->setSpacing(0);

    sync_clips_label = new Label(QString(), QStringLiteral("subTitle"));
    layout->addWidget(sync_clips_label);
    layout->addSpacing(10);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    name_label = new QLabel();
    name_label->setStyleSheet(QStringLiteral("color: #CCCCCC;"));
    grid->addWidget(name_label, 0, 0);
    name_combo_box = new CustomComboBox();
    // The model comes first, because an index can only select a row that is there. The enumerator
    // value serves as the row: a stored rule of 2 selects row 2, the video and audio entry, and
    // save() gets the id 2 back from it.
    name_combo_box->set_model(name_rules());
    name_combo_box->set_current_index(common::value(record.name_rule()));
    grid->addWidget(name_combo_box, 0, 1);
    add_suffix_check_box = new QCheckBox();
    add_suffix_check_box->setChecked(record.add_suffix_enabled());
    grid->addWidget(add_suffix_check_box, 1, 1);
    metadate_label = new QLabel();
    metadate_label->setStyleSheet(QStringLiteral("color: #CCCCCC;"));
    grid->addWidget(metadate_label, 2, 0);
    metadata_combo_box = new CustomComboBox();
    metadata_combo_box->setFixedWidth(271);
    metadata_combo_box->set_model(metadata());
    metadata_combo_box->set_current_index(common::value(record.metadata_rule()));
    // The tip view is built around the combo box and takes its place in the grid; the member for
    // the box is still the one read and set.
    combo_box_group = new MetadataTipView(metadata_combo_box);
    grid->addWidget(combo_box_group, 2, 1);
    name_label->setBuddy(name_combo_box);
    metadate_label->setBuddy(metadata_combo_box);
    layout->addLayout(grid);
    layout->addSpacing(20);

    fina_cut_pro_x_label = new Label(QString(), QStringLiteral("subTitle"));
    layout->addWidget(fina_cut_pro_x_label);
    auto* prefix_row = new QHBoxLayout();
    prefix_row->setContentsMargins(0, 0, 0, 0);
    prefix_row->setSpacing(20);
    name_prefix_label = new QLabel();
    name_prefix_label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 400; color: #CCCCCC;"));
    prefix_row->addWidget(name_prefix_label);
    track_prefix_input = new QLineEdit(record.prefix());
    track_prefix_input->setMinimumWidth(139);
    name_prefix_label->setBuddy(track_prefix_input);
    prefix_row->addWidget(track_prefix_input, 1);
    layout->addLayout(prefix_row);

    set_layout(layout);
    // Needs every widget created above, as it sets their texts without checking the pointers. It
    // also replaces both models and selects the stored rules again.
    _retranslate_ui();
    app_log::info("init export settings, name_rule {} add_suffix {} metadata_rule {} name_prefix {}",
                  common::value(record.name_rule()), bool_text(record.add_suffix_enabled()),
                  common::value(record.metadata_rule()), record.prefix().toStdString());
}

// A new rule belongs at the end, with the next number: an entry put in between would break the
// match of row and id or change the meaning of stored values.
std::shared_ptr<common::ListModel> ExportSettings::name_rules()
{
    return std::make_shared<common::ListModel>(QList<common::ListModel::Item>{
        {0, translate("setting_name_choose_video")},
        {1, translate("setting_name_choose_audio")},
        {2, translate("setting_name_choose_video_audio")},
        {3, translate("setting_name_choose_audio_video")},
    });
}

// The same numbering rule holds here, with ids 0 to 5 standing for metadata rules.
std::shared_ptr<common::ListModel> ExportSettings::metadata()
{
    return std::make_shared<common::ListModel>(QList<common::ListModel::Item>{
        {0, translate("setting_metadata_choose_video_only")},
        {1, translate("setting_metadata_choose_audio_only")},
        {2, translate("setting_metadata_choose_video_reel")},
        {3, translate("setting_metadata_choose_merge")},
        {4, translate("setting_metadata_choose_none_vedio")},
        {5, translate("setting_metadata_choose_none_audio")},
    });
}

void ExportSettings::save()
{
    common::SyncSettings& record = ConfigurationManager::instance().sync_settings;
    record.set_name_rule(common::from_value<common::ExportNameRule>(current_id(name_combo_box)));
    record.set_add_suffix_enabled(add_suffix_check_box->isChecked());
    record.set_metadata_rule(common::from_value<common::ExportMetaDataRule>(current_id(metadata_combo_box)));
    // Stored exactly as typed: an empty prefix is accepted and spaces are not trimmed.
    record.set_prefix(track_prefix_input->text());
    // Logs the values read back from the record, so the line shows what was stored rather than
    // what the widgets hold.
    app_log::info("save export settings, name_rule {} add_suffix {} metadata_rule {} name_prefix {}",
                  common::value(record.name_rule()), bool_text(record.add_suffix_enabled()),
                  common::value(record.metadata_rule()), record.prefix().toStdString());
}

// Row 0 in both lists, no suffix and the prefix Trk become visible at once but count only after
// save(). A language change before that puts the stored rules back into the lists.
void ExportSettings::reset()
{
    name_combo_box->set_current_index(0);
    add_suffix_check_box->setChecked(false);
    metadata_combo_box->set_current_index(0);
    track_prefix_input->setText(QString::fromLatin1(kDefaultPrefix));
}

void ExportSettings::changeEvent(QEvent* event)
{
    handle_change_event(event);
    SettingsGroupFrame::changeEvent(event);
}

void ExportSettings::_retranslate_ui()
{
    set_title(translate("setting_export"));
    sync_clips_label->setText(translate("setting_export_sync_clips_title"));
    name_label->setText(translate("setting_export__name_title"));
    add_suffix_check_box->setText(translate("setting_export_add_sync_info"));
    metadate_label->setText(translate("setting_export__metadata_title"));
    fina_cut_pro_x_label->setText(translate("setting_export_final_cut_title"));
    name_prefix_label->setText(translate("setting_export_final_cut_content"));
    // The lists come back in the new language on the stored rules: an unsaved rule choice goes.
    name_combo_box->set_model(name_rules());
    metadata_combo_box->set_model(metadata());
    // Only the two rules are read again. The suffix check box and the prefix field keep edits not
    // yet saved, because nothing here sets their values.
    const common::SyncSettings& record = ConfigurationManager::instance().sync_settings;
    name_combo_box->set_current_index(common::value(record.name_rule()));
    metadata_combo_box->set_current_index(common::value(record.metadata_rule()));
}
