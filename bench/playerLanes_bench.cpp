// Audio lanes loading one file of 8 audio streams: time until the last lane reports its file
// loaded, resident memory, threads and the longest stall of the GUI thread, for 1, 4 and 16
// lanes, against one lane loading a plain stereo file (baseline).
//
// Run headless with QT_QPA_PLATFORM=offscreen; sound goes to mpv's null output.
// Usage: playerLanes_bench [runs per count, default 3]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "SyncSDK.h"
#include "common/media_locale.h"
#include "common/track_options.h"
#include "mpv/mpvwidget.h"
#include "player/player.h"

namespace {

// Builds a stereo WAV and an eight-stream Matroska file with ffmpeg, then plays them through sets
// of hidden players and prints one row per case. main repeats run() for each case and keeps the
// run with the shortest load time. Within a run, a counter raised by each player's fileLoaded
// signal ends the wait, while a 1 ms timer on the same event loop records how long that loop was
// held up. Memory and thread figures belong to the whole process, so they are read before the
// players are destroyed.
struct Result {
    double load_ms = 0;
    double stall_ms = 0;
    long rss_kb = 0;
    int threads = 0;
};

// Finds the line that starts with key, cuts the key off and parses the first word left: "VmRSS:
// 51200 kB" gives 51200. The key carries its colon so that it matches the complete field name. An
// unreadable file or a missing key gives 0.
long status_value(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(static_cast<int>(std::strlen(key))).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

// False if ffmpeg does not start, runs past 60 s or exits with a non-zero code. -nostdin keeps it
// from waiting on the terminal.
bool make(const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-v", "error", "-nostdin"} + args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// Describes the file by hand instead of probing it, so streams has to agree with what main
// encoded: 1 means a single stereo track, more means that many mono tracks.
Result run(int lanes, const QString& file, int streams)
{
    auto info = std::make_shared<MediaFileInfo>();
    TrackOptions options;
    QList<AudioTrackOption> entries;
    for (int n = 1; n <= streams; ++n) {
        AudioTrack track;
        track.trackNumber = static_cast<int16_t>(n);
        track.codecName = "pcm_s16le";
        track.channelCount = streams == 1 ? 2 : 1;
        info->audioTracks.push_back(track);
        AudioTrackOption entry;
        // One volume per channel: two entries for the stereo track, one for each mono track.
        entry.channel_volumes = QList<double>(track.channelCount, 0.5);
        entries.append(entry);
    }
    options.audio_tracks()[file] = entries;

    std::vector<std::unique_ptr<Player>> players;
    int loaded = 0;
    for (int i = 0; i < lanes; ++i) {
        auto player = std::make_unique<Player>(nullptr, false, i);
        auto* widget = static_cast<MpvWidget*>(player->player());
        widget->set_property(QStringLiteral("ao"), QStringLiteral("null"));
        QObject::connect(widget, &MpvWidget::fileLoaded, [&loaded] { ++loaded; });
        players.push_back(std::move(player));
    }

    QElapsedTimer clock;
    QElapsedTimer tick_clock;
    double stall = 0;
    QTimer ticker;
    // The gap between two timeouts is about 1 ms while the loop is free; a GUI thread blocked for
    // 40 ms shows up as a gap of about 40.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stall = std::max(stall, static_cast<double>(tick_clock.nsecsElapsed()) / 1e6);
        tick_clock.restart();
    });
    // Started before the loads are requested: no timeout can fire until events are processed, so
    // time spent inside the play calls counts towards the first gap.
    ticker.start(1);
    tick_clock.start();
    clock.start();
    for (int i = 0; i < lanes; ++i) {
        // Streams are numbered from 1 and handed out in turn: with 16 lanes and 8 streams, lane 7
        // gets stream 8 and lane 8 gets stream 1 again. The stereo file names no stream.
        const std::optional<int> track = streams == 1 ? std::nullopt : std::optional<int>(i % streams + 1);
        players[i]->play_audio_file_async(MediaFile(file, info, 0, 0, 0, {}, 0, false, track), 0.0, &options);
    }
    // The 60 s limit keeps a lane that never reports from hanging the bench.
    while (loaded < lanes && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Result result;
    result.load_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    result.stall_ms = stall;
    result.rss_kb = status_value("VmRSS:");
    result.threads = static_cast<int>(status_value("Threads:"));
    ticker.stop();
    // players is declared before loaded and would outlive it at scope exit; clearing it here ends
    // the connections while the counter they write to still exists.
    players.clear();
    return result;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    configure_media_locale();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    SetAppSupportPath(dir.filePath(QStringLiteral("support")).toStdString());

    const QString stereo = dir.filePath(QStringLiteral("stereo.wav"));
    const QString eight = dir.filePath(QStringLiteral("eight.mka"));
    QStringList args{"-f", "lavfi", "-i", "sine=frequency=440:duration=10:sample_rate=48000"};
    if (!make({"-f", "lavfi", "-i", "sine=frequency=440:duration=10:sample_rate=48000", "-ac", "2", stereo})) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    QStringList eight_args = args;
    // Splits the one sine into eight identical branches, each mapped below to a stream of its own.
    eight_args << "-filter_complex" << "[0:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]";
    for (int i = 0; i < 8; ++i) {
        eight_args << "-map" << QStringLiteral("[a%1]").arg(i);
    }
    eight_args << "-c:a" << "pcm_s16le" << eight;
    if (!make(eight_args)) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }

    struct Case {
        const char* name;
        int lanes;
        QString file;
        int streams;
    };
    // The baseline has to stay first, since the ratios divide by the first case's load time.
    const Case cases[] = {{"baseline: 1 lane, stereo file", 1, stereo, 1},
                          {"1 lane, 8 streams", 1, eight, 8},
                          {"4 lanes, 8 streams", 4, eight, 8},
                          {"16 lanes, 8 streams", 16, eight, 8}};
    std::printf("%-32s %12s %12s %10s %8s\n", "case", "load ms", "stall ms", "RSS MiB", "threads");
    double baseline = 0;
    for (const Case& c : cases) {
        Result best;
        best.load_ms = 1e30;
        for (int r = 0; r < runs; ++r) {
            const Result result = run(c.lanes, c.file, c.streams);
            // The whole result is taken over, so stall, memory and threads come from the fastest
            // run and are not minima of their own.
            if (result.load_ms < best.load_ms) {
                best = result;
            }
        }
        if (baseline == 0) {
            baseline = best.load_ms;
        }
        std::printf("%-32s %12.1f %12.1f %10.1f %8d   (x%.1f of baseline)\n", c.name, best.load_ms, best.stall_ms,
                    best.rss_kb / 1024.0, best.threads, best.load_ms / baseline);
    }
    return 0;
}
