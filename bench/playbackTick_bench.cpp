// Cost of one tick of the synchronised playback manager (PlayerSyncManager::on_tick) against
// its 10 ms period, for 10, 100 and 1,000 recorder files laid out in 1, 50 and 500 groups (10 files: 1 and
// 10 groups).
//
// The timeline is a real sync result: silent BWF recorders (bext time reference) imported and
// synced by timecode through the process's bridge. Within a group every file starts one second
// after the one before it and lasts two, so the group is one chain of overlaps and needs only
// two audio lanes; groups are ten seconds apart. The lanes are real libmpv players with ao=null.
// The ticks are called by hand every 10 ms from the start of the timeline (the first tick of a
// run loads the lanes). Prints median and max per tick for each layout; "synced" is the number
// of groups the engine made, "lanes" the audio lanes.
//
// Run under a display: xvfb-run -a env QT_QPA_PLATFORM=xcb playbackTick_bench [ticks, default 300]
// [--layout FILES GROUPS] (that layout alone).
//
// A count of instructions per tick, steady where wall-clock time is not: run one layout under
// callgrind, whose instrumentation this program switches on only for the ticks, with each tick
// dumped on its own:
//   valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no
//     --toggle-collect='PlayerSyncManager::on_tick()' --dump-after='PlayerSyncManager::on_tick()'
//     playbackTick_bench 100 --layout 1000 500
// and read each dump's "summary:" line (instructions of that tick). valgrind 3.19 stops at the
// rdtscp of libhwy's load-time timer probe (FFmpeg's JPEG XL decoder loads it): preload a stub
// `uint64_t hwy::platform::TimerResolution() { return 1; }` for that run.

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <valgrind/callgrind.h>

#include "SyncSDK.h"
#include "common/configuration_manager.h"
#include "common/media_locale.h"
#include "common/sync_sdk_wrapper.h"
#include "playbackBench.h"
#include "mpv/mpv_video_widget.h"
#include "mpv/mpvwidget.h"
#include "player/player.h"
#include "player/player_sync_manager.h"

namespace {

namespace fs = std::filesystem;
using playback_bench::set_ao_null;

constexpr std::uint32_t Rate = 16000;

// A silent mono 16-bit BWF whose bext time reference is the given sample of the day.
void write_bwf(const fs::path& file, std::uint32_t frames, std::uint64_t time_reference)
{
    playback_bench::write_bwf(file, Rate, 1, 16, frames, time_reference);
}

void remove_all()
{
    QStringList all;
    for (const auto& entry : sdk()->media_infos())
        all.append(entry.first);
    if (!all.isEmpty())
        sdk()->remove_files(all);
    if (sdk()->sync_info())
        sdk()->reset_sync_info();
    QCoreApplication::processEvents();
}

struct Stats {
    double median_ms = 0;
    double max_ms = 0;
    double max_after_first_ms = 0;
};

Stats stats(std::vector<double> ms)
{
    Stats s;
    if (ms.empty())
        return s;
    s.max_after_first_ms = ms.size() > 1 ? *std::max_element(ms.begin() + 1, ms.end()) : ms.front();
    std::sort(ms.begin(), ms.end());
    s.median_ms = ms[ms.size() / 2];
    s.max_ms = ms.back();
    return s;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    configure_media_locale();
    int ticks = 300;
    int only_files = 0, only_groups = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--layout" && i + 2 < argc) {
            only_files = std::atoi(argv[i + 1]);
            only_groups = std::atoi(argv[i + 2]);
            i += 2;
        } else {
            ticks = std::max(2, std::atoi(argv[i]));
        }
    }
    QTemporaryDir temp;
    const fs::path dir = temp.path().toStdString();
    SetAppSupportPath((dir / "support").string() + "/");
    ConfigurationManager::instance().sync_settings = common::SyncSettings();

    struct Layout {
        int files;
        int groups;
    };
    const Layout layouts[] = {{10, 1},   {10, 10},   {100, 1},   {100, 50},
                              {1000, 1}, {1000, 50}, {1000, 500}};

    // The engine writes its own lines to standard output: the table comes together at the end.
    std::string table;
    char line[256];
    std::snprintf(line, sizeof line, "on_tick against the 10 ms period, %d ticks per layout (first tick loads the lanes)\n",
                  ticks);
    table += line;
    std::snprintf(line, sizeof line, "%6s %7s | %7s %6s | %10s %8s %14s\n", "files", "groups", "synced", "lanes",
                  "median ms", "max ms", "max w/o 1st ms");
    table += line;
    for (const Layout& layout : layouts) {
        if (only_files && (layout.files != only_files || layout.groups != only_groups))
            continue;
        const fs::path folder = dir / ("f" + std::to_string(layout.files) + "g" + std::to_string(layout.groups));
        fs::create_directories(folder);
        QStringList paths;
        const int per_group = layout.files / layout.groups;
        int start = 10 * 3600;
        for (int g = 0; g < layout.groups; ++g) {
            for (int k = 0; k < per_group; ++k) {
                const fs::path file = folder / ("g" + std::to_string(g) + "_" + std::to_string(k) + ".wav");
                write_bwf(file, Rate * 2, static_cast<std::uint64_t>(start + k) * Rate);
                paths.append(QString::fromStdString(file.string()));
            }
            start += per_group + 1 + 10;
        }

        remove_all();
        QWidget window;
        window.resize(640, 480);
        auto* box = new QVBoxLayout(&window);
        auto* video = new Player(&window);
        box->addWidget(video);
        set_ao_null(video);
        auto* manager = new PlayerSyncManager(video, &window);
        window.show();
        QCoreApplication::processEvents();

        QElapsedTimer sync_clock;
        sync_clock.start();
        if (!playback_bench::import(paths, 600000)) {
            std::fprintf(stderr, "import of %d files did not finish\n", layout.files);
            return 1;
        }
        sdk()->sync(common::SyncType::TimeCode, 25, false, false, false);
        const SyncInfoPtr info = sdk()->sync_info();
        if (!info) {
            std::fprintf(stderr, "no sync result for %d files\n", layout.files);
            return 1;
        }
        QCoreApplication::processEvents();
        for (Player* lane : manager->audio_players)
            set_ao_null(lane);
        const double sync_s = static_cast<double>(sync_clock.elapsed()) / 1000;

        manager->start();
        manager->stop_timer();  // the ticks below are called by hand; the clock keeps running
        CALLGRIND_START_INSTRUMENTATION;  // no-op outside valgrind
        std::vector<double> costs;
        costs.reserve(static_cast<size_t>(ticks));
        QElapsedTimer period;
        period.start();
        for (int i = 0; i < ticks; ++i) {
            while (period.nsecsElapsed() < 10'000'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            period.restart();
            const auto t0 = std::chrono::steady_clock::now();
            manager->on_tick();
            costs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            if (i == 0)
                for (Player* lane : manager->audio_players)
                    set_ao_null(lane);
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        const Stats s = stats(costs);
        std::snprintf(line, sizeof line, "%6d %7d | %7zu %6zu | %10.3f %8.3f %14.3f   (import+sync %.1f s)\n",
                      layout.files, layout.groups, info->layoutGroups.size(), manager->audio_players.size(),
                      s.median_ms, s.max_ms, s.max_after_first_ms, sync_s);
        table += line;
        std::fprintf(stderr, "%s", line);
        manager->reset();
        manager->reset_players();
        QCoreApplication::processEvents();
        remove_all();
        window.close();
    }
    std::printf("\n%s", table.c_str());
    std::fflush(stdout);
    return 0;
}
