// The export jobs: each runs on a worker thread of its own, makes the file name unique, has the
// engine bridge write the file, sends one analytics event, tags the file on success and reports
// to its progress card through four notifications of its own. A job reads no widget: the dialog
// hands it every value on the GUI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "common/records.h"

class LoadingDialog;

// The four notifications of one job, emitted on its thread and connected with the card as
// receiver, so they are handled on the GUI thread in the order sent and dropped with the card.
class ExportJobNotifier : public QObject
{
    Q_OBJECT

public:
    // Connects to the card; from then on card_alive() tells whether the card still exists.
    void connect_to(LoadingDialog* card);
    bool card_alive() const { return _card_alive && _card_alive->load(); }

signals:
    void file_name_changed(const QString& name);
    void export_path_changed(const QString& path);
    // Why the export failed; sent just before failed().
    void failure_reason(const QString& reason);
    void failed();
    void completed();

private:
    std::shared_ptr<std::atomic<bool>> _card_alive;
};

namespace export_jobs {

// A free name for an export: path itself, else base(1).ext, base(2).ext ..., skipping names that
// exist and names held by exports still running; base loses characters from its end where the
// name would otherwise pass the 255 bytes a file name may hold. The name stays held until released. Called
// on an export's thread, it also names that export (running_exports).
QString reserve_unique_file_name(const QString& path);
void release_file_name(const QString& path);

// Connects a new notifier to the card and runs body with it on a new thread of that name; the
// notifier goes when the body returns. The card stays free to close at any time. From this
// call on the GUI thread until the body returns the bridge counts an export as running.
void start_job(LoadingDialog* card, const QString& name, std::function<void(ExportJobNotifier*)> body);

// Starts fn on a new thread of that name; the thread is tracked until fn has returned.
void start_thread(const QString& name, std::function<void()> fn);
// Waits for every export thread still running.
void wait_for_all();
// Waits at most timeout for every export thread to end; true when none runs any more. Any
// thread may call it; it answers nothing else meanwhile.
bool wait_until_idle(std::chrono::milliseconds timeout);
// When the last export thread ended; never, as the clock's zero, when none ever ran.
std::chrono::steady_clock::time_point idle_since();
// The exports still running, each by the name of the file it writes (its job's name until it
// has chosen one), in the order started.
QStringList running_exports();
// Of those, the ones whose file is not in place: its name was free when it was chosen, so a
// file there is the export's own, published. Once nothing can be published any more (the
// forced end's export_pieces::discardAll), these are the exports that did not finish.
QStringList unpublished_exports();

// Runs "ls"/"grep"/"open" without a shell: the program and its arguments, the bytes for its
// standard input; returns its standard output. Throws std::runtime_error when it cannot run.
using CommandRunner = std::function<QByteArray(const QStringList& command, const QByteArray& input)>;
void set_command_runner(CommandRunner runner);  // an empty runner restores the real one

enum class XmlJobKind { Xml, FcpXml, DaVinci };

struct XmlJob {
    XmlJobKind kind = XmlJobKind::Xml;
    QString file_path;
    double fps = 25;
    int width = 1920;
    int height = 1080;
    int audio_rate = 48000;
    bool is_df = false;
    int type = 0;                  // XML job: 0 Premiere Pro CC, 1 Final Cut Pro 7
    bool is_interlaced_scanning = false;
    int version = 2;               // FCPX job: 0 FCPXML 1.5, 1 1.6, 2 1.7
    bool include_synced_clips = false;
    QList<common::Tag> items;      // Finder tags for the file
    bool open_in_final_cut_pro = false;
};

// The thread name of a kind ("save as xml", "save as fcp xml", "save as davinci").
QString thread_name(XmlJobKind kind);

// The body of the XML-family jobs, on the worker thread.
void run_xml_job(ExportJobNotifier* notifier, const XmlJob& job);

struct AafJob {
    QString file_name;  // the typed name with ".aaf"
    QString folder;
    double frame_rate = 25;
    bool is_df = false;
    int aaf_type = 0;
    QList<common::Tag> tags;
};

// The body of the AAF job "exportAAF", on the worker thread.
void run_aaf_job(ExportJobNotifier* notifier, const AafJob& job);

// Opens Final Cut Pro with the file (the first /Applications entry holding "Final Cut Pro").
void _open_final_cut_pro(const QString& path);

// Tells the card that its export failed and why; only logs when the card is gone.
void _notify_export_failure(ExportJobNotifier* notifier, const QString& reason = {});

}  // namespace export_jobs
