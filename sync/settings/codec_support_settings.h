// The foldable Codec Support section of the sync-settings page: importer versions and the
// choice of MXF audio tracks to import.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <utility>

#include "common/i18n_extensions.h"

class Label;
class MetadataComboBox;

class CodecSupportSettings : public QFrame, public I18nMixin
{
    Q_OBJECT

public:
    CodecSupportSettings();

    // (MXFImportAudioType value, label) pairs in the language of the moment.
    static QList<std::pair<int, QString>> metadata();

    void save();
    void reset();

    Label* red_importer_label;
    Label* r3d_api_info_label;
    Label* video_formats_label;
    Label* video_format_info_label;
    Label* mix_importer_label;
    Label* mix_importer_info_label;
    Label* metadata_label;
    MetadataComboBox* metadata_combo_box;

protected:
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;

private:
    void _setup_ui();
    void _set_style_sheet();
};
