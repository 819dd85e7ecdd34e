/*
 * Three check-box groups carry options between the shared sync_settings record and the screen.
 * Each constructor builds its boxes from the record, save() copies the boxes back, and reset()
 * changes the boxes alone. Nothing here writes to storage: SyncSettings::done() calls save() on
 * the groups first and then has the ConfigurationManager store the record. Visible text is set in
 * the _retranslate_ui() methods, which the constructors call once their widgets exist.
 */
#include "settings/option_groups.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app_log.h"
#include "common/configuration_manager.h"
#include "components/label.h"
#include "settings/help_tips.h"

// ---- ImportSettings

ImportSettings::ImportSettings() : SettingsGroupFrame(QStringLiteral("Import"))
{
    // The constructor only reads the record, hence the const reference. The check box is a copy of
    // its value from here on, so a later change to the record does not show in a group that is
    // already built.
    const common::SyncSettings& record = ConfigurationManager::instance().sync_settings;
    auto* layout = new QVBoxLayout();
    layout->setAlignment(Qt::AlignTop);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    audio_timecode_label = new Label(QString(), QStringLiteral("subTitle"));
    layout->addWidget(audio_timecode_label);
    layout->addSpacing(9);
    read_audio_timecode_check_box = new QCheckBox();
    read_audio_timecode_check_box->setChecked(record.audio_time_code_enabled());
    layout->addWidget(read_audio_timecode_check_box);
    layout->addSpacing(90);
    set_layout(layout);
    // Must come after the label and the check box are created, because it writes to both. Until
    // this call the label is empty and the box has no text.
    _retranslate_ui();
    app_log::info("import settings init, read_audio_timecode {}", bool_text(record.audio_time_code_enabled()));
}

// Changes the record in memory. A caller that wants the choice to outlast the program must store
// the configuration afterwards, as SyncSettings::done() does.
void ImportSettings::save()
{
    const bool read_audio_timecode = read_audio_timecode_check_box->isChecked();
    app_log::info("save import settings, read_audio_timecode {}", bool_text(read_audio_timecode));
    ConfigurationManager::instance().sync_settings.set_audio_time_code_enable(read_audio_timecode);
}

void ImportSettings::reset()
{
    // The default is on. The record keeps its old value until save(), so a reset that is not
    // followed by Done is lost with the dialog.
    read_audio_timecode_check_box->setChecked(true);
}

void ImportSettings::changeEvent(QEvent* event)
{
    // Both calls are needed. I18nMixin is a second base class that Qt's event dispatch does not
    // reach, so the event is handed to it here, and the call below keeps the frame's own reaction
    // to style, font and enabled changes.
    handle_change_event(event);
    SettingsGroupFrame::changeEvent(event);
}

void ImportSettings::_retranslate_ui()
{
    set_title(translate("setting_import"));
    audio_timecode_label->setText(translate("setting_import_audiotc_tilel"));
    read_audio_timecode_check_box->setText(translate("setting_import_audiotc_content"));
}

// ---- SynchronisationBehaviorSettings

SynchronisationBehaviorSettings::SynchronisationBehaviorSettings()
    : SettingsGroupFrame(QStringLiteral("Synchronisation Behavior"))
{
    const common::SyncSettings& record = ConfigurationManager::instance().sync_settings;
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(20, 20, 26, 40);
    layout->setSpacing(20);
    layout->setAlignment(Qt::AlignTop);
    auto_set_groups_check_box = new QCheckBox();
    auto_set_groups_check_box->setChecked(record.auto_set_groups_enabled());
    layout->addWidget(auto_set_groups_check_box);
    linear_time_mode_check_box = new QCheckBox();
    linear_time_mode_check_box->setChecked(record.linear_timeline_mode_enabled());
    // The tip view is given the check box and goes into the layout in its place, so the box itself
    // is not added to this layout. It must therefore exist before the view.
    group = new LinearTimeModeTipView(linear_time_mode_check_box);
    group->set_placement(ToolTipPlacement::Bottom);
    layout->addWidget(group);
    set_layout(layout);
    _retranslate_ui();
    app_log::info("init sync behavior settings, auto_set_groups {} linear_time_mode {}",
                  bool_text(record.auto_set_groups_enabled()), bool_text(record.linear_timeline_mode_enabled()));
}

void SynchronisationBehaviorSettings::save()
{
    const bool auto_set_groups = auto_set_groups_check_box->isChecked();
    const bool linear_time_mode = linear_time_mode_check_box->isChecked();
    app_log::info("save sync behavior settings, auto_set_groups {} linear_time_mode {}",
                  bool_text(auto_set_groups), bool_text(linear_time_mode));
    // A reference, not a copy: the two setters have to reach the shared record that is stored and
    // sent to the engine later.
    common::SyncSettings& record = ConfigurationManager::instance().sync_settings;
    record.set_auto_set_groups_enabled(auto_set_groups);
    record.set_linear_timeline_mode_enabled(linear_time_mode);
}

void SynchronisationBehaviorSettings::reset()
{
    // The two defaults differ: automatic groups are on, linear time mode is off.
    auto_set_groups_check_box->setChecked(true);
    linear_time_mode_check_box->setChecked(false);
}

void SynchronisationBehaviorSettings::changeEvent(QEvent* event)
{
    handle_change_event(event);
    SettingsGroupFrame::changeEvent(event);
}

void SynchronisationBehaviorSettings::_retranslate_ui()
{
    set_title(translate("setting_sync_behavior"));
    auto_set_groups_check_box->setText(translate("setting_sync_behavior_auto_groups"));
    linear_time_mode_check_box->setText(translate("setting_sync_behavior_mode"));
}

// ---- OtherOptions

OtherOptions::OtherOptions() : SettingsGroupFrame(QStringLiteral("Other Options"))
{
    const common::SyncSettings& record = ConfigurationManager::instance().sync_settings;
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(23, 18, 0, 18);
    mute_audio_timecode_check_box = new QCheckBox();
    mute_audio_timecode_check_box->setChecked(record.mute_audio_timecode_enabled());
    // AlignLeft keeps the box at its preferred width instead of stretching it over the whole row.
    layout->addWidget(mute_audio_timecode_check_box, 0, Qt::AlignLeft);
    set_layout(layout);
    _retranslate_ui();
    app_log::info("init other options, mute_audio_timecode {}", bool_text(record.mute_audio_timecode_enabled()));
}

void OtherOptions::save()
{
    const bool mute = mute_audio_timecode_check_box->isChecked();
    app_log::info("save other options, mute_audio_timecode {}", bool_text(mute));
    ConfigurationManager::instance().sync_settings.set_mute_audio_timecode_enabled(mute);
}

void OtherOptions::reset()
{
    // On by default, like the audio timecode box of the import group.
    mute_audio_timecode_check_box->setChecked(true);
}

void OtherOptions::changeEvent(QEvent* event)
{
    handle_change_event(event);
    SettingsGroupFrame::changeEvent(event);
}

void OtherOptions::_retranslate_ui()
{
    set_title(translate("setting_other_options_title"));
    mute_audio_timecode_check_box->setText(translate("setting_other_options_content"));
}
