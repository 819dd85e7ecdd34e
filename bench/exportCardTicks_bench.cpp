// The progress card's ticks while a Final Cut Pro X export of a large shoot runs: the export job
// (FCPXML writer, staging, asset URL repair, atomic rename) on its worker thread, the card on
// the GUI thread. Prints the largest and the mean gap between two ticks of the card's 10 ms
// timer, from the job's start to its completion, for each shoot size.
//
// Usage: exportCardTicks_bench [sizes..., default 5000]
#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "FcpXML/fcpxmlmaker.h"
#include "benchShoot.h"
#include "export/export_jobs.h"
#include "export/fcpxml_export.h"
#include "export/loading.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {5000};
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "exportCardTicks_bench";
    std::filesystem::create_directories(folder);
    std::printf("%8s %12s %14s %12s %8s\n", "files", "export s", "largest gap ms", "mean gap ms", "ticks");
    for (int files : sizes) {
        const SyncInfo info = bench_shoot::day(files);
        QWidget window;
        window.resize(1440, 900);
        const QString target = QString::fromStdString((folder / "Day.fcpxml").string());
        auto* card = new LoadingDialog("Day.fcpxml", QString(), target, &window);
        card->show();
        std::vector<qint64> ticks;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(card->findChild<QTimer*>(), &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });
        std::atomic<bool> done{false};
        export_jobs::start_job(card, "save as fcp xml", [&](ExportJobNotifier* notifier) {
            export_fcpxml_atomically(target, [&](const QString& staged) {
                FcpXMLMaker maker(FcpXMLVersion(2));
                maker.writeResource(info, "Day", 1920, 1080, 25, false, false, false);
                maker.writeLibrary(info, "Day", 25, 48000, false, true, true);
                return maker.save(staged.toStdString()) ? 0 : -1;
            });
            emit notifier->completed();
            done = true;
        });
        while (!done)
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double seconds = clock.nsecsElapsed() / 1e9;
        qint64 largest = 0;
        for (size_t i = 1; i < ticks.size(); ++i)
            largest = std::max(largest, ticks[i] - ticks[i - 1]);
        const double mean = ticks.size() > 1 ? (ticks.back() - ticks.front()) / 1e6 / (ticks.size() - 1) : 0;
        std::printf("%8d %12.3f %14.2f %12.2f %8zu\n", files, seconds, largest / 1e6, mean, ticks.size());
        card->close();
        export_jobs::wait_for_all();
        app.processEvents();
    }
    return 0;
}
