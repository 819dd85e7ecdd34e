// The AAF export form for Avid Media Composer: file name, Finder tags (macOS), target folder,
// AAF flavour and project frame rate; Export runs the "exportAAF" job under a progress card.
#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "common/records.h"
#include "export/export_form.h"

class CustomComboBox;
class FrameRateListModel;
class Label;
class QCheckBox;
class QPushButton;
class ToastManager;

class ExportAAFDialog : public ExportForm
{
    Q_OBJECT

public:
    explicit ExportAAFDialog(QWidget* parent = nullptr);

    void setup_ui();
    void _init_data();
    // The tag step of a successful export, on the job's thread.
    static void _tag_file(const QString& file, const QList<common::Tag>& items);

    ToastManager* _info_bar_manager;
    Label* aaf_type_label = nullptr;
    CustomComboBox* aaf_type_combo_box = nullptr;
    Label* frame_rate_label = nullptr;
    std::shared_ptr<FrameRateListModel> _frame_rates_model;
    CustomComboBox* frame_rates_combo_box = nullptr;
    QCheckBox* include_synced_subclips = nullptr;
    QPushButton* cancel_btn = nullptr;
    QPushButton* export_btn = nullptr;

public slots:
    void select_location() override;
    void on_export();
    void on_cancel();

protected:
    void _retranslate_ui() override;
};
