// Lanes on real libmpv: loading, failures, the audio graph as mpv and FFmpeg take it, and a
// rotated camera file played upright.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <sstream>
#include <spdlog/sinks/ostream_sink.h>

#include "app_log.h"
#include "bridgeFixture.h"
#include "support/grabSupport.h"
#include "mpv/mpv_video_widget.h"
#include "mpv/mpvwidget.h"
#include "player/audio_filters.h"
#include "player/player.h"
#include "support/testSupport.h"

// Reads two underscored members of Player directly. It stands outside the unnamed namespace
// because a type in there is local to this file, and a friend declaration in a header could not
// name it.
struct PlayerProbe {
    static const QString& stage(const Player& p) { return p._rotation_stage; }
    static bool paused(const Player& p) { return p._paused; }
};

namespace {

// Captures what the application logger writes while the object lives. The destructor removes
// whichever sink is last, so sinks added later must be gone by then. Tests declare it before the
// Player, so it is destroyed after the lane and also receives lines logged during the lane's
// teardown.
class LogLines {
public:
    LogLines() : _sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(_out))
    {
        // Level, then message: this is why the prefixes passed to count() begin with "info" or
        // "error".
        _sink->set_pattern("%l %v");
        app_log::logger()->sinks().push_back(_sink);
    }
    ~LogLines() { app_log::logger()->sinks().pop_back(); }
    int count(const QString& start)
    {
        app_log::logger()->flush();
        int n = 0;
        for (const QString& line : QString::fromStdString(_out.str()).split('\n')) {
            n += line.startsWith(start) ? 1 : 0;
        }
        return n;
    }
    std::string text()
    {
        app_log::logger()->flush();
        return _out.str();
    }

private:
    // The sink keeps a reference to this stream, so the stream has to be declared first: it is
    // then built before the sink and destroyed after it.
    std::ostringstream _out;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> _sink;
};

class RealLanes : public bridge_test::BridgeTest {
protected:
    // Runs once for the whole suite, and dir must exist before path() dereferences it. The clip
    // lasts 6 seconds, which leaves room for starts at 4.0 and 1.0. The tones file is one second
    // of stereo with 1000 Hz on the left and 3000 Hz on the right.
    static void SetUpTestSuite()
    {
        dir = std::make_unique<keelwork_test::TempDir>();
        clip = path("clip.mov");
        keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=6", "-c:v", "mpeg4",
                               "-q:v", "3", clip.toStdString()});
        tones = path("tones.wav");
        keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:duration=1:sample_rate=48000", "-f", "lavfi",
                               "-i", "sine=frequency=3000:duration=1:sample_rate=48000", "-filter_complex",
                               "[0:a][1:a]join=inputs=2:channel_layout=stereo[a]", "-map", "[a]", "-c:a", "pcm_s16le",
                               tones.toStdString()});
    }
    static void TearDownTestSuite() { dir.reset(); }
    static QString path(const std::string& name) { return QString::fromStdString((*dir / name).string()); }

    // Sends sound to mpv's null output so that the test needs no audio device. The casts are
    // unchecked, so the branch has to match the widget type the lane was built with.
    static void silence(Player& p)
    {
        if (p.enable_video()) {
            static_cast<MpvVideoWidget*>(p.player())->set_property("ao", "null");
        } else {
            static_cast<MpvWidget*>(p.player())->set_property("ao", "null");
        }
    }

    static std::unique_ptr<keelwork_test::TempDir> dir;
    static QString clip, tones;
};

std::unique_ptr<keelwork_test::TempDir> RealLanes::dir;
QString RealLanes::clip, RealLanes::tones;

// Amplitude of one frequency in a run of samples (Goertzel).
double tone_level(const std::vector<double>& samples, double frequency, double rate)
{
    // Phase step per sample: 1000 Hz at a rate of 48000 gives 2π/48, about 0.131 radians.
    const double w = 2 * M_PI * frequency / rate;
    double s1 = 0, s2 = 0;
    for (double x : samples) {
        const double s0 = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude at this frequency. Rounding can push it slightly below zero for an absent
    // tone, hence the max() before the square root.
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    // A sine of amplitude A over N samples has magnitude A*N/2, so 2/N brings A back: 0.125 over
    // 24000 samples gives 1500, and 2*1500/24000 is 0.125 again. An empty run would divide by
    // zero, so callers check the length of what was played first.
    return 2 * std::sqrt(std::max(0.0, power)) / samples.size();
}

// One channel (0 left, 1 right) of a 16-bit stereo WAV, from its data chunk.
std::vector<double> channel(const QString& file, int index)
{
    QFile in(file);
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value. If
    // the open fails, the result is an empty list.
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const int data = bytes.indexOf("data");
    std::vector<double> samples;
    // Skips the four-byte chunk name and four-byte size, then steps one stereo frame of 4 bytes at
    // a time. With "data" at byte 36, left samples start at 44 and right ones at 46. A missing
    // chunk gives -1 and no samples. The chunk's size field is not used; reading goes on to the
    // end of the file.
    for (qsizetype i = data + 8 + 2 * index; data >= 0 && i + 1 < bytes.size(); i += 4) {
        // Low byte first. Going through quint8 stops a negative low byte from spreading its sign
        // over the high one. Bytes 00 C0 make 0xC000, which is -16384 as qint16 and -0.5 after
        // scaling.
        const auto value = static_cast<qint16>(static_cast<quint8>(bytes[i]) | (static_cast<quint8>(bytes[i + 1]) << 8));
        samples.push_back(value / 32768.0);
    }
    return samples;
}

}  // namespace

TEST_F(RealLanes, LoadsAtTheStartAndProbesOnce)
{
    LogLines log;
    Player p;
    silence(p);
    p.resize(640, 480);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    // The spies are attached before the load starts, so the very first position is caught.
    QSignalSpy positions(static_cast<MpvVideoWidget*>(p.player()), &MpvVideoWidget::positionChanged);
    QSignalSpy loaded(static_cast<MpvVideoWidget*>(p.player()), &MpvVideoWidget::fileLoaded);
    p.play_video_file_async(MediaFile(clip, nullptr), false, 4.0);
    // The requested start is reported at once, before mpv has loaded anything.
    EXPECT_EQ(p.current_time(), 4.0);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() == 1 && !positions.isEmpty(), 20000);
    // The first position must already be at the start point; a lane that began at zero and then
    // sought would fail here. The small margin is for floating point rounding.
    EXPECT_GE(positions.first().first().toDouble(), 4.0 - 1e-6);
    EXPECT_EQ(log.count("info mpv loadfile signature: mpv=mpv "), 1);
    EXPECT_NE(log.text().find("signature=url/flags/options"), std::string::npos);
    QTest::qWait(300);
    velmora_test::grabAndSave(&p, "player_lane_frame");

    // A second load on the same lane must not log the signature line again, so the count stays at
    // 1.
    p.play_video_file_async(MediaFile(clip, nullptr), false, 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 20000);
    EXPECT_EQ(log.count("info mpv loadfile signature"), 1);
}

TEST_F(RealLanes, MissingFileFailsOnce)
{
    LogLines log;
    Player p(nullptr, false);
    silence(p);
    QSignalSpy failed(&p, &Player::playback_failed);
    const QString missing = path("missing.wav");
    p.play_audio_file_async(MediaFile(missing, nullptr), 2.0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    // Leaves time for a second failure signal to arrive, which the repeated count would then show.
    QTest::qWait(300);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(log.count("error native media playback failed: path=" + missing + ", entry="), 1);
    // A failed load leaves no trace of the request: no media, paused, and the time at 0 instead of
    // the requested 2.0.
    EXPECT_FALSE(p.media_file.has_value());
    EXPECT_TRUE(PlayerProbe::paused(p));
    EXPECT_EQ(p.current_time(), 0.0);
}

TEST_F(RealLanes, TheBuildersGraphsReachMpvAndPlay)
{
    // Three tracks, each with tones of its own: 600 Hz left and 900 Hz right in the first,
    // 1400 Hz in the second, 2600 Hz on the third of the four channels of the third.
    const QString streams = path("streams.mka");
    keelwork_test::ffmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=600:duration=2:sample_rate=48000", "-f", "lavfi", "-i",
         "sine=frequency=900:duration=2:sample_rate=48000", "-f", "lavfi", "-i",
         "sine=frequency=1400:duration=2:sample_rate=48000", "-f", "lavfi", "-i",
         "sine=frequency=2600:duration=2:sample_rate=48000", "-filter_complex",
         "[0:a][1:a]join=inputs=2:channel_layout=stereo[s1];[2:a]pan=stereo|c0=c0|c1=c0[s2];"
         "[3:a]pan=4.0|c0=0*c0|c1=0*c0|c2=c0|c3=0*c0[s3]",
         "-map", "[s1]", "-map", "[s2]", "-map", "[s3]", "-c:a", "pcm_s16le", streams.toStdString()});
    // An empty codec name is how a case below makes a track unplayable.
    const auto track = [](int channels, const char* codec = "pcm_s16le") {
        AudioTrack t;
        t.codecName = codec;
        t.channelCount = channels;
        return t;
    };
    const auto option = [](QList<double> gains, bool mute = false, bool solo = false) {
        AudioTrackOption o;
        o.channel_volumes = gains;
        o.mute = mute;
        o.solo = solo;
        return o;
    };
    const QList<AudioTrackOption> all{option({0.5, 0.5}), option({0.5, 0.5}), option({0, 0, 1, 0})};
    // In each case heard and silent together cover all four tones, so every tone is checked one
    // way or the other. The last case uses the same options as the first and differs only in the
    // codec names, so its silences come from playability alone.
    const struct {
        const char* name;
        QList<AudioTrackOption> options;
        bool first_and_third_playable;
        std::vector<double> heard, silent;  // Hz
    } cases[] = {
        {"every track mixed", all, true, {600, 900, 1400, 2600}, {}},
        {"a muted track", {all[0], option({0.5, 0.5}, true), all[2]}, true, {600, 900, 2600}, {1400}},
        {"a solo track", {all[0], all[1], option({0, 0, 1, 0}, false, true)}, true, {2600}, {600, 900, 1400}},
        {"one channel of one track",
         {option({0.5, 0}), option({0.5, 0.5}, true), option({0, 0, 1, 0}, true)}, true, {600}, {900, 1400, 2600}},
        {"the second track alone playable", all, false, {1400}, {600, 900, 2600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = std::make_shared<MediaFileInfo>();
        const char* codec = c.first_and_third_playable ? "pcm_s16le" : "";
        info->audioTracks = {track(2, codec), track(2), track(4, codec)};
        // Track numbers start at 1, while the options list is matched by position.
        for (size_t i = 0; i < info->audioTracks.size(); ++i)
            info->audioTracks[i].trackNumber = static_cast<int16_t>(i + 1);
        TrackOptions options;
        options.audio_tracks()[streams] = c.options;
        const QString graph =
            make_audio_filter(streams, &options, classify_audio_tracks(info->audioTracks).playable_ids).first;
        // The comparison further down chops exactly one character, so the graph has to end in the
        // semicolon. A failure here ends the whole test, not just this case.
        ASSERT_TRUE(graph.endsWith(';')) << graph.toStdString();

        Player p(nullptr, false);
        QSignalSpy failed(&p, &Player::playback_failed);
        QSignalSpy eof(&p, &Player::eof_reached);
        const QString out = path("graph.wav");
        // All cases write to the same path. Without this, a run that wrote nothing would be judged
        // by the previous case's sound.
        QFile::remove(out);
        auto* widget = static_cast<MpvWidget*>(p.player());
        // mpv writes the mix to a WAV file instead of a device. The format settings must agree
        // with the readers: channel() expects 16-bit stereo frames, and tone_level() is given
        // 48000 as the rate.
        widget->set_property("ao", "pcm");
        widget->set_property("ao-pcm-file", out);
        widget->set_property("audio-format", "s16");
        widget->set_property("audio-samplerate", 48000);
        widget->set_property("audio-channels", "stereo");
        p.play_audio_file_async(MediaFile(streams, info), std::nullopt, &options);
        // mpv holds the graph as the file's option, without the last semicolon FFmpeg refuses.
        QTRY_VERIFY_WITH_TIMEOUT(p.is_ready(), 20000);
        EXPECT_EQ(widget->property("lavfi-complex").toString(), graph.chopped(1));
        p.play_async();
        QTRY_COMPARE_WITH_TIMEOUT(eof.count(), 1, 30000);
        // Stop and wait before reading, so that mpv can finish the file.
        p.stop_async();
        QTest::qWait(300);
        EXPECT_EQ(failed.count(), 0);

        // Only the left output is read, yet 900 Hz sits on the right of the first track. Hearing
        // it here shows that the graph mixes source channels across the outputs.
        const std::vector<double> played = channel(out, 0);
        ASSERT_GT(played.size(), 48000u);
        // Half a second from the middle. Every tone fits a whole number of cycles into 24000
        // samples (600 Hz makes 300), so one tone hardly leaks into the measurement of another and
        // the low limit for silence can hold.
        const std::vector<double> middle(played.begin() + played.size() / 2 - 12000,
                                         played.begin() + played.size() / 2 + 12000);
        // A tone of 0.125 through a gain of 0.5 and a mix of up to three: 0.02 or more.
        for (const double hz : c.heard)
            EXPECT_GT(tone_level(middle, hz, 48000), 0.015) << hz << " Hz\n" << graph.toStdString();
        for (const double hz : c.silent)
            EXPECT_LT(tone_level(middle, hz, 48000), 0.0005) << hz << " Hz\n" << graph.toStdString();
    }
}

TEST_F(RealLanes, GainsReachTheOutput)
{
    Player p(nullptr, false);
    const QString out = path("lane.wav");
    auto* widget = static_cast<MpvWidget*>(p.player());
    widget->set_property("ao", "pcm");
    widget->set_property("ao-pcm-file", out);
    widget->set_property("audio-format", "s16");
    widget->set_property("audio-samplerate", 48000);

    auto info = std::make_shared<MediaFileInfo>();
    AudioTrack track;
    track.trackNumber = 1;
    track.codecName = "pcm_s16le";
    track.channelCount = 2;
    info->audioTracks.push_back(track);
    TrackOptions options;
    AudioTrackOption gains;
    // Half gain on the left, nothing on the right.
    gains.channel_volumes = {0.5, 0};
    gains.whole_gains = {1};
    options.audio_tracks()[tones] = {gains};

    QSignalSpy eof(&p, &Player::eof_reached);
    p.play_audio_file_async(MediaFile(tones, info), std::nullopt, &options);
    p.play_async();
    QTRY_COMPARE_WITH_TIMEOUT(eof.count(), 1, 30000);
    p.stop_async();
    QTest::qWait(300);

    const std::vector<double> source = channel(tones, 0);
    const std::vector<double> source_right = channel(tones, 1);
    std::vector<double> played = channel(out, 0);
    // More than 24000 samples, so the window of 12000 on each side of the middle stays inside the
    // data.
    ASSERT_GT(played.size(), 24000u);
    // A window in the middle of both, away from the edges of the sound.
    const std::vector<double> source_part(source.begin() + 12000, source.begin() + 36000);
    // Centred on the output's own length, since that need not equal the source's. A shift between
    // the two windows does no harm, because tone_level() measures amplitude and not phase.
    const std::vector<double> played_part(played.begin() + played.size() / 2 - 12000,
                                          played.begin() + played.size() / 2 + 12000);
    // A gain of 0.5 is 20*log10(0.5), or -6.02 dB. This also shows that nothing else in the graph
    // scales a lone track by more than half a decibel.
    const double drop = 20 * std::log10(tone_level(played_part, 1000, 48000) / tone_level(source_part, 1000, 48000));
    EXPECT_NEAR(drop, -6.02, 0.5);
    // The right channel's 3 kHz tone had the integer gain 0: none of it is left.
    const std::vector<double> right_part(source_right.begin() + 12000, source_right.begin() + 36000);
    // Confirms that the source really holds the tone, so the next check can't pass on a silent
    // input. That check asks for a level at least 60 dB lower.
    EXPECT_GT(tone_level(right_part, 3000, 48000), 0.05);
    EXPECT_LT(tone_level(played_part, 3000, 48000), tone_level(right_part, 3000, 48000) / 1000);
}

TEST_F(RealLanes, RotatedCameraFilePlaysUpright)
{
    // Upright: a portrait picture with a red band on top. Stored turned a quarter to the left,
    // with a display rotation of 90 degrees clockwise.
    const QString turned = path("turned.mov");
    keelwork_test::ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=180x320:rate=25:duration=3", "-vf",
                           "drawbox=x=0:y=0:w=180:h=60:color=red:t=fill,transpose=cclock", "-c:v", "mpeg4", "-q:v",
                           "2", "-metadata:s:v:0", "rotate=90", turned.toStdString()});
    auto info = std::make_shared<MediaFileInfo>();
    VideoTrack track;
    track.codecName = "mpeg4";
    // Stored size 320x180, display size 180x320: the two are swapped because of the quarter turn.
    track.videoWidth = 320;
    track.videoHeight = 180;
    track.displayWidth = 180;
    track.displayHeight = 320;
    track.displayRotation = 90;
    info->videoTracks.push_back(track);

    LogLines log;
    Player p;
    silence(p);
    p.resize(480, 640);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.play_video_file_async(MediaFile(turned, info));
    // The rotation settles some time after the load, so the log and the picture are checked only
    // once this stage is reached.
    QTRY_COMPARE_WITH_TIMEOUT(PlayerProbe::stage(p), QString("stable"), 20000);
    EXPECT_NE(log.text().find("matches=True"), std::string::npos) << log.text();

    auto* video = static_cast<MpvVideoWidget*>(p.player());
    QImage frame;
    // Each poll grabs a new frame and then tests its centre. The red band covers only the top 60
    // of 320 rows, so the centre is blue once the picture is drawn. The extra parentheses keep the
    // commas from splitting the macro's arguments.
    QTRY_VERIFY_WITH_TIMEOUT((frame = video->grabFramebuffer(), frame.pixelColor(frame.width() / 2, frame.height() / 2).blue() > 150),
                             20000);
    velmora_test::grabAndSave(&p, "player_rotated_upright");
    // The picture is a portrait band in the middle of the surface, red on top and blue below.
    int top = 0;
    // Walks inward over the black surround until a pixel is brighter than 40. The bound stops the
    // walk at the frame's edge if the whole column is dark.
    while (top < frame.height() && frame.pixelColor(frame.width() / 2, top).value() < 40) {
        ++top;
    }
    int bottom = frame.height() - 1;
    while (bottom > 0 && frame.pixelColor(frame.width() / 2, bottom).value() < 40) {
        --bottom;
    }
    int left = 0;
    while (left < frame.width() && frame.pixelColor(left, frame.height() / 2).value() < 40) {
        ++left;
    }
    // One scan from the left is enough because the picture is centred, with equal bars on both
    // sides.
    const int picture_width = frame.width() - 2 * left;
    EXPECT_GT(bottom - top, picture_width) << "not portrait";
    // Samples lie a twentieth of the picture's height in from each end, clear of blended edges.
    // The red band takes 60/320, almost 19 percent, so 5 percent is well inside it. A picture
    // upside down would show blue here and fail.
    const QColor near_top = frame.pixelColor(frame.width() / 2, top + (bottom - top) / 20);
    const QColor near_bottom = frame.pixelColor(frame.width() / 2, bottom - (bottom - top) / 20);
    EXPECT_GT(near_top.red(), 150);
    EXPECT_LT(near_top.blue(), 100);
    EXPECT_GT(near_bottom.blue(), 150);
}
