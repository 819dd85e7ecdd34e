// Dropping a large folder tree on the media panel: the time from the drop event to the panel's
// `dropped` signal (the folder walk runs in the drop handler, the emission one event-loop turn
// later) beside `find TREE ! -type d` listing the same tree, its output read by this program.
// The tree holds no media names; the import step is disconnected for the timed drops and timed
// on its own with the dropped list. Best of several runs each, cache warm.
//
// Usage: dropTree_bench [files=100000] [runs=5]   (QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMimeData>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "avlist/avlist_manager.h"
#include "common/appPaths.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFilesPerFolder = 100;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Empty files, kFilesPerFolder to a folder, the folders ten to a parent over three levels.
void make_tree(const fs::path& root, int files)
{
    for (int i = 0; i < files; ++i) {
        const int folder = i / kFilesPerFolder;
        const fs::path parent = root / ("d" + std::to_string(folder / 100)) / ("e" + std::to_string(folder / 10 % 10)) /
                                ("f" + std::to_string(folder % 10));
        if (i % kFilesPerFolder == 0)
            fs::create_directories(parent);
        const int fd = ::open((parent / ("clip_" + std::to_string(i) + ".dat")).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

struct DropRun {
    double handler = 0;  // the drop handler, walk included
    double dropped = 0;  // drop event to the dropped signal
    QStringList paths;
};

DropRun drop_on(AVListManager& panel, const fs::path& root)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(root.string()))});
    DropRun run;
    QEventLoop loop;
    Clock::time_point start;
    const auto connection = QObject::connect(&panel, &AVListManager::dropped, &loop, [&](const QStringList& paths) {
        run.dropped = seconds_since(start);
        run.paths = paths;
        loop.quit();
    });
    // A drop follows an accepted entry, as Qt delivers a real drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    start = Clock::now();
    QCoreApplication::sendEvent(&panel, &drop);
    run.handler = seconds_since(start);
    loop.exec();
    QObject::disconnect(connection);
    return run;
}

struct FindRun {
    double seconds = 0;
    qsizetype lines = 0;
};

FindRun find_in(const fs::path& root)
{
    FindRun run;
    const auto start = Clock::now();
    const auto result = keelwork_test::runCommand({"find", root.string(), "!", "-type", "d"});
    run.seconds = seconds_since(start);
    run.lines = std::count(result.output.begin(), result.output.end(), '\n');
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QApplication app(argc, argv);
    keelwork_test::TempDir dir;
    SetAppSupportPath(dir.path().string() + "/");
    const fs::path root = dir / "tree";
    make_tree(root, files);

    AVListManager panel;
    QObject::disconnect(&panel, &AVListManager::dropped, &panel, &AVListManager::show_import_loading_dialog);
    find_in(root);  // warm the cache
    DropRun drop_best{1e9, 1e9, {}};
    double find_best = 1e9;
    qsizetype find_lines = 0;
    for (int run = 0; run < runs; ++run) {
        DropRun drop = drop_on(panel, root);
        drop_best.handler = std::min(drop_best.handler, drop.handler);
        if (drop.dropped < drop_best.dropped) {
            drop_best.dropped = drop.dropped;
            drop_best.paths = std::move(drop.paths);
        }
        const FindRun found = find_in(root);
        find_best = std::min(find_best, found.seconds);
        find_lines = found.lines;
    }
    // The import step on the dropped list: no media names, so it only filters.
    const auto filter_start = Clock::now();
    panel.show_import_loading_dialog(drop_best.paths);
    const double filter = seconds_since(filter_start);

    std::printf("tree: %d files in %d folders, best of %d runs\n", files, (files + kFilesPerFolder - 1) / kFilesPerFolder,
                runs);
    std::printf("find TREE ! -type d: %.1f ms, %lld lines\n", find_best * 1e3, static_cast<long long>(find_lines));
    std::printf("drop handler (walk): %.1f ms\n", drop_best.handler * 1e3);
    std::printf("drop event to dropped: %.1f ms, %lld paths (ratio to find %.2f)\n", drop_best.dropped * 1e3,
                static_cast<long long>(drop_best.paths.size()), drop_best.dropped / find_best);
    std::printf("import step on the dropped list (no media): %.1f ms\n", filter * 1e3);
    if (drop_best.paths.size() != find_lines) {
        std::printf("MISMATCH: the drop passed %lld paths, find listed %lld\n",
                    static_cast<long long>(drop_best.paths.size()), static_cast<long long>(find_lines));
        return 1;
    }
    return 0;
}
