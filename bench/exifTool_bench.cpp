// ExifTool cost per probed file: one process per file against one stay-open process.
// Usage: exifTool_bench [files]   (default 20 small movies made with ffmpeg)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "MediaFileDecoder/base/exifToolProcess.h"
#include "support/testSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs one query over all files from several threads and returns the wall time, thread start and
// join included. main calls it twice per thread count, first with runOnce for each file, then with
// one session that all threads share, so the query must allow concurrent calls.
template <typename Query>
double secondsFor(const std::vector<std::string>& files, int threads, Query query) {
    std::atomic<std::size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // The atomic counter hands each file to exactly one thread; with 3 files and 4
            // threads, at least one thread finds nothing and leaves. A failed query is reported
            // but its time still counts.
            for (std::size_t i; (i = next++) < files.size();)
                if (query(files[i]).status != exiftool::Status::Ok) std::fprintf(stderr, "failed: %s\n", files[i].c_str());
        });
    for (auto& worker : workers) worker.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::stoi(argv[1]) : 20;
    // Looked up before any movie is made, so a missing tool ends the run early.
    const auto exe = exiftool::findExecutable(exiftool::executableDir());
    if (!exe) {
        std::fprintf(stderr, "no exiftool\n");
        return 1;
    }
    keelwork_test::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const auto path = (dir / ("clip " + std::to_string(i) + ".mov")).string();
        keelwork_test::runCommand({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                   "testsrc=d=0.2:s=64x48:r=25", "-timecode", "01:00:00:00", path});
        files.push_back(path);
    }

    for (int threads : {1, 4}) {
        const double perFile =
            secondsFor(files, threads, [&](const std::string& f) { return exiftool::runOnce(*exe, f); });
        // A new session for each thread count, so the second pass does not inherit a warmed-up
        // process.
        exiftool::Session session(*exe);
        const double stayOpen = secondsFor(files, threads, [&](const std::string& f) { return session.query(f); });
        // Comes after the timing, so stopping the process is not counted.
        session.shutdown();
        // Per-file figures divide wall time by files: 20 files in 1 s give 50 ms, even if four
        // threads each spent about 200 ms per query.
        std::printf("%d files, %d thread(s): per-file %.3f s (%.1f ms/file), stay-open %.3f s (%.1f ms/file, start included)\n",
                    count, threads, perFile, 1000 * perFile / count, stayOpen, 1000 * stayOpen / count);
    }
    return 0;
}
