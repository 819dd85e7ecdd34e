// FCPXML export time and peak memory for synced shoots of growing size.
//
// Each shoot is a day of takes: every take pairs a camera file (8 audio channels) with a
// recorder file (8 channels), one take after the other, one group per take, synced by date.
// For each size and flavour it prints the wall time of writeResource + writeLibrary + save
// (best of several runs) and the peak resident memory of a child process that did only that.
//
// Usage: fcpxmlExport_bench [sizes..., default 100 1000 5000]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FcpXML/fcpxmlmaker.h"
#include "benchShoot.h"

namespace {

using bench_shoot::day;

double exportSeconds(const SyncInfo& info, int version, const std::string& path) {
    const auto t0 = std::chrono::steady_clock::now();
    FcpXMLMaker maker(static_cast<FcpXMLVersion>(version));
    maker.writeResource(info, "Day", 1920, 1080, 25, false, false, false);
    maker.writeLibrary(info, "Day", 25, 48000, false, true, true);
    if (!maker.save(path)) std::fprintf(stderr, "save failed\n");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {100, 1000, 5000};
    const std::string path = (std::filesystem::temp_directory_path() / "fcpxmlExport_bench.fcpxml").string();
    std::printf("%8s %8s %12s %14s %12s\n", "files", "version", "seconds", "peak RSS MiB", "file MiB");
    for (int version : {2, 0, 100}) {
        for (int files : sizes) {
            int pipeFds[2];
            if (pipe(pipeFds) != 0) return 1;
            const pid_t child = fork();
            if (child == 0) {
                const SyncInfo info = day(files);
                double best = 1e30;
                for (int run = 0; run < 3; ++run) best = std::min(best, exportSeconds(info, version, path));
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                const double result[2] = {best, usage.ru_maxrss / 1024.0};
                if (write(pipeFds[1], result, sizeof result) != sizeof result) _exit(1);
                _exit(0);
            }
            double result[2] = {0, 0};
            if (read(pipeFds[0], result, sizeof result) != sizeof result) std::fprintf(stderr, "child failed\n");
            waitpid(child, nullptr, 0);
            close(pipeFds[0]);
            close(pipeFds[1]);
            std::printf("%8d %8d %12.3f %14.1f %12.1f\n", files, version, result[0], result[1],
                        std::filesystem::file_size(path) / 1048576.0);
        }
    }
    std::filesystem::remove(path);
    return 0;
}
