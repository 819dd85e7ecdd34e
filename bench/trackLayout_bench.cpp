// set_tracks on results of 100, 1,000 and 5,000 segments (ten segments per file, 360 x 200
// thumbnails): time and resident memory with each file's thumbnail scaled once, against once
// per segment. Runs headless unless told otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "track/tracks_composition.h"

namespace {

constexpr int kSegmentsPerFile = 10;
constexpr int kLines = 4;

// Resident memory now, not its peak. The number follows the six characters of "VmRSS:"; stol skips
// the blanks before it and stops at the unit. Without such a line the result is 0.
long rss_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// Builds segments spread over four video tracks. With 100 segments there are 10 files and 25
// segments per track. The count must be at least 10, since the file count is a divisor below.
SyncInfo result(int segments)
{
    SyncInfo info;
    info.videoSyncTracks.resize(kLines);
    const int files = segments / kSegmentsPerFile;
    const int per_line = segments / kLines;
    std::vector<std::shared_ptr<MediaFileInfo>> records;
    for (int f = 0; f < files; ++f) {
        auto record = std::make_shared<MediaFileInfo>();
        record->file = "A" + std::to_string(f) + ".mov";
        record->sourceURL = "/shoot/" + record->file;
        record->fileDuration = 100;
        record->imageWidth = 360;
        record->imageHeight = 200;
        // Four bytes per pixel make 288,000 bytes per file, held once in the record that all its
        // segments share.
        record->imageData.assign(360 * 200 * 4, static_cast<std::uint8_t>(f));
        records.push_back(record);
    }
    for (int s = 0; s < segments; ++s) {
        SyncFileInfo segment;
        // Neighbouring segments come from different files: of 100, segments 0, 10 and 20 use file
        // 0.
        segment.fileInfo = records[static_cast<size_t>(s % files)];
        // Each segment starts 10 after the one before and lasts 8, leaving a gap of 2. Of 100,
        // segment 30 falls on track 1 at position 50.
        segment.startPos = (s % per_line) * 10.0;
        segment.length = 8;
        segment.segmentId = std::to_string(s);
        // The modulo brings segments left over by an uneven division back to the first tracks.
        info.videoSyncTracks[static_cast<size_t>(s / per_line) % kLines].push_back(segment);
    }
    info.length = per_line * 10.0;
    return info;
}

// One measurement: prints "<ms> <rss KiB>" for the given count and mode.
int measure(int segments, bool once_per_file)
{
    const SyncInfo info = result(segments);
    TracksComposition composition(false);
    composition.resize(1200, 400);
    composition.show();
    // Showing the empty widget first keeps its creation out of both figures.
    QApplication::processEvents();
    composition.set_icons_once_per_file(once_per_file);
    // Taken after the records and their images exist, so the difference covers what set_tracks and
    // the event processing add.
    const long before = rss_kib();
    QElapsedTimer clock;
    clock.start();
    composition.set_tracks(info);
    // Inside the measured time, so that layout and painting left to the event loop count as well.
    QApplication::processEvents();
    const double ms = clock.nsecsElapsed() / 1e6;
    std::printf("%.1f %ld\n", ms, rss_kib() - before);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Must precede QApplication, which chooses its platform when constructed. A value already set
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Two arguments mean a child started by run below; a mode other than "file" measures once per
    // segment.
    if (argc == 3) {
        return measure(std::atoi(argv[1]), std::string(argv[2]) == "file");
    }
    // Each measurement in a process of its own, so that one's heap does not serve the next.
    auto run = [&](int segments, const char* mode) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::number(segments), QString::fromLatin1(mode)});
        // No time limit, as the default of 30 seconds could cut off a slow measurement.
        child.waitForFinished(-1);
        double ms = 0;
        long rss = 0;
        // Lines that are not two numbers are passed over. If none match, both figures stay 0.
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (std::sscanf(line.constData(), "%lf %ld", &ms, &rss) == 2) {
                break;
            }
        }
        return std::make_pair(ms, rss);
    };
    std::printf("%-9s %14s %14s %14s %14s\n", "segments", "once per file", "per segment", "rss file", "rss segment");
    for (int segments : {100, 1000, 5000}) {
        const auto file = run(segments, "file");
        const auto segment = run(segments, "segment");
        std::printf("%-9d %11.1f ms %11.1f ms %10ld KiB %10ld KiB\n", segments, file.first, segment.first, file.second,
                    segment.second);
        std::fflush(stdout);
    }
    return 0;
}
