// Drift of the synchronised playback manager's lanes against its master clock over a played
// shoot: one camera made by ffmpeg (25 fps, timecode 10:00:00:00, each frame showing its index
// in ten stripes) and three BWF recorders inside its span, imported and synced by timecode
// through the process's bridge, played from the start with ao=null. Every 10 ms the clock is
// read at that moment and each active lane's position is mapped to the timeline: a sound lane's
// mpv time-pos, and for the picture the frame on screen, read back from the widget's
// framebuffer each time a new frame is shown, plus the time it has been shown (at most one
// frame). The skew between the lanes (latest minus earliest) and of each lane against the clock
// are collected. Baseline, in the same run: one recorder played alone on one lane (single-file
// mode) against the same clock. Prints max and 95th percentile in ms, over all samples, over the
// lanes playing (a lane whose file is still opening, or held paused once it opened, plays
// nothing: its time-pos is where it starts or waits, less what mpv has buffered), and over the steady state (clock past 1 s and each
// lane past the first second of its segment), with the bound of one frame at 25 fps (40 ms).
//
// The picture is the frame on screen rather than mpv's time-pos: time-pos names the frame mpv
// has handed to its video output, which with a rendering lead is the one still waiting for its
// display time. With --vo-null the picture is not drawn and the frame on screen is taken as
// time-pos, from the moment it changed.
//
// Run under a display: xvfb-run -a env QT_QPA_PLATFORM=xcb playbackDrift_bench [--seconds N] [--vo-null]

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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

constexpr double FrameRate = 25;
constexpr double FrameMs = 1000 / FrameRate;

// A silent BWF whose bext time reference puts it at the given second of the day.
QString write_bwf(const fs::path& file, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                  double seconds, int second_of_day)
{
    playback_bench::write_bwf(file, rate, channels, bits, static_cast<std::uint64_t>(seconds * rate),
                              static_cast<std::uint64_t>(second_of_day) * rate);
    return QString::fromStdString(file.string());
}

bool ffmpeg(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-v", "error", "-nostdin"} + args);
    return process.waitForFinished(300000) && process.exitCode() == 0;
}

QVariant time_pos(Player* player)
{
    if (player->enable_video())
        return static_cast<MpvVideoWidget*>(player->player())->property(QStringLiteral("time-pos"));
    return static_cast<MpvWidget*>(player->player())->property(QStringLiteral("time-pos"));
}

struct Figures {
    double max = 0;
    double p95 = 0;
    size_t n = 0;
};

Figures figures(std::vector<double> ms)
{
    Figures f;
    f.n = ms.size();
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.max = ms.back();
    f.p95 = ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(0.95 * static_cast<double>(ms.size()))) - 1)];
    return f;
}

struct Samples {
    std::vector<double> between, against, between_playing, against_playing, between_steady, against_steady;
    int lanes_seen = 0;
    std::map<QString, std::vector<double>> signed_by_file;  // lane minus clock, ms
};

// The frame index a row through the middle of the camera's picture shows, or -1: ten stripes
// over the frame's width, bit 0 on the left, bright for 1; the picture may be letterboxed.
int frame_index(const std::vector<unsigned char>& rgba)
{
    const int width = static_cast<int>(rgba.size() / 4);
    const auto grey = [&](int x) { return (rgba[4 * x] * 11 + rgba[4 * x + 1] * 16 + rgba[4 * x + 2] * 5) / 32; };
    int left = width, right = -1;
    for (int x = 0; x < width; ++x)
        if (grey(x) > 30) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    if (right - left < 20)
        return -1;
    const double stripe = (right - left + 1) / 10.0;
    int index = 0;
    for (int bit = 0; bit < 10; ++bit)
        if (grey(left + static_cast<int>(stripe * (bit + 0.5))) > 150)
            index |= 1 << bit;
    return index;
}

// The picture lane's frame on screen: its source time and the clock reading when it appeared.
struct Shown {
    double source = -1;
    double since = 0;
};

// Plays from the manager's current start for the given seconds, sampling every 10 ms.
Samples play(PlayerSyncManager& manager, double seconds, bool render)
{
    Samples samples;
    std::vector<Player*> seen;
    Player* camera = manager.video_player;
    auto* widget = static_cast<MpvVideoWidget*>(camera->player());
    Shown shown;
    QMetaObject::Connection picture;
    if (render) {
        picture = QObject::connect(widget, &QOpenGLWidget::frameSwapped, [&] {
            // Any repaint of the window swaps; only a new frame counts.
            widget->makeCurrent();
            const int width = static_cast<int>(widget->width() * widget->devicePixelRatio());
            const int height = static_cast<int>(widget->height() * widget->devicePixelRatio());
            std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
            QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
            gl->glBindFramebuffer(GL_FRAMEBUFFER, widget->defaultFramebufferObject());
            gl->glReadPixels(0, height / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
            widget->doneCurrent();
            int index = frame_index(row);
            const QVariant mpv_pos = time_pos(camera);
            if (index < 0 || !mpv_pos.isValid())
                return;
            // Ten stripes count to 1,023 (41 s): the frame is the one of that count nearest mpv's.
            index += 1024 * static_cast<int>(std::lround((mpv_pos.toDouble() * FrameRate - index) / 1024));
            if (index / FrameRate != shown.source)
                shown = {index / FrameRate, manager.clock_now()};
        });
    } else {
        picture = QObject::connect(widget, &MpvVideoWidget::positionChanged, [&](double position) {
            if (position != shown.source)
                shown = {position, manager.clock_now()};
        });
    }
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (Player* lane : manager.audio_players)
            if (std::find(seen.begin(), seen.end(), lane) == seen.end()) {
                set_ao_null(lane);  // lanes made while playing
                seen.push_back(lane);
            }
        const double clock = manager.clock_now();
        double earliest = 1e300, latest = -1e300;
        double earliest_playing = 1e300, latest_playing = -1e300;
        double earliest_steady = 1e300, latest_steady = -1e300;
        int active = 0, active_playing = 0, active_steady = 0;
        for (Player* player : manager.players()) {
            if (!player->media_file || !should_play(*player->media_file, clock))
                continue;
            double source = 0;
            if (player == camera) {
                // For comparison only: what mpv's time-pos says of the picture.
                const QVariant pos = time_pos(player);
                if (pos.isValid())
                    samples.signed_by_file[QFileInfo(player->media_file->filepath).fileName() + " time-pos"].push_back(
                        (player->media_file->timeline_position(pos.toDouble()) - clock) * 1000);
                if (shown.source < 0)
                    continue;
                // A frame stands for one frame's time; one shown longer falls behind.
                source = shown.source + std::min(clock - shown.since, 1 / FrameRate);
            } else {
                const QVariant pos = time_pos(player);
                if (!pos.isValid())
                    continue;
                source = pos.toDouble();
            }
            const double at = player->media_file->timeline_position(source);
            const double skew = std::abs(at - clock) * 1000;
            ++active;
            earliest = std::min(earliest, at);
            latest = std::max(latest, at);
            samples.against.push_back(skew);
            samples.signed_by_file[QFileInfo(player->media_file->filepath).fileName()].push_back((at - clock) * 1000);
            if (player->is_ready() && !player->is_paused()) {
                ++active_playing;
                earliest_playing = std::min(earliest_playing, at);
                latest_playing = std::max(latest_playing, at);
                samples.against_playing.push_back(skew);
            }
            if (clock > 1.0 && clock - player->media_file->start_time > 1.0) {
                ++active_steady;
                earliest_steady = std::min(earliest_steady, at);
                latest_steady = std::max(latest_steady, at);
                samples.against_steady.push_back(skew);
            }
        }
        samples.lanes_seen = std::max(samples.lanes_seen, active);
        if (active > 1)
            samples.between.push_back((latest - earliest) * 1000);
        if (active_playing > 1)
            samples.between_playing.push_back((latest_playing - earliest_playing) * 1000);
        if (active_steady > 1)
            samples.between_steady.push_back((latest_steady - earliest_steady) * 1000);
    });
    sampler.start(10);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < static_cast<qint64>(seconds * 1000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    sampler.stop();
    QObject::disconnect(picture);
    return samples;
}

void per_file(const Samples& samples)
{
    for (const auto& [file, ms] : samples.signed_by_file) {
        // Median over a tenth of the samples at the start and at the end: a constant lag or a growing one.
        const auto tenth_median = [&ms](bool last) {
            const size_t n = std::max<size_t>(1, ms.size() / 10);
            std::vector<double> part(last ? ms.end() - static_cast<long>(n) : ms.begin(),
                                     last ? ms.end() : ms.begin() + static_cast<long>(n));
            std::sort(part.begin(), part.end());
            return part[part.size() / 2];
        };
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::fprintf(stderr,
                     "    %-17s %5zu samples, lane minus clock: median %7.1f, min %7.1f, max %7.1f; "
                     "first tenth %7.1f, last tenth %7.1f\n",
                     qPrintable(file), sorted.size(), sorted[sorted.size() / 2], sorted.front(), sorted.back(),
                     tenth_median(false), tenth_median(true));
    }
}

void report(const char* name, const std::vector<double>& all, const std::vector<double>& playing,
            const std::vector<double>& steady)
{
    const Figures a = figures(all);
    const Figures p = figures(playing);
    const Figures s = figures(steady);
    std::fprintf(stderr,
                 "  %-22s all: max %6.1f p95 %5.1f (n=%zu) | playing: max %6.1f p95 %5.1f (n=%zu) | steady: max %6.1f "
                 "p95 %5.1f (n=%zu)  %s\n",
                 name, a.max, a.p95, a.n, p.max, p.p95, p.n, s.max, s.p95, s.n,
                 p.max <= FrameMs ? "playing within 1 frame" : "playing OVER 1 frame");
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    configure_media_locale();
    double seconds = 60;
    bool render = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(2.0, std::atof(argv[++i]));
        else if (std::strcmp(argv[i], "--vo-null") == 0)
            render = false;
    }
    QTemporaryDir temp;
    const fs::path dir = temp.path().toStdString();
    SetAppSupportPath((dir / "support").string() + "/");
    ConfigurationManager::instance().sync_settings = common::SyncSettings();

    // The camera covers the played span and four seconds more; the recorders start one to two
    // seconds in and run past the end, each in a format of its own.
    const int ten = 10 * 3600;
    const QString cam = QString::fromStdString((dir / "cam.mov").string());
    const QString span = QString::number(seconds + 4);
    // Frame n shows n in ten stripes, bit 0 on the left, bright for 1.
    const QString picture = "color=c=black:s=160x90:r=25:d=" + span +
                            ",format=yuv420p,"
                            "geq=lum='if(mod(floor(N/pow(2\\,floor(X*10/W)))\\,2)\\,235\\,60)':cb=128:cr=128";
    if (!ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", "sine=f=300:r=48000:d=" + span, "-ac", "2",
                 "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00", cam})) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    const QString rec_a = write_bwf(dir / "rec_a.wav", 48000, 2, 16, seconds + 2, ten + 1);
    const QString rec_b = write_bwf(dir / "rec_b.wav", 48000, 1, 16, seconds + 1, ten + 2);
    const QString rec_c = write_bwf(dir / "rec_c.wav", 44100, 2, 24, seconds + 2, ten + 1);

    QWidget window;
    window.resize(640, 480);
    auto* box = new QVBoxLayout(&window);
    auto* video = new Player(&window);
    box->addWidget(video);
    set_ao_null(video);
    if (!render)
        static_cast<MpvVideoWidget*>(video->player())->set_property(QStringLiteral("vo"), QStringLiteral("null"));
    auto* manager = new PlayerSyncManager(video, &window);
    window.show();
    QCoreApplication::processEvents();

    if (!playback_bench::import({cam, rec_a, rec_b, rec_c}, 120000)) {
        std::fprintf(stderr, "import did not finish\n");
        return 1;
    }
    sdk()->sync(common::SyncType::TimeCode, 25, false, false, false);
    const SyncInfoPtr info = sdk()->sync_info();
    if (!info) {
        std::fprintf(stderr, "no sync result\n");
        return 1;
    }
    QCoreApplication::processEvents();
    for (Player* lane : manager->audio_players)
        set_ao_null(lane);

    manager->start();
    const Samples shoot = play(*manager, seconds, render);
    manager->reset();
    manager->reset_players();
    QCoreApplication::processEvents();

    manager->start_single_file(rec_a);
    const Samples alone = play(*manager, seconds, render);
    manager->reset();
    manager->reset_players();
    QCoreApplication::processEvents();

    std::fprintf(stderr, "\nplayback drift over %.0f s, ms (bound: one frame at 25 fps = %.0f ms), picture %s\n",
                 seconds, FrameMs, render ? "rendered, frame on screen" : "vo=null, time-pos");
    std::fprintf(stderr, "shoot: camera + 3 recorders, %zu group(s), %zu audio lanes, up to %d lanes active\n",
                 info->layoutGroups.size(), manager->audio_players.size(), shoot.lanes_seen);
    report("between lanes", shoot.between, shoot.between_playing, shoot.between_steady);
    report("lanes against clock", shoot.against, shoot.against_playing, shoot.against_steady);
    per_file(shoot);
    std::fprintf(stderr, "baseline: one recorder alone on one lane\n");
    report("lane against clock", alone.against, alone.against_playing, alone.against_steady);
    per_file(alone);
    return 0;
}
