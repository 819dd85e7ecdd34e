// Fixture for the engine tests: a fresh engine log per test, an engine, hand-made records and
// small WAV files, plus a key into the engine's private state.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SyncSDK.h"
#include "common/log.h"
#include "support/testSupport.h"

struct SyncSDKTestAccess {
    static auto& linkMap(SyncSDK& e) { return e.linkMap; }
    static auto& groupKeyIDs(SyncSDK& e) { return e.groupKeyIDs; }
    static const auto& fileRegistry(SyncSDK& e) { return e.fileRegistry; }
    static int16_t& groupCounter(SyncSDK& e) { return e.groupCounter; }
    static auto& fileList(SyncSDK& e) { return e.fileList; }
    static SyncInfo& lastSyncInfo(SyncSDK& e) { return e.lastSyncInfo; }
    static bool hasAAFWriter(SyncSDK& e) { return e.aafWriterInstance != nullptr; }
    static int16_t getGroupID(SyncSDK& e, const std::shared_ptr<MediaFileInfo>& file) {
        std::lock_guard<std::mutex> lock(e.registryMutex);
        return e.getGroupID(file);
    }
    static std::string getLinkKey(SyncSDK& e, const std::shared_ptr<MediaFileInfo>& file) {
        return e.getLinkKey(file);
    }
    static void setWorkerLauncher(SyncSDK& e, std::function<void(std::function<void()>)> launcher) {
        e.workerLauncher = std::move(launcher);
    }
};

namespace engine_test {

namespace fs = std::filesystem;

// Collects the callbacks of one import batch; waitFinished blocks until the finish callback.
class BatchProbe {
public:
    SyncSDK::ImportCallback perFile() {
        return [this](std::shared_ptr<const MediaFileInfo> record) {
            std::lock_guard<std::mutex> lock(mutex_);
            records.push_back(std::move(record));
            if (onFile) onFile(records.size());
        };
    }
    SyncSDK::FinishCallback finish() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++finishCount;
            callbacksBeforeFinish = records.size();
            finishThread = std::this_thread::get_id();
            done_.notify_all();
        };
    }
    bool waitFinished(std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return done_.wait_for(lock, limit, [this] { return finishCount > 0; });
    }

    // Read after waitFinished (and the engine's destruction when exact counts matter).
    std::vector<std::shared_ptr<const MediaFileInfo>> records;
    int finishCount = 0;
    std::size_t callbacksBeforeFinish = 0;
    std::thread::id finishThread;
    std::function<void(std::size_t)> onFile;  // called under the probe's lock

private:
    std::mutex mutex_;
    std::condition_variable done_;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    SyncSDK& engine();  // made on first use
    void dropEngine() { engine_.reset(); }

    // Message texts of the lines logged so far (the pattern prefix cut off).
    std::vector<std::string> logLines();
    bool logged(const std::string& text);

    // A 0.1 s mono 8 kHz 16-bit WAV of a sine tone, made once per test and copied on request.
    fs::path wav(const std::string& name);

    keelwork_test::TempDir dir_;

private:
    std::shared_ptr<spdlog::logger> savedLog_;
    std::unique_ptr<SyncSDK> engine_;
    fs::path wavTemplate_;
};

// An audio record as a recorder's split-mono file would give it.
std::shared_ptr<MediaFileInfo> audioRecord(const std::string& path, const std::string& device,
                                           const std::string& date, const std::string& audioTC = "");

}  // namespace engine_test
