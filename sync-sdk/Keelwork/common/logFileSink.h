// The engine log's file: the files and rotation of spdlog's rotating file sink (a line that
// would take the file past its size limit starts a new file; the older files move up one
// number, the oldest is deleted), with a write buffer of its own and one more way in: many
// lines of one time and level under one lock, for walks that log a line per step.
//
// Buffered lines reach the file at the latest flushAfter after the first of them was added: a
// thread of the sink's own writes them then, so that a reader of the file (or a killed process)
// misses at most that much. The thread sleeps while nothing is pending.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <string_view>
#include <vector>

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

namespace keelwork_log {

class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens (appending to) file; throws spdlog::spdlog_ex when it cannot. A zero flushAfter
    // leaves lines in the buffer until it is full or flushed.
    LogFileSink(spdlog::filename_t file, std::size_t maxSize, std::size_t maxFiles, std::size_t bufferSize,
                std::chrono::milliseconds flushAfter = std::chrono::milliseconds(0));
    // Stops the flushing thread, then writes what is pending under the sink's lock.
    ~LogFileSink() override;

    // Writes one line per end, each as log() writes like with the payload head + end; end k
    // is ends[cuts[k - 1], cuts[k]) (from 0 for the first).
    void write_lines(spdlog::details::log_msg like, std::string_view head, std::string_view ends,
                     const std::vector<std::size_t>& cuts);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void add(const spdlog::details::log_msg& msg);
    // Room for a line of size bytes at the end of pending_, in a new file when it would
    // take the current one past the limit.
    char* room(std::size_t size);
    void writeIfFull();
    void writePending();
    void rotate();
    void flushWhenDue();

    const spdlog::filename_t base_;
    const std::size_t maxSize_;
    const std::size_t maxFiles_;
    const std::size_t bufferSize_;
    spdlog::details::file_helper file_;
    std::size_t currentSize_ = 0;  // of the file, with what pending_ holds for it
    spdlog::memory_buf_t line_;
    spdlog::memory_buf_t lead_;  // of the lines of one write_lines call
    spdlog::memory_buf_t pending_;

    const std::chrono::milliseconds flushAfter_;
    std::chrono::steady_clock::time_point pendingSince_;  // when pending_ last stopped being empty
    std::condition_variable wake_;
    bool stopping_ = false;
    bool idle_ = false;  // the flusher waits for a first pending line
    std::thread flusher_;  // last member: it starts once everything else exists
};

}  // namespace keelwork_log
