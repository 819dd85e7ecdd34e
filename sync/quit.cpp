#include "quit.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MediaFileDecoder/base/exifToolReader.h"
#include "app_log.h"
#include "common/exportPieces.h"
#include "common/log.h"
#include "common/sync_sdk_wrapper.h"
#include "export/export_jobs.h"
#include "mpv/mpv_teardown.h"

namespace {

// How long a forced end waits for a temporary piece being made (an open or a mkdir) before it
// goes without removing the pieces.
constexpr std::chrono::milliseconds kPiecesPatience{1000};
// How often the wait for exports looks whether a further one is being written.
constexpr std::chrono::milliseconds kExportPoll{50};

// The single-instance guard while this process holds it. Never destroyed: the quit's thread
// may release it while the process's static objects go.
struct HeldGuard {
    std::mutex mutex;
    std::unique_ptr<InstanceLock> lock;
};

HeldGuard& held_guard()
{
    static HeldGuard* guard = new HeldGuard;
    return *guard;
}

// The quit's clock. Never destroyed: its thread may outlive main. Whoever ends the process
// before the program has ended in order holds mutex until _exit, so that the program's own end
// never runs beside it; once logs_closed is set the clock touches nothing but _exit.
struct QuitClock {
    std::mutex mutex;
    bool started = false;     // the quit was requested
    bool counting = false;    // no export is written any more: the deadlines count from `from`
    bool logs_closed = false; // the program has ended in order
    int status = 0;           // the exit status the program chose
    std::chrono::steady_clock::time_point requested;
    std::chrono::steady_clock::time_point from;
};

QuitClock& quit_clock()
{
    static QuitClock* clock = new QuitClock;
    return *clock;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The exports that are still being written lose their temporary pieces; the log names the
// exports that had not published their file (once the pieces are gone, none can any more) and
// each piece removed.
void discard_unfinished_exports()
{
    std::vector<std::string> removed;
    const bool taken = export_pieces::discardAll(kPiecesPatience, removed);
    for (const QString& name : export_jobs::unpublished_exports())
        app_log::error("the export of {} did not finish", name.toStdString());
    for (const std::string& piece : removed)
        app_log::info("removed the unfinished export's temporary {}", piece);
    if (!taken)
        app_log::error("the unfinished exports' temporary files could not be removed: one was being made");
}

// The end of a process that cannot end in order, with the clock's lock held: the unfinished
// exports' pieces go, the guard is let go of, both logs are written out, the daily one to a last
// line that says the process ends (all that follows it is the log's close). After the program
// has ended in order, only _exit.
[[noreturn]] void leave_locked(QuitClock& clock, int status)
{
    if (!clock.logs_closed) {
        discard_unfinished_exports();
        release_instance_guard();
        Log::flush();
        app_log::info("the process ends now with status {}", status);
        app_log::shutdown();
        std::fflush(nullptr);
    }
    ::_exit(status);
}

// The deadlines count from the end of the last export job, or from the request when none ran
// since; the first caller fixes the moment.
std::chrono::steady_clock::time_point start_counting()
{
    QuitClock& clock = quit_clock();
    std::lock_guard lock(clock.mutex);
    if (!clock.counting) {
        clock.counting = true;
        clock.from = std::max(clock.requested, export_jobs::idle_since());
    }
    return clock.from;
}

void watch_quit()
{
    // An export being written is waited for without a limit (the export's state is never
    // destroyed, so this is safe whatever the GUI thread does meanwhile).
    while (!export_jobs::wait_until_idle(std::chrono::seconds(1))) {
    }
    std::this_thread::sleep_until(start_counting() + kQuitLimit);
    QuitClock& clock = quit_clock();
    std::lock_guard lock(clock.mutex);
    if (!clock.logs_closed) {
        const std::vector<std::string> ending = mpv::qt::cores_ending();
        app_log::error("the quit did not end within {} ms; still ending: {}", kQuitLimit.count(),
                       ending.empty() ? std::string("no player core") : joined(ending));
    }
    leave_locked(clock, clock.status);
}

// The self-pipe of the termination signals: the handler's only way out.
int signal_pipe[2] = {-1, -1};

void on_termination_signal(int signal_number)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &number, 1);
    errno = saved;
}

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous_actions[std::size(kTerminationSignals)];

void install_termination_handlers()
{
    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : kTerminationSignals)
        ::sigaction(signal_number, &action, nullptr);
}

bool import_cancelled = false;  // GUI thread only

bool quit_begun()
{
    QuitClock& clock = quit_clock();
    std::lock_guard lock(clock.mutex);
    return clock.started;
}

// Once the quit has begun, every further termination signal ends the process at once, whatever
// the GUI thread is busy with (closing the window, ending ExifTool, waiting for the import's
// workers, an export or the player cores): this thread reads the pipe from then on.
void answer_further_signals()
{
    for (;;) {
        pollfd readable{signal_pipe[0], POLLIN, 0};
        if (::poll(&readable, 1, -1) < 0 && errno != EINTR)
            return;
        unsigned char number = 0;
        if (::read(signal_pipe[0], &number, 1) == 1)
            end_at_once(number);
    }
}

// The running batch stops after the files under way; once per quit. The cancel never waits, not
// even for an export holding the engine.
void cancel_import_for_quit()
{
    if (import_cancelled)
        return;
    import_cancelled = true;
    sdk()->cancel_import_files();
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        app_log::error("no pipe for termination signals: {}", std::strerror(errno));
        return;
    }
    _notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::on_readable);
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i)
        ::sigaction(kTerminationSignals[i], nullptr, &previous_actions[i]);
    install_termination_handlers();
    // A player core's end can turn them back to the default (mpv's terminal handling).
    mpv::qt::set_after_core_end(install_termination_handlers);
}

TerminationSignals::~TerminationSignals()
{
    if (!_notifier)
        return;
    mpv::qt::set_after_core_end({});
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i)
        ::sigaction(kTerminationSignals[i], &previous_actions[i], nullptr);
}

void TerminationSignals::on_readable()
{
    // One signal per turn: a second one arrives as the next notification.
    unsigned char number = 0;
    if (::read(signal_pipe[0], &number, 1) == 1)
        emit received(number);
}

void quit_on_termination_signals(TerminationSignals& termination)
{
    QObject::connect(&termination, &TerminationSignals::received, &termination, [](int signal_number) {
        if (quit_begun())
            end_at_once(signal_number);
        app_log::info("quitting on signal {}", signal_number);
        begin_quit();
        // As File > Exit: the batch stops after the files under way, the windows close.
        cancel_import_for_quit();
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
}

void end_at_once(int signal_number)
{
    QuitClock& clock = quit_clock();
    std::lock_guard lock(clock.mutex);
    if (!clock.logs_closed)
        app_log::info("ending at once on signal {}", signal_number);
    leave_locked(clock, 128 + signal_number);
}

QString instance_guard_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString instance_guard_file(const QString& runtime_folder)
{
    return runtime_folder + QStringLiteral("/") + QLatin1String(kInstanceGuardName);
}

void hold_instance_guard(std::unique_ptr<InstanceLock> guard)
{
    HeldGuard& held = held_guard();
    std::lock_guard lock(held.mutex);
    held.lock = std::move(guard);
}

void release_instance_guard()
{
    std::unique_ptr<InstanceLock> guard;
    {
        HeldGuard& held = held_guard();
        std::lock_guard lock(held.mutex);
        guard = std::move(held.lock);
    }
    if (guard)
        guard->release();
}

SingleApplication claim_single_instance()
{
    // A guard that cannot be had must not keep the user out: the start runs all the same.
    const auto unavailable = [](const std::string& why) {
        return "the single-instance guard is unavailable, so this instance runs unseen by other starts: " + why;
    };
    SingleApplication result;
    const QString folder = instance_guard_folder();
    result.guard = std::make_unique<InstanceLock>(folder.toStdString(), kInstanceGuardName);
    if (folder.isEmpty()) {
        result.unavailable = unavailable("this account has no runtime folder of its own (XDG_RUNTIME_DIR)");
        return result;
    }
    switch (result.guard->claim()) {
    case InstanceLock::Claim::Taken:
        break;
    case InstanceLock::Claim::HeldElsewhere:
        result.is_running = true;
        break;
    case InstanceLock::Claim::Unavailable:
        result.unavailable = unavailable(result.guard->path() + ": " + result.guard->failure());
        break;
    }
    return result;
}

bool reclaim_instance_guard()
{
    SingleApplication claimed = claim_single_instance();
    if (claimed.is_running)
        return false;
    if (!claimed.unavailable.empty())
        app_log::logger()->warn("{}", claimed.unavailable);
    hold_instance_guard(std::move(claimed.guard));
    return true;
}

void begin_quit()
{
    QuitClock& clock = quit_clock();
    {
        std::lock_guard lock(clock.mutex);
        if (clock.started)
            return;
        clock.started = true;
        clock.requested = std::chrono::steady_clock::now();
    }
    release_instance_guard();
    std::thread(watch_quit).detach();
    if (signal_pipe[0] >= 0)
        std::thread(answer_further_signals).detach();
}

void wait_for_exports()
{
    QStringList announced;
    for (;;) {
        for (const QString& name : export_jobs::running_exports()) {
            if (!announced.contains(name)) {
                announced << name;
                app_log::info("waiting for the export of {}", name.toStdString());
            }
        }
        if (export_jobs::wait_until_idle(kExportPoll))
            break;
    }
    start_counting();
}

std::chrono::steady_clock::time_point quit_counted_from()
{
    QuitClock& clock = quit_clock();
    std::lock_guard lock(clock.mutex);
    if (clock.counting)
        return clock.from;
    return clock.started ? clock.requested : std::chrono::steady_clock::now();
}

void end_player_cores_by(std::chrono::steady_clock::time_point deadline)
{
    const std::vector<std::string> ending = mpv::qt::cores_ending();
    if (!ending.empty())
        app_log::info("waiting for the player cores to end: {}", joined(ending));
    const std::vector<std::string> left = mpv::qt::wait_for_cores(deadline);
    if (left.empty())
        return;
    QuitClock& clock = quit_clock();
    std::lock_guard lock(clock.mutex);
    for (const std::string& name : left)
        app_log::error("mpv {} did not end in time: left behind", name);
    leave_locked(clock, clock.status);
}

void finish_program(std::unique_ptr<QWidget>& window, int status)
{
    {
        QuitClock& clock = quit_clock();
        std::lock_guard lock(clock.mutex);
        clock.status = status;
    }
    begin_quit();
    // An export waiting for the import's end would otherwise wait for the whole batch.
    cancel_import_for_quit();
    wait_for_exports();
    const auto counted_from = quit_counted_from();
    // The engine's workers log and call back until they end: wait for them before anything
    // they use goes.
    sdk()->stop_import_and_wait();
    // The player lanes hand their cores over as the window goes; a core that has not ended by
    // the deadline is left behind.
    window.reset();
    end_player_cores_by(counted_from + kCoreTeardownDeadline);
    try {
        shutdownExifTool();  // also the sessions that workers started after the window closed
    } catch (const std::exception& error) {
        app_log::error("Ending ExifTool failed: {}", error.what());
    }
    // Under the clock's lock: a deadline or a signal that comes meanwhile waits until both logs
    // are out and closed, and then only ends the process.
    QuitClock& clock = quit_clock();
    std::lock_guard lock(clock.mutex);
    Log::flush();
    app_log::shutdown();
    clock.logs_closed = true;
}
