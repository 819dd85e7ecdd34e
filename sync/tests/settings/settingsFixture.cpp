/*
 * Gives the tests a fresh environment and a way into the dialog's blocking run. SetUp points the
 * support path at a temporary folder, resets the records held in memory, removes both stored files
 * and shows a parent window; TearDown clears the same state again, because the singletons outlive
 * a single test. while_open starts a timer, makes the blocking call and lets the timer run the
 * test's code inside it. The log and file helpers read back what the application and the engine
 * wrote.
 */
#include "settingsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app_log.h"
#include "data_home.h"
#include "common/appPaths.h"
#include "common/configuration_manager.h"
#include "common/language_manager.h"
#include "common/log.h"
#include "common/sync_sdk_wrapper.h"
#include "settings/settings_dialog.h"
#include "utils.h"

namespace settings_test {

// The ring holds the newest 512 messages, so a longer capture loses its oldest lines.
LogCapture::LogCapture() : _sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(512))
{
    // With the message text alone in each line, starting_with can match from the first character.
    _sink->set_pattern("%v");
    app_log::logger()->sinks().push_back(_sink);
}

LogCapture::~LogCapture()
{
    // The logger shares ownership of the sink, so without this erase it would keep feeding it
    // after the capture is gone.
    std::erase(app_log::logger()->sinks(), _sink);
}

QStringList LogCapture::lines() const
{
    QStringList result;
    for (const std::string& line : _sink->last_formatted()) {
        // The formatted text ends in a line break, which trimmed() removes.
        result << QString::fromStdString(line).trimmed();
    }
    return result;
}

QStringList LogCapture::starting_with(const QString& prefix) const
{
    QStringList result;
    for (const QString& line : lines()) {
        if (line.startsWith(prefix)) {
            result << line;
        }
    }
    return result;
}

std::unique_ptr<QWidget> shown_window(int width, int height)
{
    auto window = std::make_unique<QWidget>();
    window->setStyleSheet(utils::read_style_sheet(QStringLiteral("style.qss")));
    window->resize(width, height);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        ADD_FAILURE() << "window not exposed";
    }
    return window;
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList engine_log_lines()
{
    Log::flush();
    const QString path = QString::fromStdString(GetAppSupportPath()) + QStringLiteral("logs/sync_sdk.log");
    return QString::fromUtf8(read_file(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void SettingsTest::SetUp()
{
    // Runs once per process and before the engine wrapper is first asked for. The static folder
    // stays until the process ends.
    static const bool support_path_set = [] {
        static QTemporaryDir support(QDir::tempPath() + QStringLiteral("/velmora-settings-support-XXXXXX"));
        SetAppSupportPath(support.path().toStdString());
        return true;
    }();
    (void)support_path_set;
    SyncSdkWrapper::instance();
    ConfigurationManager::instance().sync_settings = common::SyncSettings();
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    ConfigurationManager::instance().app_settings = common::AppSettings();
    // QFile::remove does not delete folders, and a test may have put a folder at the file's path,
    // so both kinds are removed.
    QDir(sync_file()).removeRecursively();
    QDir(app_file()).removeRecursively();
    QFile::remove(sync_file());
    QFile::remove(app_file());
    // Start-up makes the data folder; the files are written into it.
    QDir().mkpath(QFileInfo(sync_file()).path());
    window = shown_window();
}

void SettingsTest::TearDown()
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    ConfigurationManager::instance().app_settings = common::AppSettings();
    QDir(sync_file()).removeRecursively();
    QDir(app_file()).removeRecursively();
    QFile::remove(sync_file());
    QFile::remove(app_file());
    ConfigurationManager::instance().sync_settings = common::SyncSettings();
}

QString SettingsTest::sync_file()
{
    return ConfigurationManager::instance().sync_settings_path();
}

QString SettingsTest::app_file()
{
    return ConfigurationManager::instance().app_settings_path();
}

bool SettingsTest::while_open(const std::function<void()>& open, const std::function<void(SettingsDialog*)>& body)
{
    bool ran = false;
    SettingDialogManager* manager = SettingDialogManager::instance();
    // Polls from inside the modal run until the dialog shows.
    auto* poll = new QTimer();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        SettingsDialog* dialog = manager->dialog();
        if (ran || !dialog || !dialog->isVisible()) {
            return;
        }
        ran = true;
        poll->stop();
        body(dialog);
        // Asks the manager again, because body may have closed the dialog and left the local
        // pointer dangling.
        if (manager->dialog()) {
            manager->dialog()->close();
        }
    });
    poll->start();
    open();
    // If no dialog showed, the timer is still running. Its handler refers to locals of this call,
    // so it must not outlive it.
    delete poll;
    // Carries out pending deleteLater calls now, so a caller can check right away that the dialog
    // is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ran;
}

}  // namespace settings_test
