// Reading audio timecode again, as the Read Audio TC dialog's Confirm does on the GUI thread:
// SyncSdkWrapper::read_audio_tcs over 10 and 100 stereo 60 s WAVs (a tone, then LTC at 25 fps on
// channel 2), against, per file, `ffmpeg -i f.wav -f null -` plus libltc's decoder over the
// channel's samples. Best of three runs each.
//
// Usage: readAudioTc_bench [counts=10,100]
#include <QApplication>
#include <QEventLoop>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/appPaths.h"
#include "common/sync_sdk_wrapper.h"
#include "ltc/ltcSignal.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Synthesises one stereo WAV, copies it as often as the largest count asks, and imports all copies
// once through a single bridge. For each count it then times the bridge's timecode reading and a
// reference of ffmpeg plus libltc over the same paths. Import and file creation stay outside both
// timings.
constexpr int kRuns = 3;
constexpr double kRate = 48000;
constexpr double kFps = 25;
constexpr double kSeconds = 60;

// Runs the callable kRuns times and returns the shortest time, which is the one least disturbed by
// other load. Side effects of the callable happen on every run.
template <class F>
double best_seconds(F&& run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Blocks in a local event loop until the bridge reports the import finished. context is declared
// after loop and so destroyed first, which drops the connection before the loop it refers to is
// gone; the bridge lives on after this call.
void import_and_wait(SyncSdkWrapper& bridge, const QStringList& paths)
{
    QEventLoop loop;
    QObject context;
    QObject::connect(&bridge, &SyncSdkWrapper::import_finished, &context, [&] { loop.quit(); });
    bridge.import_files(paths);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<int> counts{10, 100};
    if (argc > 1) {
        counts.clear();
        for (const QString& part : QString::fromLocal8Bit(argv[1]).split(',')) {
            counts.push_back(part.toInt());
        }
    }
    keelwork_test::TempDir dir;
    SetAppSupportPath(dir.path().string() + "/");

    ltc_signal::Spec spec;
    spec.sampleRate = kRate;
    spec.fps = kFps;
    spec.start = {1, 0, 0, 0};
    // 60 s at 25 fps makes 1500 timecode frames.
    spec.frameCount = static_cast<int>(kSeconds * kFps);
    const auto ltc = ltc_signal::toInt16(ltc_signal::make(spec).samples);
    // The tone's length is derived from the LTC sample count, so both channels cover the same
    // time.
    const auto tone = ltc_signal::toInt16(ltc_signal::tone(kRate, static_cast<double>(ltc.size()) / kRate));
    const fs::path source = dir / "source.wav";
    ltc_signal::writeWav(source, {tone, ltc}, static_cast<int>(kRate));

    // Smaller counts reuse the front of the list: with 10 and 100, a hundred copies are made and
    // the first case reads ten of them.
    const int most = *std::max_element(counts.begin(), counts.end());
    QStringList all;
    for (int i = 0; i < most; ++i) {
        const fs::path copy = dir / ("take" + std::to_string(i) + ".wav");
        fs::copy_file(source, copy);
        all.append(QString::fromStdString(copy.string()));
    }
    SyncSdkWrapper bridge;
    import_and_wait(bridge, all);

    std::printf("stereo %.0f s WAVs, LTC at %.0f fps on channel 2, best of %d runs (ratio: bridge / reference)\n",
                kSeconds, kFps, kRuns);
    for (int count : counts) {
        const QStringList paths = all.mid(0, count);
        const double read = best_seconds([&] { bridge.read_audio_tcs(paths, kFps, 1, 2, 0); });
        size_t frames = 0;
        const double reference = best_seconds([&] {
            // Reset on every run, otherwise the printed total would add up all three.
            frames = 0;
            for (const QString& path : paths) {
                keelwork_test::runCommand({"ffmpeg", "-v", "error", "-nostdin", "-i", path.toStdString(), "-f",
                                           "null", "-"});
                // Decodes the samples still in memory, because ffmpeg's null output keeps nothing;
                // every copy holds this same channel, so the work per file matches.
                frames += ltc_signal::libltcDecode<std::int16_t>(ltc, kRate, kFps).size();
            }
        });
        // A ratio above 1 means the bridge took longer than the reference.
        std::printf("%4d files: read_audio_tcs %7.3f s   ffmpeg + libltc %7.3f s (%zu frames)   ratio %.2f\n", count,
                    read, reference, frames, read / reference);
    }
    return 0;
}
