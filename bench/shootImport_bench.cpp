// A shoot's import as one batch against the command-line tools: 200 generated files (half
// H.264 movies with a start timecode, half BWF recordings with a bext chunk and a SPEED line)
// imported with importFiles on all cores, against `ffprobe` + `exiftool -json` per file in 8
// parallel jobs. Prints the wall-time ratio (goal: at most 0.2) and the CPU time per file of
// the engine, its ExifTool children included (goal: at most 76 ms). Each engine round starts a
// fresh engine, so the ExifTool sessions start inside the measured time; best of the rounds.
//
// Usage: shootImport_bench [files=200] [rounds=2]
#include <sys/resource.h>

#include <algorithm>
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

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// User and system time of this process and of its reaped children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Measure {
    double wall = 0;
    double cpu = 0;
};

Measure engineBatch(const std::vector<std::string>& paths) {
    const double cpu0 = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
    Measure m;
    {
        SyncSDK sdk;
        const auto start = Clock::now();
        importAndWait(sdk, paths);
        m.wall = std::chrono::duration<double>(Clock::now() - start).count();
    }  // the engine ends its ExifTool sessions: their time is counted below
    m.cpu = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    return m;
}

Measure commandLine(const fs::path& list) {
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    keelwork_test::runCommand({"xargs", "-a", list.string(), "-d", "\n", "-P", "8", "-n", "1", "sh", "-c",
                               "ffprobe -v error -show_format -show_streams \"$0\" > /dev/null; "
                               "exiftool -json \"$0\" > /dev/null"});
    return {std::chrono::duration<double>(Clock::now() - start).count(), cpuSeconds(RUSAGE_CHILDREN) - cpu0};
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    keelwork_test::TempDir dir;
    SetAppSupportPath(dir.path().string());

    const fs::path movie = dir / "src.mov";
    const fs::path wav = dir / "src.wav";
    keelwork_test::runCommand({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                               "testsrc=size=320x180:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                               "-timecode", "01:00:00:00", movie.string()});
    keelwork_test::runCommand({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:a", "pcm_s24le",
                               "-write_bext", "1", "-metadata", "time_reference=172800000", "-metadata",
                               "description=sSPEED=025.000-ND\r\nsTAKE=1\r\n", "-metadata", "originator=Recorder",
                               wav.string()});
    std::vector<std::string> paths;
    std::ofstream list(dir / "list.txt");
    for (int i = 0; i < files; ++i) {
        const fs::path& source = i % 2 == 0 ? movie : wav;
        const fs::path copy = dir / ("f" + std::to_string(i) + source.extension().string());
        fs::copy_file(source, copy);
        paths.push_back(copy.string());
        list << copy.string() << "\n";
    }
    list.close();

    Measure engine{1e30, 1e30};
    Measure tools{1e30, 1e30};
    for (int round = 0; round < rounds; ++round) {
        const Measure e = engineBatch(paths);
        const Measure t = commandLine(dir / "list.txt");
        engine = {std::min(engine.wall, e.wall), std::min(engine.cpu, e.cpu)};
        tools = {std::min(tools.wall, t.wall), std::min(tools.cpu, t.cpu)};
    }
    std::printf("%d files (half movies with timecode, half BWF), %u hardware threads, best of %d rounds\n", files,
                std::thread::hardware_concurrency(), rounds);
    std::printf("engine batch:                 %7.3f s wall, %6.1f ms CPU per file (goal <= 76)\n", engine.wall,
                engine.cpu * 1000 / files);
    std::printf("ffprobe + exiftool, 8 jobs:   %7.3f s wall, %6.1f ms CPU per file\n", tools.wall,
                tools.cpu * 1000 / files);
    std::printf("wall ratio engine / tools:    %7.3f (goal <= 0.2)\n", engine.wall / tools.wall);
    return 0;
}
