// The file commands shared by the media panel's views, beginning with the import step: the one
// road by which chosen or dropped files reach the engine, with its progress overlay.
#pragma once

#include <QStringList>

#include <functional>
#include <utility>

#include "common/sync_sdk_wrapper.h"

class QWidget;

class MenuMixin
{
public:
    virtual ~MenuMixin() = default;

    // Lets the user choose files in the Downloads folder and imports the chosen ones.
    void show_import_dialog();
    // Imports the media files among files (in their order) behind the progress overlay and
    // returns when the import has ended. Nothing happens for a list without media files, or
    // while another batch runs: the engine takes one batch at a time.
    void show_import_loading_dialog(const QStringList& files);

    // Names the files the engine refused: one log line each with its path and reason, one
    // toast with their count over the view's window. Nothing for an empty list.
    void report_refused_files(const QList<std::pair<QString, QString>>& refused);

    // True from the start of a batch until its overlay has closed.
    static bool import_running();

    // Opens the Read A-TC dialog over the view's window for the selected files' records.
    void show_read_audio_tc();
    // What opens that dialog: installed by the dialog's owner; none logs the request.
    using ReadAudioTcOpener = std::function<void(QWidget* window, const MediaInfoList& records)>;
    static void set_read_audio_tc_opener(ReadAudioTcOpener opener);

protected:
    // The widget this mixin is combined with; its window hosts the dialogs.
    virtual QWidget* menu_host() = 0;
    // The records of the view's selected files, in selection order.
    virtual MediaInfoList selected_media_infos() const = 0;
};
