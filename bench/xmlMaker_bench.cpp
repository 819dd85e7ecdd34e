// XMEML export of large sync results: time and peak heap of one save, for 100, 1,000 and
// 5,000 files with 8 audio channels each (half cameras with picture, half recorders), with
// the synced clips included. Peak heap counts every allocation made by the engine and by
// pugixml during the save; peak_rss_MiB is the process high-water mark.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "XML/xmlmaker.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Puts the requested size in a header before the block, since countedFree gets nothing but the
// pointer. The header is sizeof(std::max_align_t) long, so the address handed out keeps malloc's
// alignment. A request of 100 bytes adds 100 to liveBytes, whatever the header takes. Returns null
// on failure, as pugixml expects of an allocator; operator new turns that into an exception.
void* countedAlloc(std::size_t size) {
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) return nullptr;
    *block = size;
    const std::size_t now = liveBytes.fetch_add(size) + size;
    std::size_t peak = peakBytes.load();
    // A failed exchange reloads peak, so the loop ends as soon as this thread has stored its mark
    // or another thread has stored one at least as high.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

// Steps back over the header to find both the size and the address malloc gave, so it must get
// pointers that came from countedAlloc. Null is ignored, as delete requires.
void countedFree(void* p) {
    if (!p) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - sizeof(std::max_align_t));
    liveBytes.fetch_sub(*block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = countedAlloc(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }

namespace {

using File = std::shared_ptr<MediaFileInfo>;
using sync_timecode::Time;

// Starts lie 61 seconds apart and clips last 60, which leaves a one-second gap between neighbours:
// index 1 begins at 36061 seconds and gets the timecode 10:01:01:00. A camera and a recorder of
// the same index share that timecode.
File MakeFile(int index, bool camera) {
    auto f = std::make_shared<MediaFileInfo>();
    const std::string stem = (camera ? "A" : "S") + std::to_string(index);
    f->file = stem + (camera ? ".mov" : ".wav");
    f->sourceURL = "/media/shoot day/" + f->file;
    f->fileType = camera ? MediaFileType::Movie : MediaFileType::Audio;
    f->frameRate = camera ? 25.0f : 0.0f;
    f->fileDuration = 60.0;
    const int seconds = 36000 + index * 61;
    char tc[16];
    std::snprintf(tc, sizeof tc, "%02d:%02d:%02d:00", seconds / 3600, seconds / 60 % 60, seconds % 60);
    f->timeCode.fileTC = tc;
    f->timeCode.fileTcFPS = 25.0f;
    if (camera) {
        VideoTrack video;
        video.sourceTrackID = 1;
        video.videoWidth = 3840;
        video.videoHeight = 2160;
        f->videoTracks.push_back(video);
    }
    AudioTrack audio;
    audio.sourceTrackID = camera ? 2 : 1;
    audio.channelCount = 8;
    audio.sampleRate = 48000;
    audio.bitDepth = 24;
    audio.channelMuteMask = camera ? 0 : 8;
    f->audioTracks.push_back(audio);
    return f;
}

// Builds files / 2 pairs, so an odd count loses one file. A camera segment goes on the video track
// and on audio track 0, its recorder on audio track 1; 100 files give 50 pairs and a timeline of
// 50 * 61 = 3050 seconds.
SyncInfo MakeResult(int files) {
    SyncInfo info;
    info.syncSetting.keepCameraAudio = true;
    info.videoSyncTracks.resize(1);
    info.audioSyncTracks.resize(2);
    const Time start(36000, 1);
    for (int pair = 0; pair < files / 2; ++pair) {
        const File camera = MakeFile(pair, true);
        const File sound = MakeFile(pair, false);
        auto group = std::make_shared<SyncGroup>();
        group->group = {camera, sound};
        group->exactStartTime = camera->getSyncTime();
        group->exactLength = Time(60, 1);
        info.syncMap["day"].push_back(group);
        for (const File& f : {camera, sound}) {
            info.fileInfoMap[f->sourceURL] = f;
            SyncFileInfo segment;
            segment.fileInfo = f;
            segment.exactStartPos = f->getSyncTime() - start;
            segment.exactLength = f->exactDuration();
            segment.audioTrackId = f->audioTracks.front().sourceTrackID;
            if (f == camera) info.videoSyncTracks[0].push_back(segment);
            info.audioSyncTracks[f == camera ? 0 : 1].push_back(segment);
        }
    }
    info.exactStartTime = start;
    info.exactLength = Time(int64_t(files / 2) * 61, 1);
    return info;
}

void BM_XmlExport(benchmark::State& state) {
    // Built outside the timed loop, so neither its time nor its heap counts towards the save.
    const SyncInfo info = MakeResult(int(state.range(0)));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("xmeml_bench_" + std::to_string(::getpid()) + ".xml")).string();
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes.load();
        // Starting the mark at the bytes already live makes the later difference the save's own
        // peak, without the sync result.
        peakBytes.store(before);
        XmlMaker maker(PremiereProCC);
        if (!maker.save(path, "Bench", info, 25.0f, false, 48000, 1920, 1080, true, false)) {
            state.SkipWithError("save failed");
            break;
        }
        peak = std::max(peak, peakBytes.load() - before);
    }
    state.counters["peak_heap_MiB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["file_MiB"] = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, hence a single division.
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_XmlExport)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The document's nodes and texts come from pugixml's own allocator: count them too.
    pugi::set_memory_management_functions(countedAlloc, countedFree);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
