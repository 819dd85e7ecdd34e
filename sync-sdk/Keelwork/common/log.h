// The engine's own diagnostic log: one rotating file under the application support path.
//
// Log statements go through the KW_LOG_* macros, which prefix every line with
// "[function](file:line): " and do nothing while the logger is not open, so code that
// logs can run (e.g. in unit tests) before or without Log::init().
//
// Threads: Log::init() runs once on the start-up thread before any engine thread exists;
// after that the macros, Log::flush() and PrintStackTrace() are safe on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/formatter.h>
#include <spdlog/logger.h>

class Log {
public:
    // Set once by init() and kept until the process ends; empty means "no log".
    static std::shared_ptr<spdlog::logger> g_log;

    // Opens "logs/sync_sdk.log" under the application support path (relative to the
    // current folder while that path is unset). True when the logger exists; a second
    // call changes nothing. Never throws.
    static bool init();

    // Writes out buffered lines. Errors are reported on stderr and otherwise ignored.
    static void flush();
};

// Dumps the current call stack to stdout and, when log is set, to the engine log at
// error level (flushed after every line).
void PrintStackTrace(bool log);

namespace keelwork_log {

inline constexpr const char* kLoggerName = "Keelwork";
inline constexpr const char* kRelativeFile = "logs/sync_sdk.log";
inline constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [tid:%t] [%^%l%$] %v";
inline constexpr std::size_t kMaxFileSize = 5 * 1024 * 1024;
inline constexpr std::size_t kRotatedFiles = 3;
inline constexpr std::size_t kWriteBuffer = 64 * 1024;

// Writes lines as spdlog's pattern formatter writes kPattern in local time, byte for byte,
// at a fraction of its cost: the date and time of the current second are formatted once,
// each line adds its milliseconds, thread, level and message. Walks that log a line per
// step spend most of their time here. Each sink holds a clone and uses it under its lock.
class LineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    // What format() writes before msg's payload (the payload and the line end follow it).
    void format_head(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest);
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    std::chrono::seconds second_{-1};
    spdlog::memory_buf_t stamp_;  // "[%Y-%m-%d %H:%M:%S." of second_
};

// Lines that a walk logs one per step: one level and message head, each line its own end.
// They are handed to the engine log in one go by write() (or when the batch ends), each line
// as KW_LOG_* would write it at the time of the first add() since the last write; what the
// engine's own log file then does under one lock, any other logger gets line by line.
// A batch kept from walk to walk keeps its storage.
class LineBatch {
public:
    explicit LineBatch(spdlog::level::level_enum level);
    LineBatch(const LineBatch&) = delete;
    LineBatch& operator=(const LineBatch&) = delete;
    ~LineBatch();

    // True when the engine log takes lines of this level: add() lines only then.
    bool enabled() const;
    // Writes what was added, then starts the lines that follow with head.
    void begin(std::string_view head);
    // Adds a line: the head, then parts end to end.
    void add(std::initializer_list<std::string_view> parts);
    // Writes the lines added so far. Never throws: a failure is reported on stderr.
    void write() noexcept;

private:
    spdlog::level::level_enum level_;
    spdlog::log_clock::time_point time_;
    std::string head_;
    std::string ends_;                 // the lines' ends, end to end
    std::vector<std::size_t> cuts_;    // where each end stops in ends_
};

// The engine logger as Log::init() makes it, writing to file (whose folder must exist).
// Throws spdlog::spdlog_ex when the file cannot be opened.
std::shared_ptr<spdlog::logger> makeEngineLogger(const std::string& file);

// The last element of a source path, found at compile time.
constexpr const char* sourceFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

}  // namespace keelwork_log

// fmt_ must be a string literal; its placeholders are checked at compile time.
#define KW_LOG_AT(level_, fmt_, ...)                                                          \
    do {                                                                                      \
        if (const auto& kwLogger_ = ::Log::g_log) {                                           \
            kwLogger_->log(level_, "[{}]({}:{}): " fmt_, __func__,                            \
                           ::keelwork_log::sourceFileName(__FILE__), __LINE__ __VA_OPT__(, ) \
                               __VA_ARGS__);                                                  \
        }                                                                                     \
    } while (0)

// The "[function](file:line): " head of a KW_LOG_* line, for a loop that logs one message
// per step with only its end changing: the head of a LineBatch.
#define KW_LOG_HEAD() \
    ::fmt::format("[{}]({}:{}): ", __func__, ::keelwork_log::sourceFileName(__FILE__), __LINE__)

#define KW_LOG_DEBUG(fmt_, ...) KW_LOG_AT(::spdlog::level::debug, fmt_ __VA_OPT__(, ) __VA_ARGS__)
#define KW_LOG_INFO(fmt_, ...) KW_LOG_AT(::spdlog::level::info, fmt_ __VA_OPT__(, ) __VA_ARGS__)
#define KW_LOG_WARN(fmt_, ...) KW_LOG_AT(::spdlog::level::warn, fmt_ __VA_OPT__(, ) __VA_ARGS__)
#define KW_LOG_ERROR(fmt_, ...) KW_LOG_AT(::spdlog::level::err, fmt_ __VA_OPT__(, ) __VA_ARGS__)
#define KW_LOG_CRITICAL(fmt_, ...) \
    KW_LOG_AT(::spdlog::level::critical, fmt_ __VA_OPT__(, ) __VA_ARGS__)
