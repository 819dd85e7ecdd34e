// Sync time by number of files and sync type, on hand-made records of a shoot: takes of two
// cameras and a sound recorder every 200 s, spread over days, with user bits and reels.
// Prints one line per run; the goal is 5,000 files under a second on one core.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "SyncSDK.h"
#include "common/appPaths.h"
#include "sync/syncFixture.h"

namespace {

using sync_test::FilePtr;

std::string label(int64_t seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:00", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                  int(seconds % 60));
    return buf;
}

void fill(SyncSDK& sdk, int count) {
    for (int i = 0; i < count; ++i) {
        const int take = i / 3;
        const int64_t start = int64_t{take} * 200 + (i % 3) * 2;
        const int day = static_cast<int>(start / 86400);
        const std::string name = "/shoot/day" + std::to_string(day) + "/T" + std::to_string(take) + "_" +
                                 std::to_string(i % 3);
        FilePtr f = i % 3 == 2 ? sync_test::sound(name + ".wav", label(start), 150, 0, 2)
                               : sync_test::movie(name + ".mov", label(start), 120 + i % 7);
        f->uniqueDeviceID = i % 3 == 0 ? "CAMA" : i % 3 == 1 ? "CAMB" : "REC";
        f->timeCode.fileUbits = std::to_string(take / 50);
        f->reelOrTape = "R" + std::to_string(take / 100);
        char date[32];
        std::snprintf(date, sizeof date, "2024-05-%02d %s", 1 + day % 28, label(start).substr(0, 8).c_str());
        f->originalCreationDate = date;
        sdk.injectFileInfoForTesting(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts{100, 1000, 5000, 10000, 20000};
    if (argc > 1) counts.clear();
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    const auto dir = std::filesystem::temp_directory_path() / "keelwork-sync-bench";
    std::filesystem::create_directories(dir);
    SetAppSupportPath(dir.string());
    std::printf("%8s %6s %10s\n", "files", "type", "seconds");
    for (int count : counts) {
        SyncSDK sdk;
        SyncSetting setting;
        setting.autoSetGroup = true;
        sdk.setSetting(setting);
        fill(sdk, count);
        for (int type = 0; type < 4; ++type) {
            const auto t0 = std::chrono::steady_clock::now();
            const SyncInfo info = sdk.sync(type);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::printf("%8d %6d %10.3f  (%zu video, %zu audio tracks)\n", count, type, s,
                        info.videoSyncTracks.size(), info.audioSyncTracks.size());
        }
    }
    std::filesystem::remove_all(dir);
}
