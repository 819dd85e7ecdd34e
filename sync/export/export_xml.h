// The XML-family export form: XMEML for Premiere Pro CC and Final Cut Pro 7, FCPXML for Final
// Cut Pro X 10.4/10.3/10.2 and DaVinci Resolve. It takes its frame rate, audio rate and video
// sizes from the imported media, keeps the video-format list and the size fields in step, and
// Export runs one job on a worker thread under a progress card.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

#include "common/records.h"
#include "export/export_form.h"
#include "export/resolutions.h"

class AudioFormatListModel;
class CustomComboBox;
class FrameRateListModel;
class Label;
class QCheckBox;
class QFrame;
class QPushButton;
class QSpinBox;
class ToastManager;
class VideoFormatListModel;

// The formats of the list, in its order: (engine type, label). DaVinci shares type 2 with
// Final Cut Pro X 10.4 and is told apart by its label.
struct XmlFormat {
    using Value = QPair<int, QString>;
    static Value PremiereProCC() { return {0, QStringLiteral("Premiere Pro CC")}; }
    static Value DaVinci() { return {2, QStringLiteral("DaVinci")}; }
    static Value FinalCutPro7() { return {1, QStringLiteral("Final Cut Pro 7")}; }
    static Value FinalCutProX104() { return {2, QStringLiteral("Final Cut Pro X10.4.x(Vrtdion 1.7)")}; }
    static Value FinalCutProX103() { return {3, QStringLiteral("Final Cut Pro X10.3.x(Vrtdion 1.6)")}; }
    static Value FinalCutProX102() { return {4, QStringLiteral("Final Cut Pro X10.2.x(Vrtdion 1.5)")}; }
    static QList<Value> values()
    {
        return {PremiereProCC(), DaVinci(), FinalCutPro7(), FinalCutProX104(), FinalCutProX103(), FinalCutProX102()};
    }
};

class ExportXmlDialog : public ExportForm
{
    Q_OBJECT

public:
    explicit ExportXmlDialog(QWidget* parent = nullptr);

    void setup_ui();
    QSpinBox* _create_resolution_input();
    void _init_data();

    std::optional<ResolutionOption> _current_resolution_option() const;
    int _custom_resolution_index() const;
    void _set_resolution_fields(int width, int height);
    void _refresh_video_format_model(bool preserve_selection = false);

    // The tag step of a successful export, on the job's thread.
    static void _tag_file(const QString& file, const QList<common::Tag>& items);

    std::shared_ptr<FrameRateListModel> _frame_rates_model;
    QList<ResolutionOption> _source_resolutions;
    ResolutionOption _auto_resolution;
    bool _setting_resolution_fields = false;
    ToastManager* _toast_manager = nullptr;

    Label* xml_label = nullptr;
    CustomComboBox* xml_format_combox = nullptr;
    QCheckBox* open_in_final_cut_pro_x = nullptr;
    QCheckBox* include_synced_subclips = nullptr;
    QPushButton* help_button = nullptr;
    Label* frame_rate_label = nullptr;
    CustomComboBox* project_frame_rate_combox = nullptr;
    Label* project_video_format_label = nullptr;
    CustomComboBox* video_format_combox = nullptr;
    std::shared_ptr<VideoFormatListModel> _video_formats_model;
    QSpinBox* video_width_input = nullptr;
    Label* video_dimension_separator = nullptr;
    QSpinBox* video_height_input = nullptr;
    Label* audio_format_label = nullptr;
    CustomComboBox* audio_format_combox = nullptr;
    std::shared_ptr<AudioFormatListModel> _audio_formats_model;
    QFrame* dialog_buttons = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* export_button = nullptr;

public slots:
    void select_location() override;
    void on_cancel();
    void xml_format_changed();
    void show_tooltip();
    void video_format_selection_changed(int index = -1);
    void video_resolution_edited(int value);
    void on_export();

protected:
    void _retranslate_ui() override;
    void showEvent(QShowEvent* e) override;
};
