// The media panel with many files listed, against a plain QListView over a QStandardItemModel
// holding the same names and thumbnails, shown beside it in the same window: scrolling each view
// from top to bottom one wheel step at a time with a repaint per step, a hover update of the
// grid (the card of the tile under the pointer), select-all, and removing half of the files.
// Prints the mean, 99th-percentile and worst time per step with their ratios to the plain view,
// the steps longer than a frame, and the widgets and resident memory per listed file.
//
// Usage: panelViews_bench [files=5000]   (QT_QPA_PLATFORM=offscreen)
#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "avlist/avgrid_item.h"
#include "avlist/avlist_manager.h"
#include "avlist/item_picture.h"
#include "common/appPaths.h"
#include "common/sync_sdk_wrapper.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;

void put_le32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// count copies of one tiny ffmpeg-made WAV, each with a sample rate of its own so that the
// engine links none of them.
QStringList make_wavs(const fs::path& dir, int count)
{
    const fs::path source = dir / "source.wav";
    keelwork_test::runCommand({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "sine=r=8000:d=0.05",
                               "-c:a", "pcm_s16le", "-ac", "1", "-bitexact", source.string()});
    std::string bytes = keelwork_test::readFile(source);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        put_le32(bytes, 24, 8000 + uint32_t(i));
        put_le32(bytes, 28, (8000 + uint32_t(i)) * 2);
        const fs::path copy = dir / ("take" + std::to_string(i) + ".wav");
        keelwork_test::writeFile(copy, bytes);
        paths.append(QString::fromStdString(copy.string()));
    }
    return paths;
}

void import_all(const QStringList& paths)
{
    QEventLoop loop;
    QObject::connect(sdk(), &SyncSdkWrapper::import_finished, &loop, [&] { loop.quit(); });
    sdk()->import_files(paths);
    loop.exec();
    QCoreApplication::processEvents();
}

// Resident memory of the process.
double resident_mb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Everything posted (layouts, deferred deletions) handled, then the viewport painted.
void settle_and_paint(QWidget* viewport)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    viewport->repaint();
}

// A 60 Hz frame: a step that takes longer shows late.
constexpr double FrameMs = 16.0;

struct Steps {
    int count = 0;
    double mean_ms = 0;
    double worst_ms = 0;
    double p99_ms = 0;     // on a shared machine the single worst step mostly measures the others
    int over_frame = 0;    // steps longer than a frame
    // The GUI thread's own CPU time per step: what the step costs, without the time the busy
    // machine gave other processes meanwhile.
    double cpu_p99_ms = 0;
    double cpu_worst_ms = 0;
    int cpu_over_frame = 0;
};

double thread_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// From the top to the bottom one wheel step at a time, each step laid out and painted.
Steps scroll_through(QScrollBar* bar, QWidget* viewport)
{
    bar->setValue(bar->minimum());
    settle_and_paint(viewport);
    const int step = std::max(1, QApplication::wheelScrollLines() * bar->singleStep());
    Steps steps;
    std::vector<double> times;
    std::vector<double> cpu_times;
    while (bar->value() < bar->maximum()) {
        QElapsedTimer clock;
        clock.start();
        const double cpu_start = thread_cpu_ms();
        bar->setValue(bar->value() + step);
        settle_and_paint(viewport);
        cpu_times.push_back(thread_cpu_ms() - cpu_start);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    if (times.empty())
        return steps;
    steps.count = int(times.size());
    double total = 0;
    for (double ms : times) {
        total += ms;
        steps.over_frame += ms > FrameMs ? 1 : 0;
    }
    steps.mean_ms = total / steps.count;
    std::sort(times.begin(), times.end());
    steps.worst_ms = times.back();
    steps.p99_ms = times[size_t(0.99 * double(times.size() - 1))];
    for (double ms : cpu_times)
        steps.cpu_over_frame += ms > FrameMs ? 1 : 0;
    std::sort(cpu_times.begin(), cpu_times.end());
    steps.cpu_worst_ms = cpu_times.back();
    steps.cpu_p99_ms = cpu_times[size_t(0.99 * double(cpu_times.size() - 1))];
    return steps;
}

template <class Action>
double timed_ms(QWidget* viewport, Action action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    settle_and_paint(viewport);
    return double(clock.nsecsElapsed()) / 1e6;
}

void print_steps(const char* name, const Steps& steps, const Steps& base)
{
    std::printf("%-28s %5d steps  mean %7.2f ms (x%5.2f)  99%% %7.2f ms (x%5.2f)  worst %7.2f ms (x%5.2f)  "
                "over %.0f ms: %d\n",
                name, steps.count, steps.mean_ms, steps.mean_ms / std::max(1e-6, base.mean_ms), steps.p99_ms,
                steps.p99_ms / std::max(1e-6, base.p99_ms), steps.worst_ms,
                steps.worst_ms / std::max(1e-6, base.worst_ms), FrameMs, steps.over_frame);
    std::printf("%-28s %5s        GUI-thread CPU per step:  99%% %7.2f ms  worst %7.2f ms  over %.0f ms: %d\n", "", "",
                steps.cpu_p99_ms, steps.cpu_worst_ms, FrameMs, steps.cpu_over_frame);
}

void print_action(const char* name, double ms, double base_ms)
{
    std::printf("%-28s %9.2f ms (x%.2f of the plain view's %.2f ms)\n", name, ms, ms / std::max(1e-6, base_ms), base_ms);
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::max(2, std::atoi(argv[1])) : 5000;
    QApplication app(argc, argv);
    keelwork_test::TempDir dir;
    SetAppSupportPath(dir.path().string() + "/");
    const QStringList paths = make_wavs(dir.path(), files);

    QWidget window;
    window.resize(1440, 900);
    auto* panel = new AVListManager(&window);
    panel->setGeometry(0, 0, 420, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    const int widgets_before = int(window.findChildren<QWidget*>().size());
    const double resident_before = resident_mb();
    import_all(paths);
    settle_and_paint(panel);
    const int rows = int(panel->avlist->items().size());
    const int widgets_after = int(window.findChildren<QWidget*>().size());
    const double resident_after = resident_mb();

    // The plain view: the same names and the list's thumbnails, in the list's place.
    QStandardItemModel model;
    for (AVItemMixin* item : panel->avlist->items()) {
        const QPixmap thumbnail = item_picture::item_pixmap(*item->media_info, item_picture::ListSize.width(),
                                                            item_picture::ListRatio);
        model.appendRow(new QStandardItem(QIcon(thumbnail), QString::fromStdString(item->media_info->file)));
    }
    auto* plain = new QListView(&window);
    plain->setIconSize(item_picture::ListSize);
    plain->setSelectionMode(QAbstractItemView::ExtendedSelection);
    plain->setUniformItemSizes(true);
    plain->setModel(&model);
    plain->setGeometry(440, 0, 420, 900);
    plain->show();
    settle_and_paint(plain->viewport());

    std::printf("files: %d WAVs listed (%d rows)\n", files, rows);
    std::printf("widgets per file: %.2f (%d in the window before, %d after); resident memory per file: %.1f KiB\n",
                double(widgets_after - widgets_before) / std::max(1, rows), widgets_before, widgets_after,
                (resident_after - resident_before) * 1024.0 / std::max(1, rows));

    const Steps base = scroll_through(plain->verticalScrollBar(), plain->viewport());
    QListWidget* list = panel->avlist->list_widget;
    const Steps list_steps = scroll_through(list->verticalScrollBar(), list->viewport());
    panel->switch_list_mode(AVListMode::Grid);
    settle_and_paint(panel);
    QScrollArea* area = panel->avgrid->scroll_area;
    const Steps grid_steps = scroll_through(area->verticalScrollBar(), area->viewport());
    print_steps("plain QListView scroll", base, base);
    print_steps("list scroll", list_steps, base);
    print_steps("grid scroll", grid_steps, base);
    std::printf("widgets after scrolling both views through: %d\n", int(window.findChildren<QWidget*>().size()));

    // Hover: the pointer goes back and forth between two tiles in the middle of the grid.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    settle_and_paint(area->viewport());
    std::vector<AVGridItem*> seen;
    for (AVItemMixin* item : panel->avgrid->items()) {
        auto* tile = static_cast<AVGridItem*>(item);
        if (tile->built() && area->viewport()->rect().contains(
                                 area->viewport()->mapFromGlobal(tile->mapToGlobal(tile->rect().center()))))
            seen.push_back(tile);
    }
    if (seen.size() >= 2) {
        constexpr int Moves = 20;
        double total = 0;
        double worst = 0;
        for (int move = 0; move < Moves; ++move) {
            AVGridItem* target = seen[move % 2 ? seen.size() - 1 : 0];
            QCursor::setPos(target->mapToGlobal(target->rect().center()));
            const double ms = timed_ms(area->viewport(), [&] { panel->avgrid->show_item_info_at_global_pos(); });
            total += ms;
            worst = std::max(worst, ms);
        }
        const bool card = seen.back()->tooltip != nullptr || seen.front()->tooltip != nullptr;
        std::printf("grid hover update            mean %7.2f ms, worst %7.2f ms over %d moves (a card shown: %s)\n",
                    total / Moves, worst, Moves, card ? "yes" : "no");
        panel->avgrid->hide_items_info();
    } else {
        std::printf("grid hover update: fewer than two tiles in view\n");
    }

    const double plain_select = timed_ms(plain->viewport(), [&] { plain->selectAll(); });
    const double grid_select = timed_ms(area->viewport(), [&] { panel->select_all(); });
    panel->switch_list_mode(AVListMode::List);
    settle_and_paint(panel);
    const double list_select = timed_ms(list->viewport(), [&] { panel->select_all(); });
    print_action("list select_all", list_select, plain_select);
    print_action("grid select_all", grid_select, plain_select);

    // Every second file goes, as from a scattered selection.
    QStringList half;
    for (int i = 0; i < files; i += 2)
        half.append(paths[i]);
    std::vector<int> plain_rows;
    const QSet<QString> going(half.cbegin(), half.cend());
    const QList<AVItemMixin*> items = panel->avlist->items();
    for (int row = int(items.size()) - 1; row >= 0; --row)
        if (going.contains(items[row]->filepath))
            plain_rows.push_back(row);
    const double plain_remove = timed_ms(plain->viewport(), [&] {
        for (int row : plain_rows)
            model.removeRow(row);
    });
    const double panel_remove = timed_ms(list->viewport(), [&] { sdk()->remove_files(half); });
    print_action("remove half (both views)", panel_remove, plain_remove);
    std::printf("rows left: list %d, grid %d, plain %d; widgets %d\n", int(panel->avlist->items().size()),
                int(panel->avgrid->items().size()), model.rowCount(), int(window.findChildren<QWidget*>().size()));

    QStringList rest;
    for (const auto& entry : sdk()->media_infos())
        rest.append(entry.first);
    sdk()->remove_files(rest);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rows == files ? 0 : 1;
}
