// The program's way out: the single-instance guard it holds, the termination signals, the wait
// for exports still being written, the deadline of the player cores and the quit's clock.
//
// Order of a quit (File > Exit, the window's close, SIGTERM, SIGINT or SIGHUP): the request lets
// go of the guard (begin_quit); once the event loop has returned, finish_program cancels a
// running import, waits for every export job still writing, however long it takes, and only
// then starts counting: the player cores have kCoreTeardownDeadline to end, the whole rest of
// the quit kQuitLimit. A termination signal once the quit has begun stops it at once with status
// 128 + signal, whatever step the quit is at, and an export that has not finished leaves none of
// its temporary pieces behind.
#pragma once

#include <QObject>
#include <QDir>
#include <QSocketNotifier>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

#include "instance_lock.h"

// The termination signals SIGTERM, SIGINT and SIGHUP, turned into a Qt signal on the GUI thread:
// the handler only writes the signal's number to a pipe, which a socket notifier reads (and,
// once the quit has begun, a thread of the quit's own: see begin_quit). One object at a time;
// it installs the handlers and puts the earlier ones back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    void received(int signal_number);

private:
    void on_readable();

    QSocketNotifier* _notifier = nullptr;
};

// From the moment the last export job has ended (the request's, when none ran): the player
// cores may take this long to end, the whole quit this long.
inline constexpr std::chrono::milliseconds kCoreTeardownDeadline{6000};
inline constexpr std::chrono::milliseconds kQuitLimit{8000};

// The first termination signal quits as File > Exit does; one once the quit has begun (a second
// one) ends the process at once.
void quit_on_termination_signals(TerminationSignals& termination);

// The quit's request (the last window closed, a termination signal, the event loop's end; the
// first call counts): releases the single-instance guard and starts the quit's clock, which
// waits for the exports still being written and, should the process still run kQuitLimit after
// the last of them ended, logs the cores still ending, writes both logs out and ends the
// process with the status the program chose (0 until finish_program is told another). Where
// termination signals are caught, a thread from then on ends the process at once on each one
// (end_at_once), whatever the GUI thread is doing.
void begin_quit();

// Waits for every export job still writing, logging "waiting for the export of NAME" for each.
// No limit.
void wait_for_exports();

// When the quit's deadlines start counting: the end of the last export job once the quit has
// waited for them, the request until then; now when no quit was requested.
std::chrono::steady_clock::time_point quit_counted_from();

// The program's end once the event loop has returned with status: the quit begins, a running
// import is cancelled, the exports still writing are waited for, the import's workers are
// waited for, the window goes and its player cores end (end_player_cores_by,
// kCoreTeardownDeadline after the exports' end), every ExifTool session ends and both logs are
// written out and closed. From then on the quit's clock and a further signal touch nothing of
// the process any more but its end.
void finish_program(std::unique_ptr<QWidget>& window, int status);

// Waits for the player cores handed over for their end (mpv/mpv_teardown.h) until deadline,
// logging "waiting for the player cores to end: NAMES" when some are still ending.
// When some have not ended by then: logs each as left behind, writes both logs out, releases
// the single-instance guard and ends the process (_exit: nothing waits for them) with the
// status the program chose.
void end_player_cores_by(std::chrono::steady_clock::time_point deadline);

// Removes the temporary pieces of the exports still being written, naming in the log each
// export that had not published its file and each piece removed, writes out and closes both
// logs and ends the process at once with status 128 + signal_number: a termination signal once
// the quit has begun. Any thread may call it.
[[noreturn]] void end_at_once(int signal_number);

// The single-instance guard is the lock on this file, in the account's runtime folder.
inline constexpr const char* kInstanceGuardName = "brannick.sync.shared.lock";

// The folder of the single-instance guard: the session's runtime folder (XDG_RUNTIME_DIR), else
// Qt's own for this account in the temporary folder. Either is taken only when it is a folder of
// this account's own with mode 0700, one per user and machine (a home shared over the network
// never holds it); empty when there is none.
QString instance_guard_folder();

// The file whose lock is the single-instance guard, in runtime_folder.
QString instance_guard_file(const QString& runtime_folder = instance_guard_folder());

// The guard this process claimed, kept until release_instance_guard.
void hold_instance_guard(std::unique_ptr<InstanceLock> guard);

// Lets go of the held guard, so that a start from now on runs; later calls do nothing. Any
// thread may call it.
void release_instance_guard();

// Claims the single-instance guard again after release_instance_guard (the update's reopen
// that could not start the new program). False when another instance holds it meanwhile; a guard
// that cannot be had is logged, and counts as claimed.
bool reclaim_instance_guard();

struct SingleApplication {
    bool is_running = false;              // another instance holds the guard
    std::unique_ptr<InstanceLock> guard;  // keep it for as long as the program runs
    // When the guard could not be had: one log line that says where and why. The instance then
    // runs all the same, unseen by other starts.
    std::string unavailable;
};

// Claims the single-instance guard (instance_guard_file's lock); of processes that start at the
// same moment exactly one gets it. Shows and logs nothing. When the guard cannot be had (no
// runtime folder of the account's own, a file that is not its own, no lock), is_running is false,
// the guard is not held and unavailable says why.
SingleApplication claim_single_instance();
