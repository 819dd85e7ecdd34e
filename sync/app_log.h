// The program's daily log, apart from the engine's own: records "{time} {level} {message}" at
// INFO and above. Until the main window adds the file output, records go to standard error.
#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

namespace app_log {

// Files older than this are deleted when the log closes.
inline constexpr int RetentionDays = 15;

// The logger now in use; any thread may log through it.
std::shared_ptr<spdlog::logger> logger();

template <class... Args>
void info(spdlog::format_string_t<Args...> format, Args&&... args)
{
    logger()->info(format, std::forward<Args>(args)...);
}

template <class... Args>
void error(spdlog::format_string_t<Args...> format, Args&&... args)
{
    logger()->error(format, std::forward<Args>(args)...);
}

// A record at error level followed by the failure's call trace on the lines below it.
void error_with_trace(const std::string& message, const std::string& trace);

// Replaces every output by the one file <folder>/<start date>.log, opened for appending at once
// and written through a queue by a writer thread of its own. A missing folder is created.
// Returns the file's path; throws spdlog::spdlog_ex when the file cannot be opened.
QString setup_file_output(const QString& folder);

// Writes what is queued, closes the file and applies the retention rule to its folder; records
// logged afterwards go to standard error. Does nothing without a file output.
void shutdown();

// Deletes the files directly in folder whose name ends in ".log" or ".log.<suffix>" and that
// were last modified `days` days or more before now; subfolders are not entered.
void remove_expired_logs(const QString& folder, std::chrono::system_clock::time_point now,
                         int days = RetentionDays);

// "2026-01-31T14:05:09.123456+0100": local time, six fractional digits, offset without colon.
std::string format_timestamp(std::chrono::system_clock::time_point time);

}  // namespace app_log
