// Import throughput of the engine: a batch of 200 generated files (100 one-second stereo WAVs,
// 100 one-second 320x180 H.264 movies) imported with importFiles on all cores, against the same
// files imported one by one with importFile on a fresh engine; and the peak memory per file of
// the batch (peak resident size above the warmed-up engine, divided by the files).
//
// Usage: engineImport_bench [files=200] [rounds=3]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SyncSDK.h"
#include "batchImport.h"
#include "common/appPaths.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

double importBatch(const std::vector<std::string>& paths) {
    SyncSDK sdk;
    const auto start = Clock::now();
    importAndWait(sdk, paths);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double importOneByOne(const std::vector<std::string>& paths) {
    SyncSDK sdk;
    const auto start = Clock::now();
    for (const auto& path : paths) sdk.importFile(path);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    keelwork_test::TempDir dir;
    SetAppSupportPath(dir.path().string());

    const fs::path wav = dir / "src.wav", movie = dir / "src.mp4";
    keelwork_test::runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:a", "pcm_s24le",
                               wav.string()});
    keelwork_test::runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=320x180:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                               movie.string()});
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        const fs::path& source = i % 2 == 0 ? wav : movie;
        const fs::path copy = dir / ("f" + std::to_string(i) + source.extension().string());
        fs::copy_file(source, copy);
        paths.push_back(copy.string());
    }

    importOneByOne({paths[0], paths[1]});  // warm up: libraries loaded, log open
    const long baseline = currentKiB();

    double batchBest = 1e9, serialBest = 1e9;
    for (int round = 0; round < rounds; ++round) {
        batchBest = std::min(batchBest, importBatch(paths));
        if (round == 0) {
            const long peak = peakKiB();
            std::printf("peak memory of the batch: %ld KiB above %ld KiB, %.1f KiB per file\n", peak - baseline,
                        baseline, double(peak - baseline) / files);
        }
        serialBest = std::min(serialBest, importOneByOne(paths));
    }
    std::printf("files: %d, hardware threads: %u, best of %d rounds\n", files, std::thread::hardware_concurrency(),
                rounds);
    std::printf("batch (importFiles):     %.3f s, %.1f files/s\n", batchBest, files / batchBest);
    std::printf("one by one (importFile): %.3f s, %.1f files/s\n", serialBest, files / serialBest);
    std::printf("speed-up: %.2fx\n", serialBest / batchBest);
    return 0;
}
