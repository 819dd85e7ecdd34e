// Helpers of the export tests: a shown window for the dialogs to cover, the application log
// captured, the platform name overridden, deferred deletions run.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "app_log.h"
#include "common/language_manager.h"
#include "utils.h"

namespace export_test {

// A 1440 x 900 window styled like the main window, shown and exposed; the interface in English.
inline std::unique_ptr<QWidget> shown_window()
{
    static const bool english = [] {
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        return true;
    }();
    (void)english;
    auto window = std::make_unique<QWidget>();
    window->setStyleSheet(utils::read_style_sheet(QStringLiteral("style.qss")));
    window->resize(1440, 900);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        ADD_FAILURE() << "window not exposed";
    return window;
}

inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct PlatformName {
    explicit PlatformName(const QString& name) { utils::override_system_name(name); }
    ~PlatformName() { utils::override_system_name(QString()); }
};

// The application log's lines ("[level] message") while the capture lives; add it before any
// worker that logs starts.
class LogCapture {
public:
    LogCapture() : _sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024))
    {
        _sink->set_pattern("[%l] %v");
        app_log::logger()->sinks().push_back(_sink);
        _level = app_log::logger()->level();
        app_log::logger()->set_level(spdlog::level::debug);
    }
    ~LogCapture()
    {
        auto& sinks = app_log::logger()->sinks();
        std::erase(sinks, _sink);
        app_log::logger()->set_level(_level);
    }
    QStringList lines() const
    {
        QStringList out;
        for (const std::string& line : _sink->last_formatted()) {
            QString text = QString::fromStdString(line);
            while (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            out << text;
        }
        return out;
    }
    QStringList matching(const QString& part) const { return lines().filter(part); }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink;
    spdlog::level::level_enum _level;
};

}  // namespace export_test
