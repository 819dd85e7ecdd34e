// AAF export of synced timelines: write time, peak memory and file size.
//
// Each size runs in its own child process so that its peak resident memory is its own. A
// timeline of N files has N/2 camera files (picture and a stereo track) one after another
// on a video track, and N/2 eight-channel Broadcast Wave files under them on an audio track
// (eight sound lanes). The time is the best of three exports (newFile, writeData,
// closeFile); the file is written to the system temp folder and removed.
//
// Usage: aafWriter_bench [number of files ...]   (default: 100 1000)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AAF/aafwriter.h"

namespace {

using sync_timecode::Time;

std::shared_ptr<MediaFileInfo> camera(int index) {
    auto info = std::make_shared<MediaFileInfo>();
    info->file = "A001C" + std::to_string(index) + ".mov";
    info->sourceURL = "/Volumes/Card A/CLIPS/" + info->file;
    info->fileType = MediaFileType::Movie;
    info->frameRate = 25.0f;
    info->fileDuration = 60.0;
    info->timeCode.fileTC = "10:00:00:00";
    info->timeCode.fileTcFPS = 25.0f;
    VideoTrack v;
    v.sourceTrackID = 1;
    v.videoWidth = 3840;
    v.videoHeight = 2160;
    v.frameRate = 25.0f;
    info->videoTracks.push_back(v);
    AudioTrack a;
    a.sourceTrackID = 2;
    a.channelCount = 2;
    a.bitDepth = 24;
    a.sampleRate = 48000;
    info->audioTracks.push_back(a);
    return info;
}

std::shared_ptr<MediaFileInfo> sound(int index) {
    auto info = std::make_shared<MediaFileInfo>();
    info->file = "S" + std::to_string(index) + ".wav";
    info->sourceURL = "/Volumes/Sound/DAY1/" + info->file;
    info->fileType = MediaFileType::Audio;
    info->fileDuration = 60.0;
    info->timeCode.bwf.isWave = true;
    info->timeCode.bwf.sampleRate = 48000;
    info->timeCode.bwf.sampleCount = 48000 * 60;
    AudioTrack a;
    a.sourceTrackID = 1;
    a.channelCount = 8;
    a.bitDepth = 24;
    a.sampleRate = 48000;
    info->audioTracks.push_back(a);
    return info;
}

SyncInfo timeline(int files) {
    SyncInfo info;
    info.videoSyncTracks.resize(1);
    info.audioSyncTracks.resize(1);
    const int pairs = files / 2;
    for (int i = 0; i < pairs; ++i) {
        auto cam = camera(i);
        auto snd = sound(i);
        SyncFileInfo v;
        v.fileInfo = cam;
        v.exactStartPos = Time(int64_t{i} * 61, 1);  // one second between takes
        v.exactLength = Time(60, 1);
        info.videoSyncTracks[0].push_back(v);
        SyncFileInfo a = v;
        a.fileInfo = snd;
        a.audioTrackId = 1;
        info.audioSyncTracks[0].push_back(a);
        info.fileInfoMap[cam->sourceURL] = cam;
        info.fileInfoMap[snd->sourceURL] = snd;
    }
    info.exactLength = Time(int64_t{pairs} * 61, 1);
    return info;
}

// The writer prints every audio slot's physical number on standard output; results go to out.
int runOne(int files, int out) {
    const SyncInfo info = timeline(files);
    const auto path = std::filesystem::temp_directory_path() / ("aafWriter_bench_" + std::to_string(getpid()) + ".aaf");
    double best = 1e30;
    std::uintmax_t size = 0;
    AAFWriter writer("libcom-api.so");
    if (writer.getErrorCode() < 0) {
        std::fprintf(stderr, "AAF library not loaded: %d\n", writer.getErrorCode());
        return 1;
    }
    for (int run = 0; run < 3; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        int32_t code = writer.newFile(path.string(), nullptr, nullptr, nullptr);
        if (code >= 0) code = writer.writeData(info, "Bench", 25.0f, true, false, AAFWriter::AMALink);
        if (code >= 0) code = writer.closeFile();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (code < 0) {
            std::fprintf(stderr, "export failed: %d %s\n", code, getErrorCodeMessage(code).c_str());
            return 1;
        }
        best = std::min(best, seconds);
        size = std::filesystem::file_size(path);
        std::filesystem::remove(path);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    dprintf(out, "%6d files  %8.3f s  peak RSS %8.1f MiB  file %8.2f MiB\n", files, best,
                usage.ru_maxrss / 1024.0, static_cast<double>(size) / (1024.0 * 1024.0));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {100, 1000};
    std::printf("AAF export, 8 audio channels per sound file (best of 3)\n");
    std::fflush(stdout);
    for (int files : sizes) {
        const pid_t child = fork();
        if (child == 0) {
            const int out = dup(STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            _exit(runOne(files, out));
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}
