// Probe throughput on 100 mixed media files, split by stage, beside ffprobe on the same files.
//
// Every benchmark walks the whole set once per iteration; items_per_second is files per second.
// The stages are measured on their own, each with a freshly opened decoder where it needs one:
//   open        avformat_open_input
//   streamInfo  avformat_find_stream_info
//   exifTool    the ExifTool child process and its JSON
//   decode      the decoding pass over the audio streams, no picture
//   thumbnail   the decoding pass for the first key pictures, no audio
//   probe       the whole getMediaFileInfo (LTC reading on)
//   ffprobe     "ffprobe -show_format -show_streams" as a child process
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"

// Measures how many media files per second each stage of probing handles, on a set of files
// synthesised by child ffmpeg processes. The set lives in a temporary folder, is built on the
// first call to mediaSet() and is shared by all the benchmarks, so each walks the same files in
// the same order. Stages that need an opened decoder go through decoderStage, which stops the
// clock around setup and teardown; opening, the full probe and ffprobe have loops of their own.
// External programs run through one spawn helper that waits for the child to end.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts a program found through PATH and blocks until it ends. The result is the child's exit
// status, or -1 when it could not be started or was ended by a signal, so 0 alone means success.
int run(const std::vector<std::string>& args, bool quiet = true) {
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the spawn call. The const_cast is
    // there because posix_spawnp takes char* const[]; the closing null marks the end of the list.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        // Descriptors 1 and 2 are redirected in the child only, so its output cannot mix with the
        // benchmark's own report.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes the arguments by value because the common options are inserted in front. The output path
// must come last: ffmpeg expects it there and the error message names it from args.back(). A
// failure ends the program, so no benchmark runs on a partial set.
void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-y", "-v", "error", "-nostdin"});
    if (run(args) != 0) {
        std::fprintf(stderr, "ffmpeg failed for %s\n", args.back().c_str());
        std::exit(1);
    }
}

// Ten kinds of file, ten copies each.
class MediaSet {
public:
    MediaSet() {
        folder_ = fs::temp_directory_path() / ("probe-bench-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        const std::string tone = "sine=r=48000:d=10";
        // Each entry is a file name, whose extension selects ffmpeg's container, and the arguments
        // without an output path. The semicolon in 01:00:00;00 asks for drop-frame timecode. In
        // camera.mxf, input 1 is mapped four times to give four mono audio streams. The
        // time_reference of sound.wav counts samples since midnight: 172800000 / 48000 = 3600 s,
        // which is 01:00:00.
        const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
            {"hd_tc25.mov", {"-f", "lavfi", "-i", "testsrc=s=1920x1080:r=25:d=10", "-f", "lavfi", "-i", tone,
                             "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p",
                             "-c:a", "pcm_s24le", "-ac", "2", "-timecode", "01:00:00:00"}},
            {"hd_2997.mov", {"-f", "lavfi", "-i", "testsrc=s=1280x720:r=30000/1001:d=10", "-c:v", "libx264",
                             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-timecode", "01:00:00;00"}},
            {"phone.mp4", {"-f", "lavfi", "-i", "testsrc=s=1280x720:r=30:d=10", "-f", "lavfi", "-i", tone,
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                           "-metadata:s:v:0", "rotate=90"}},
            {"camera.mxf", {"-f", "lavfi", "-i", "testsrc=s=720x576:r=25:d=10", "-f", "lavfi", "-i", tone, "-map",
                            "0", "-map", "1", "-map", "1", "-map", "1", "-map", "1", "-c:v", "mpeg2video", "-c:a",
                            "pcm_s24le", "-ac", "1"}},
            {"sound.wav", {"-f", "lavfi", "-i", tone, "-ac", "2", "-c:a", "pcm_s24le", "-write_bext", "1",
                           "-metadata", "time_reference=172800000"}},
            {"poly.wav", {"-f", "lavfi", "-i", tone, "-ac", "8", "-c:a", "pcm_s24le"}},
            {"music.mp3", {"-f", "lavfi", "-i", tone, "-c:a", "libmp3lame"}},
            {"proxy.mp4", {"-f", "lavfi", "-i", "testsrc=s=640x360:r=25:d=10", "-f", "lavfi", "-i", tone,
                           "-c:v", "mpeg4", "-c:a", "aac"}},
            {"uhd.mov", {"-f", "lavfi", "-i", "testsrc=s=3840x2160:r=24:d=2", "-c:v", "libx264", "-preset",
                         "ultrafast", "-g", "12", "-pix_fmt", "yuv420p"}},
            {"intra.mov", {"-f", "lavfi", "-i", "testsrc=s=1920x1080:r=25:d=4", "-c:v", "mjpeg", "-q:v", "5"}},
        };
        for (const auto& [name, args] : kinds) {
            const fs::path original = folder_ / name;
            auto withOutput = args;
            withOutput.push_back(original.string());
            ffmpeg(withOutput);
            // Encoding happens once per kind and the copies are plain file copies, named like
            // 0_hd_tc25.mov to 9_hd_tc25.mov. Copies of one kind stay next to each other in
            // files_.
            for (int copy = 0; copy < 10; ++copy) {
                const fs::path file = folder_ / (std::to_string(copy) + "_" + name);
                fs::copy_file(original, file);
                files_.push_back(file.string());
            }
            // The encoded original is not in files_, so it goes once its copies exist; 10 kinds of
            // 10 copies leave 100 files.
            fs::remove(original);
        }
    }
    ~MediaSet() { fs::remove_all(folder_); }
    const std::vector<std::string>& files() const { return files_; }

private:
    fs::path folder_;
    std::vector<std::string> files_;
};

const MediaSet& mediaSet() {
    // A function-local static is built once, on the first call, and destroyed at normal program
    // exit, which removes the folder.
    static MediaSet set;
    return set;
}

void countFiles(benchmark::State& state) {
    // The count is iterations times files, so 3 iterations over 100 files report 300 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mediaSet().files().size()));
}

void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& file : mediaSet().files()) {
            // A null context makes avformat_open_input allocate one, so that allocation is part of
            // the measured time; closing is not.
            AVFormatContext* ctx = nullptr;
            benchmark::DoNotOptimize(avformat_open_input(&ctx, file.c_str(), nullptr, nullptr));
            state.PauseTiming();
            avformat_close_input(&ctx);
            state.ResumeTiming();
        }
    }
    countFiles(state);
}

void BM_StreamInfo(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& file : mediaSet().files()) {
            state.PauseTiming();
            AVFormatContext* ctx = nullptr;
            avformat_open_input(&ctx, file.c_str(), nullptr, nullptr);
            state.ResumeTiming();
            benchmark::DoNotOptimize(avformat_find_stream_info(ctx, nullptr));
            state.PauseTiming();
            avformat_close_input(&ctx);
            state.ResumeTiming();
        }
    }
    countFiles(state);
}

// Times one decoder step on a decoder opened outside the measurement.
template <typename Step>
void decoderStage(benchmark::State& state, Step step) {
    for (auto _ : state) {
        for (const auto& file : mediaSet().files()) {
            state.PauseTiming();
            auto decoder = std::make_unique<FfmpegDecoder>(file.c_str());
            auto info = std::make_shared<MediaFileInfo>();
            // Runs before the step with the clock stopped, and the step then receives the same
            // info object.
            decoder->getFFmpegVideoAudioBaseInfo(info);
            state.ResumeTiming();
            step(*decoder, info, file);
            state.PauseTiming();
            // Teardown is kept out of the measurement by resetting both explicitly; left to the
            // end of the scope, they would be destroyed after the clock resumes.
            decoder.reset();
            info.reset();
            state.ResumeTiming();
        }
    }
    countFiles(state);
}

void BM_ExifTool(benchmark::State& state) {
    decoderStage(state, [](FfmpegDecoder& decoder, const auto& info, const std::string& file) {
        benchmark::DoNotOptimize(decoder.getFileInfoByExifTool(file, info));
    });
}

void BM_Decode(benchmark::State& state) {
    decoderStage(state, [](FfmpegDecoder& decoder, const auto& info, const std::string&) {
        benchmark::DoNotOptimize(decoder.readAudioTrackDataAndFirstFrame(decoder.container(), decoder.audioStreams(),
                                                                         false, info, 360, 200));
    });
}

void BM_Thumbnail(benchmark::State& state) {
    decoderStage(state, [](FfmpegDecoder& decoder, const auto& info, const std::string&) {
        // The reverse of BM_Decode's call: an empty stream list and true in place of the audio
        // streams and false.
        benchmark::DoNotOptimize(decoder.readAudioTrackDataAndFirstFrame(decoder.container(), {}, true, info, 360, 200));
    });
}

void BM_Probe(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& file : mediaSet().files()) {
            // Built and destroyed inside the timed region, unlike in decoderStage, so opening and
            // closing count towards the whole probe.
            FfmpegDecoder decoder(file.c_str());
            auto info = std::make_shared<MediaFileInfo>();
            if (decoder.getMediaFileInfo(info, 360, 200, true, MXFImportAudioType::All) != 0) {
                state.SkipWithError(("probe failed: " + file).c_str());
                // Leaves both loops at the first failure, before countFiles, so no throughput is
                // reported for an incomplete walk.
                return;
            }
        }
    }
    countFiles(state);
}

void BM_Ffprobe(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& file : mediaSet().files()) {
            // Each file costs a new process, so start-up time is included in the figure.
            benchmark::DoNotOptimize(run({"ffprobe", "-v", "error", "-show_format", "-show_streams", file}));
        }
    }
    countFiles(state);
}

}  // namespace

// Wall time is used for these benchmarks because waiting on a child process or the disk uses
// almost no CPU time in this process and would otherwise hardly show.
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExifTool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Probe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ffprobe)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
