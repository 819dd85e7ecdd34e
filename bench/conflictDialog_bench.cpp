// Build and first paint of the sync-conflict dialog with 8 groups of 500 paths of 120
// characters each, against the same 4000 paths as plain labels in one column (baseline).
//
// Prints the best of several runs for each and the ratio dialog / labels. Run headless with
// QT_QPA_PLATFORM=offscreen.
//
// Usage: conflictDialog_bench [runs, default 5]

#include "components/conflict_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kGroups = 8;
constexpr int kPaths = 500;
constexpr int kPathLength = 120;

MapIffyGroups conflicts()
{
    MapIffyGroups map;
    for (int group = 1; group <= kGroups; ++group) {
        for (int i = 0; i < kPaths; ++i) {
            std::string path = "/Volumes/CARD_" + std::to_string(group) + "/DCIM/clip_" + std::to_string(i) + "_";
            path.resize(kPathLength - 4, 'x');
            map[group].push_back(path + ".mov");
        }
    }
    return map;
}

template <class F>
double best_seconds(int runs, F&& run)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const MapIffyGroups map = conflicts();

    QWidget window;
    window.resize(1440, 900);
    window.show();

    const double dialog = best_seconds(runs, [&] {
        auto* shown = new ConflictDialog(conflict_groups(map), map, &window);
        shown->show();
        window.grab();
        delete shown;
    });
    const double labels = best_seconds(runs, [&] {
        auto* plain = new QWidget(&window);
        auto* column = new QVBoxLayout(plain);
        for (const auto& [group, paths] : map) {
            for (const std::string& path : paths) {
                column->addWidget(new QLabel(QString::fromStdString(path)));
            }
        }
        plain->resize(window.size());
        plain->show();
        window.grab();
        delete plain;
    });
    std::printf("conflict dialog, %d groups x %d paths of %d characters: %.3f s\n", kGroups, kPaths, kPathLength,
                dialog);
    std::printf("plain labels, same paths: %.3f s\n", labels);
    std::printf("ratio dialog / labels: %.2f\n", dialog / labels);
    return 0;
}
