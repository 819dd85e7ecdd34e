/*
 * Keeps one process-wide logger behind a mutex and switches it between standard error and a dated
 * file. Callers of logger() receive a shared pointer, so a record under way keeps its logger alive
 * while setup_file_output or shutdown exchanges it. With file output on, records pass through a
 * queue to a single writer thread, which formats and writes them. Both switches exchange the
 * pointers under the lock and release the old objects after leaving it.
 */
#include "app_log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstring>
#include <ctime>
#include <mutex>

namespace app_log {
namespace {

// Flag 'J': the full local timestamp with its numeric UTC offset.
class TimestampFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        // Built from the message's own time, because the std::tm passed in holds whole seconds
        // only.
        const std::string text = format_timestamp(msg.time);
        dest.append(text.data(), text.data() + text.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<TimestampFlag>(); }
};

// Flag 'K': the level's upper-case name.
class LevelFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        const char* name = "INFO";
        switch (msg.level) {
        case spdlog::level::trace: name = "TRACE"; break;
        case spdlog::level::debug: name = "DEBUG"; break;
        case spdlog::level::info: name = "INFO"; break;
        case spdlog::level::warn: name = "WARNING"; break;
        case spdlog::level::err: name = "ERROR"; break;
        case spdlog::level::critical: name = "CRITICAL"; break;
        default: break;
        }
        dest.append(name, name + std::strlen(name));
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

std::unique_ptr<spdlog::formatter> make_formatter()
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flags must be added before set_pattern, which compiles the pattern with the flags known
    // at that moment. A record then reads "2026-01-31T14:05:09.123456+0100 INFO text".
    formatter->add_flag<TimestampFlag>('J').add_flag<LevelFlag>('K').set_pattern("%J %K %v");
    return formatter;
}

std::shared_ptr<spdlog::logger> make_stderr_logger()
{
    // Constructed directly, the logger is not entered in spdlog's registry, so another one named
    // "app" can exist beside it during a switch.
    auto logger = std::make_shared<spdlog::logger>("app", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    logger->set_formatter(make_formatter());
    logger->set_level(spdlog::level::info);
    return logger;
}

// The mutex guards the other fields. The pool is set only while a file output is active, and it
// has to be held here because an async logger keeps just a weak reference to it.
struct State {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger = make_stderr_logger();
    std::shared_ptr<spdlog::details::thread_pool> pool;  // the file output's writer thread
    QString folder;
};

State& state()
{
    // Created on first use, with initialisation that is thread-safe in C++, so logging works even
    // from other static initialisers.
    static State s;
    return s;
}

}  // namespace

std::string format_timestamp(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // The remainder keeps the part below one second: 1769864709123456 microseconds leave 123456.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count() % 1000000;
    std::tm local{};
    // The reentrant form is needed because several threads may format at once, while localtime
    // shares one buffer.
    localtime_r(&seconds, &local);
    char date[32];
    char offset[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(offset, sizeof offset, "%z", &local);
    // Exactly a point, six digits and the terminating zero.
    char micro_text[8];
    std::snprintf(micro_text, sizeof micro_text, ".%06lld", static_cast<long long>(micros < 0 ? micros + 1000000 : micros));
    return std::string(date) + micro_text + offset;
}

std::shared_ptr<spdlog::logger> logger()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.logger;
}

void error_with_trace(const std::string& message, const std::string& trace)
{
    // The trace is an argument and not part of the format, so braces in it are printed as they
    // stand.
    logger()->error("{}\n{}", message, trace);
}

QString setup_file_output(const QString& folder)
{
    const QString path = QDir(folder).filePath(QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    // The false argument means no truncation: a second start on the same day appends. If opening
    // throws, nothing has been exchanged yet and the current logger stays in use.
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.toStdString(), false);
    // One thread keeps the records in queue order. With 8192 entries waiting, the block policy
    // makes the logging thread wait instead of dropping a record.
    auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
    auto file_logger = std::make_shared<spdlog::async_logger>("app", sink, pool, spdlog::async_overflow_policy::block);
    file_logger->set_formatter(make_formatter());
    file_logger->set_level(spdlog::level::info);
    file_logger->flush_on(spdlog::level::info);  // a record is on disk once the writer has it

    State& s = state();
    // Destroyed in reverse order: an earlier file output's writer drains and is joined as
    // old_pool goes, before its logger does.
    std::shared_ptr<spdlog::logger> old_logger;
    std::shared_ptr<spdlog::details::thread_pool> old_pool;
    {
        std::lock_guard lock(s.mutex);
        old_logger = std::exchange(s.logger, std::move(file_logger));
        old_pool = std::exchange(s.pool, std::move(pool));
        s.folder = folder;
    }
    return path;
}

void shutdown()
{
    State& s = state();
    std::shared_ptr<spdlog::logger> file_logger;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    QString folder;
    {
        std::lock_guard lock(s.mutex);
        // A repeated call finds no pool and returns, without searching for expired logs again.
        if (!s.pool)
            return;
        // Exchanged in the same locked section, so logger() never sees an empty pointer.
        file_logger = std::exchange(s.logger, make_stderr_logger());
        pool = std::exchange(s.pool, nullptr);
        folder = std::exchange(s.folder, QString());
    }
    // The writer thread finishes the queue and is joined before the logger and its file sink
    // go, so that no line is still being formatted while they are destroyed.
    pool.reset();
    file_logger.reset();
    remove_expired_logs(folder, std::chrono::system_clock::now());
}

void remove_expired_logs(const QString& folder, std::chrono::system_clock::time_point now, int days)
{
    // Matches "a.log", "a.log.1" and "a.log.1.gz", but not "a.logs" or "a.log.txt.".
    static const QRegularExpression log_name(QStringLiteral("\\.log(\\.[^.]+)*$"));
    // 15 days are 1296000 seconds; qint64 keeps large day counts from overflowing an int. A file
    // modified exactly at the limit is deleted too.
    const QDateTime limit = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() - qint64(days) * 86400);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (log_name.match(file.fileName()).hasMatch() && file.lastModified() <= limit)
            QFile::remove(file.absoluteFilePath());
    }
}

}  // namespace app_log
