// The playhead moving at 100 Hz over 500 clips (10 lines of 50), at zoom 1 and 8: paint time and
// CPU per move when only the strips the playhead leaves and enters repaint, against a full
// repaint of the list on every move (a plain update()). Runs headless unless told otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>

#include <sys/resource.h>

#include <cstdio>

#include "track/tracks_list_widget.h"

namespace {

constexpr int kLines = 10;
constexpr int kClipsPerLine = 50;
constexpr qint64 kClipMs = 2000;
constexpr qint64 kDuration = kClipsPerLine * kClipMs * 2;
constexpr int kMoves = 500;

double cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Result {
    double wall_us = 0;
    double cpu_us = 0;
};

Result run(double zoom, bool full_repaint)
{
    QScrollArea area;
    area.resize(1200, 420);
    auto* list = new TracksListWidget(&area, kDuration, false);
    area.setWidget(list);
    for (int l = 0; l < kLines; ++l) {
        QList<TrackItemModel> items;
        for (int c = 0; c < kClipsPerLine; ++c) {
            items.append(TrackItemModel(QStringLiteral("clip_%1_%2.mov").arg(l).arg(c), kClipMs, (2 * c + l % 2) * kClipMs,
                                        l < 2 ? MediaType::Video : MediaType::Audio,
                                        QStringLiteral("/shoot/%1_%2.mov").arg(l).arg(c)));
        }
        list->add_line(items);
    }
    area.show();
    list->set_scale(zoom);
    QApplication::processEvents();
    QApplication::processEvents();

    QElapsedTimer clock;
    const double cpu_start = cpu_ms();
    clock.start();
    for (int i = 0; i < kMoves; ++i) {
        // 10 ms of playback per move.
        list->set_offset(static_cast<double>(i) * 10.0 * kDuration / (kMoves * 10.0));
        if (full_repaint) {
            list->update();
        }
        QApplication::processEvents();
    }
    return {clock.nsecsElapsed() / 1e3 / kMoves, (cpu_ms() - cpu_start) * 1e3 / kMoves};
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::printf("%-5s %16s %16s %16s %16s %7s\n", "zoom", "strips wall/move", "strips cpu/move", "full wall/move",
                "full cpu/move", "ratio");
    for (double zoom : {1.0, 8.0}) {
        run(zoom, false);  // warm-up: images, fonts, style sheets
        const Result strips = run(zoom, false);
        const Result full = run(zoom, true);
        std::printf("%-5.0f %13.1f us %13.1f us %13.1f us %13.1f us %7.2f\n", zoom, strips.wall_us, strips.cpu_us,
                    full.wall_us, full.cpu_us, full.cpu_us / strips.cpu_us);
        std::fflush(stdout);
    }
    return 0;
}
