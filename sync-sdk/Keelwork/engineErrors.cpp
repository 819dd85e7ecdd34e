/*
 * Logs the exception being handled, with a call stack, on behalf of catch blocks.
 */
#include "engineErrors.h"

#include "common/log.h"

void engine_errors::logCaught(const char* func, const char* file, int line) noexcept {
    try {
        const auto& logger = Log::g_log;
        const char* name = keelwork_log::sourceFileName(file);
        try {
            // Rethrowing recovers the exception's type. With none being handled, this would call
            // std::terminate, which the outer catch cannot stop.
            throw;
        } catch (const std::exception& e) {
            if (logger) logger->error("[{}]({}:{}): Exception!!!! {}", func, name, line, e.what());
        } catch (...) {
            if (logger) logger->error("[{}]({}:{}): Exception!!!!", func, name, line);
        }
        Log::flush();
        PrintStackTrace(true);
        Log::flush();
    } catch (...) {
        // The handler of last resort has nowhere left to report to.
    }
}
