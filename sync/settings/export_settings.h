// The Export group of the sync-settings page: synced-clip naming, sync-info suffix, metadata
// rule and the Final Cut Pro X subrole prefix.
#pragma once

#include <memory>

#include "common/i18n_extensions.h"
#include "common/list_model.h"
#include "settings/settings_group_frame.h"

class CustomComboBox;
class Label;
class MetadataTipView;
class QCheckBox;
class QLabel;
class QLineEdit;

class ExportSettings : public SettingsGroupFrame, public I18nMixin
{
    Q_OBJECT

public:
    ExportSettings();

    // Rows whose ids are their row numbers and the record's enumerator values, labels in the
    // language of the moment.
    static std::shared_ptr<common::ListModel> name_rules();
    static std::shared_ptr<common::ListModel> metadata();

    void save() override;
    void reset() override;

    Label* sync_clips_label;
    QLabel* name_label;
    CustomComboBox* name_combo_box;
    QCheckBox* add_suffix_check_box;
    QLabel* metadate_label;
    CustomComboBox* metadata_combo_box;
    MetadataTipView* combo_box_group;
    Label* fina_cut_pro_x_label;
    QLabel* name_prefix_label;
    QLineEdit* track_prefix_input;

protected:
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;
};
