// Sync time by number of files and sync type, on hand-made records of a shoot: takes of two
// cameras and a sound recorder, with user bits and reels. Prints one line per run; the goal is
// 5,000 files under a second on one core, and twice the files in at most 2.5 times the time.
//
// Two shoots:
// - by default the takes are short (8-11 s, one every 12 s), so that 20,000 files fit in one
//   day of timecode and no time of day repeats. Every sync type then builds the same number
//   of tracks whatever the count, and the time measures the engine alone.
// - with --wrapping, takes of two minutes every 200 s over as many days as they need, on a
//   time-of-day clock. From 5,000 files on, each time of day is recorded on several days: the
//   TC, TC_Ubits and TC_Soundroll syncs then put each day's sound on tracks of its own (the
//   audio collision test compares times of day), so their tracks and the walk that finds a
//   free track, one logged step per day already taken, grow with the days. That growth is
//   in the result, not in the engine; TC_Date, which tells the days apart, stays linear.
// Each count's engine lives in a process of its own, as the program's one engine does: engines
// of other sizes in the same heap would change where this one's allocations land. Each sync
// runs once per round (fifteen rounds unless --rounds says otherwise), every round passing
// through all types and counts in turn, so that a slow spell of a shared machine falls on all
// counts alike and no count runs on caches warmed by its own repeats; the best thread CPU
// time counts (the wall time of a shared machine says more about the machine). At
// the end, for every type, the ratio of each count's time to the time of the count before
// it, scaled to a doubling of the files.
// --log-off raises the engine log to warnings, to tell the engine's own cost from that of
// its info lines (the audio-track walk logs one line per track a file collides with).
// --type N runs one sync type only (for profiles).
// Usage: sync_bench [--wrapping] [--log-off] [--type N] [--rounds N] [count...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "SyncSDK.h"
#include "common/appPaths.h"
#include "common/log.h"
#include "sync/syncFixture.h"

namespace {

using sync_test::FilePtr;

std::string label(int64_t seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:00", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                  int(seconds % 60));
    return buf;
}

struct Shoot {
    int takeEvery;        // seconds from one take to the next
    int deviceOffset;     // seconds between the starts of a take's three devices
    double cameraLength;  // plus 0-6 s (wrapping) or 0-2 s (short takes)
    double soundLength;
};

constexpr Shoot kShortTakes{12, 1, 8, 9};
constexpr Shoot kWrapping{200, 2, 120, 150};

void fill(SyncSDK& sdk, int count, const Shoot& shoot) {
    const bool wrapping = shoot.takeEvery == kWrapping.takeEvery;
    for (int i = 0; i < count; ++i) {
        const int take = i / 3;
        const int64_t start = int64_t{take} * shoot.takeEvery + (i % 3) * shoot.deviceOffset;
        const int day = static_cast<int>(start / 86400);
        const std::string name = "/shoot/day" + std::to_string(day) + "/T" + std::to_string(take) + "_" +
                                 std::to_string(i % 3);
        const double extra = wrapping ? i % 7 : i % 3;
        FilePtr f = i % 3 == 2 ? sync_test::sound(name + ".wav", label(start), shoot.soundLength, 0, 2)
                               : sync_test::movie(name + ".mov", label(start), shoot.cameraLength + extra);
        f->uniqueDeviceID = i % 3 == 0 ? "CAMA" : i % 3 == 1 ? "CAMB" : "REC";
        f->timeCode.fileUbits = std::to_string(take / 50);
        f->reelOrTape = "R" + std::to_string(take / 100);
        char date[32];
        std::snprintf(date, sizeof date, "2024-05-%02d %s", 1 + day % 28, label(start).substr(0, 8).c_str());
        f->originalCreationDate = date;
        sdk.injectFileInfoForTesting(f);
    }
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kTypes = 4;

// A sync's CPU and wall time and the tracks it made.
struct Run {
    double cpu;
    double wall;
    size_t videoTracks;
    size_t audioTracks;
};

void writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) std::exit(2);
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void readAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n <= 0) std::exit(2);
        p += n;
        size -= static_cast<size_t>(n);
    }
}

// An engine with count files in a child process, syncing on request.
struct Engine {
    pid_t pid;
    int requests;
    int answers;

    Run sync(int type) const {
        writeAll(requests, &type, sizeof type);
        Run run{};
        readAll(answers, &run, sizeof run);
        return run;
    }
    void stop() const {
        const int quit = -1;
        writeAll(requests, &quit, sizeof quit);
        close(requests);
        close(answers);
        waitpid(pid, nullptr, 0);
    }
};

[[noreturn]] void serve(int count, const Shoot& shoot, bool logOff, const std::filesystem::path& dir, int requests,
                        int answers) {
    std::filesystem::create_directories(dir);
    SetAppSupportPath(dir.string());
    auto sdk = std::make_unique<SyncSDK>();
    if (logOff && Log::g_log) Log::g_log->set_level(spdlog::level::warn);
    SyncSetting setting;
    setting.autoSetGroup = true;
    sdk->setSetting(setting);
    fill(*sdk, count, shoot);
    int type = 0;
    while (readAll(requests, &type, sizeof type), type >= 0) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        const SyncInfo info = sdk->sync(type);
        const double cpu = threadSeconds() - c0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const Run run{cpu, wall, info.videoSyncTracks.size(), info.audioSyncTracks.size()};
        writeAll(answers, &run, sizeof run);
    }
    Log::flush();
    std::filesystem::remove_all(dir);
    std::fflush(stdout);
    _exit(0);  // the records' teardown is no part of the measure
}

Engine startEngine(int count, const Shoot& shoot, bool logOff, const std::filesystem::path& dir) {
    int down[2];
    int up[2];
    if (pipe(down) != 0 || pipe(up) != 0) std::exit(2);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) std::exit(2);
    if (pid == 0) {
        close(down[1]);
        close(up[0]);
        serve(count, shoot, logOff, dir / std::to_string(count), down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    return {pid, down[1], up[0]};
}

}  // namespace

int main(int argc, char** argv) {
    Shoot shoot = kShortTakes;
    bool logOff = false;
    int onlyType = -1;
    int rounds = 15;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log-off") == 0) {
            logOff = true;
        } else if (std::strcmp(argv[i], "--wrapping") == 0) {
            shoot = kWrapping;
        } else if (std::strcmp(argv[i], "--type") == 0 && i + 1 < argc) {
            onlyType = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            counts.push_back(std::atoi(argv[i]));
        }
    }
    if (counts.empty()) counts = {100, 1000, 5000, 10000, 20000};
    const auto dir = std::filesystem::temp_directory_path() / "keelwork-sync-bench";
    std::vector<Engine> engines;
    for (const int count : counts) engines.push_back(startEngine(count, shoot, logOff, dir));
    std::vector<std::vector<Run>> best(counts.size(), std::vector<Run>(kTypes, Run{1e30, 1e30, 0, 0}));
    for (int round = 0; round < rounds; ++round) {
        for (int type = 0; type < kTypes; ++type) {
            if (onlyType >= 0 && type != onlyType) continue;
            const auto t = static_cast<size_t>(type);
            for (size_t c = 0; c < counts.size(); ++c) {
                const Run run = engines[c].sync(type);
                Run& b = best[c][t];
                b = {std::min(b.cpu, run.cpu), std::min(b.wall, run.wall), run.videoTracks, run.audioTracks};
            }
        }
    }
    for (Engine& engine : engines) engine.stop();
    std::printf("%8s %6s %10s %10s\n", "files", "type", "seconds", "cpu");
    for (size_t c = 0; c < counts.size(); ++c) {
        for (int type = 0; type < kTypes; ++type) {
            if (onlyType >= 0 && type != onlyType) continue;
            const auto t = static_cast<size_t>(type);
            const Run& b = best[c][t];
            std::printf("%8d %6d %10.3f %10.3f  (%zu video, %zu audio tracks)\n", counts[c], type, b.wall, b.cpu,
                        b.videoTracks, b.audioTracks);
        }
    }
    std::printf("cpu time per doubling of the files (goal: at most 2.5)\n");
    for (size_t c = 1; c < counts.size(); ++c) {
        const double doublings = std::log2(static_cast<double>(counts[c]) / counts[c - 1]);
        if (doublings <= 0) continue;
        std::printf("%6d -> %6d:", counts[c - 1], counts[c]);
        for (int type = 0; type < kTypes; ++type) {
            const auto t = static_cast<size_t>(type);
            std::printf("  type %d %5.2fx", type, std::pow(best[c][t].cpu / best[c - 1][t].cpu, 1.0 / doublings));
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(dir);
}
