// The Read Audio TC dialog: reads the LTC of the chosen files again at a chosen frame rate,
// track, channel and frame offset, all files in one bridge call. The rate and the offset of the
// last confirmed read are offered again at the next opening (for the life of the process).
#pragma once

#include <memory>

#include "common/i18n_extensions.h"
#include "common/sync_sdk_wrapper.h"
#include "components/mask_dialog.h"

class Button;
class CustomComboBox;
class FrameRateListModel;
class Label;
class QSpinBox;

class ReadAudioTCDialog : public I18nWidget<MaskDialog>
{
    Q_OBJECT

public:
    // Runs a dialog for files over parent (the main window) and returns when it has closed.
    static void show_dialog(const MediaInfoList& files, QWidget* parent);

    ReadAudioTCDialog(const MediaInfoList& files, QWidget* parent);

    static int last_frame_rate_index;
    static int last_offset;

    Label* title_label = nullptr;
    Label* file_count_label = nullptr;
    Label* framerate_label = nullptr;
    Label* track_label = nullptr;
    Label* channel_label = nullptr;
    Label* range_label = nullptr;
    Button* cancel_button = nullptr;
    Button* export_button = nullptr;

    CustomComboBox* frame_rate_combo_box() const { return _frame_rate_combo_box; }
    CustomComboBox* track_combo_box() const { return _track_combo_box; }
    CustomComboBox* channel_combo_box() const { return _channel_combo_box; }
    QSpinBox* offset_spin_box() const { return _offset_spin_box; }

public slots:
    void on_cancel();
    void on_confirm();

protected:
    void _retranslate_ui() override;

private:
    void _setup_ui();
    // Track and channel choices: "Auto", then 1 up to the most tracks, and the most channels of
    // any track, among the files.
    void _set_files(const MediaInfoList& files);
    void _set_style_sheet();

    MediaInfoList _files;
    int _file_count = 0;
    CustomComboBox* _frame_rate_combo_box = nullptr;
    std::shared_ptr<FrameRateListModel> _frame_rates_model;
    CustomComboBox* _track_combo_box = nullptr;
    CustomComboBox* _channel_combo_box = nullptr;
    QSpinBox* _offset_spin_box = nullptr;
};
