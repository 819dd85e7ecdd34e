// The media panel's cost while a batch imports, on the real engine: generated small WAVs
// imported by the engine alone (importFiles, empty callbacks), through a bridge with no view
// attached, through the bridge with the shown panel's list and grid receiving its signals, and
// through the panel's own import step, which adds the progress overlay. Prints wall and process
// CPU of each, the GUI thread's CPU per file, and for the panel the GUI-thread CPU and wall of
// each chunk of records received, with the rows shown by then: a cost per file that rises with
// the rows already there is growth beyond linear.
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

// The state when the views had taken a number of records from the bridge: cumulative, from
// the start of the run. The views show new rows in batches, so rows lag behind records.
struct Mark {
    int records = 0;
    int rows = 0;     // rows the list showed
    int widgets = 0;  // widgets in the window
    double wall = 0;
    double gui_cpu = 0;
};

struct PanelRun {
    Run total;
    std::vector<Mark> marks;  // one per chunk of records, and one at the end
    size_t records = 0;
};

// With overlay, the panel's own import step, as after a drop, which returns when its overlay
// has closed; without, the bridge's import_files with the views attached, until its end.
PanelRun panel_import(AVListManager& panel, const QStringList& paths, int chunk, bool overlay)
{
    PanelRun run;
    int records = 0;
    const Meter meter;
    const auto mark = [&] {
        run.marks.push_back({records, int(panel.avlist->items().size()),
                             int(panel.window()->findChildren<QWidget*>().size()), meter.wall(),
                             meter.thread_cpu()});
    };
    // Connected after the views, so each mark follows the views' handling of that record.
    const auto connection =
        QObject::connect(sdk(), &SyncSdkWrapper::imported, &panel, [&](const MediaInfoList& list) {
            records += int(list.size());
            if (records % chunk == 0)
                mark();
        });
    if (overlay) {
        panel.show_import_loading_dialog(paths);
    } else {
        QEventLoop loop;
        QObject::connect(sdk(), &SyncSdkWrapper::import_finished, &loop, [&] { loop.quit(); });
        sdk()->import_files(paths);
        loop.exec();
    }
    run.total = measured(meter);
    QObject::disconnect(connection);
    mark();
    run.records = sdk()->media_infos().size();
    return run;
}

// Removes every file, as the user would, so that the next run starts from an empty panel.
void empty_panel()
{
    QStringList all;
    for (const auto& entry : sdk()->media_infos())
        all.append(entry.first);
    sdk()->remove_files(all);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void print_marks(const char* name, const PanelRun& run)
{
    std::printf("%s, per chunk of records received: GUI-thread CPU ms / wall ms (us per file), rows shown and "
                "widgets after it:\n",
                name);
    Mark before;
    for (const Mark& mark : run.marks) {
        const double cpu = mark.gui_cpu - before.gui_cpu;
        const bool end = &mark == &run.marks.back();
        std::printf("  %5d-%5d%s %7.0f / %7.0f (%6.0f), rows %5d, widgets %6d\n", before.records, mark.records,
                    end ? " end:" : ":    ", cpu * 1e3, (mark.wall - before.wall) * 1e3,
                    end ? 0.0 : cpu * 1e6 / std::max(1, mark.records - before.records), mark.rows, mark.widgets);
        before = mark;
    }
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
    const QStringList views_paths = to_qt(make_wavs(dir.path(), "views", files));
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
    const PanelRun views = panel_import(*panel, views_paths, chunk, false);
    const size_t views_records = views.records;
    empty_panel();
    const PanelRun attached = panel_import(*panel, panel_paths, chunk, true);

    std::printf("files: %d WAVs, real engine\n", files);
    print_run("engine importFiles alone", engine, engine, files);
    print_run("bridge import_files, no view", bridge, engine, files);
    print_run("bridge import_files, views shown", views.total, engine, files);
    print_run("panel import step with overlay", attached.total, engine, files);
    print_marks("views", views);
    print_marks("panel with overlay", attached);
    std::printf("records held by the bridge after each panel run: %zu, %zu\n", views_records, attached.records);
    return views_records == size_t(files) && attached.records == size_t(files) ? 0 : 1;
}
