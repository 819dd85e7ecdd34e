#include "main.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QSurfaceFormat>

#include <cxxabi.h>


#include <cstdio>
#include <cstdlib>
#include <exception>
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
#include "leak_check.h"
#include "mpv/mpv_core.h"
#include "mpv/mpv_teardown.h"
#include "pprof.h"
#include "quit.h"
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
    const std::string guard_unavailable = guard.unavailable;
    hold_instance_guard(std::move(guard.guard));
    Updater::set_instance_guard_release(release_instance_guard);
    Updater::set_instance_guard_reclaim(reclaim_instance_guard);
    route_mpv_log_in_debug_run();

    SyncSdkWrapper::instance();
    TerminationSignals termination;
    // Before the first player core, which would otherwise own the terminal: no core's end then
    // puts the termination signals back to their default handling.
    mpv::qt::hold_terminal();
    std::unique_ptr<QWidget> window = std::make_unique<Window>();
    window->setWindowIcon(QIcon(QStringLiteral(":/icons/logo.ico")));
    if (!guard_unavailable.empty())  // now that the daily log has its file
        app_log::logger()->warn("{}", guard_unavailable);
    // The main window is the program's last: once it has closed, the program is on its way out.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, begin_quit);
    quit_on_termination_signals(termination);
    const int status = app.exec();
    finish_program(window, status);
    return status;
}

}  // namespace

void route_mpv_log_in_debug_run()
{
    // VELMORA_MPV_LOG=debug (or another mpv level) sends every core's own log to the daily log.
    const QByteArray level = qgetenv("VELMORA_MPV_LOG");
    if (level.isEmpty())
        return;
    mpv::qt::route_core_logs(level.toStdString(), [](const std::string& line) { app_log::info("mpv {}", line); });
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
    keep_gl_driver_for_leak_check();
    return run_guarded([&] { return pprof::pprof("main", main_function)(argc, argv); });
}

SingleApplication ensure_single_application()
{
    SingleApplication result = claim_single_instance();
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
