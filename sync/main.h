// Start-up of the program: the application object, the single-instance guard, the main window
// and the hook that every uncaught error reaches.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QSharedMemory>
#include <QSocketNotifier>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Starts the program and runs it to its end. Returns the exit code.
int run_main(int argc, char* argv[]);

// Runs the start-up function; an error escaping it goes to the hook and gives exit code 1.
int run_guarded(const std::function<int()>& start);

// The process-wide handler of uncaught errors: one error-level log record with the type, the
// message and the call trace, then one crash event. The program goes on.
void handle_exception(const QString& exc_type, const QString& exc_value, const QString& exc_traceback);

// Makes handle_exception the last stop of an error that escapes a thread or that nothing
// catches; the process then ends as usual. Start-up installs it before the application object.
void install_exception_hook();

// Hands the exception being handled (inside a catch block) to handle_exception.
void handle_current_exception();

// The termination signals SIGTERM, SIGINT and SIGHUP, turned into a Qt signal on the GUI thread:
// the handler only writes the signal's number to a pipe, which a socket notifier reads. One
// object at a time; it installs the handlers and puts the earlier ones back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The next signal that arrived and was not yet announced, without waiting; 0 when none.
    int take_pending();

signals:
    void received(int signal_number);

private:
    void on_readable();

    QSocketNotifier* _notifier = nullptr;
};

// The program's end as File > Exit and a termination signal make it, once the event loop has
// returned: the quit begins (begin_quit), a running import is stopped and its workers waited for
// (a termination signal in the meantime ends the process at once, see end_at_once), the window
// goes and its player cores end (end_player_cores_by, kCoreTeardownDeadline after the request),
// every ExifTool session ends and both logs are written out and closed.
void finish_program(std::unique_ptr<QWidget>& window, TerminationSignals* termination);

// From the quit's request: the player cores may take this long to end, the whole quit this long.
inline constexpr std::chrono::milliseconds kCoreTeardownDeadline{6000};
inline constexpr std::chrono::milliseconds kQuitLimit{8000};

// The quit's request (the last window closed, a termination signal, the event loop's end; the
// first call counts): releases the single-instance guard and starts a thread that, should the
// process still run kQuitLimit later, logs the cores still ending, writes both logs out and ends
// the process with status 0.
void begin_quit();

// When begin_quit was first called; now when it was not.
std::chrono::steady_clock::time_point quit_requested();

// Waits for the player cores handed over for their end (mpv/mpv_teardown.h) until deadline.
// When some have not ended by then: logs each as left behind, writes both logs out, releases
// the single-instance guard and ends the process with status 0 (_exit: nothing waits for them).
void end_player_cores_by(std::chrono::steady_clock::time_point deadline);

// With VELMORA_MPV_LOG set to an mpv log level ("debug"), every player core's own log goes to
// the daily log as INFO records "mpv <core> [<module>] <level>: <text>".
void route_mpv_log_in_debug_run();

// Writes out and closes both logs and ends the process at once with status 128 + signal_number:
// a second termination signal while the program ends.
[[noreturn]] void end_at_once(int signal_number);

struct SingleApplication {
    bool is_running = false;                      // another instance holds the segment
    std::unique_ptr<QSharedMemory> shared_memory;  // keep it for as long as the program runs
};

// Claims the one-instance segment, or tells the user that an instance already runs.
SingleApplication ensure_single_application();

// The segment this process claimed, kept until release_instance_guard.
void hold_instance_guard(std::unique_ptr<QSharedMemory> segment);

// Lets go of the held segment, so that a start from now on runs; later calls do nothing. Any
// thread may call it.
void release_instance_guard();

// The application object: an error escaping an event or slot reaches the hook, and the event
// loop goes on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The program's one top-level window.
class Window : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int WindowWidth = 1440;
    static constexpr int WindowHeight = 900;

    // Builds the menu bar, fonts, title, size and central widget, shows itself and then adds
    // the daily log file.
    Window();

    void setup_window();
    void setup_fonts();
    void reload_central_widget();
    void _setup_logger();
    void _setup_menu_bar();

protected:
    void changeEvent(QEvent* a0) override;
    void closeEvent(QCloseEvent* e) override;
};
