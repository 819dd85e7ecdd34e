/*
 * Builds the XML export form, takes its defaults from the imported media and turns the chosen
 * settings into one export job. Construction has a fixed order: setup_ui creates widgets and
 * models, then _init_data reads the media and selects matching rows. Picking a video format writes
 * its size into the two number fields, and editing a field moves the list to its Custom entry; a
 * shared flag keeps the first from setting off the second. on_export takes the size from the
 * fields, checks the input, then starts the job and opens its progress card.
 */
#include "export/export_xml.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "app_log.h"
#include "common/list_model.h"
#include "common/sync_sdk_wrapper.h"
#include "components/combo_box.h"
#include "components/combo_popup.h"
#include "components/info_bar.h"
#include "components/label.h"
#include "components/tool_tip.h"
#include "export/export_jobs.h"
#include "export/finder_tags.h"
#include "export/loading.h"
#include "export/models.h"
#include "export/multi_selection_combo_box.h"
#include "utils.h"

namespace {

// The log calls take std::string, so QString values are converted first, as UTF-8.
std::string text(const QString& value)
{
    return value.toStdString();
}

}  // namespace

// The frame-rate model must exist before setup_ui, which hands it to a combo box. _auto_resolution
// starts as the choice for an empty media list, because setup_ui ends in _retranslate_ui and so
// builds the video-format list once before _init_data has looked at the media.
ExportXmlDialog::ExportXmlDialog(QWidget* parent)
    : ExportForm(parent)
    , _frame_rates_model(project_frame_rates_model())
    , _auto_resolution(choose_auto_resolution({}))
{
    _toast_manager = new ToastManager;
    // Qt deletes the toast manager together with its parent, so no destructor has to.
    _toast_manager->setParent(this);
    // _init_data selects rows in combo boxes and models that setup_ui creates, so these calls
    // cannot change places.
    setup_ui();
    _init_data();
    _set_style_sheet();
}

// Lays the form out as a two-column grid, with row counting the next free line. The final
// _retranslate_ui call fills in the captions and needs the widgets created above it.
void ExportXmlDialog::setup_ui()
{
    auto* root_layout = new QVBoxLayout;
    root_layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QGridLayout;
    form->setVerticalSpacing(15);
    form->setColumnStretch(0, 35);
    form->setColumnStretch(1, 65);
    // The destination rows come first; the return value is the next free grid row, from which the
    // rest of the form counts on.
    int row = _add_destination_rows(form, QStringLiteral("Velmora XML 1"));

    xml_label = new Label;
    xml_format_combox = new CustomComboBox;
    QList<common::ListModel::Item> xml_formats;
    for (const auto& format : XmlFormat::values())
        xml_formats << format;
    xml_format_combox->set_model(std::make_shared<common::ListModel>(xml_formats));
    // Connected after set_model, because the slot uses open_in_final_cut_pro_x, which is still
    // null at this point.
    connect(xml_format_combox, &CustomComboBox::current_index_changed, this, &ExportXmlDialog::xml_format_changed);
    form->setRowMinimumHeight(row, 40);
    form->addWidget(xml_label, row, 0);
    form->addWidget(xml_format_combox, row, 1);
    ++row;

    auto* checkbox_layout = new QHBoxLayout;
    open_in_final_cut_pro_x = new QCheckBox;
    // Starts hidden; xml_format_changed shows it when the chosen format and platform allow it.
    open_in_final_cut_pro_x->setVisible(false);
    include_synced_subclips = new QCheckBox;
    help_button = new QPushButton;
    help_button->setProperty("style", QStringLiteral("help"));
    connect(help_button, &QPushButton::clicked, this, &ExportXmlDialog::show_tooltip);
    checkbox_layout->addWidget(open_in_final_cut_pro_x);
    checkbox_layout->addSpacing(63);
    checkbox_layout->addWidget(include_synced_subclips);
    checkbox_layout->addSpacing(10);
    checkbox_layout->addWidget(help_button);
    form->setRowMinimumHeight(row, 38);
    // One row high and two columns wide, so the group sits at the right edge of the whole form
    // instead of inside one column.
    form->addLayout(checkbox_layout, row, 0, 1, 2, Qt::AlignRight);
    ++row;

    frame_rate_label = new Label;
    project_frame_rate_combox = new CustomComboBox;
    project_frame_rate_combox->set_model(_frame_rates_model);
    // A provisional row: _init_data moves the selection to row 0 and then to the row that matches
    // the media.
    project_frame_rate_combox->set_current_index(2);
    form->setRowMinimumHeight(row, 40);
    form->addWidget(frame_rate_label, row, 0);
    form->addWidget(project_frame_rate_combox, row, 1);
    ++row;

    project_video_format_label = new Label;
    auto* video_frame_layout = new QHBoxLayout;
    video_frame_layout->setContentsMargins(0, 0, 0, 0);
    video_frame_layout->setSpacing(6);
    video_format_combox = new CustomComboBox;
    video_format_combox->setMinimumWidth(230);
    // Appended to the present style sheet, since setStyleSheet replaces the old text and would
    // drop the rules already there.
    video_format_combox->setStyleSheet(video_format_combox->styleSheet() +
                                       QStringLiteral("\nCustomComboBox {text-align: center; padding-left: 8px; "
                                                      "padding-right: 40px;}"));
    // The presets alone until the first rebuild, which keeps the current one.
    _video_formats_model = video_formats_model();
    video_format_combox->set_model(_video_formats_model);
    // The slot writes into the size fields, so the selection must not change between this line and
    // the creation of both fields below.
    connect(video_format_combox, &CustomComboBox::current_index_changed, this,
            &ExportXmlDialog::video_format_selection_changed);
    video_width_input = _create_resolution_input();
    connect(video_width_input, &QSpinBox::valueChanged, this, &ExportXmlDialog::video_resolution_edited);
    video_height_input = _create_resolution_input();
    connect(video_height_input, &QSpinBox::valueChanged, this, &ExportXmlDialog::video_resolution_edited);
    video_dimension_separator = new Label(QStringLiteral("\u00D7"));
    video_dimension_separator->setAlignment(Qt::AlignCenter);
    video_dimension_separator->setFixedWidth(12);
    video_frame_layout->addWidget(video_format_combox, 1);
    video_frame_layout->addWidget(video_width_input);
    video_frame_layout->addWidget(video_dimension_separator);
    video_frame_layout->addWidget(video_height_input);
    form->setRowMinimumHeight(row, 40);
    form->addWidget(project_video_format_label, row, 0);
    form->addLayout(video_frame_layout, row, 1);
    ++row;

    audio_format_label = new Label;
    audio_format_combox = new CustomComboBox;
    _audio_formats_model = audio_formats_model();
    audio_format_combox->set_model(_audio_formats_model);
    form->setRowMinimumHeight(row, 40);
    form->addWidget(audio_format_label, row, 0);
    form->addWidget(audio_format_combox, row, 1);

    dialog_buttons = new QFrame(this);
    auto* bottom_layout = new QHBoxLayout(dialog_buttons);
    bottom_layout->setContentsMargins(0, 0, 0, 0);
    bottom_layout->setSpacing(80);
    bottom_layout->setAlignment(Qt::AlignCenter | Qt::AlignBottom);
    cancel_button = new QPushButton(translate("xml_cancel"));
    cancel_button->setProperty("style", QStringLiteral("secondary"));
    connect(cancel_button, &QPushButton::clicked, this, &ExportXmlDialog::on_cancel);
    set_escape_button(cancel_button);
    export_button = new QPushButton(translate("xml_export"));
    export_button->setProperty("style", QStringLiteral("primary"));
    connect(export_button, &QPushButton::clicked, this, &ExportXmlDialog::on_export);
    bottom_layout->addWidget(cancel_button);
    bottom_layout->addWidget(export_button);

    root_layout->addLayout(form);
    root_layout->addSpacing(50);
    root_layout->addWidget(dialog_buttons);
    content->setLayout(root_layout);
    content->setMaximumWidth(700);
    set_content_alignment(Qt::AlignCenter);
    _retranslate_ui();
}

// Both size fields come from here, so they behave alike. A new spin box holds 0; setting the range
// lifts that to 1, and the field can never report a zero or negative size.
QSpinBox* ExportXmlDialog::_create_resolution_input()
{
    auto* input = new QSpinBox;
    input->setRange(1, utils::MaxInt);
    input->setButtonSymbols(QAbstractSpinBox::NoButtons);
    input->setAlignment(Qt::AlignCenter);
    // With tracking off, valueChanged waits until typing ends, for example by Enter or loss of
    // focus. Typing 1920 then reports one value instead of 1, 19, 192 and 1920, and
    // video_resolution_edited does not react to half-typed numbers.
    input->setKeyboardTracking(false);
    input->setMinimumHeight(40);
    input->setFixedWidth(80);
    input->setStyleSheet(QStringLiteral("QSpinBox { color: rgba(204, 204, 204, 1); border: none; border-radius: 8px;"
                                        " background: rgba(64, 64, 64, 1); font-size: 14px; padding: 0; }"));
    // The editor inside the spin box is a widget of its own, so it is styled separately; the check
    // covers a lookup that finds none.
    if (QLineEdit* edit = input->findChild<QLineEdit*>()) {
        edit->setAlignment(Qt::AlignCenter);
        edit->setStyleSheet(
            QStringLiteral("QLineEdit { min-width: 0; margin: 0; padding: 0; background: transparent; }"));
    }
    return input;
}

// Can run repeatedly, but only once setup_ui has created the widgets, since it uses them without
// null checks.
void ExportXmlDialog::_retranslate_ui()
{
    // Named as the command that opens it: the form has no title of its own.
    setAccessibleName(translate("navigation_bar_file_export_xml"));
    _retranslate_destination_rows();
    xml_label->setText(QStringLiteral("XML"));
    open_in_final_cut_pro_x->setText(translate("Open in final cut pro x"));
    include_synced_subclips->setText(translate("xml_xml_tips"));
    frame_rate_label->setText(translate("xml_frame_rate"));
    project_video_format_label->setText(translate("xml_video_format"));
    audio_format_label->setText(translate("xml_audio_format"));
    cancel_button->setText(translate("xml_cancel"));
    export_button->setText(translate("xml_export"));
    video_width_input->setToolTip(translate("xml_resolution_width"));
    video_width_input->setAccessibleName(translate("xml_resolution_width"));
    video_height_input->setToolTip(translate("xml_resolution_height"));
    video_height_input->setAccessibleName(translate("xml_resolution_height"));
    // Captions of the controls that have no label of their own.
    xml_format_combox->setAccessibleName(xml_label->text());
    // These names are copies of the label texts, so the labels have to be set first, or assistive
    // tools would get the previous wording.
    project_frame_rate_combox->setAccessibleName(frame_rate_label->text());
    video_format_combox->setAccessibleName(project_video_format_label->text());
    audio_format_combox->setAccessibleName(audio_format_label->text());
    help_button->setToolTip(translate("xml_xml_tips_more_title"));
    help_button->setAccessibleName(help_button->toolTip());
    // The list contains translated entries, so it is rebuilt too; true keeps the user's selection
    // and a custom size.
    _refresh_video_format_model(true);
}

void ExportXmlDialog::showEvent(QShowEvent* e)
{
    // The popup spans the list box, both size fields and 24 pixels more: 230 + 80 + 80 + 24 gives
    // 414 with the box at its minimum width. It is measured on show because the layout has not
    // sized the widgets while setup_ui runs.
    video_format_combox->popup()->set_width(video_format_combox->width() + video_width_input->width() +
                                            video_height_input->width() + 24);
    ExportForm::showEvent(e);
}

void ExportXmlDialog::select_location()
{
    _choose_directory(translate("select an export location"));
}

void ExportXmlDialog::on_cancel()
{
    app_log::info("export xml cancel");
    close();
}

void ExportXmlDialog::xml_format_changed()
{
    const auto format = xml_format_combox->current_data().value<XmlFormat::Value>();
    // Types 2, 3 and 4 are the FCPXML family. DaVinci also has type 2, so only the label test can
    // rule it out: the 10.4 entry passes all three tests, DaVinci fails the last.
    const bool final_cut_x = format.first >= XmlFormat::FinalCutProX104().first &&
                             format.first <= XmlFormat::FinalCutProX102().first &&
                             format.second != XmlFormat::DaVinci().second;
    if (utils::is_macos() && final_cut_x) {
        open_in_final_cut_pro_x->setVisible(true);
    } else {
        open_in_final_cut_pro_x->setVisible(false);
        // A hidden box keeps its tick, and on_export reads that tick, so it is cleared on hiding.
        // A tick survives a switch from 10.4 to 10.3, but not a detour through DaVinci or
        // Premiere.
        open_in_final_cut_pro_x->setChecked(false);
    }
}

void ExportXmlDialog::show_tooltip()
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(12, 10, 12, 10);
    auto* title = new QLabel(translate("xml_xml_tips_more_title"));
    title->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 900; margin: 0; padding: 0;"));
    layout->addWidget(title, 0, Qt::AlignCenter);
    auto* body = new QLabel(translate("xml_xml_tips_more_content"));
    QFont font = body->font();
    font.setPixelSize(10);
    body->setFont(font);
    body->setWordWrap(true);
    body->setIndent(2);
    body->setStyleSheet(QStringLiteral("font-size: 10px; font-weight: 400;"));
    body->setMaximumWidth(277);
    body->setAlignment(Qt::AlignHCenter);
    layout->addWidget(body);
    auto* frame = new QFrame;
    frame->setLayout(layout);
    // geometry() is relative to the button's parent, which is content once setup_ui has installed
    // the layout there, so content must do the mapping to screen coordinates.
    const QPoint target = content->mapToGlobal(help_button->geometry().topLeft());
    auto* tip = new ToolTip(frame, help_button, target, this);
    tip->show();
}

// Turns the selected row into its option by indexing the model's own list, so the combo box and
// _video_formats_model must hold the same rows. No selection (-1) or a row past the end gives an
// empty result.
std::optional<ResolutionOption> ExportXmlDialog::_current_resolution_option() const
{
    const int row = video_format_combox->current_index();
    if (row >= 0 && row < _video_formats_model->formats.size())
        return _video_formats_model->formats[row];
    return std::nullopt;
}

// Searches by mode instead of assuming a fixed row, since the list is rebuilt from the media
// sizes. Callers must allow for -1, the answer when there is no such entry.
int ExportXmlDialog::_custom_resolution_index() const
{
    const auto& formats = _video_formats_model->formats;
    for (int row = 0; row < formats.size(); ++row) {
        if (formats[row].mode() == ResolutionMode::Custom)
            return row;
    }
    return -1;
}

// Code writes the size fields through this method only. setValue emits valueChanged during the
// call, and the flag makes video_resolution_edited ignore it; without the flag, picking a preset
// would switch the list straight to Custom.
void ExportXmlDialog::_set_resolution_fields(int width, int height)
{
    _setting_resolution_fields = true;
    video_width_input->setValue(width);
    video_height_input->setValue(height);
    _setting_resolution_fields = false;
}

// Copies the chosen entry's size into the fields. The index argument is ignored and the current
// row read instead, so _refresh_video_format_model can call this directly without one.
void ExportXmlDialog::video_format_selection_changed(int)
{
    const auto option = _current_resolution_option();
    // Custom stands for whatever the fields hold, so there is nothing to copy.
    if (!option || option->mode() == ResolutionMode::Custom)
        return;
    _set_resolution_fields(option->width(), option->height());
}

// A typed size no longer belongs to the selected entry. With 1920x1080 selected and the width
// changed to 1280, the list moves to Custom and the fields keep 1280x1080, because the selection
// slot leaves them alone for Custom.
void ExportXmlDialog::video_resolution_edited(int)
{
    if (_setting_resolution_fields)
        return;
    const int custom = _custom_resolution_index();
    if (custom >= 0 && custom != video_format_combox->current_index())
        video_format_combox->set_current_index(custom);
}

// Rebuilds the list from the detected sizes and current translations, then restores the selection
// if asked and if a matching entry exists; otherwise row 0 is selected. The old option and custom
// size are read before set_model, because the lookup needs the outgoing model and a selection
// change may overwrite the fields.
void ExportXmlDialog::_refresh_video_format_model(bool preserve_selection)
{
    const std::optional<ResolutionOption> previous =
        preserve_selection ? _current_resolution_option() : std::nullopt;
    std::optional<std::pair<int, int>> custom_size;
    if (previous && previous->mode() == ResolutionMode::Custom)
        custom_size = std::make_pair(video_width_input->value(), video_height_input->value());

    const QList<ResolutionOption> options =
        build_resolution_options(_auto_resolution, _source_resolutions, translate("xml_resolution_auto"),
                                 translate("xml_resolution_source"), translate("xml_resolution_custom"));
    _video_formats_model = video_formats_model(options);
    video_format_combox->set_model(_video_formats_model);

    int selected = 0;
    if (previous) {
        for (int row = 0; row < options.size(); ++row) {
            const ResolutionOption& option = options[row];
            if (option.mode() != previous->mode())
                continue;
            // What counts as the same entry depends on the mode: Custom matches on mode alone, a
            // preset by its label, and the rest by size, since their captions come from
            // translate() and may differ after a language change.
            const bool match = previous->mode() == ResolutionMode::Custom ||
                               (previous->mode() == ResolutionMode::Preset
                                    ? option.label() == previous->label()
                                    : option.width() == previous->width() && option.height() == previous->height());
            if (match) {
                selected = row;
                break;
            }
        }
    }
    video_format_combox->set_current_index(selected);
    // A custom size is written back as it was. Otherwise the slot is called directly, so the
    // fields are filled even if the row number stayed the same and the combo box reported no
    // change.
    if (custom_size)
        _set_resolution_fields(custom_size->first, custom_size->second);
    else
        video_format_selection_changed();
}

// The defaults follow the lowest positive frame rate and sample rate found. Without usable media
// both minimums stay at 999999; the frame-rate list then rests on row 0 and the audio list keeps
// its selection.
void ExportXmlDialog::_init_data()
{
    double min_frame_rate = 999999;
    int min_sample_rate = 999999;
    const auto media_infos = sdk()->media_infos();
    for (const auto& entry : media_infos) {
        const MediaFileInfo& info = *entry.second;
        app_log::logger()->debug("{} frame rate {}", info.file, info.frameRate);
        // A rate of zero or less must not win the minimum: files at 25, 0 and 29.97 give 25.
        if (info.frameRate > 0 && info.frameRate < min_frame_rate)
            min_frame_rate = info.frameRate;
        for (const auto& track : info.audioTracks) {
            app_log::logger()->debug("{} sample rate  {}", info.file, track.sampleRate);
            if (track.sampleRate > 0 && track.sampleRate < min_sample_rate)
                min_sample_rate = track.sampleRate;
        }
    }

    project_frame_rate_combox->set_current_index(0);
    app_log::logger()->debug("min frame rate {}", min_frame_rate);
    const auto& rates = _frame_rates_model->frame_rates;
    for (int row = 0; row < rates.size(); ++row) {
        // The tolerance absorbs rounding: 24000/1001 is about 23.97602, which matches an entry of
        // 23.976 but not one of 24. If several rows share a rate, the first one wins.
        if (std::abs(rates[row].fps() - min_frame_rate) <= 0.001) {
            project_frame_rate_combox->set_current_index(row);
            break;
        }
    }

    // The automatic size derives from the source sizes, and the rebuild below reads both, so these
    // steps must keep their order.
    _source_resolutions = collect_source_resolutions(media_infos);
    _auto_resolution = choose_auto_resolution(_source_resolutions);
    // The opening bracket makes the length 1 until a size is added, which tells the first size
    // from later ones. Two sources give "[(1920, 1080), (1280, 720)", and the log text adds the
    // closing bracket.
    std::string sizes = "[";
    for (const auto& source : _source_resolutions)
        sizes += (sizes.size() > 1 ? ", (" : "(") + std::to_string(source.width()) + ", " +
                 std::to_string(source.height()) + ")";
    app_log::logger()->debug("source video resolutions {}], auto resolution {}x{}", sizes, _auto_resolution.width(),
                             _auto_resolution.height());
    _refresh_video_format_model(false);

    const auto& formats = _audio_formats_model->formats;
    for (int row = 0; row < formats.size(); ++row) {
        // The model holds kHz and the media Hz: 44.1 becomes 44100 and 48 becomes 48000. Without a
        // match the selection stays as it was.
        if (formats[row].audio_rate() * 1000 == static_cast<double>(min_sample_rate)) {
            audio_format_combox->set_current_index(row);
            break;
        }
    }
}

// Static and free of dialog state, so running it away from the GUI thread touches no widget.
void ExportXmlDialog::_tag_file(const QString& file, const QList<common::Tag>& items)
{
    finder_tags::tag_file(file, items, false);
}

// Each failed check shows a short message and returns before a card or job exists, so the user can
// correct the form and export again.
void ExportXmlDialog::on_export()
{
    const QString name = file_name_input->text();
    if (name.isEmpty()) {
        app_log::info("file name cant be empty");
        _toast_manager->show(QStringLiteral("file name can not be empty"), 1000, window());
        return;
    }
    // The folder may have been removed since it was chosen, so its existence is tested at export
    // time.
    if (_directory.isEmpty() || !QFileInfo::exists(_directory)) {
        app_log::error("wrong directory {}", text(_directory));
        _toast_manager->show(QStringLiteral("please choose directory"), 1000, window());
        return;
    }
    const auto format = xml_format_combox->current_data().value<XmlFormat::Value>();
    // The fields, not the list entry, decide the exported size; picking an entry has already
    // copied its size into them.
    const int width = video_width_input->value();
    const int height = video_height_input->value();
    const QString target = format.first == XmlFormat::PremiereProCC().first ? PREMIERE_TARGET
                                                                             : format.second;
    // An empty result means the size is accepted. An error other than Invalid is reported as the
    // Premiere limit, so a new error kind would need its own message here.
    if (const auto error = validate_resolution(target, width, height)) {
        const bool invalid = *error == ResolutionValidationError::Invalid;
        app_log::logger()->warn("xml export resolution rejected, target {}, width {}, height {}, reason {}",
                                text(format.second), width, height, invalid ? "invalid" : "premiere_limit");
        _toast_manager->show(translate(invalid ? "xml_resolution_invalid" : "xml_resolution_premiere_limit"), 1000,
                             window());
        return;
    }

    export_jobs::XmlJob job;
    // DaVinci is included here because its type is 2: types 2 to 4 get .fcpxml, types 0 and 1 get
    // .xml.
    const bool fcpxml = format.first >= XmlFormat::FinalCutProX104().first &&
                        format.first <= XmlFormat::FinalCutProX102().first;
    const QString file_name = name + (fcpxml ? QStringLiteral(".fcpxml") : QStringLiteral(".xml"));
    job.file_path = QDir(_directory).filePath(file_name);
    // Row numbers index the model lists directly, so both combo boxes need a selected row and must
    // show these same models.
    const auto& rate = _frame_rates_model->frame_rates[project_frame_rate_combox->current_index()];
    const auto& audio = _audio_formats_model->formats[audio_format_combox->current_index()];
    job.fps = rate.fps();
    job.is_df = rate.is_df();
    job.width = width;
    job.height = height;
    job.audio_rate = static_cast<int>(audio.audio_rate() * 1000);

    // Serves the log line only; a missing option is logged as Custom.
    const auto option = _current_resolution_option();
    app_log::info("xml export resolution selected, mode {}, detected {}x{}, final {}x{}",
                  text(to_text(option ? option->mode() : ResolutionMode::Custom)), _auto_resolution.width(),
                  _auto_resolution.height(), width, height);

    auto* card = new LoadingDialog(file_name, QString(), job.file_path, window());
    card->set_title(translate("navigation_bar_file_export_xml"));
    // Connected before the job starts, so a quick job cannot finish unnoticed.
    connect(card, &LoadingDialog::completed, this, &ExportXmlDialog::on_loading_ok);

    if (!fcpxml) {
        job.kind = export_jobs::XmlJobKind::Xml;
        job.type = format.first;
    } else if (format.second == XmlFormat::DaVinci().second) {
        job.kind = export_jobs::XmlJobKind::DaVinci;
    } else {
        job.kind = export_jobs::XmlJobKind::FcpXml;
        // Turns the list type into the job's version number: type 2 gives 2, type 3 gives 1 and
        // type 4 gives 0.
        job.version = std::abs(format.first - 4);
        job.open_in_final_cut_pro = open_in_final_cut_pro_x->isChecked();
    }
    job.is_interlaced_scanning = false;
    job.include_synced_clips = include_synced_subclips->isChecked();
    if (utils::is_macos() && tag_combo_box)
        job.items = tag_combo_box->selected_items();
    // The lambda holds its own copy of job, so the worker never reads the form's widgets. The job
    // must start before exec(), which blocks until the card closes.
    export_jobs::start_job(card, export_jobs::thread_name(job.kind),
                           [job](ExportJobNotifier* notifier) { export_jobs::run_xml_job(notifier, job); });
    card->exec();
}
