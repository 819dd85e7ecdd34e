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
#include "pprof.h"
#include "resource/fonts.h"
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

// Qt's warnings and critical messages are log records like the program's own.
void forward_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    switch (type) {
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

    const SingleApplication guard = ensure_single_application();
    if (guard.is_running)
        return 0;

    SyncSdkWrapper::instance();
    TerminationSignals termination;
    std::unique_ptr<QWidget> window = std::make_unique<Window>();
    window->setWindowIcon(QIcon(QStringLiteral(":/icons/logo.ico")));
    bool quitting = false;
    QObject::connect(&termination, &TerminationSignals::received, &app, [&quitting](int signal_number) {
        if (quitting)
            end_at_once(signal_number);
        quitting = true;
        app_log::info("quitting on signal {}", signal_number);
        // As File > Exit: the batch stops after the files under way, the windows close.
        sdk()->cancel_import_files();
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    const int status = app.exec();
    finish_program(window, &termination);
    return status;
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

void finish_program(std::unique_ptr<QWidget>& window, TerminationSignals* termination)
{
    // The engine's workers log and call back until they end: wait for them before anything
    // they use goes, answering a further signal in the meantime.
    auto stopped = std::async(std::launch::async, [] { sdk()->stop_import_and_wait(); });
    while (stopped.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (const int signal_number = termination ? termination->take_pending() : 0)
            end_at_once(signal_number);
    }
    stopped.get();
    window.reset();
    try {
        shutdownExifTool();  // also the sessions that workers started after the window closed
    } catch (const std::exception& error) {
        app_log::error("Ending ExifTool failed: {}", error.what());
    }
    Log::flush();
    app_log::shutdown();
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
