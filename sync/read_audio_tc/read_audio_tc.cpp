/*
 * Builds the dialog's fields, fills them from the chosen files and turns the confirmed choices
 * into a single bridge call. The constructor runs in a fixed order: _setup_ui creates the widgets,
 * _set_files fills the track and channel lists, and the style comes last. Texts are set in
 * _retranslate_ui alone, apart from the list rows. The rate row and the offset live in two
 * statics, read while the fields are built and written only after a confirmed read, so cancelling
 * or a refusal leaves them as they were.
 */
#include "read_audio_tc/read_audio_tc.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <map>

#include "app_log.h"
#include "common/list_model.h"
#include "components/button.h"
#include "components/combo_box.h"
#include "components/label.h"
#include "components/line.h"
#include "export/models.h"
#include "utils.h"

// A row of the frame rate model, not a rate: it keeps its meaning only while
// audio_frame_rates_model gives its rows in the same order.
int ReadAudioTCDialog::last_frame_rate_index = 0;
int ReadAudioTCDialog::last_offset = 0;

// exec runs an event loop of its own, so other slots of the program can run before this returns.
void ReadAudioTCDialog::show_dialog(const MediaInfoList& files, QWidget* parent)
{
    auto* dialog = new ReadAudioTCDialog(files, parent);
    dialog->exec();
}

// The file count is set before the body runs because _setup_ui ends in _retranslate_ui, which
// prints it. It is the size of the whole list, null entries included.
ReadAudioTCDialog::ReadAudioTCDialog(const MediaInfoList& files, QWidget* parent)
    : I18nWidget<MaskDialog>(parent), _files(files), _file_count(int(files.size()))
{
    _setup_ui();
    _set_files(files);
    _set_style_sheet();
}

void ReadAudioTCDialog::_setup_ui()
{
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 25, 0, 40);
    layout->setSpacing(0);

    title_label = new Label(QString(), QStringLiteral("dialogTitle"));
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label, 0, Qt::AlignTop);
    layout->addSpacing(5);
    file_count_label = new Label(QString(), QStringLiteral("tip"));
    layout->addWidget(file_count_label, 0, Qt::AlignCenter);
    layout->addSpacing(20);
    layout->addWidget(new HorizontalLine);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(40, 30, 40, 70);
    grid->setVerticalSpacing(20);
    grid->setHorizontalSpacing(30);
    framerate_label = new Label;
    track_label = new Label;
    channel_label = new Label;
    range_label = new Label;

    // The model goes in before the row is chosen, since a row number means nothing to an empty
    // list. Track and channel get their models later, in _set_files.
    _frame_rate_combo_box = new CustomComboBox;
    _frame_rates_model = audio_frame_rates_model();
    _frame_rate_combo_box->set_model(_frame_rates_model);
    _frame_rate_combo_box->setMinimumWidth(325);
    _frame_rate_combo_box->set_current_index(last_frame_rate_index);
    _track_combo_box = new CustomComboBox;
    _channel_combo_box = new CustomComboBox;

    // The number changes only through the step controls: it cannot be typed.
    _offset_spin_box = new QSpinBox;
    // The range must be set before the value: a spin box starts with 0 to 99 and would clamp a
    // remembered offset of -5 to 0.
    _offset_spin_box->setKeyboardTracking(false);
    _offset_spin_box->setRange(-utils::MaxInt, utils::MaxInt);
    // The spin box's inner line edit is a child widget, reachable only by searching for it.
    // Read-only stops typing but not stepping, and the selection colours equal the normal ones so
    // that a step, which selects the text, shows no highlight.
    QLineEdit* edit = _offset_spin_box->findChild<QLineEdit*>();
    edit->setStyleSheet(QStringLiteral(
        "QLineEdit { selection-background-color: transparent; font-size: 16px; font-weight: 500; padding: 0;"
        " margin: 0; color: rgba(204, 204, 204, 1); selection-color: rgba(204, 204, 204, 1); }"));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    _offset_spin_box->setValue(last_offset);

    grid->addWidget(framerate_label, 0, 0);
    grid->addWidget(_frame_rate_combo_box, 0, 1);
    grid->addWidget(track_label, 1, 0);
    grid->addWidget(_track_combo_box, 1, 1);
    grid->addWidget(channel_label, 2, 0);
    grid->addWidget(_channel_combo_box, 2, 1);
    grid->addWidget(range_label, 3, 0);
    grid->addWidget(_offset_spin_box, 3, 1);
    layout->addLayout(grid);
    // The captions name their fields for assistive software.
    framerate_label->setBuddy(_frame_rate_combo_box);
    track_label->setBuddy(_track_combo_box);
    channel_label->setBuddy(_channel_combo_box);
    range_label->setBuddy(_offset_spin_box);

    auto* buttons = new QHBoxLayout;
    buttons->setAlignment(Qt::AlignCenter | Qt::AlignBottom);
    cancel_button = new Button(QString(), QStringLiteral("secondary"));
    connect(cancel_button, &QPushButton::clicked, this, &ReadAudioTCDialog::on_cancel);
    set_escape_button(cancel_button);
    export_button = new Button(QString(), QStringLiteral("primary"));
    connect(export_button, &QPushButton::clicked, this, &ReadAudioTCDialog::on_confirm);
    buttons->addWidget(cancel_button);
    buttons->addSpacing(80);
    buttons->addWidget(export_button);
    layout->addLayout(buttons);

    set_content_alignment(Qt::AlignCenter);
    // Must stay after the last widget is created: it dereferences every label, field and button
    // made above.
    _retranslate_ui();
}

// Sets every caption again in the current language; it can run repeatedly because it only
// overwrites texts. The accessible names are copied from the labels, so they have to follow the
// labels' own update.
void ReadAudioTCDialog::_retranslate_ui()
{
    title_label->setText(translate("home_read_audio_tc"));
    file_count_label->setText(QStringLiteral("%1 %2").arg(_file_count).arg(translate("sync_rac_titel_selected")));
    framerate_label->setText(translate("sync_rac_framerate"));
    track_label->setText(translate("sync_rac_track"));
    channel_label->setText(translate("sync_rac_channel"));
    range_label->setText(translate("sync_rac_offset"));
    _offset_spin_box->setSuffix(QLatin1Char(' ') + translate("files_edit_set_offset_frames"));
    cancel_button->setText(translate("xml_cancel"));
    export_button->setText(translate("sync_rac_btn_rtimecode"));
    // Fields carry their captions' texts.
    _frame_rate_combo_box->setAccessibleName(framerate_label->text());
    _track_combo_box->setAccessibleName(track_label->text());
    _channel_combo_box->setAccessibleName(channel_label->text());
    _offset_spin_box->setAccessibleName(range_label->text());
}

// Collects the rows by id in ordered maps, where emplace ignores an id already present, so several
// files merge into one ascending list without duplicates. With one file of two tracks having 1 and
// 4 channels, and another of one track having 2, the tracks are 0 to 2 and the channels 0 to 4. Id
// 0 is the automatic choice and stays the first row, even when there are no files.
void ReadAudioTCDialog::_set_files(const MediaInfoList& files)
{
    const QString automatic = translate("setting_language_auto");
    std::map<int, QString> tracks{{0, automatic}};
    std::map<int, QString> channels{{0, automatic}};
    for (const auto& file : files) {
        if (!file) {
            continue;
        }
        for (int i = 0; i < int(file->audioTracks.size()); ++i) {
            tracks.emplace(i + 1, QStringLiteral("Track %1").arg(i + 1));
        }
        // Channels are merged over all tracks, so the list does not depend on the chosen track,
        // and a channel offered may be absent from some of them.
        for (const AudioTrack& track : file->audioTracks) {
            for (int j = 0; j < track.channelCount; ++j) {
                channels.emplace(j + 1, QStringLiteral("Channel %1").arg(j + 1));
            }
        }
    }
    // Each row is an id and name pair; on_confirm reads the id back as the item's first member.
    const auto model = [](const std::map<int, QString>& rows) {
        QList<common::ListModel::Item> items;
        for (const auto& [id, name] : rows) {
            items.append({id, name});
        }
        return std::make_shared<common::ListModel>(items);
    };
    _channel_combo_box->set_model(model(channels));
    _track_combo_box->set_model(model(tracks));
}

void ReadAudioTCDialog::_set_style_sheet()
{
    setStyleSheet(QStringLiteral("DialogFrame { padding: 0px; }"));
}

// Closes without touching the statics, so the next opening offers the last confirmed rate and
// offset.
void ReadAudioTCDialog::on_cancel()
{
    close();
}

void ReadAudioTCDialog::on_confirm()
{
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    // Refused while an export writes: the dialog stays open with its choices for a later try.
    // A refused read never started, so it logs no start.
    if (bridge->refuse_while_exporting()) {
        app_log::info("read audio tc refused, engine busy with an export");
        return;
    }
    app_log::info("read audio tc start");
    // The rate comes from the option object stored in the row, not from its displayed text. Track
    // and channel give 1-based numbers, or 0 for the automatic row.
    const double fps = _frame_rate_combo_box->current_data(Qt::UserRole).value<FrameRateOption>().fps();
    const int track_id = _track_combo_box->current_data(Qt::UserRole).value<common::ListModel::Item>().first;
    const int channel_id = _channel_combo_box->current_data(Qt::UserRole).value<common::ListModel::Item>().first;
    const int offset = _offset_spin_box->value();
    QStringList paths;
    // Null entries are dropped here as in _set_files, so fewer paths may be sent than the title
    // counts.
    for (const auto& file : _files) {
        if (file) {
            paths.append(QString::fromStdString(file->sourceURL));
        }
    }
    app_log::info("confirm read audio tc, frame {} track_id {} channel_id {} offset {}", fps, track_id, channel_id,
                  offset);
    bridge->read_audio_tcs(paths, fps, track_id, channel_id, offset);
    // Only the rate and offset are kept: the track and channel rows depend on the files of each
    // opening.
    last_frame_rate_index = _frame_rate_combo_box->current_index();
    last_offset = offset;
    close();
    app_log::info("read audio tc end");
}
