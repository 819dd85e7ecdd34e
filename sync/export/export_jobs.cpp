/*
 * Runs exports on worker threads and reports their progress to a card through signals. start_job
 * wires a notifier to the card, takes the bridge's export hold and passes the body to
 * start_thread, which lists the thread until the body has returned. The body, run_xml_job or
 * run_aaf_job, reserves a free file name, has the bridge write the file, checks the outcome, sends
 * an analytics event and, on success, tags the file before reporting completion. Running exports,
 * held names and the command runner are shared between threads, under a mutex for each of the
 * three.
 */
#include "export/export_jobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>

#include "app_log.h"
#include "common/sync_sdk_wrapper.h"
#include "data_collect.h"
#include "export/fcpxml_export.h"
#include "export/finder_tags.h"
#include "export/loading.h"
#include "utils.h"

void ExportJobNotifier::connect_to(LoadingDialog* card)
{
    // The flag is shared by the notifier and the lambda below, so it outlives whichever goes
    // first. That lambda has no receiver object and so runs at once on the thread destroying the
    // card; the flag is atomic because the worker reads it meanwhile.
    auto alive = std::make_shared<std::atomic<bool>>(true);
    _card_alive = alive;
    connect(card, &QObject::destroyed, [alive] { alive->store(false); });
    connect(this, &ExportJobNotifier::file_name_changed, card, &LoadingDialog::file_name_changed);
    connect(this, &ExportJobNotifier::export_path_changed, card, &LoadingDialog::export_path_changed);
    connect(this, &ExportJobNotifier::failure_reason, card, &LoadingDialog::set_failure_reason);
    connect(this, &ExportJobNotifier::failed, card, &LoadingDialog::failed);
    connect(this, &ExportJobNotifier::completed, card, [card] { card->set_is_completed(true); });
}

namespace export_jobs {
namespace {

std::mutex names_lock;
std::multiset<QString> held_names;  // guarded by names_lock

// One running export: its thread and the name of the file it writes, once chosen.
struct RunningExport {
    QThread* thread = nullptr;
    QString job;
    QString target;  // the file it writes, once chosen
};

// The running exports. Never destroyed: the quit's clock reads them from a thread of its own
// that may outlive main.
struct RunningExports {
    std::mutex lock;
    std::list<RunningExport> threads;                // guarded by lock
    std::chrono::steady_clock::time_point last_ended; // guarded by lock
    std::condition_variable ended;                    // signalled as each body returns
};

RunningExports& running()
{
    // C++ runs this initializer once even if several threads arrive together, so no lock is needed
    // to obtain the object, just to use its fields.
    static RunningExports* kept = new RunningExports;
    return *kept;
}

std::mutex runner_lock;
CommandRunner command_runner;  // guarded by runner_lock

std::string text(const QString& value)
{
    return value.toStdString();
}

const char* flag(bool value)
{
    return value ? "True" : "False";
}

// Blocks the calling thread without a time limit. Failing to start or crashing throws, but the
// exit code is not looked at: grep ends with 1 when nothing matches, and that comes back here as
// empty output. The command must hold at least the program's name.
QByteArray run_process(const QStringList& command, const QByteArray& input)
{
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    process.start();
    if (!process.waitForStarted(-1))
        throw std::runtime_error(text(command.first() + QStringLiteral(": ") + process.errorString()));
    if (!input.isEmpty())
        process.write(input);
    // Closing marks the end of the input. A program that reads its standard input to the end, as
    // grep does, would otherwise never finish, and the wait below has no limit.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error(text(command.first() + QStringLiteral(" crashed")));
    return process.readAllStandardOutput();
}

QByteArray run_command(const QStringList& command, const QByteArray& input = {})
{
    CommandRunner runner;
    {
        // The runner is copied under the lock and called after it is let go, so a slow command
        // does not block set_command_runner.
        std::lock_guard lock(runner_lock);
        runner = command_runner;
    }
    return runner ? runner(command, input) : run_process(command, input);
}

// Analytics belong to the GUI thread: the job hands its event over.
void send_event(void (DataCollector::*event)(bool), bool succeed)
{
    // The call is queued to the thread the collector lives on. That is the GUI thread because
    // start_job creates the instance there before any of its jobs can get here.
    DataCollector* collector = DataCollector::instance();
    QMetaObject::invokeMethod(collector, [collector, event, succeed] { (collector->*event)(succeed); },
                              Qt::QueuedConnection);
}

// The reason a failed XML-family export shows: the engine's when it gave one, else the error's.
QString failure_text(const QString& engine_reason, const std::exception& error)
{
    return engine_reason.isEmpty() ? QString::fromUtf8(error.what()) : engine_reason;
}

bool is_nonempty_file(const QString& path)
{
    // A missing path and a folder both fail isFile, so they count as no output just like a file of
    // zero bytes.
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// The longest file name, in bytes, that the file systems we write to take.
constexpr qsizetype kNameMax = 255;

// folder + stem + "(n)" + extension, the stem shortened by whole characters where the name
// would otherwise pass kNameMax.
QString numbered_name(const QString& folder, QString stem, int n, const QString& extension)
{
    // The number and extension are kept whole and the stem gives way, measured in UTF-8 bytes.
    // With the 7-byte tail "(1).aaf", a stem of 251 ASCII letters is cut to 248, which makes 255.
    // A stem of 84 three-byte characters is cut to 82: 246 + 7 = 253, where 83 would give 256.
    const QString tail = QStringLiteral("(%1)%2").arg(n).arg(extension);
    while (!stem.isEmpty() && (stem + tail).toUtf8().size() > kNameMax) {
        stem.chop(1);
        // A character outside the basic plane takes two QChars. Once its second half is chopped,
        // the first must go too, or the name would end in half a character.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return folder + stem + tail;
}

QString reserve_free_name(const QString& path)
{
    // The lock spans both the check and the insertion, so two exports starting together cannot
    // take the same name. The disk alone cannot tell them apart, since a reserved file may not
    // have been written yet.
    std::lock_guard lock(names_lock);
    if (!QFileInfo::exists(path) && !held_names.count(path)) {
        held_names.insert(path);
        return path;
    }
    const QFileInfo info(path);
    const QString name = info.fileName();
    // The last dot splits the name: "cut.v2.xml" gives "cut.v2" and ".xml", so the first candidate
    // is "cut.v2(1).xml". Without a dot, the number goes at the very end.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Cutting off just the name keeps the separator: "/a/b/clip.xml" leaves "/a/b/", ready to be
    // joined to a new name.
    const QString folder = path.left(path.size() - name.size());
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    // Each round starts again from the full stem, so a cut made for one number does not add to the
    // next. The numbers have no upper limit.
    for (int n = 1;; ++n) {
        const QString candidate = numbered_name(folder, stem, n, extension);
        if (!QFileInfo::exists(candidate) && !held_names.count(candidate)) {
            held_names.insert(candidate);
            return candidate;
        }
    }
}

// The running export on this thread now writes path: a quit names it by that file.
void note_target(const QString& path)
{
    // The export is found by the current thread, so a call from a thread that is not listed
    // changes nothing.
    RunningExports& exports = running();
    std::lock_guard lock(exports.lock);
    for (RunningExport& job : exports.threads)
        if (job.thread == QThread::currentThread())
            job.target = path;
}

// Holds the reserved name for the job's whole run.
class HeldName {
public:
    // Keeps the name that was actually reserved, which may differ from the one asked for, so that
    // the destructor releases the right entry. Being a local object of the job, it does so on
    // early returns as well.
    explicit HeldName(const QString& path) : _path(reserve_unique_file_name(path)) {}
    ~HeldName() { release_file_name(_path); }
    const QString& path() const { return _path; }

private:
    QString _path;
};

}  // namespace

QString reserve_unique_file_name(const QString& path)
{
    // names_lock is already released when note_target takes the list's lock. The two are never
    // held together here, so they cannot block each other by being taken in opposite orders.
    const QString reserved = reserve_free_name(path);
    note_target(reserved);
    return reserved;
}

void release_file_name(const QString& path)
{
    std::lock_guard lock(names_lock);
    // Erasing through the iterator removes a single entry, where erasing by value would remove all
    // equal ones from a multiset. A name that is not held is ignored.
    const auto at = held_names.find(path);
    if (at != held_names.end())
        held_names.erase(at);
}

void start_thread(const QString& name, std::function<void()> fn)
{
    // The thread counts as running until its body has returned, told on its own thread: a quit
    // waits for it without turning the event loop.
    RunningExports& exports = running();
    QThread* thread = QThread::create([&exports, fn = std::move(fn)] {
        fn();
        {
            std::lock_guard lock(exports.lock);
            // The entry goes before the thread finishes, and so before its QThread object can be
            // deleted. A later thread given the same address therefore cannot be mistaken for this
            // one.
            exports.threads.remove_if([](const RunningExport& job) { return job.thread == QThread::currentThread(); });
            exports.last_ended = std::chrono::steady_clock::now();
        }
        exports.ended.notify_all();
    });
    thread->setObjectName(name);
    {
        // Listed before it starts. A short body could otherwise look for its entry before it was
        // added, leaving one behind that wait_for_all would wait on forever; a wait begun right
        // after this call would also miss the export.
        std::lock_guard lock(exports.lock);
        exports.threads.push_back({thread, name, {}});
    }
    // Nobody else keeps the pointer, so the thread object arranges its own deletion once it has
    // finished.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void start_job(LoadingDialog* card, const QString& name, std::function<void(ExportJobNotifier*)> body)
{
    DataCollector::instance();  // made here, so that it lives on the GUI thread
    // Created on the calling thread and living there, though its signals are emitted from the
    // worker. That difference in threads is what makes the worker's deleteLater below a posted
    // event, not an immediate deletion.
    auto* notifier = new ExportJobNotifier;
    notifier->connect_to(card);
    // Counted from here, on the GUI thread: a command pressed right after cannot slip in
    // ahead of the job and then wait for its whole write.
    std::shared_ptr<void> held = SyncSdkWrapper::instance()->hold_for_export();
    start_thread(name, [notifier, body = std::move(body), held = std::move(held)]() mutable {
        body(notifier);
        // Posted after the signals the body emitted, so the GUI thread handles those first.
        notifier->deleteLater();
        // Lets go of the hold as soon as the body is done; otherwise it would last as long as the
        // stored lambda does. Changing the captured pointer is why the lambda is mutable.
        held.reset();
    });
}

void wait_for_all()
{
    RunningExports& exports = running();
    std::unique_lock lock(exports.lock);
    // The condition is tested before sleeping and after each wake-up, so this returns at once when
    // nothing runs. It must not be called from an export's own thread, whose entry cannot go while
    // it waits here.
    exports.ended.wait(lock, [&exports] { return exports.threads.empty(); });
}

bool wait_until_idle(std::chrono::milliseconds timeout)
{
    RunningExports& exports = running();
    std::unique_lock lock(exports.lock);
    // On a timeout the result is the condition's value at that moment, so an empty list gives true
    // even with a timeout of zero.
    return exports.ended.wait_for(lock, timeout, [&exports] { return exports.threads.empty(); });
}

std::chrono::steady_clock::time_point idle_since()
{
    RunningExports& exports = running();
    // The time is written under the same lock as the entry's removal, so whoever has seen the list
    // empty reads the end of the last export here.
    std::lock_guard lock(exports.lock);
    return exports.last_ended;
}

QStringList running_exports()
{
    RunningExports& exports = running();
    std::lock_guard lock(exports.lock);
    QStringList names;
    for (const RunningExport& job : exports.threads)
        names << (job.target.isEmpty() ? job.job : QFileInfo(job.target).fileName());
    return names;
}

QStringList unpublished_exports()
{
    RunningExports& exports = running();
    std::lock_guard lock(exports.lock);
    QStringList names;
    for (const RunningExport& job : exports.threads) {
        // With one export that has not chosen a file and another whose "a.xml" is already on disk,
        // the result holds just the first one's job name.
        if (job.target.isEmpty())
            names << job.job;
        else if (!QFileInfo(job.target).isFile())
            names << QFileInfo(job.target).fileName();
    }
    return names;
}

void set_command_runner(CommandRunner runner)
{
    // A command already under way keeps the copy it took; the new runner serves from the next
    // run_command on.
    std::lock_guard lock(runner_lock);
    command_runner = std::move(runner);
}

QString thread_name(XmlJobKind kind)
{
    // There is no default case, so compilers that check switches over enums can point out a kind
    // added later. The empty return below is for values outside the enum.
    switch (kind) {
    case XmlJobKind::Xml: return QStringLiteral("save as xml");
    case XmlJobKind::FcpXml: return QStringLiteral("save as fcp xml");
    case XmlJobKind::DaVinci: return QStringLiteral("save as davinci");
    }
    return {};
}

void _notify_export_failure(ExportJobNotifier* notifier, const QString& reason)
{
    // The card may still close between this test and the signals. Its connections end with it, so
    // they then reach nobody.
    if (!notifier->card_alive()) {
        app_log::logger()->debug("export failure dialog already closed");
        return;
    }
    if (!reason.isEmpty())
        emit notifier->failure_reason(reason);
    emit notifier->failed();
}

void run_xml_job(ExportJobNotifier* notifier, const XmlJob& job)
{
    // Declared first so that the name stays held until the function returns, through writing,
    // tagging and opening. From here on file_path is the name to use: job.file_path may belong to
    // another file.
    const HeldName held(job.file_path);
    const QString file_path = held.path();
    // Sent before the write, so the card shows the real name, such as "cut(1).xml", while the
    // export is running.
    emit notifier->file_name_changed(QFileInfo(file_path).fileName());
    emit notifier->export_path_changed(file_path);

    const std::string path = text(file_path);
    switch (job.kind) {
    case XmlJobKind::Xml:
        app_log::info("save as xml start, file_path {}, fps {}, width {} height {} audio_rate {} is_df {} type {} "
                      "include_synced_clips {}",
                      path, job.fps, job.width, job.height, job.audio_rate, flag(job.is_df), job.type,
                      flag(job.include_synced_clips));
        break;
    case XmlJobKind::FcpXml:
        app_log::info("export fcp xml start, filepath {} fps {} width {} height {} audio rate {} is df {} scanning {} "
                      "version {} clip {}",
                      path, job.fps, job.width, job.height, job.audio_rate, flag(job.is_df),
                      flag(job.is_interlaced_scanning), job.version, flag(job.include_synced_clips));
        break;
    case XmlJobKind::DaVinci:
        app_log::info("export davinci start, filepath {} fps {} width {} height {} audio rate {} is df {} scanning {} "
                      "clip {}",
                      path, job.fps, job.width, job.height, job.audio_rate, flag(job.is_df),
                      flag(job.is_interlaced_scanning), flag(job.include_synced_clips));
        break;
    }

    // The values for the plain XML kind stand as the default and the other two kinds replace all
    // three. A new kind that sets none would be counted and logged as XML.
    void (DataCollector::*event)(bool) = &DataCollector::export_xml;
    const char* failure_line = "export xml failed";
    const char* end_line = "save as xml end";
    if (job.kind == XmlJobKind::FcpXml) {
        event = &DataCollector::export_fcpxml;
        failure_line = "export fcpxml failed";
        end_line = "export fcp xml end";
    } else if (job.kind == XmlJobKind::DaVinci) {
        event = &DataCollector::export_davinci;
        failure_line = "export davinci failed";
        end_line = "export davinci end";
    }

    // Declared outside the try block because the catch block reads it.
    QString engine_reason;  // the engine's words for a failed write
    try {
        SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
        if (job.kind == XmlJobKind::FcpXml) {
            // The bridge writes to the staged path it is handed, not to file_path. The report
            // returned is just logged, so a failure has to arrive as an exception to be noticed
            // here.
            const FcpXmlRepairReport report = export_fcpxml_atomically(file_path, [&](const QString& staged) {
                return bridge->save_as_fcp_xml(staged, job.fps, job.width, job.height, job.audio_rate, job.is_df,
                                               job.is_interlaced_scanning, job.version, job.include_synced_clips,
                                               &engine_reason);
            });
            app_log::info("fcpxml asset URLs normalized: {}", report.asset_urls_normalized);
        } else {
            int result = 0;
            if (job.kind == XmlJobKind::Xml)
                result = bridge->save_as_xml(file_path, job.fps, job.width, job.height, job.audio_rate, job.is_df,
                                             job.type, job.include_synced_clips, &engine_reason);
            else
                result = bridge->save_as_davinci(file_path, job.fps, job.width, job.height, job.audio_rate, job.is_df,
                                                 job.is_interlaced_scanning, job.include_synced_clips, &engine_reason);
            // A zero result is not enough: the file must be there and hold something. If the
            // bridge returns 0 but leaves an empty file, the export fails with "XML export failed:
            // SDK returned 0".
            if (result != 0 || !is_nonempty_file(file_path)) {
                const char* what = job.kind == XmlJobKind::Xml ? "XML export failed: SDK returned "
                                                               : "DaVinci export failed: SDK returned ";
                throw std::runtime_error(what + std::to_string(result));
            }
        }
    } catch (const std::exception& error) {
        // The engine's reason says what went wrong at the destination; the error only which
        // step gave up (a staging folder that cannot be made has no engine reason).
        const QString reason = failure_text(engine_reason, error);
        if (engine_reason.isEmpty())
            app_log::error("{} {}", failure_line, error.what());
        else
            app_log::error("{} {}: {}", failure_line, error.what(), text(engine_reason));
        _notify_export_failure(notifier, reason);
        send_event(event, false);
        return;
    }

    send_event(event, true);
    app_log::info("{}", end_line);
    // Tagging comes before completed(), so the file already has its tags when the card is told
    // that the export is done.
    finder_tags::tag_file(file_path, job.items, false);
    emit notifier->completed();
    // Comes last, so the card does not wait for the application to be found and launched.
    if (job.kind == XmlJobKind::FcpXml && job.open_in_final_cut_pro && utils::is_macos())
        _open_final_cut_pro(file_path);
}

void run_aaf_job(ExportJobNotifier* notifier, const AafJob& job)
{
    app_log::info("export aaf, file_name {} frame_rate {} is_df {}", text(job.file_name), job.frame_rate,
                  flag(job.is_df));
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    // The bridge gets the rate twice: as its own setting here, before the write, and again as an
    // argument of save_as_aaf.
    bridge->set_fps(job.frame_rate);
    const HeldName held(QDir(job.folder).filePath(job.file_name));
    const QString path = held.path();
    emit notifier->file_name_changed(QFileInfo(path).fileName());
    emit notifier->export_path_changed(path);

    bool saved = false;
    QString reason;
    try {
        // An exception leaves saved false and puts its text in reason, so a refused write and a
        // thrown error share the failure path below. The XML job instead turns a bad result into
        // an exception.
        saved = bridge->save_as_aaf(path, job.frame_rate, job.is_df, job.aaf_type, &reason);
    } catch (const std::exception& error) {
        app_log::error("save as aaf raised {}", error.what());
        reason = QString::fromUtf8(error.what());
    }
    // A file left behind by a failing engine call is no export.
    const bool succeed = saved && is_nonempty_file(path);
    // Sent before the outcome is branched on, so success and failure are both counted by this one
    // call.
    send_event(&DataCollector::export_aaf, succeed);
    if (!succeed) {
        // The bridge's words or the exception's text take precedence; this fallback makes sure the
        // card is given some reason.
        if (reason.isEmpty())
            reason = QStringLiteral("the AAF file was not written");
        app_log::info("fail to save as aaf, {}", text(path));
        app_log::error("export aaf failed: {}", text(reason));
        _notify_export_failure(notifier, reason);
        return;
    }
    app_log::info("succeed to save as aaf, {}", text(path));
    finder_tags::tag_file(path, job.tags, true);
    emit notifier->completed();
}

void _open_final_cut_pro(const QString& path)
{
    app_log::info("open finale cut pro path {}", text(path));
    // Nothing is launched for a file that is not there, and the caller is not told: this function
    // reports solely through the log.
    if (!QFileInfo::exists(path)) {
        app_log::info("{} not exists!", text(path));
        return;
    }
    try {
        // The listing becomes grep's standard input, which does the work of a shell pipe. grep
        // keeps the lines that hold the text anywhere, so "Final Cut Pro Trial.app" would match as
        // well.
        const QByteArray listing = run_command({QStringLiteral("ls"), QStringLiteral("/Applications")});
        QString names = QString::fromUtf8(
            run_command({QStringLiteral("grep"), QStringLiteral("Final Cut Pro")}, listing));
        // A leading line break would make the first section below empty, and the function would
        // then return as if nothing were installed.
        while (names.startsWith(QLatin1Char('\n')))
            names.remove(0, 1);
        while (names.endsWith(QLatin1Char('\n')))
            names.chop(1);
        // Of several versions side by side, the first listed is opened.
        const QString name = names.section(QLatin1Char('\n'), 0, 0);
        // An empty name means that grep found no match, so the application is not installed there
        // and the function ends quietly.
        if (path.isEmpty() || name.isEmpty())
            return;
        // The two paths are separate arguments with no shell between, so the spaces in
        // "/Applications/Final Cut Pro.app" need no quoting.
        run_command({QStringLiteral("open"), QStringLiteral("/Applications/") + name, path});
    } catch (const std::exception& error) {
        // A failed launch is just logged: by the time run_xml_job calls this, the export has
        // already been reported as completed.
        app_log::error("open final cut pro exception {}", error.what());
    }
}

}  // namespace export_jobs
