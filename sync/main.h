// Start-up of the program: the application object, the single-instance guard, the main window
// and the hook that every uncaught error reaches.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

#include "quit.h"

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

// With VELMORA_MPV_LOG set to an mpv log level ("debug"), every player core's own log goes to
// the daily log as INFO records "mpv <core> [<module>] <level>: <text>".
void route_mpv_log_in_debug_run();

// Claims the single-instance guard, or tells the user that an instance already runs.
SingleApplication ensure_single_application();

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
