// The bridge's cost over the engine: a batch of generated files imported through
// SyncSdkWrapper::import_files (until import_finished reaches the GUI thread) against the
// engine's importFiles with empty callbacks, the longest stall of the GUI thread's event loop
// meanwhile, and update_track_options for a result of files with eight channels each.
//
// Usage: bridgeImport_bench [files=1000] [rounds=1]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SyncSDK.h"
#include "batchImport.h"
#include "common/appPaths.h"
#include "common/sync_sdk_wrapper.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times the same list of copied WAV files through a bare engine and through the bridge,
// alternating the two in each round. The engine side blocks until its batch is done, while the
// bridge side runs an event loop that import_finished ends, with a timer watching for gaps. A
// separate measurement calls update_track_options on records built in memory. The QApplication has
// to exist before the bridge runs, as its timer and event loop depend on it.
double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each call gets a fresh engine. It is constructed before the clock starts and destroyed after the
// time is taken, so neither counts.
double engine_batch(const std::vector<std::string>& paths)
{
    SyncSDK engine;
    const auto start = Clock::now();
    importAndWait(engine, paths);
    return seconds_since(start);
}

// One bridge import. The stall figure also covers the import_files call, as that runs on the GUI
// thread.
struct BridgeRun {
    double seconds = 0;
    double call_ms = 0;  // import_files itself
    double longest_stall_ms = 0;
};

// Receivers on the GUI thread as the views have them; a 1 ms timer measures the event loop.
BridgeRun bridge_batch(const QStringList& paths)
{
    SyncSdkWrapper bridge;
    // As the receiver it ties the lambdas to this thread: a signal emitted on another thread is
    // queued and runs here, inside the event loop.
    QObject context;
    QEventLoop loop;
    int records = 0;
    QObject::connect(&bridge, &SyncSdkWrapper::imported, &context, [&](const MediaInfoList& list) {
        records += static_cast<int>(list.size());
    });
    QObject::connect(&bridge, &SyncSdkWrapper::imported_number, &context, [](int) {});
    // Has to be delivered while loop.exec() is running, since quitting a loop that has not started
    // has no effect.
    QObject::connect(&bridge, &SyncSdkWrapper::import_finished, &context, [&] { loop.quit(); });

    BridgeRun run;
    QElapsedTimer tick;
    QTimer timer;
    timer.setInterval(1);
    // The gap between two ticks is the stall. An idle loop gives about 1 ms, which is the floor of
    // this figure; a handler that holds the thread for 40 ms shows up as 40 ms or slightly more.
    QObject::connect(&timer, &QTimer::timeout, &context, [&] {
        run.longest_stall_ms = std::max(run.longest_stall_ms, tick.nsecsElapsed() / 1e6);
        tick.restart();
    });
    const auto start = Clock::now();
    tick.start();
    timer.start();
    bridge.import_files(paths);
    run.call_ms = seconds_since(start) * 1e3;
    // The timer cannot fire while import_files holds the thread, so that time is recorded by hand,
    // and the restart begins a new gap for the first tick.
    run.longest_stall_ms = std::max(run.longest_stall_ms, tick.nsecsElapsed() / 1e6);
    tick.restart();
    loop.exec();
    run.seconds = seconds_since(start);
    timer.stop();
    return run;
}

// The records exist only in memory, half movies with one video track and half audio without any.
// Unlike bridge_batch, this uses the shared bridge instance, and every round passes it the same
// result.
double track_options_rebuild(int files, int rounds)
{
    SyncInfo info;
    for (int i = 0; i < files; ++i) {
        auto record = std::make_shared<MediaFileInfo>();
        record->sourceURL = "/shoot/take" + std::to_string(i) + (i % 2 ? ".mov" : ".wav");
        record->fileType = i % 2 ? MediaFileType::Movie : MediaFileType::Audio;
        record->videoTracks.resize(i % 2);
        AudioTrack track;
        track.channelCount = 8;
        track.channelMuteMask = 2;
        track.channelMuteMaskExpand = {5};
        record->audioTracks.push_back(track);
        info.fileInfoMap[record->sourceURL] = record;
    }
    SyncSdkWrapper& bridge = *SyncSdkWrapper::instance();
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        bridge.update_track_options(info);
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // Both counts need to be at least 1: the warm-up takes the first path, the last figure divides
    // by files, and without a round the best times stay at their start values.
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    QApplication app(argc, argv);
    keelwork_test::TempDir dir;
    SetAppSupportPath(dir.path().string() + "/");

    const fs::path source = dir / "source.wav";
    // One tiny source of 400 samples is encoded once and then copied, so preparing many files
    // needs a single ffmpeg run.
    keelwork_test::runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=r=8000:d=0.05", "-c:a",
                               "pcm_s16le", source.string()});
    std::vector<std::string> paths;
    QStringList qpaths;
    for (int i = 0; i < files; ++i) {
        const fs::path copy = dir / ("take" + std::to_string(i) + ".wav");
        fs::copy_file(source, copy);
        paths.push_back(copy.string());
        qpaths.append(QString::fromStdString(copy.string()));
    }
    engine_batch({paths.front()});  // warm up: libraries loaded, log open

    double engine_best = 1e9;
    // The time starts high because it is minimised; the other two start at 0 because they are
    // maximised.
    BridgeRun bridge_best{1e9, 0, 0};
    for (int round = 0; round < rounds; ++round) {
        engine_best = std::min(engine_best, engine_batch(paths));
        const BridgeRun run = bridge_batch(qpaths);
        // The fields may come from different rounds: 1.0 s with a 5 ms stall and 0.9 s with 8 ms
        // are reported as 0.9 s and 8 ms.
        bridge_best.seconds = std::min(bridge_best.seconds, run.seconds);
        bridge_best.call_ms = std::max(bridge_best.call_ms, run.call_ms);
        bridge_best.longest_stall_ms = std::max(bridge_best.longest_stall_ms, run.longest_stall_ms);
    }
    std::printf("files: %d, best of %d rounds\n", files, rounds);
    std::printf("engine importFiles, empty callbacks: %.3f s\n", engine_best);
    std::printf("bridge import_files to import_finished: %.3f s (ratio %.2f)\n", bridge_best.seconds,
                bridge_best.seconds / engine_best);
    std::printf("import_files call: %.1f ms; longest GUI-thread stall during the import: %.1f ms\n",
                bridge_best.call_ms, bridge_best.longest_stall_ms);
    // At least five rounds, as a single short rebuild is easily disturbed.
    const double rebuild = track_options_rebuild(files, std::max(rounds, 5));
    std::printf("update_track_options, %d files of 8 channels: %.2f ms (%.2f us per file)\n", files, rebuild * 1e3,
                rebuild * 1e6 / files);
    return 0;
}
