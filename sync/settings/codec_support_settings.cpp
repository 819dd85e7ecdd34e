/*
 * Shows fixed importer texts in read-only rows and lets the user choose which MXF audio tracks to
 * import. The choice is loaded from the shared sync settings at construction and goes back to them
 * only through save(); reset() changes the combo box alone. Labels are created empty and get their
 * texts in _retranslate_ui, which therefore needs all widgets to exist.
 */
#include "settings/codec_support_settings.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>

#include "app_log.h"
#include "common/configuration_manager.h"
#include "components/combo_box.h"
#include "components/label.h"

namespace {

// Fixed texts: neither translated nor read from the libraries.
const char* const kR3dInfo = "R3DAPI 8.0.0-49A09(20201217 Mx64S) R3DSDK 8.0.0-49A09(20201217 Mx64D)";
const char* const kVideoFormatsInfo = "Pro Video Formats 2.2.6";
const char* const kMxfImporterInfo = "Apple Pro Video Formats MXF Importer";

}  // namespace

CodecSupportSettings::CodecSupportSettings() : QFrame(nullptr)
{
    _set_style_sheet();
    _setup_ui();
}

// The number, not the position or the label, is what gets stored: choosing the entry with id 2
// makes check_id() return 2, and save() converts that to the enumerator of value 2. Changing an id
// would give settings already stored another meaning.
QList<std::pair<int, QString>> CodecSupportSettings::metadata()
{
    return {
        {0, translate("setting_codec_metadata_all_tracks")},
        {1, translate("setting_codec_metadata_tracks_12")},
        {2, translate("setting_codec_metadata_tracks_14")},
        {3, translate("setting_codec_metadata_tracks_18")},
    };
}

void CodecSupportSettings::_setup_ui()
{
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(15);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setColumnStretch(1, 1);
    // Creates one caption and content pair in grid columns 0 and 1 and assigns both to the members
    // passed by reference.
    const auto row = [grid](int number, Label*& caption, Label*& content) {
        caption = new Label(QString(), QStringLiteral("field"));
        content = new Label(QString(), QStringLiteral("content"));
        grid->addWidget(caption, number, 0);
        grid->addWidget(content, number, 1);
    };
    row(0, red_importer_label, r3d_api_info_label);
    row(1, video_formats_label, video_format_info_label);
    row(2, mix_importer_label, mix_importer_info_label);

    const common::SyncSettings& record = ConfigurationManager::instance().sync_settings;
    metadata_combo_box = new MetadataComboBox(metadata(), this);
    // Selects the stored choice by its id, so the entries must already be in the box.
    metadata_combo_box->set_check_id(common::value(record.mxf_import_audio_type()));
    metadata_label = new Label(QString(), QStringLiteral("field"));
    metadata_label->setBuddy(metadata_combo_box);
    auto* choice = new QHBoxLayout();
    choice->setContentsMargins(0, 0, 0, 0);
    choice->setSpacing(19);
    choice->addWidget(metadata_label);
    choice->addWidget(metadata_combo_box, 1);
    // Caption and box share the content column of row 3, which leaves the caption column empty
    // there.
    grid->addLayout(choice, 3, 1);
    _retranslate_ui();
    app_log::info("init codec settings, mxf_import_audio_type {}", common::value(record.mxf_import_audio_type()));
}

void CodecSupportSettings::_set_style_sheet()
{
    // The attribute selectors tell captions from contents by the style names given when the labels
    // are created; a renamed style has to change in both places.
    setStyleSheet(QStringLiteral(
        "CodecSupportSettings { background: rgba(64, 64, 64, 1); border-radius: 8px; }\n"
        "Label[style=\"field\"] { color: rgba(140, 140, 140, 1); font-size: 16px; font-weight: 700; }\n"
        "Label[style=\"content\"] { background: rgba(77, 77, 77, 1); border-radius: 8px;"
        " padding: 12px 0px 10px 17px; font-size: 14px; color: rgba(140, 140, 140, 1); }"));
}

void CodecSupportSettings::save()
{
    // Read once, so that the logged id and the stored one are the same.
    const int id = metadata_combo_box->check_id();
    app_log::info("save codec settings, mxf_import_audio_type {}", id);
    ConfigurationManager::instance().sync_settings.set_mxf_import_audio_type(
        common::from_value<common::MXFImportAudioType>(id));
}

void CodecSupportSettings::reset()
{
    // Id 0 is the all-tracks entry. The stored setting stays as it was until save() is called.
    metadata_combo_box->set_check_id(0);
}

void CodecSupportSettings::changeEvent(QEvent* event)
{
    handle_change_event(event);
    QFrame::changeEvent(event);
}

void CodecSupportSettings::_retranslate_ui()
{
    red_importer_label->setText(translate("setting_codec_red_importer_title"));
    r3d_api_info_label->setText(QString::fromLatin1(kR3dInfo));
    video_formats_label->setText(translate("setting_codec_video_formats_title"));
    video_format_info_label->setText(QString::fromLatin1(kVideoFormatsInfo));
    mix_importer_label->setText(translate("setting_codec_mxf_import_title"));
    mix_importer_info_label->setText(QString::fromLatin1(kMxfImporterInfo));
    metadata_label->setText(translate("setting_export__metadata_title"));
    // The entries hold text already translated when the list was built, so a new language needs a
    // new list.
    metadata_combo_box->set_items(metadata());
}
