// Shared by the import benches: one importFiles batch, waited for.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SyncSDK.h"

// Imports paths as one batch and returns once the engine's finish callback has run.
inline void importAndWait(SyncSDK& sdk, const std::vector<std::string>& paths) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    sdk.importFiles(
        paths, [](std::shared_ptr<const MediaFileInfo>) {},
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            done.notify_all();
        });
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return finished; });
}
