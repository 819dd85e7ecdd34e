#include "common/logFileSink.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include <spdlog/details/os.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include "common/log.h"

namespace keelwork_log {

namespace {

spdlog::file_event_handlers unbuffered() {
    // The sink buffers itself: stdio would only copy every byte once more.
    spdlog::file_event_handlers handlers;
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* stream) { std::setvbuf(stream, nullptr, _IONBF, 0); };
    return handlers;
}

spdlog::filename_t numbered(const spdlog::filename_t& base, std::size_t index) {
    return spdlog::sinks::rotating_file_sink_mt::calc_filename(base, index);
}

}  // namespace

LogFileSink::LogFileSink(spdlog::filename_t file, std::size_t maxSize, std::size_t maxFiles, std::size_t bufferSize,
                         std::chrono::milliseconds flushAfter)
    : base_(std::move(file)),
      maxSize_(maxSize),
      maxFiles_(maxFiles),
      bufferSize_(bufferSize),
      file_(unbuffered()),
      flushAfter_(flushAfter) {
    if (maxSize_ == 0) spdlog::throw_spdlog_ex("log file sink: the size limit cannot be zero");
    pending_.reserve(bufferSize_);
    file_.open(numbered(base_, 0));
    currentSize_ = file_.size();
    if (flushAfter_.count() > 0) flusher_ = std::thread([this] { flushWhenDue(); });
}

LogFileSink::~LogFileSink() {
    if (flusher_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        flusher_.join();
    }
    // Threads that logged last may have left lines behind: take them under the lock they used.
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        writePending();
    } catch (const std::exception& e) {
        std::cerr << "log write error: " << e.what() << std::endl;
    }
}

void LogFileSink::flushWhenDue() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (pending_.size() == 0) {
            idle_ = true;
            wake_.wait(lock, [this] { return stopping_ || pending_.size() != 0; });
            idle_ = false;
            continue;
        }
        const auto due = pendingSince_ + flushAfter_;
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) break;
        // A write or a flush since then may have emptied the buffer and a new line restarted it.
        if (pending_.size() == 0 || std::chrono::steady_clock::now() < pendingSince_ + flushAfter_) continue;
        try {
            writePending();
        } catch (const std::exception& e) {
            std::cerr << "log write error: " << e.what() << std::endl;
        }
    }
}

void LogFileSink::write_lines(spdlog::details::log_msg like, std::string_view head, std::string_view ends,
                              const std::vector<std::size_t>& cuts) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t from = 0;
    auto* lineFormat = dynamic_cast<LineFormatter*>(formatter_.get());
    if (lineFormat == nullptr) {  // a formatter of someone else's: line by line
        std::string payload;
        for (const std::size_t cut : cuts) {
            payload.assign(head).append(ends.substr(from, cut - from));
            like.payload = payload;
            add(like);
            from = cut;
        }
        return;
    }
    // The lines share their time, thread and level, so their text before the payload too:
    // each line is that lead, its own end and the line break.
    lead_.clear();
    lineFormat->format_head(like, lead_);
    lead_.append(head);
    const std::string_view lead(lead_.data(), lead_.size());
    const std::string_view eol = spdlog::details::os::default_eol;
    for (const std::size_t cut : cuts) {
        const std::string_view end = ends.substr(from, cut - from);
        char* at = room(lead.size() + end.size() + eol.size());
        std::memcpy(at, lead.data(), lead.size());
        at += lead.size();
        std::memcpy(at, end.data(), end.size());
        at += end.size();
        for (const char c : eol) *at++ = c;
        writeIfFull();
        from = cut;
    }
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) { add(msg); }

void LogFileSink::flush_() {
    writePending();
    file_.flush();
}

void LogFileSink::add(const spdlog::details::log_msg& msg) {
    line_.clear();
    formatter_->format(msg, line_);
    std::memcpy(room(line_.size()), line_.data(), line_.size());
    writeIfFull();
}

char* LogFileSink::room(std::size_t size) {
    std::size_t newSize = currentSize_ + size;
    // As spdlog's rotating sink: a file only rotates once it holds something, so a full
    // disk does not rotate the log away.
    if (newSize > maxSize_) {
        writePending();
        file_.flush();
        if (file_.size() > 0) {
            rotate();
            newSize = size;
        }
    }
    currentSize_ = newSize;
    const std::size_t at = pending_.size();
    if (at == 0 && flushAfter_.count() > 0) {
        pendingSince_ = std::chrono::steady_clock::now();
        // Only a flusher with nothing to wait for needs waking: one already waiting for a due
        // time finds the new one when it wakes. Lines logged without pause so cost no wake-up.
        if (idle_) wake_.notify_one();
    }
    pending_.resize(at + size);
    return pending_.data() + at;
}

void LogFileSink::writeIfFull() {
    if (pending_.size() >= bufferSize_) writePending();
}

void LogFileSink::writePending() {
    if (pending_.size() == 0) return;
    try {
        file_.write(pending_);
    } catch (...) {
        pending_.clear();  // dropped rather than written twice by the next attempt
        throw;
    }
    pending_.clear();
}

void LogFileSink::rotate() {
    file_.close();
    for (std::size_t i = maxFiles_; i > 0; --i) {
        const spdlog::filename_t from = numbered(base_, i - 1);
        if (!spdlog::details::os::path_exists(from)) continue;
        const spdlog::filename_t to = numbered(base_, i);
        auto move = [&] {
            (void)spdlog::details::os::remove(to);
            return spdlog::details::os::rename(from, to) == 0;
        };
        if (!move()) {
            spdlog::details::os::sleep_for_millis(100);
            if (!move()) {
                // Start the file afresh anyway, so that it cannot grow past its limit.
                file_.reopen(true);
                currentSize_ = 0;
                spdlog::throw_spdlog_ex("log file sink: failed renaming " + from + " to " + to, errno);
            }
        }
    }
    file_.reopen(true);
}

}  // namespace keelwork_log
