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
#include "fcpxml/shootFixture.h"

namespace {

using namespace fcpxml_test;

SyncInfo day(int files) {
    SyncInfo info;
    info.syncSetting.syncType = SyncType::TC_Date;
    info.videoSyncTracks.resize(1);
    info.audioSyncTracks.resize(1);
    const Time takeLength(20, 1);
    const Time first(36000, 1);
    for (int take = 0; take < files / 2; ++take) {
        const Time at = first + Time(25LL * take, 1);
        const int seconds = 36000 + 25 * take;
        char tc[16];
        std::snprintf(tc, sizeof tc, "%02d:%02d:%02d:00", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
        auto cam = camera("/shoot/day/A" + std::to_string(take) + ".mov", tc, 25, 20.0, {8});
        auto rec = recorder("/shoot/day/T" + std::to_string(take) + ".wav", (static_cast<std::int64_t>(seconds) - 1) * 48000,
                            22.0, {8});
        auto group = std::make_shared<SyncGroup>();
        group->exactStartTime = at - Time(1, 1);
        group->exactLength = Time(22, 1);
        group->exactEndTime = group->exactStartTime + group->exactLength;
        group->group = {cam, rec};
        auto twin = std::make_shared<SyncGroup>(*group);  // no reference cycle
        twin->group.clear();
        cam->syncGroup = twin;
        rec->syncGroup = twin;
        info.syncMap["take" + std::to_string(100000 + take)] = {group};
        info.fileInfoMap[cam->sourceURL] = cam;
        info.fileInfoMap[rec->sourceURL] = rec;
        SyncFileInfo video;
        video.fileInfo = cam;
        video.exactStartPos = at - first + Time(1, 1);
        video.exactLength = takeLength;
        info.videoSyncTracks[0].push_back(video);
        SyncFileInfo audio;
        audio.fileInfo = rec;
        audio.exactStartPos = at - first;
        audio.exactLength = Time(22, 1);
        audio.audioTrackId = 1;
        info.audioSyncTracks[0].push_back(audio);
    }
    info.exactStartTime = first - Time(1, 1);
    info.exactLength = Time(25LL * (files / 2), 1);
    return info;
}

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
