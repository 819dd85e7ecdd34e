// AAF export of synced timelines beside the FCPXML 1.7 and XMEML writers on the same result:
// write time, peak memory and file size, then the ratios AAF / FCPXML and the growth per
// doubling of the files.
//
// Each size and writer runs in its own child process so that its peak resident memory is its
// own (the result it builds first counts for every writer alike). The result is the FCPXML
// bench's day of takes: N/2 camera files with picture and eight audio channels, N/2
// eight-channel recorder files, one group per take. The time is the best of three exports;
// the file is written to the system temp folder and removed.
//
// Usage: aafWriter_bench [number of files ...]   (default: 1000 2000 5000 10000)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AAF/aafwriter.h"
#include "FcpXML/fcpxmlmaker.h"
#include "XML/xmlmaker.h"
#include "benchShoot.h"

namespace {

using bench_shoot::day;

enum class Writer { AAF, FCPXML, XMEML };
constexpr Writer kWriters[] = {Writer::AAF, Writer::FCPXML, Writer::XMEML};

const char* nameOf(Writer w) {
    switch (w) {
        case Writer::AAF: return "AAF";
        case Writer::FCPXML: return "FCPXML 1.7";
        case Writer::XMEML: return "XMEML";
    }
    return "";
}

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the same export
    double peakMiB = 0;
    double fileMiB = 0;
};

// One export into path; false when the writer failed. The AAF writer prints every audio
// slot's physical number on standard output, which the caller has sent away.
bool exportOnce(Writer w, const SyncInfo& info, const std::string& path, AAFWriter* aaf) {
    switch (w) {
        case Writer::AAF: {
            int32_t code = aaf->newFile(path, nullptr, nullptr, nullptr);
            if (code >= 0) code = aaf->writeData(info, "Day", 25.0f, false, false, AAFWriter::AMALink);
            if (code >= 0) code = aaf->closeFile();
            if (code < 0) std::fprintf(stderr, "AAF export failed: %d %s\n", code, getErrorCodeMessage(code).c_str());
            return code >= 0;
        }
        case Writer::FCPXML: {
            FcpXMLMaker maker(static_cast<FcpXMLVersion>(2));
            maker.writeResource(info, "Day", 1920, 1080, 25.0f, false, false, false);
            maker.writeLibrary(info, "Day", 25.0f, 48000, false, true, true);
            return maker.save(path);
        }
        case Writer::XMEML: {
            XmlMaker maker(PremiereProCC);
            return maker.save(path, "Day", info, 25.0f, false, 48000, 1920, 1080, true, false);
        }
    }
    return false;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int runOne(Writer w, int files, int out) {
    const SyncInfo info = day(files);
    const auto path =
        std::filesystem::temp_directory_path() / ("aafWriter_bench_" + std::to_string(getpid()) + ".out");
    std::unique_ptr<AAFWriter> aaf;
    if (w == Writer::AAF) {
        aaf = std::make_unique<AAFWriter>("libcom-api.so");
        if (aaf->getErrorCode() < 0) {
            std::fprintf(stderr, "AAF library not loaded: %d\n", aaf->getErrorCode());
            return 1;
        }
    }
    Figures f;
    f.seconds = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = false;
        try {
            ok = exportOnce(w, info, path.string(), aaf.get());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s export failed: %s\n", nameOf(w), e.what());
        }
        if (!ok) return 1;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (seconds < f.seconds) {
            f.seconds = seconds;
            f.cpuSeconds = cpuSeconds() - cpu0;
        }
        f.fileMiB = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
        std::filesystem::remove(path);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    f.peakMiB = usage.ru_maxrss / 1024.0;
    return write(out, &f, sizeof f) == sizeof f ? 0 : 1;
}

bool measure(Writer w, int files, Figures& f) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        _exit(runOne(w, files, fds[1]));
    }
    close(fds[1]);
    const bool got = read(fds[0], &f, sizeof f) == sizeof f;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Growth of a figure per doubling of the files between two sizes.
double perDoubling(double from, double to, int filesFrom, int filesTo) {
    return std::pow(to / from, 1.0 / std::log2(static_cast<double>(filesTo) / filesFrom));
}

void printGrowth(Writer w, const std::vector<int>& sizes, const std::map<int, std::map<Writer, Figures>>& all) {
    std::printf("%-10s per doubling:", nameOf(w));
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        const Figures& a = all.at(sizes[i - 1]).at(w);
        const Figures& b = all.at(sizes[i]).at(w);
        std::printf("  %d->%d time %.2fx memory %.2fx", sizes[i - 1], sizes[i],
                    perDoubling(a.seconds, b.seconds, sizes[i - 1], sizes[i]),
                    perDoubling(a.peakMiB, b.peakMiB, sizes[i - 1], sizes[i]));
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 2000, 5000, 10000};
    std::sort(sizes.begin(), sizes.end());
    std::printf("Timeline export, 8 audio channels per file (best of 3)\n");
    std::printf("%8s  %-10s %10s %10s %14s %10s\n", "files", "writer", "seconds", "CPU s", "peak RSS MiB", "file MiB");
    std::fflush(stdout);
    std::map<int, std::map<Writer, Figures>> all;
    for (int files : sizes) {
        for (Writer w : kWriters) {
            Figures f;
            if (!measure(w, files, f)) return 1;
            all[files][w] = f;
            std::printf("%8d  %-10s %10.3f %10.3f %14.1f %10.2f\n", files, nameOf(w), f.seconds, f.cpuSeconds, f.peakMiB,
                        f.fileMiB);
            std::fflush(stdout);
        }
    }
    std::printf("\nRatio to FCPXML 1.7 (AAF bound at 5000 files: time 3x, memory 4x)\n");
    for (int files : sizes) {
        const Figures& x = all[files][Writer::FCPXML];
        for (Writer w : {Writer::AAF, Writer::XMEML}) {
            const Figures& f = all[files][w];
            std::printf("%8d  %-10s time %5.2fx  CPU %5.2fx  memory %5.2fx\n", files, nameOf(w), f.seconds / x.seconds,
                        f.cpuSeconds / x.cpuSeconds, f.peakMiB / x.peakMiB);
        }
    }
    std::printf("\nGrowth per doubling of the files (AAF bound: 2.2x)\n");
    for (Writer w : kWriters) printGrowth(w, sizes, all);
    return 0;
}
