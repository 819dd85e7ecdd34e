#include "main.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QSurfaceFormat>
#include <QSystemSemaphore>

#include <cxxabi.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "MediaFileDecoder/base/exifToolReader.h"
#include "app.h"
#include "app_log.h"
#include "app_menu_bar.h"
#include "common/appPaths.h"
#include "common/log.h"
#include "common/configuration_manager.h"
#include "common/i18n_extensions.h"
#include "common/language_manager.h"
#include "common/media_locale.h"
#include "common/sync_sdk_wrapper.h"
#include "config.h"
#include "crash_trace.h"
#include "data_collect.h"
#include "mpv/mpv_teardown.h"
#include "pprof.h"
#include "resource/fonts.h"
#include "update/updater.h"
#include "utils.h"

namespace {

QString demangled(const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && readable ? readable : name);
    std::free(readable);
    return text;
}

// An error escaping a thread, or one that nothing catches: the hook, then the usual abort.
[[noreturn]] void on_terminate()
{
    if (std::current_exception())
        handle_current_exception();
    app_log::shutdown();  // the record reaches the file before the process goes
    std::abort();
}

QtMessageHandler previous = nullptr;

// Qt's info, warning and critical messages are log records like the program's own (the
// configuration manager, for one, reports through qInfo); debug output stays on the console.
void forward_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    switch (type) {
    case QtInfoMsg:
        app_log::logger()->info("{}", text.toStdString());
        break;
    case QtWarningMsg:
        app_log::logger()->warn("{}", text.toStdString());
        break;
    case QtCriticalMsg:
        app_log::logger()->error("{}", text.toStdString());
        break;
    case QtFatalMsg:
        app_log::logger()->error("{}", text.toStdString());
        app_log::shutdown();  // Qt aborts next
        break;
    default:
        if (previous)
            previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
}

int main_function(int argc, char* argv[])
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);

    install_exception_hook();  // the application object's notify covers events and slots
    previous = qInstallMessageHandler(forward_qt_message);

    Application app(argc, argv);
    configure_media_locale();
    SetAppSupportPath(utils::application_data_path().toStdString());
    LanguageManager::instance().set_language(ConfigurationManager::instance().app_settings.language(), false);

    SingleApplication guard = ensure_single_application();
    if (guard.is_running)
        return 0;
    // From here on the guard is the process's: a quit and the update's reopen let go of it
    // before their long part, so that the next start never meets a process on its way out.
    hold_instance_guard(std::move(guard.shared_memory));
    Updater::set_instance_guard_release(release_instance_guard);
    route_mpv_log_in_debug_run();

    SyncSdkWrapper::instance();
    TerminationSignals termination;
    std::unique_ptr<QWidget> window = std::make_unique<Window>();
    window->setWindowIcon(QIcon(QStringLiteral(":/icons/logo.ico")));
    // The main window is the program's last: once it has closed, the program is on its way out.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, begin_quit);
    bool quitting = false;
    QObject::connect(&termination, &TerminationSignals::received, &app, [&quitting](int signal_number) {
        if (quitting)
            end_at_once(signal_number);
        quitting = true;
        app_log::info("quitting on signal {}", signal_number);
        begin_quit();
        // As File > Exit: the batch stops after the files under way, the windows close.
        sdk()->cancel_import_files();
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    const int status = app.exec();
    finish_program(window, &termination);
    return status;
}

// The single-instance segment while this process holds it. Never destroyed: the quit's
// thread may release it while the process's static objects go.
struct HeldGuard {
    std::mutex mutex;
    std::unique_ptr<QSharedMemory> segment;
};

HeldGuard& held_guard()
{
    static HeldGuard* guard = new HeldGuard;
    return *guard;
}

// The quit's clock: from the request on, a thread of its own ends the process at the limit,
// whatever the GUI thread waits for. Never destroyed: the thread may outlive main.
struct QuitClock {
    std::mutex mutex;
    bool started = false;
    bool logs_closed = false;
    std::chrono::steady_clock::time_point requested;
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

// The last step of a quit that cannot end in order: both logs out, the guard released (again,
// harmless), status 0 without running anything else of the process.
[[noreturn]] void leave_now()
{
    Log::flush();
    app_log::shutdown();
    release_instance_guard();
    std::fflush(nullptr);
    ::_exit(0);
}

void watch_quit()
{
    QuitClock& clock = quit_clock();
    std::unique_lock lock(clock.mutex);
    const auto limit = clock.requested + kQuitLimit;
    lock.unlock();
    std::this_thread::sleep_until(limit);
    lock.lock();
    const bool logs_open = !clock.logs_closed;
    lock.unlock();
    if (logs_open) {
        const std::vector<std::string> ending = mpv::qt::cores_ending();
        app_log::error("the quit did not end within {} ms; still ending: {}", kQuitLimit.count(),
                       ending.empty() ? std::string("no player core") : joined(ending));
        leave_now();
    }
    std::fflush(nullptr);
    ::_exit(0);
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

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        app_log::error("no pipe for termination signals: {}", std::strerror(errno));
        return;
    }
    _notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::on_readable);
    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i)
        ::sigaction(kTerminationSignals[i], &action, &previous_actions[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!_notifier)
        return;
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i)
        ::sigaction(kTerminationSignals[i], &previous_actions[i], nullptr);
}

int TerminationSignals::take_pending()
{
    unsigned char number = 0;
    return signal_pipe[0] >= 0 && ::read(signal_pipe[0], &number, 1) == 1 ? number : 0;
}

void TerminationSignals::on_readable()
{
    // One signal per turn: a second one arrives as the next notification.
    if (const int signal_number = take_pending())
        emit received(signal_number);
}

void end_at_once(int signal_number)
{
    app_log::info("ending at once on signal {}", signal_number);
    Log::flush();
    app_log::shutdown();
    std::fflush(nullptr);
    ::_exit(128 + signal_number);
}

void hold_instance_guard(std::unique_ptr<QSharedMemory> segment)
{
    HeldGuard& guard = held_guard();
    std::lock_guard lock(guard.mutex);
    guard.segment = std::move(segment);
}

void release_instance_guard()
{
    std::unique_ptr<QSharedMemory> segment;
    {
        HeldGuard& guard = held_guard();
        std::lock_guard lock(guard.mutex);
        segment = std::move(guard.segment);
    }
    if (segment && segment->isAttached())
        segment->detach();  // the last one attached removes the segment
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
}

std::chrono::steady_clock::time_point quit_requested()
{
    QuitClock& clock = quit_clock();
    std::lock_guard lock(clock.mutex);
    return clock.started ? clock.requested : std::chrono::steady_clock::now();
}

void end_player_cores_by(std::chrono::steady_clock::time_point deadline)
{
    const std::vector<std::string> left = mpv::qt::wait_for_cores(deadline);
    if (left.empty())
        return;
    for (const std::string& name : left)
        app_log::error("mpv {} did not end in time: left behind", name);
    leave_now();
}

void route_mpv_log_in_debug_run()
{
    // VELMORA_MPV_LOG=debug (or another mpv level) sends every core's own log to the daily log.
    const QByteArray level = qgetenv("VELMORA_MPV_LOG");
    if (level.isEmpty())
        return;
    mpv::qt::route_core_logs(level.toStdString(), [](const std::string& line) { app_log::info("mpv {}", line); });
}

void finish_program(std::unique_ptr<QWidget>& window, TerminationSignals* termination)
{
    begin_quit();
    const auto requested = quit_requested();
    // The engine's workers log and call back until they end: wait for them before anything
    // they use goes, answering a further signal in the meantime.
    auto stopped = std::async(std::launch::async, [] { sdk()->stop_import_and_wait(); });
    while (stopped.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (const int signal_number = termination ? termination->take_pending() : 0)
            end_at_once(signal_number);
    }
    stopped.get();
    // The player lanes hand their cores over as the window goes; a core that has not ended by
    // the deadline is left behind.
    window.reset();
    end_player_cores_by(requested + kCoreTeardownDeadline);
    try {
        shutdownExifTool();  // also the sessions that workers started after the window closed
    } catch (const std::exception& error) {
        app_log::error("Ending ExifTool failed: {}", error.what());
    }
    Log::flush();
    app_log::shutdown();
    {
        QuitClock& clock = quit_clock();
        std::lock_guard lock(clock.mutex);
        clock.logs_closed = true;
    }
}

void handle_exception(const QString& exc_type, const QString& exc_value, const QString& exc_traceback)
{
    app_log::error_with_trace(QStringLiteral("Uncaught %1: %2").arg(exc_type, exc_value).toStdString(),
                              exc_traceback.toStdString());
    DataCollector::instance()->capture_exception(exc_type, exc_value, exc_traceback);
}

void install_exception_hook()
{
    std::set_terminate(on_terminate);
}

void handle_current_exception()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    const QString type_name = type ? demangled(type->name()) : QStringLiteral("unknown");
    QString message;
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    handle_exception(type_name, message, crash_trace::traceback(type_name, message));
}

int run_guarded(const std::function<int()>& start)
{
    try {
        return start();
    } catch (...) {
        handle_current_exception();
        app_log::shutdown();
        return 1;
    }
}

int run_main(int argc, char* argv[])
{
    return run_guarded([&] { return pprof::pprof("main", main_function)(argc, argv); });
}

SingleApplication ensure_single_application()
{
    QSystemSemaphore semaphore(QStringLiteral("brannick.sync.app"), 1, QSystemSemaphore::Open);
    semaphore.acquire();
    {
        // A crashed instance's segment has no process attached: detaching as its only user
        // removes it. A running instance's segment survives.
        QSharedMemory stale(QStringLiteral("brannick.sync.shared"));
        if (stale.attach())
            stale.detach();
    }
    SingleApplication result;
    result.shared_memory = std::make_unique<QSharedMemory>(QStringLiteral("brannick.sync.shared"));
    result.is_running = result.shared_memory->attach();
    if (!result.is_running)
        result.shared_memory->create(1);  // without it this instance runs unseen; it still runs
    semaphore.release();

    if (result.is_running)
        QMessageBox::warning(nullptr, I18nMixin::translate("app_already_running"),
                             I18nMixin::translate("instance_app_already_running"));
    return result;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handle_current_exception();
        return false;
    }
}

Window::Window() : QMainWindow(nullptr)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    _setup_menu_bar();
    setup_fonts();
    setup_window();
    _setup_logger();
}

void Window::_setup_menu_bar()
{
    AppMenuBar::instance()->init(this);
}

void Window::setup_fonts()
{
    for (const int id : resource::add_application_fonts()) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        std::printf("families %s\n", qPrintable(families.join(", ")));
    }
    std::fflush(stdout);
    QApplication::setFont(QFont(resource::application_font_families()));
}

void Window::setup_window()
{
    setWindowTitle(QString::fromUtf8(config::APP_NAME));
    resize(WindowWidth, WindowHeight);
    reload_central_widget();
    show();
}

void Window::reload_central_widget()
{
    configure_media_locale();  // again, before the central widget makes its players
    SyncSdkWrapper::instance();
    setCentralWidget(new App(this));
}

void Window::_setup_logger()
{
    app_log::setup_file_output(utils::application_data_path());
}

void Window::changeEvent(QEvent* a0)
{
    if (a0->type() == QEvent::LanguageChange)
        AppMenuBar::instance()->_retranslate_ui();
    QMainWindow::changeEvent(a0);
}

void Window::closeEvent(QCloseEvent* e)
{
    // Only the engine's own ExifTool children end, by process id; the close is never refused.
    try {
        shutdownExifTool();
    } catch (const std::exception& error) {
        app_log::error_with_trace(QStringLiteral("Ending ExifTool failed: %1").arg(error.what()).toStdString(),
                                  crash_trace::traceback(QStringLiteral("std::exception"),
                                                         QString::fromLocal8Bit(error.what()))
                                      .toStdString());
    }
    QMainWindow::closeEvent(e);
}
