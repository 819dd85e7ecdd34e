/*
 * Builds the process-wide logger, formats its lines, hands it lines in batches and prints stack
 * traces. Log::init stores the logger in g_log only once it is complete, and the code that logs
 * tests that pointer first. A LineBatch collects line ends in one string together with their cut
 * positions, then passes them all to the log file sink in one call, or to any other logger one by
 * one. LineFormatter keeps the text of the last second between calls, so threads sharing an
 * instance must take turns under a lock.
 */
#include "common/log.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <spdlog/details/os.h>

#include "common/appPaths.h"
#include "common/logFileSink.h"

std::shared_ptr<spdlog::logger> Log::g_log;

namespace keelwork_log {

namespace {

// Lays pieces end to end into a buffer whose size was set for them: one memcpy each, where
// fmt's append would check the capacity and copy per call.
class PieceWriter {
public:
    // Nothing here checks bounds: the buffer behind at must hold the sum of all pieces put.
    explicit PieceWriter(char* at) : at_(at) {}
    void put(spdlog::string_view_t text) {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }

private:
    char* at_;
};

constexpr spdlog::string_view_t kAfterMillis = "] [tid:";
constexpr spdlog::string_view_t kAfterThread = "] [";
constexpr spdlog::string_view_t kAfterLevel = "] ";

// Buffered lines are on disk at the latest this long after the first of them was written.
constexpr std::chrono::milliseconds kFlushAfter{500};

}  // namespace

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    using std::chrono::duration_cast;
    const auto since = msg.time.time_since_epoch();
    const auto second = duration_cast<std::chrono::seconds>(since);
    // Lines within the same second reuse the stamp and skip the local time conversion, so stamp_
    // and second_ must change together.
    if (second != second_) {
        const std::tm tm = spdlog::details::os::localtime(spdlog::log_clock::to_time_t(msg.time));
        stamp_.clear();
        fmt::format_to(std::back_inserter(stamp_), "[{}-{:02}-{:02} {:02}:{:02}:{:02}.", tm.tm_year + 1900,
                       tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        second_ = second;
    }
    using std::chrono::milliseconds;
    // What is left after the whole seconds: 12.345 s gives 12345 - 12000 = 345.
    const auto millis = static_cast<uint32_t>((duration_cast<milliseconds>(since) - duration_cast<milliseconds>(second)).count());
    // Fixed digits keep the leading zeros, so 7 is written as "007".
    const char digits[3] = {char('0' + millis / 100 % 10), char('0' + millis / 10 % 10), char('0' + millis % 10)};
    std::optional<fmt::format_int> wideMillis;  // before 1970 the fraction wraps, as in spdlog
    // Half a second before 1970 the difference is -500, which as an unsigned value is 4294966796
    // and does not fit three digits.
    if (millis >= 1000) wideMillis.emplace(millis);
    const spdlog::string_view_t millisText =
        wideMillis ? spdlog::string_view_t(wideMillis->data(), wideMillis->size()) : spdlog::string_view_t(digits, 3);
    const fmt::format_int thread(msg.thread_id);
    const spdlog::string_view_t level = spdlog::level::to_string_view(msg.level);
    const spdlog::string_view_t eol = spdlog::details::os::default_eol;

    const size_t start = dest.size();
    // With an empty dest, a stamp of 21 characters, 3 digits and thread 42, the level starts at 21
    // + 3 + 7 + 2 + 3 = 36. The sum has to follow the order of the put calls below.
    const size_t levelAt = start + stamp_.size() + millisText.size() + kAfterMillis.size() + thread.size() +
                           kAfterThread.size();
    dest.resize(levelAt + level.size() + kAfterLevel.size() + msg.payload.size() + eol.size());
    // The pointer is taken after the resize, which may move the buffer. Writing begins at start,
    // so text already in dest stays.
    PieceWriter out(dest.data() + start);
    out.put(spdlog::string_view_t(stamp_.data(), stamp_.size()));
    out.put(millisText);
    out.put(kAfterMillis);
    out.put(spdlog::string_view_t(thread.data(), thread.size()));
    out.put(kAfterThread);
    out.put(level);
    out.put(kAfterLevel);
    out.put(msg.payload);
    out.put(eol);
    // The range covers the level name alone, without its brackets, as offsets into dest.
    msg.color_range_start = levelAt;
    msg.color_range_end = levelAt + level.size();
}

// Runs format() on a copy with an empty payload and cuts off the line end, so the head cannot
// differ from that of a whole line.
void LineFormatter::format_head(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    spdlog::details::log_msg empty = msg;
    empty.payload = {};
    format(empty, dest);
    dest.resize(dest.size() - std::strlen(spdlog::details::os::default_eol));
}

// The copy starts with no cached second and builds its own stamp, sharing no state with this one.
std::unique_ptr<spdlog::formatter> LineFormatter::clone() const { return std::make_unique<LineFormatter>(); }

LineBatch::LineBatch(spdlog::level::level_enum level) : level_(level) {}

bool LineBatch::enabled() const {
    const auto& logger = Log::g_log;
    return logger && logger->should_log(level_);
}

// write() is noexcept, so a failing log cannot throw out of the destructor.
LineBatch::~LineBatch() { write(); }

void LineBatch::begin(std::string_view head) {
    // Pending lines must go out before head_ changes, because write() puts the current head before
    // each of them.
    write();
    head_.assign(head);
}

void LineBatch::add(std::initializer_list<std::string_view> parts) {
    if (cuts_.empty()) time_ = spdlog::log_clock::now();
    for (const std::string_view part : parts) ends_.append(part);
    // Adding "a" and then "bc" leaves "abc" in ends_ and 1, 3 in cuts_; each line starts where the
    // previous one stopped.
    cuts_.push_back(ends_.size());
}

void LineBatch::write() noexcept {
    if (cuts_.empty()) return;
    // The copied pointer keeps the logger alive until the lines are written.
    const auto logger = Log::g_log;
    try {
        if (logger && logger->should_log(level_)) {
            const auto& sinks = logger->sinks();
            // The shortcut needs the file sink to be the only one, or the other sinks would miss
            // the lines.
            auto* file = sinks.size() == 1 ? dynamic_cast<LogFileSink*>(sinks.front().get()) : nullptr;
            if (file != nullptr) {
                if (file->should_log(level_)) {
                    // The message is a template without a payload: it carries the time, logger
                    // name, level and calling thread that all lines share.
                    file->write_lines(spdlog::details::log_msg(time_, {}, logger->name(), level_, {}), head_, ends_,
                                      cuts_);
                }
                // Calling the sink directly bypasses the logger's own handling, so its flush level
                // is applied here: a batch of warnings is flushed, one of info lines stays
                // buffered.
                if (logger->flush_level() <= level_) logger->flush();
            } else {
                std::string line;
                std::size_t from = 0;
                for (const std::size_t cut : cuts_) {
                    // With cuts 1 and 3 the first pass takes one character from 0, the second two
                    // from 1.
                    line.assign(head_).append(ends_, from, cut - from);
                    logger->log(time_, {}, level_, spdlog::string_view_t(line));
                    from = cut;
                }
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "log write error: " << e.what() << std::endl;
    }
    // Reached after a failure or without a logger too: those lines are dropped, not kept for the
    // next write. Clearing retains the capacity for reuse.
    ends_.clear();
    cuts_.clear();
}

std::shared_ptr<spdlog::logger> makeEngineLogger(const std::string& file) {
    // Walks log a line per step: the sink collects lines in a buffer of kWriteBuffer bytes,
    // so that the kernel is called once per buffer rather than per line, and writes them out
    // kFlushAfter after the first at the latest, so that a reader of the file sees an import as
    // it goes and a killed process loses little. Warnings and errors are written at once.
    auto sink = std::make_shared<LogFileSink>(file, kMaxFileSize, kRotatedFiles, kWriteBuffer, kFlushAfter);
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, std::move(sink));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::warn);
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
        // If this throws, g_log stays empty and a later call can try again.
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
    // A frame without a symbol, such as "object(+0x1f)", has nothing between the two marks and
    // yields an empty name.
    if (plus == std::string_view::npos || plus == open + 1) return {};
    // The demangler needs a terminated string, which a view into the line is not.
    const std::string mangled(line.substr(open + 1, plus - open - 1));
    int status = 0;
    // Given no buffer, it allocates the result with malloc, hence the free below.
    char* readable = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    // Names that are not mangled, such as those of C functions, fail here and come back empty.
    if (status != 0 || readable == nullptr) return {};
    std::string name(readable);
    std::free(readable);
    return name;
}

// backtrace_symbols returns one malloc'ed block holding both the pointers and the texts, so a
// single free releases everything; views into the lines must not outlive this object.
struct SymbolLines {
    char** lines;
    ~SymbolLines() { std::free(lines); }
};

}  // namespace

void PrintStackTrace(bool log) {
    // Deeper stacks are cut: only the 64 innermost frames are shown.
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
        // The readable name is an extra line; the raw one above keeps the object and address.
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
