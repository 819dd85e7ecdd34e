// The AAF export form for Avid Media Composer: file name, Finder tags (macOS), target folder,
// AAF flavour and project frame rate; Export runs the "exportAAF" job under a progress card.
#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "common/i18n_extensions.h"
#include "common/records.h"
#include "components/mask_dialog.h"

class CustomComboBox;
class FrameRateListModel;
class Label;
class MultiSelectionCombox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class ToastManager;

class ExportAAFDialog : public I18nWidget<MaskDialog>
{
    Q_OBJECT

public:
    explicit ExportAAFDialog(QWidget* parent = nullptr);

    void setup_ui();
    void _init_data();
    void _set_style_sheet();
    // The tag step of a successful export, on the job's thread.
    static void _tag_file(const QString& file, const QList<common::Tag>& items);

    QString _directory;
    ToastManager* _info_bar_manager;
    Label* file_name_label = nullptr;
    QLineEdit* file_name_input = nullptr;
    Label* tags_label = nullptr;                     // macOS only
    MultiSelectionCombox* tag_combo_box = nullptr;   // macOS only
    Label* location_label = nullptr;
    QPushButton* select_folder_button = nullptr;
    Label* aaf_type_label = nullptr;
    CustomComboBox* aaf_type_combo_box = nullptr;
    Label* frame_rate_label = nullptr;
    std::shared_ptr<FrameRateListModel> _frame_rates_model;
    CustomComboBox* frame_rates_combo_box = nullptr;
    QCheckBox* include_synced_subclips = nullptr;
    QPushButton* cancel_btn = nullptr;
    QPushButton* export_btn = nullptr;

public slots:
    void select_location();
    void on_export();
    void on_cancel();
    void on_loading_ok();

protected:
    void _retranslate_ui() override;
};
