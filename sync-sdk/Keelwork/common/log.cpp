#include "common/log.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <spdlog/details/os.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include "common/appPaths.h"

std::shared_ptr<spdlog::logger> Log::g_log;

namespace keelwork_log {

namespace {

void append(spdlog::memory_buf_t& dest, spdlog::string_view_t text) { dest.append(text.data(), text.data() + text.size()); }

}  // namespace

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    using std::chrono::duration_cast;
    const auto since = msg.time.time_since_epoch();
    const auto second = duration_cast<std::chrono::seconds>(since);
    if (second != second_) {
        const std::tm tm = spdlog::details::os::localtime(spdlog::log_clock::to_time_t(msg.time));
        stamp_.clear();
        fmt::format_to(std::back_inserter(stamp_), "[{}-{:02}-{:02} {:02}:{:02}:{:02}.", tm.tm_year + 1900,
                       tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        second_ = second;
    }
    dest.append(stamp_.data(), stamp_.data() + stamp_.size());
    using std::chrono::milliseconds;
    const auto millis = static_cast<uint32_t>((duration_cast<milliseconds>(since) - duration_cast<milliseconds>(second)).count());
    if (millis < 1000) {
        const char digits[3] = {char('0' + millis / 100), char('0' + millis / 10 % 10), char('0' + millis % 10)};
        dest.append(digits, digits + 3);
    } else {
        append(dest, fmt::format_int(millis).str());
    }
    append(dest, "] [tid:");
    const fmt::format_int thread(msg.thread_id);
    dest.append(thread.data(), thread.data() + thread.size());
    append(dest, "] [");
    msg.color_range_start = dest.size();
    append(dest, spdlog::level::to_string_view(msg.level));
    msg.color_range_end = dest.size();
    append(dest, "] ");
    append(dest, msg.payload);
    append(dest, spdlog::details::os::default_eol);
}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const { return std::make_unique<LineFormatter>(); }

std::shared_ptr<spdlog::logger> makeEngineLogger(const std::string& file) {
    // Walks log a line per step: a larger stdio buffer writes them in far fewer system
    // calls (the kernel's cost per call outweighs the copy). Caught errors flush the log.
    // glibc ignores the size unless given the buffer; the sink keeps one file open at a time
    // and closes it before its handlers (and so this buffer) go.
    spdlog::file_event_handlers handlers;
    auto buffer = std::make_shared<std::vector<char>>(kWriteBuffer);
    handlers.after_open = [buffer](const spdlog::filename_t&, std::FILE* stream) {
        std::setvbuf(stream, buffer->data(), _IOFBF, buffer->size());
    };
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file, kMaxFileSize,
                                                                       kRotatedFiles, false, handlers);
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, std::move(sink));
    logger->set_level(spdlog::level::info);
    // The lines of kPattern in local time.
    logger->set_formatter(std::make_unique<LineFormatter>());
    return logger;
}

}  // namespace keelwork_log

bool Log::init() {
    if (g_log) return true;
    try {
        const std::string support = GetAppSupportPath();
        const std::string file =
            (std::filesystem::path(support) / keelwork_log::kRelativeFile).string();
        std::cout << "supportPath: " << support << std::endl;
        std::cout << "log path: " << file << std::endl;
        const auto folder = std::filesystem::path(file).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        g_log = keelwork_log::makeEngineLogger(file);
        return true;
    } catch (const spdlog::spdlog_ex& e) {
        std::cerr << "init spd log error: " << e.what() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "init log error: " << e.what() << std::endl;
    }
    return false;
}

void Log::flush() {
    if (!g_log) return;
    try {
        g_log->flush();
    } catch (const spdlog::spdlog_ex& e) {
        std::cerr << "log flush error: " << e.what() << std::endl;
    }
}

namespace {

// glibc writes a frame as "object(mangled+0xoff) [0xaddr]"; the name sits between "(" and "+".
std::string demangledName(std::string_view line) {
    const auto open = line.find('(');
    if (open == std::string_view::npos) return {};
    const auto plus = line.find('+', open);
    if (plus == std::string_view::npos || plus == open + 1) return {};
    const std::string mangled(line.substr(open + 1, plus - open - 1));
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || readable == nullptr) return {};
    std::string name(readable);
    std::free(readable);
    return name;
}

struct SymbolLines {
    char** lines;
    ~SymbolLines() { std::free(lines); }
};

}  // namespace

void PrintStackTrace(bool log) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    const SymbolLines symbols{backtrace_symbols(frames, count)};
    if (symbols.lines == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const std::string_view line(symbols.lines[i]);
        if (log) {
            KW_LOG_ERROR("[{}] {}", i, line);
            Log::flush();
        }
        std::cout << "[" << i << "] " << line << std::endl;
        const std::string name = demangledName(line);
        if (!name.empty()) {
            if (log) {
                KW_LOG_ERROR(" {}", name);
                Log::flush();
            }
            std::cout << "  " << name << std::endl;
        }
    }
}
