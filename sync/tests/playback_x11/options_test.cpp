// Track options, single files, the volume and the lane's own transport on real lanes.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/configuration_manager.h"
#include "components/slider.h"
#include "ltc/ltcSignal.h"
#include "playbackRig.h"
#include "player/audio_filters.h"
#include "player/volume_controller.h"
#include "support/grabSupport.h"
#include "support/testSupport.h"

using namespace playback_test;

namespace {

// Drives real lanes through mute, gain, solo, volume and single-file playback, and checks the
// outcome in mpv properties, load counts, log lines or a captured WAV. A typical test imports and
// syncs media, quiets the lanes the sync made, then starts playback through the manager. Option
// edits go into the SDK's shared track options and are announced with raise_track_options_changed,
// after which the lane's own state is compared. Where the sound itself matters, capture_to
// redirects a lane before it plays, and left_channel reads the file after the output has been
// switched back to null.
class Options : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        rig = std::make_unique<Rig>();
    }
    void TearDown() override
    {
        // The window and its lanes go before the base teardown, the reverse of the order in SetUp,
        // so that no lane outlives what the base fixture set up.
        rig.reset();
        PlaybackTest::TearDown();
    }
    std::unique_ptr<Rig> rig;
};

// Samples of one channel (0 left, 1 right) of a 16-bit stereo WAV written by mpv's pcm output.
std::vector<std::int16_t> left_channel(const QString& path, int channel = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const int data = bytes.indexOf("data");
    std::vector<std::int16_t> out;
    // Samples start 8 bytes after the tag, past its four letters and a four-byte size: a tag at 36
    // gives 44. Without a tag the same 44 is used, the length of a plain PCM header. The size
    // field is not read, so samples run to the end of the file, and an incomplete last frame is
    // dropped.
    for (qsizetype i = data < 0 ? 44 : data + 8; i + 4 <= bytes.size(); i += 4) {
        std::int16_t sample;
        // A stereo frame is 4 bytes with the left sample first, so channel 1 is read 2 bytes
        // further on. Copying the bytes avoids an unaligned 16-bit read.
        std::memcpy(&sample, bytes.constData() + i + 2 * channel, 2);
        out.push_back(sample);
    }
    return out;
}

// Sends the lane's sound to a 16-bit stereo WAV at 48 kHz instead of the sound device.
void capture_to(Player* lane, const QString& path)
{
    mpv_set(lane, "ao", "pcm");
    mpv_set(lane, "ao-pcm-file", path);
    // left_channel steps through 16-bit stereo frames and the decoder is told 48000, so these
    // three settings have to agree with both, whatever the source file holds.
    mpv_set(lane, "audio-format", "s16");
    mpv_set(lane, "audio-samplerate", 48000);
    mpv_set(lane, "audio-channels", "stereo");
}

}  // namespace

// Mute is a live mpv property and leaves the load count alone, while a gain is part of the audio
// filter and needs the file loaded again.
TEST_F(Options, MuteWritesTheMutePropertyAndAGainReloadsOnceAtThePosition)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ASSERT_TRUE(import_and_sync({md.cam, md.rec}));
    rig->quiet_lanes();
    const MediaFile* rec = m.groups().front()->find_file(md.rec);
    ASSERT_TRUE(rec);
    m.seek(rec->start_time + 12.5);  // 12.5 s into the recording
    Player* lane = m.find_player_from_file(*rec);
    ASSERT_TRUE(lane);
    // The load must be finished before the count is taken; a gain changed during a load takes the
    // deferred path that the next test covers.
    QTRY_VERIFY_WITH_TIMEOUT(lane->is_audio_filter_file_loaded(), 20000);
    const int loads = PlayerProbe::load_generation(*lane);

    TrackOptions& options = sdk()->track_options();
    ASSERT_TRUE(options.set_flag("audio_tracks", md.rec, "mute", true));
    sdk()->raise_track_options_changed();
    QTRY_COMPARE_WITH_TIMEOUT(mpv_get(lane, "mute").toBool(), true, 10000);
    EXPECT_EQ(PlayerProbe::load_generation(*lane), loads);
    ASSERT_TRUE(options.set_flag("audio_tracks", md.rec, "mute", false));
    sdk()->raise_track_options_changed();
    QTRY_COMPARE_WITH_TIMEOUT(mpv_get(lane, "mute").toBool(), false, 10000);
    EXPECT_EQ(PlayerProbe::load_generation(*lane), loads);

    // Created after the mute steps, so the counts below hold nothing but the lines of the gain
    // change.
    LogLines log;
    // The lane stands where mpv put it: 12.5 s, to the sample.
    const double position = lane->current_time();
    EXPECT_NEAR(position, 12.5, 0.001);
    ASSERT_TRUE(options.set_channel_volume(md.rec, 0, 0, 0.25));
    sdk()->raise_track_options_changed();
    EXPECT_EQ(log.count("audio playback filter changed: path=" + md.rec.toStdString()), 1) << log.text();
    EXPECT_EQ(log.count("audio playback filter reload: path=" + md.rec.toStdString() +
                        ", position=" + real_text(position).toStdString()),
              1)
        << log.text();
    // The shared prefix matches both lines above, so a total of 2 rules out a second reload or one
    // at another position.
    EXPECT_EQ(log.count("audio playback filter"), 2) << log.text();
    // Compared without waiting: the reload has to start inside raise_track_options_changed.
    EXPECT_EQ(PlayerProbe::load_generation(*lane), loads + 1);
    EXPECT_EQ(lane->current_time(), position);
    EXPECT_TRUE(PlayerProbe::paused(*lane));
    m.reset();
}

TEST_F(Options, AGainChangedWhileTheFileLoadsIsAppliedOnceTheLoadCompletes)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ASSERT_TRUE(import_and_sync({md.cam, md.rec}));
    rig->quiet_lanes();
    const MediaFile* rec = m.groups().front()->find_file(md.rec);
    ASSERT_TRUE(rec);
    LogLines log;
    m.seek(rec->start_time + 3);
    Player* lane = m.find_player_from_file(*rec);
    ASSERT_TRUE(lane);
    // The test has a meaning only while the load is pending; a finished load would be reloaded at
    // once instead.
    ASSERT_FALSE(lane->is_audio_filter_file_loaded());  // the load is still in flight
    const int loads = PlayerProbe::load_generation(*lane);
    ASSERT_TRUE(sdk()->track_options().set_channel_volume(md.rec, 0, 1, 0.125));
    sdk()->raise_track_options_changed();
    EXPECT_EQ(log.count("audio playback filter changed: path=" + md.rec.toStdString()), 1) << log.text();
    // The change is noticed and logged straight away, but the running load is not interrupted or
    // counted again.
    EXPECT_EQ(PlayerProbe::load_generation(*lane), loads);

    // The finished load carried the old gains: the file loads once more with the new ones.
    QTRY_COMPARE_WITH_TIMEOUT(PlayerProbe::load_generation(*lane), loads + 1, 20000);
    EXPECT_EQ(log.count("audio playback filter reload: path=" + md.rec.toStdString()), 1) << log.text();
    QTRY_VERIFY_WITH_TIMEOUT(lane->is_audio_filter_file_loaded(), 20000);
    // Gives a surplus reload time to show up, since the wait above ends as soon as the count
    // reaches loads + 1.
    QTest::qWait(300);
    EXPECT_EQ(PlayerProbe::load_generation(*lane), loads + 1);
    EXPECT_EQ(log.count("audio playback filter reload: path=" + md.rec.toStdString()), 1);
    m.reset();
}

TEST_F(Options, TimecodeChannelsAreSilentInASingleFileWhileTheSettingIsOn)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ASSERT_TRUE(import_and_sync({md.cam, md.rec_ltc}));
    rig->quiet_lanes();
    ASSERT_FALSE(m.audio_players.empty());
    keelwork_test::TempDir dir;
    for (bool mute_ltc : {true, false}) {
        // Set before the file starts, because the lane's gains are checked as soon as it has taken
        // the file.
        ConfigurationManager::instance().sync_settings.set_mute_audio_timecode_enabled(mute_ltc);
        const QString capture = QString::fromStdString((dir / (mute_ltc ? "on.wav" : "off.wav")).string());
        Player* lane = m.audio_players[static_cast<size_t>(m.audio_file_track_indices.value(md.rec_ltc))];
        capture_to(lane, capture);

        m.start_single_file(md.rec_ltc);
        ASSERT_TRUE(m.is_single_file_mode());
        // The slider counts milliseconds, so 8000 is a file of 8 seconds.
        EXPECT_EQ(m.total_slider()->maximum(), 8000);
        // A reference to the lane's own optional, so it shows the options the lane receives later.
        // It is tested for a value after the lane has taken the file.
        const auto& options = PlayerProbe::track_options(*lane);
        QTRY_VERIFY_WITH_TIMEOUT(lane->media_file && lane->media_file->filepath == md.rec_ltc, 10000);
        ASSERT_TRUE(options);
        const QList<AudioTrackOption>& tracks = options->audio_tracks().at(md.rec_ltc);
        ASSERT_EQ(tracks.size(), 1);
        // The second gain belongs to the timecode channel: 0 with the setting on, and the same 0.5
        // as the others with it off.
        EXPECT_EQ(tracks[0].channel_volumes, (mute_ltc ? QList<double>{0.5, 0, 0.5, 0.5} : QList<double>{0.5, 0.5, 0.5, 0.5}));
        QTRY_VERIFY_WITH_TIMEOUT(m.current_time() >= 2.0, 30000);
        m.reset();
        mpv_set(lane, "ao", "null");  // closes the capture
        QTest::qWait(200);
        const auto samples = left_channel(capture);
        // More than one second of sound must be there, otherwise an empty capture would pass as
        // silenced timecode.
        EXPECT_GT(samples.size(), 48000u) << mute_ltc;
        // Two seconds at 25 fps hold about 50 timecode frames, so asking for more than 10 leaves
        // room for a late start or a cut end.
        const auto frames = ltc_signal::libltcDecode<std::int16_t>(samples, 48000, 25);
        if (mute_ltc)
            EXPECT_TRUE(frames.empty()) << frames.size();
        else
            EXPECT_GT(frames.size(), 10u);
    }
}

TEST_F(Options, AFileImportedAfterTheSyncKeepsItsOwnOptionsThroughATrackPanelEdit)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ConfigurationManager::instance().sync_settings.set_mute_audio_timecode_enabled(true);
    ASSERT_TRUE(import_and_sync({md.cam, md.rec}));
    rig->quiet_lanes();
    import({md.rec_ltc});  // after the sync: the track options do not hold it
    ASSERT_EQ(sdk()->track_options().audio_tracks().count(md.rec_ltc), 0u);
    ASSERT_FALSE(m.audio_players.empty());
    Player* lane = m.audio_players[0];
    keelwork_test::TempDir dir;
    const QString capture = QString::fromStdString((dir / "alone.wav").string());
    capture_to(lane, capture);

    m.start_single_file(md.rec_ltc);
    QTRY_VERIFY_WITH_TIMEOUT(lane->media_file && lane->media_file->filepath == md.rec_ltc && lane->is_audio_filter_file_loaded(),
                             20000);
    // Reads the lane's copy afresh on each call. An empty list means that the lane has no options
    // for the file, which can't be mistaken for the expected four gains.
    const auto own_gains = [&] {
        const auto& options = PlayerProbe::track_options(*lane);
        if (!options || !options->audio_tracks().count(md.rec_ltc))
            return QList<double>();
        return options->audio_tracks().at(md.rec_ltc).value(0).channel_volumes;
    };
    const QList<double> ltc_muted{0.5, 0, 0.5, 0.5};
    ASSERT_EQ(own_gains(), ltc_muted);

    // A gain edited in the track panel for a synced file reaches every lane; this one keeps
    // its own gains, its timecode channel silent.
    ASSERT_TRUE(sdk()->track_options().set_channel_volume(md.rec, 0, 0, 0.25));
    // The shared options still lack the lone file here, so a lane that simply took them over would
    // lose its gains and let the timecode through.
    sdk()->raise_track_options_changed();
    EXPECT_EQ(own_gains(), ltc_muted);
    QTRY_VERIFY_WITH_TIMEOUT(m.current_time() >= 2.5, 30000);
    // A solo of a synced file leaves it sounding.
    ASSERT_TRUE(sdk()->track_options().set_flag("audio_tracks", md.rec, "solo", true));
    sdk()->raise_track_options_changed();
    EXPECT_EQ(own_gains(), ltc_muted);
    m.reset();
    mpv_set(lane, "ao", "null");  // closes the capture
    QTest::qWait(200);
    const auto samples = left_channel(capture);
    ASSERT_GT(samples.size(), 48000u);
    // Both output channels are decoded, as timecode leaking into the right one would go unseen in
    // the left samples.
    for (int channel : {0, 1})
        EXPECT_TRUE(ltc_signal::libltcDecode<std::int16_t>(left_channel(capture, channel), 48000, 25).empty())
            << "timecode heard on output channel " << channel;
    // Compares by magnitude, so a negative peak counts too. std::abs works on int here, so -32768
    // becomes 32768 without overflow. The size check above guarantees an element to point at.
    const auto loudest = std::max_element(samples.begin(), samples.end(),
                                          [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*loudest), 100) << "the quiet tone of its first channel plays";
}

TEST_F(Options, ARecorderPlaysAloneAndSpaceAfterAResetPlaysTheTimeline)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ASSERT_TRUE(import_and_sync({md.cam, md.rec}));
    rig->quiet_lanes();
    m.start_single_file(md.rec);
    EXPECT_TRUE(m.is_single_file_mode());
    EXPECT_EQ(m.total_slider()->minimum(), 0);
    EXPECT_EQ(m.total_slider()->maximum(), 14000);
    EXPECT_TRUE(rig->checked());
    QTRY_VERIFY_WITH_TIMEOUT(m.current_time() > 0.2, 20000);
    EXPECT_EQ(rig->page(), 1);  // the audio picture
    // The video lane stays empty; the sound comes from an audio lane.
    EXPECT_FALSE(rig->player->media_file);
    const QImage audio = velmora_test::grabAndSave(rig->player, "playback_audio_picture");
    EXPECT_TRUE(velmora_test::hasContent(audio));
    // The label follows the recording's own timecode, not the position from zero. The frame digits
    // are left out because playback is still running.
    EXPECT_TRUE(rig->label().startsWith("10:00:02:")) << rig->label().toStdString();

    m.reset();
    EXPECT_FALSE(m.is_single_file_mode());
    EXPECT_EQ(rig->label(), "00:00:00:000");
    m.toggle_play_pause();
    EXPECT_TRUE(rig->checked());
    // Leaving single-file mode brings back the whole timeline, 20 seconds instead of the
    // recording's 14.
    EXPECT_EQ(m.total_slider()->maximum(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(same_segment(rig->player->media_file, *m.groups().front()->video_file()), 20000);
    m.pause();
}

TEST_F(Options, AMovieAloneShowsItsPictureUnlessItsTrackIsHidden)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ASSERT_TRUE(import_and_sync({md.cam, md.rec}));
    rig->quiet_lanes();
    TrackOptions& options = sdk()->track_options();
    options.video_tracks().erase(md.cam);  // as for a movie imported after the sync
    m.start_single_file(md.cam);
    QTRY_COMPARE_WITH_TIMEOUT(rig->page(), 0, 10000);
    // The page can switch before mpv has drawn anything, so the picture itself is awaited as well.
    QTRY_VERIFY_WITH_TIMEOUT(frame_index(rig->frame()) >= 0, 20000);
    EXPECT_TRUE(decodes_audio(rig->player));  // alone, the movie plays its own sound

    options.video_tracks()[md.cam] = {VideoTrackOption{true, false}};
    sdk()->raise_track_options_changed();
    // Page 2 is the black picture; it replaces the movie during the call, with no wait.
    EXPECT_EQ(rig->page(), 2);
    m.reset();
}

TEST_F(Options, ASoundFileAloneWithoutAnyAudioLaneGetsOne)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ASSERT_TRUE(import_and_sync({md.cam}));
    ASSERT_TRUE(sdk()->sync_info());
    ASSERT_TRUE(m.audio_players.empty());
    import({md.rec});
    m.start_single_file(md.rec);
    // The first tick plays the file, on a lane made for it.
    QTRY_COMPARE_WITH_TIMEOUT(m.audio_players.size(), size_t(1), 10000);
    // This lane did not exist before the first tick, so it could not be quieted earlier.
    rig->quiet_lanes();
    QTRY_VERIFY_WITH_TIMEOUT(m.audio_players[0]->media_file.has_value(), 10000);
    EXPECT_EQ(m.audio_players[0]->index(), 0);
    EXPECT_EQ(m.audio_players[0]->media_file->filepath, md.rec);
    m.reset();
}

TEST_F(Options, TheVolumePopupSetsEveryLane)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ASSERT_TRUE(import_and_sync({md.cam, md.rec, md.rec_ltc}));
    rig->quiet_lanes();
    QAbstractButton* button = rig->player->volume_btn();
    QTest::mouseClick(button, Qt::LeftButton);
    auto* popup = button->findChild<VolumeController*>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->slider->value(), 100);
    // 57 is a telling value: 0.57 * 100 is slightly under 57 in binary, and plain truncation would
    // send 56 to the lanes.
    popup->slider->setValue(57);
    EXPECT_DOUBLE_EQ(m.volume, 0.57);
    for (Player* lane : m.players())
        QTRY_COMPARE_WITH_TIMEOUT(mpv_get(lane, "volume").toInt(), 57, 10000);
    popup->close();  // closing deletes it
    // Deferred deletions need the event loop, so they are delivered by hand; otherwise findChild
    // could return the closed popup again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(button->findChildren<VolumeController*>().isEmpty());

    QTest::mouseClick(button, Qt::LeftButton);
    auto* again = button->findChild<VolumeController*>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->slider->value(), 57);
    again->slider->setValue(0);
    QTRY_COMPARE_WITH_TIMEOUT(mpv_get(rig->player, "volume").toInt(), 0, 10000);
    again->close();
}

TEST_F(Options, LaneTransportAndDisplay)
{
    Player* p = rig->player;
    p->seek_async(12.5);
    // No file is loaded, so the position reported is the requested one, and a negative request is
    // held at 0.
    EXPECT_DOUBLE_EQ(p->current_time(), 12.5);
    p->seek_async(-3.0);
    EXPECT_DOUBLE_EQ(p->current_time(), 0.0);

    p->set_total_slider_range(1.2345);
    // Both halves go to the even neighbour: 1234.5 ms gives 1234 and 3.5 ms gives 4. Truncating
    // would give 3, and rounding halves up would give 1235.
    EXPECT_EQ(p->total_slider()->maximum(), 1234);
    p->set_total_slider_range(0.0035);
    EXPECT_EQ(p->total_slider()->maximum(), 4);
    p->set_total_slider_range(3725.0);
    EXPECT_EQ(p->total_slider()->maximum(), 3725000);
    EXPECT_EQ(p->total_current_time_label()->text(), "00:00");
    // 3725 s is 1 h 2 min 5 s; the hours appear once there are any, while the zero position stays
    // at two fields.
    EXPECT_EQ(p->total_duration_label()->text(), "01:02:05");

    p->set_total_slider_range(4.0);
    p->set_total_slider_value(5000.7);
    // 5000.7 lies beyond the 4-second range and is held at its end, and the label follows the held
    // value. With 10 seconds of range the fraction is dropped, giving 5000 and not 5001.
    EXPECT_EQ(p->total_slider()->value(), 4000);
    EXPECT_EQ(p->total_current_time_label()->text(), "00:04");
    p->set_total_slider_range(10.0);
    p->set_total_slider_value(5000.7);
    EXPECT_EQ(p->total_slider()->value(), 5000);
    EXPECT_EQ(p->total_current_time_label()->text(), "00:05");

    // Fractions of a percent are cut, 55.5 to 55, yet 0.57 still gives 57. Neighbouring values
    // differ, so no wait can be met by the volume sent before.
    for (const auto& [volume, sent] : std::vector<std::pair<double, int>>{{0.555, 55}, {1.0, 100}, {0.57, 57}, {0.0, 0}}) {
        p->update_volume(volume);
        QTRY_COMPARE_WITH_TIMEOUT(mpv_get(p, "volume").toInt(), sent, 10000);
    }

    p->set_timecode("10:00:00:00");
    EXPECT_EQ(p->tc_label()->text(), "10:00:00:00");
    p->set_timecode(QString());
    EXPECT_EQ(p->tc_label()->text(), "--:--:--:--");
}
