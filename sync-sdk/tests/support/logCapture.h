// Engine log lines of one test, held in memory while the capture lives.
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/log.h"

namespace keelwork_test {

class LogCapture {
public:
    LogCapture() : saved_(Log::g_log) {
        Log::g_log = std::make_shared<spdlog::logger>(
            "test-log", std::make_shared<spdlog::sinks::ostream_sink_mt>(out_));
        Log::g_log->set_level(spdlog::level::info);
    }
    ~LogCapture() { Log::g_log = saved_; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
    std::shared_ptr<spdlog::logger> saved_;
};

}  // namespace keelwork_test
