// The media panel's cost while a batch imports, on the real engine: generated small WAVs
// imported by the engine alone (importFiles, empty callbacks), through a bridge with no view
// attached, and through the import step of the shown panel (progress overlay, list and grid
// receiving the bridge's signals). Prints wall and process CPU of each, the GUI thread's CPU
// per file, and the panel's GUI-thread CPU and wall per chunk of files: a chunk that costs more
// than the one before it, steadily, means insertion grows with the number of rows.
//
// Usage: panelImport_bench [files=5000] [chunk=1000]   (QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QEventLoop>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SyncSDK.h"
#include "avlist/avlist_manager.h"
#include "batchImport.h"
#include "common/appPaths.h"
#include "common/sync_sdk_wrapper.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;

double clock_seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Wall, whole-process CPU and calling-thread CPU from construction on.
class Meter
{
public:
    double wall() const { return clock_seconds(CLOCK_MONOTONIC) - _wall; }
    double process_cpu() const { return clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - _process; }
    double thread_cpu() const { return clock_seconds(CLOCK_THREAD_CPUTIME_ID) - _thread; }

private:
    double _wall = clock_seconds(CLOCK_MONOTONIC);
    double _process = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
    double _thread = clock_seconds(CLOCK_THREAD_CPUTIME_ID);
};

struct Run {
    double wall = 0;
    double process_cpu = 0;
    double gui_cpu = 0;
};

Run measured(const Meter& meter) { return {meter.wall(), meter.process_cpu(), meter.thread_cpu()}; }

void put_le32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// count copies of one tiny ffmpeg-made mono WAV, named after prefix. Each copy gets a sample
// rate of its own: the engine links sound files of one device, day and format, and copies made
// within one second would all fall into one link set, whose members the engine rewrites on
// every addition, which would drown what is measured here.
std::vector<std::string> make_wavs(const fs::path& dir, const std::string& prefix, int count)
{
    const fs::path source = dir / ("source_" + prefix + ".wav");
    keelwork_test::runCommand({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "sine=r=8000:d=0.05",
                               "-c:a", "pcm_s16le", "-ac", "1", "-bitexact", source.string()});
    std::string bytes = keelwork_test::readFile(source);
    // RIFF header, then the "fmt " chunk: sample rate at 24, byte rate at 28.
    if (bytes.size() < 44 || bytes.compare(12, 4, "fmt ") != 0) {
        std::fprintf(stderr, "unexpected WAV layout from ffmpeg\n");
        std::exit(2);
    }
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const uint32_t rate = 8000 + uint32_t(i);
        put_le32(bytes, 24, rate);
        put_le32(bytes, 28, rate * 2);
        const fs::path copy = dir / (prefix + "_take" + std::to_string(i) + ".wav");
        keelwork_test::writeFile(copy, bytes);
        paths.push_back(copy.string());
    }
    return paths;
}

QStringList to_qt(const std::vector<std::string>& paths)
{
    QStringList list;
    for (const std::string& path : paths)
        list.append(QString::fromStdString(path));
    return list;
}

Run engine_alone(const std::vector<std::string>& paths)
{
    SyncSDK engine;
    const Meter meter;
    importAndWait(engine, paths);
    return measured(meter);
}

// A bridge of its own with nothing attached but the wait for the end.
Run bridge_alone(const QStringList& paths)
{
    SyncSdkWrapper bridge;
    QEventLoop loop;
    QObject::connect(&bridge, &SyncSdkWrapper::import_finished, &loop, [&] { loop.quit(); });
    const Meter meter;
    bridge.import_files(paths);
    loop.exec();
    return measured(meter);
}

struct Chunk {
    double wall = 0;
    double gui_cpu = 0;
};

struct PanelRun {
    Run total;
    std::vector<Chunk> chunks;
    size_t records = 0;
};

// The panel's own import step, as after a drop; returns when its overlay has closed.
PanelRun panel_import(AVListManager& panel, const QStringList& paths, int chunk)
{
    PanelRun run;
    int rows = 0;
    Chunk mark;
    const Meter meter;
    // Connected after the views, so each mark follows the views' handling of that record.
    const auto connection =
        QObject::connect(sdk(), &SyncSdkWrapper::imported, &panel, [&](const MediaInfoList& records) {
            rows += int(records.size());
            if (rows % chunk == 0 || rows == paths.size()) {
                const Chunk now{meter.wall(), meter.thread_cpu()};
                run.chunks.push_back({now.wall - mark.wall, now.gui_cpu - mark.gui_cpu});
                mark = now;
            }
        });
    panel.show_import_loading_dialog(paths);
    run.total = measured(meter);
    QObject::disconnect(connection);
    run.records = sdk()->media_infos().size();
    return run;
}

void print_run(const char* name, const Run& run, const Run& base, int files)
{
    std::printf("%-34s wall %7.3f s (x%.2f)  CPU %7.3f s (x%.2f)  GUI-thread CPU %7.3f s = %6.1f us/file\n", name,
                run.wall, run.wall / base.wall, run.process_cpu, run.process_cpu / base.process_cpu, run.gui_cpu,
                run.gui_cpu * 1e6 / files);
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int chunk = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    QApplication app(argc, argv);
    keelwork_test::TempDir dir;
    SetAppSupportPath(dir.path().string() + "/");

    // Each road gets files of its own, so none finds records of an earlier one.
    const std::vector<std::string> engine_paths = make_wavs(dir.path(), "engine", files);
    const QStringList bridge_paths = to_qt(make_wavs(dir.path(), "bridge", files));
    const QStringList panel_paths = to_qt(make_wavs(dir.path(), "panel", files));
    engine_alone({dir.path() / "source_engine.wav"});  // warm up: libraries loaded, log open

    QWidget window;
    window.resize(1440, 900);
    auto* panel = new AVListManager(&window);
    panel->resize(420, 900);
    window.show();
    QCoreApplication::processEvents();

    const Run engine = engine_alone(engine_paths);
    const Run bridge = bridge_alone(bridge_paths);
    const PanelRun attached = panel_import(*panel, panel_paths, chunk);

    std::printf("files: %d WAVs, real engine\n", files);
    print_run("engine importFiles alone", engine, engine, files);
    print_run("bridge import_files, no view", bridge, engine, files);
    print_run("panel import step, shown", attached.total, engine, files);
    std::printf("panel GUI-thread CPU over the bridge alone: %.1f us/file\n",
                (attached.total.gui_cpu - bridge.gui_cpu) * 1e6 / files);
    std::printf("panel per %d files (GUI-thread CPU ms / wall ms):", chunk);
    for (const Chunk& c : attached.chunks)
        std::printf("  %.0f/%.0f", c.gui_cpu * 1e3, c.wall * 1e3);
    std::printf("\nrecords held by the bridge after the panel import: %zu\n", attached.records);
    return attached.records == size_t(files) ? 0 : 1;
}
