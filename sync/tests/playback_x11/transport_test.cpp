// Navigation and play of the synced timeline on real lanes: jumps, frame steps and skips land
// on the right frame and timecode and leave playback paused; playing runs the lanes with the
// clock and loads nothing on a steady tick.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "playbackRig.h"
#include "support/grabSupport.h"

using namespace playback_test;

namespace {

class Transport : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        rig = std::make_unique<Rig>();
        const Media& m = media();
        ASSERT_TRUE(import_and_sync({m.cam, m.rec, m.rec_ltc}));
        rig->quiet_lanes();
    }
    void TearDown() override
    {
        rig.reset();
        PlaybackTest::TearDown();
    }
    // Plays from a second into the recorder until its lane plays it, neither held nor opening.
    void play_recorder(const MediaFile*& rec, Player*& lane)
    {
        PlayerSyncManager& m = *rig->manager;
        rec = m.groups().front()->find_file(media().rec);
        ASSERT_TRUE(rec);
        m.jump_to(static_cast<int>((rec->start_time + 1.0) * 1000));
        m.toggle_play_pause();
        ASSERT_TRUE(rig->checked());
        QTRY_VERIFY_WITH_TIMEOUT((lane = m.find_player_from_file(*rec)) && lane->is_ready() &&
                                     !PlayerSyncManagerProbe::cue(m, lane) && !lane->is_paused(),
                                 30000);
    }
    std::unique_ptr<Rig> rig;
};

}  // namespace

TEST_F(Transport, JumpsStepsAndSkipsLandOnFramesAndStayPaused)
{
    PlayerSyncManager& m = *rig->manager;
    ASSERT_EQ(m.total_slider()->maximum(), 20000);

    m.jump_to(1234);
    EXPECT_NEAR(m.current_time(), 1.24, 1e-9);
    EXPECT_EQ(m.total_slider()->value(), 1240);
    EXPECT_EQ(rig->label(), "10:00:01:06");
    EXPECT_FALSE(rig->checked());
    EXPECT_EQ(rig->page(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(frame_index(rig->frame()), 31, 20000);
    const QImage picture = velmora_test::grabAndSave(rig->player, "playback_camera_frame");
    EXPECT_TRUE(velmora_test::hasContent(picture));

    for (int i = 0; i < 3; ++i)
        m.play_next_frame();
    EXPECT_EQ(rig->label(), "10:00:01:09");
    EXPECT_NEAR(m.current_time(), 1.36, 1e-9);
    QTRY_COMPARE_WITH_TIMEOUT(frame_index(rig->frame()), 34, 20000);

    for (int i = 0; i < 40; ++i)
        m.play_prev_frame();
    EXPECT_EQ(rig->label(), "10:00:00:00");
    EXPECT_EQ(m.current_time(), 0.0);
    EXPECT_EQ(m.total_slider()->value(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(frame_index(rig->frame()), 0, 20000);

    m.seek(7);
    m.fast_backward();
    EXPECT_EQ(m.current_time(), 0.0);
    EXPECT_FALSE(rig->checked());

    // Playing, a skip past the end lands on the end and stays paused there.
    m.seek(m.duration() - 3);
    m.toggle_play_pause();
    EXPECT_TRUE(rig->checked());
    m.fast_forward();
    EXPECT_EQ(m.current_time(), m.duration());
    EXPECT_EQ(m.total_slider()->value(), 20000);
    EXPECT_FALSE(rig->checked());
    QTest::qWait(100);
    EXPECT_EQ(m.current_time(), m.duration());

    // Within 5 ms of the end Space only unchecks the button.
    m.toggle_play_pause();
    EXPECT_FALSE(rig->checked());
    m.jump_to(10000);
    m.total_slider()->setValue(19996);
    rig->player->play_btn()->setChecked(true);
    m.toggle_play_pause();
    EXPECT_FALSE(rig->checked());
    EXPECT_EQ(m.current_time(), 10.0);
}

TEST_F(Transport, PlayingMovesWithTheClockAndASteadyTickLoadsNothing)
{
    PlayerSyncManager& m = *rig->manager;
    const GroupPtr group = m.groups().front();
    const MediaFile* ltc = group->find_file(media().rec_ltc);
    ASSERT_TRUE(ltc);
    // Inside every file: camera and both recorders play.
    m.jump_to(static_cast<int>((ltc->start_time + 0.5) * 1000));
    for (Player* lane : m.players())
        ASSERT_TRUE(lane->media_file.has_value());
    Player* camera = m.video_player;
    const double p0 = camera->current_time();
    QTRY_VERIFY_WITH_TIMEOUT(camera->filepath().has_value(), 20000);
    QTest::qWait(300);  // the picture settles on the sought frame
    EXPECT_NEAR(camera->current_time(), p0, 0.021);
    const int f0 = label_frames(rig->label());
    std::vector<int> loads;
    for (Player* lane : m.players())
        loads.push_back(PlayerProbe::load_generation(*lane));

    const double t0 = m.current_time();
    QElapsedTimer since_play;
    since_play.start();
    m.toggle_play_pause();
    ASSERT_TRUE(rig->checked());
    QTRY_VERIFY_WITH_TIMEOUT(m.current_time() >= t0 + 3, 30000);
    m.pause();
    const double t1 = m.current_time();
    // Once the lanes have stopped, the label shows the position the picture stopped at.
    double settled = -1;
    double played_at_most = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const double now = camera->current_time();
            const bool still = now == settled;
            settled = now;
            played_at_most = since_play.nsecsElapsed() / 1e9;
            QTest::qWait(100);
            return still;
        }(),
        20000);
    m.set_timecode(m.current_time());
    const int f1 = label_frames(rig->label());
    // The picture ran at least as long as the clock did; a busy machine may take its pause late,
    // but never later than the moment it was seen standing still.
    EXPECT_GE(f1 - f0, (t1 - t0) * 25 - 2.5) << f0 << " " << f1 << " " << t0 << " " << t1;
    EXPECT_LE(f1 - f0, played_at_most * 25 + 2.5) << f0 << " " << f1 << " " << played_at_most;
    EXPECT_GE(f1 - f0, 74);
    // A steady tick loads nothing: every lane kept its one load.
    for (size_t i = 0; i < loads.size(); ++i)
        EXPECT_EQ(PlayerProbe::load_generation(*m.players()[i]), loads[i]) << "lane " << i;
    EXPECT_FALSE(rig->checked());
}

TEST_F(Transport, LanesLoadedWhilePlayingRunWithTheClock)
{
    PlayerSyncManager& m = *rig->manager;
    const GroupPtr group = m.groups().front();
    const MediaFile* rec = group->find_file(media().rec);
    const MediaFile* ltc = group->find_file(media().rec_ltc);
    ASSERT_TRUE(rec && ltc);
    // Playing from just before the first recorder: the camera loads as the clock starts and both
    // recorders load on the way, each while the clock runs on.
    m.jump_to(static_cast<int>((rec->start_time - 0.5) * 1000));
    m.toggle_play_pause();
    ASSERT_TRUE(rig->checked());
    // The last recorder has had well over a second to open its file and join the clock.
    QTRY_VERIFY_WITH_TIMEOUT(m.current_time() >= ltc->start_time + 1.5, 30000);
    const auto active = [&] {
        std::vector<Player*> lanes;
        for (Player* lane : m.players())
            if (lane->media_file && should_play(*lane->media_file, m.current_time()))
                lanes.push_back(lane);
        return lanes;
    };
    const auto all_open = [&] {
        const std::vector<Player*> lanes = active();
        return lanes.size() == 3 &&
               std::all_of(lanes.begin(), lanes.end(), [](Player* p) { return p->filepath().has_value(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(all_open(), 30000);

    // Each sample reads the clock afresh and every lane's mpv position at that moment, mapped to
    // the timeline; the median per lane shrugs off a sample that a busy machine delayed.
    std::map<Player*, std::vector<double>> skews;
    for (int i = 0; i < 15; ++i) {
        m.on_tick();
        const double clock = m.current_time();
        for (Player* lane : active())
            skews[lane].push_back(lane->media_file->timeline_position(mpv_get(lane, "time-pos").toDouble()) - clock);
        QTest::qWait(40);
    }
    ASSERT_TRUE(rig->checked());
    ASSERT_EQ(skews.size(), 3u);
    // Lanes that lost their load time stood 4 to 17 frames behind. On a busy machine a start
    // still comes a little late, and the picture's position is that of the frame handed to the
    // output, ahead of the one shown: three frames either way.
    constexpr double Bound = 3.0 / 25;
    for (auto& [lane, values] : skews) {
        std::sort(values.begin(), values.end());
        const double median = values[values.size() / 2];
        EXPECT_LT(std::abs(median), Bound) << to_string(*lane->media_file).toStdString() << ": " << median;
    }
    m.pause();
}

TEST_F(Transport, APictureOpenedWhilePlayingIsHeldOnAWholeFrame)
{
    PlayerSyncManager& m = *rig->manager;
    Player* camera = m.video_player;
    // Where the manager holds the picture once its file has opened: the position its cue sent.
    std::vector<double> held;
    QObject::connect(camera, &Player::playback_restarted, camera, [&](Player*, bool loaded) {
        if (loaded)
            held.push_back(camera->current_time());
    });
    // Playing from a jump with no lane open: the camera opens while the clock runs.
    m.jump_to(1234);
    m.reset_players();
    m.toggle_play_pause();
    ASSERT_TRUE(rig->checked());
    QTRY_VERIFY_WITH_TIMEOUT(!held.empty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!PlayerProbe::paused(*camera), 30000);
    // mpv would time the picture by the camera's silent sound, whose start after the release can
    // wait for the picture's next frame: the picture would then run a frame late.
    EXPECT_FALSE(decodes_audio(camera));
    m.pause();
    // mpv shows the first frame at or after a position: one between two frames would have the
    // picture start, and run, ahead of the clock by what is left of that frame.
    const double frames = held.front() * 25;
    EXPECT_NEAR(frames, std::round(frames), 1e-6) << held.front();
    EXPECT_GT(held.front(), 1.234);
}

TEST_F(Transport, AHeldLaneStartedLateIsHeldAgainAheadOfTheClock)
{
    PlayerSyncManager& m = *rig->manager;
    Player* camera = m.video_player;
    // The clock readings the camera was held for, each once its seek had landed. Past the first,
    // the GUI thread is kept busy until the clock is well beyond it, so that the start comes late.
    std::vector<double> held_at;
    QObject::connect(camera, &Player::playback_restarted, camera, [&](Player*, bool) {
        const auto held = PlayerSyncManagerProbe::cue(m, camera);
        if (!held || !held->second)
            return;
        held_at.push_back(held->first);
        if (held_at.size() == 1)
            while (m.clock_now() < held->first + 0.2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // The camera opens while the clock runs.
    m.jump_to(1234);
    m.reset_players();
    m.toggle_play_pause();
    ASSERT_TRUE(rig->checked());
    // Started that late it would stay behind the clock: it is held again, ahead of the clock.
    QTRY_VERIFY_WITH_TIMEOUT(held_at.size() >= 2, 30000);
    EXPECT_GT(held_at[1], held_at[0] + 0.2);
    QTRY_VERIFY_WITH_TIMEOUT(!PlayerSyncManagerProbe::cue(m, camera) && !PlayerProbe::paused(*camera), 30000);
    m.pause();
}

TEST_F(Transport, ALaneThatStraysFromTheClockIsHeldAgainAheadOfIt)
{
    PlayerSyncManager& m = *rig->manager;
    const MediaFile* rec = nullptr;
    Player* lane = nullptr;
    ASSERT_NO_FATAL_FAILURE(play_recorder(rec, lane));
    // The lane falls half a second behind, as a stalled decoder would, and the manager is not told.
    const double clock_at_stall = m.clock_now();
    lane->seek_async(rec->source_position(clock_at_stall - 0.5));
    // It is held again at a place ahead of the clock, then started there.
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSyncManagerProbe::cue(m, lane), 30000);
    EXPECT_GT(PlayerSyncManagerProbe::cue(m, lane)->first, clock_at_stall);
    QTRY_VERIFY_WITH_TIMEOUT(!PlayerSyncManagerProbe::cue(m, lane) && !lane->is_paused(), 30000);
    m.pause();
}

TEST_F(Transport, ALaneStillOpeningItsFileIsNotStartedByTheTicks)
{
    PlayerSyncManager& m = *rig->manager;
    const MediaFile* rec = nullptr;
    Player* lane = nullptr;
    ASSERT_NO_FATAL_FAILURE(play_recorder(rec, lane));
    // The lane opens its file again (as a new audio graph has it do); no event reaches it before
    // these ticks, so the file is still opening. Started now, it would play from where it was
    // loaded until its cue, behind the clock.
    lane->play_audio_file_async(*rec, rec->source_position(m.clock_now()));
    ASSERT_FALSE(lane->is_ready());
    for (int tick = 0; tick < 3; ++tick)
        m.on_tick();
    EXPECT_TRUE(lane->is_paused());
    // Once open it is held ahead of the clock and started there.
    QTRY_VERIFY_WITH_TIMEOUT(lane->is_ready() && !PlayerSyncManagerProbe::cue(m, lane) && !lane->is_paused(), 30000);
    m.pause();
}

TEST_F(Transport, APausePressedWhileTheRotationFallbackReloadsHoldsThePictureWhereTheClockStopped)
{
    PlayerSyncManager& m = *rig->manager;
    Player* camera = m.video_player;
    m.jump_to(1234);
    m.toggle_play_pause();
    ASSERT_TRUE(rig->checked());
    QTRY_VERIFY_WITH_TIMEOUT(camera->is_ready() && !PlayerSyncManagerProbe::cue(m, camera) && !camera->is_paused() &&
                                 PlayerProbe::rotation_stage(*camera) == "stable",
                             30000);
    const MediaFile cam = *camera->media_file;
    // No file makes this mpv show a picture turned the wrong way: the fallback starts here as a
    // second mismatch would start it, and the playing lane reopens its file where it stands.
    PlayerProbe::fall_back(*camera);
    ASSERT_EQ(PlayerProbe::rotation_stage(*camera), "fallback_loading");
    // The clock ticks on while mpv reopens the file (its reports wait for this thread), then
    // the pause is pressed.
    const double reload_at = m.clock_now();
    while (m.clock_now() < reload_at + 0.4) {
        m.on_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m.pause();
    const double stopped = m.current_time();
    ASSERT_GE(stopped, reload_at + 0.35);
    QTRY_COMPARE_WITH_TIMEOUT(PlayerProbe::rotation_stage(*camera), QString("stable"), 30000);
    EXPECT_TRUE(PlayerProbe::paused(*camera));
    EXPECT_EQ(mpv_get(camera, "pause"), QVariant(true));
    // The picture stands on the clock's frame, not on the one the reload began at, and stays.
    const double frame = cam.source_position(stopped) * 25;
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(frame_index(rig->frame()) - frame) <= 1.0, 20000);
    const int shown = frame_index(rig->frame());
    QTest::qWait(400);
    EXPECT_EQ(frame_index(rig->frame()), shown);
    EXPECT_EQ(mpv_get(camera, "pause"), QVariant(true));
    EXPECT_EQ(m.current_time(), stopped);
    EXPECT_FALSE(rig->checked());
}

TEST_F(Transport, AFileTurningActiveJoinsAtTheFurthestLane)
{
    PlayerSyncManager& m = *rig->manager;
    const GroupPtr group = m.groups().front();
    const MediaFile* cam = group->video_file();
    const MediaFile* rec = group->find_file(media().rec);
    ASSERT_TRUE(cam && rec);

    const double before = rec->start_time - 0.5;
    ASSERT_GT(before, cam->start_time);
    m.jump_to(static_cast<int>(before * 1000));  // the camera alone
    ASSERT_TRUE(same_segment(m.video_player->media_file, *cam));
    ASSERT_FALSE(m.find_player_from_file(*rec));
    // The picture runs a second ahead of the clock when the recorder turns active.
    const double clock = rec->start_time + 0.25;
    m.video_player->seek_async(cam->source_position(clock + 1.0));
    m.update_current_time(clock);
    m.play_group(*group, clock);
    Player* lane = m.find_player_from_file(*rec);
    ASSERT_TRUE(lane);
    EXPECT_NE(lane, m.video_player);
    EXPECT_NEAR(lane->current_time(), rec->source_position(clock + 1.0), 1e-9);
    EXPECT_TRUE(same_segment(m.video_player->media_file, *cam));
    m.reset();
}

TEST_F(Transport, TheEndOfTheTimelineStopsTheClockThere)
{
    PlayerSyncManager& m = *rig->manager;
    // The camera ends last; its lane's end-of-file is not connected here, so the clock's own
    // tick has to stop.
    m.jump_to(19500);
    m.toggle_play_pause();
    QTRY_VERIFY_WITH_TIMEOUT(!rig->checked(), 20000);
    EXPECT_EQ(m.current_time(), m.duration());
    EXPECT_EQ(m.total_slider()->value(), m.total_slider()->maximum());
    const QString label = rig->label();
    QTest::qWait(200);
    EXPECT_EQ(m.current_time(), m.duration());
    EXPECT_EQ(rig->label(), label);
    m.toggle_play_pause();
    EXPECT_FALSE(rig->checked());
}

TEST_F(Transport, ANegativeSeekGoesToTheStartOfTheFile)
{
    PlayerSyncManager& m = *rig->manager;
    m.jump_to(5000);
    Player* camera = m.video_player;
    QTRY_VERIFY_WITH_TIMEOUT(camera->filepath().has_value(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(mpv_get(camera, "time-pos").toDouble() - 5.0) < 0.05, 20000);
    // mpv would count -3 from the end (17 s); the lane sends the position it reports.
    camera->seek_async(-3.0);
    EXPECT_EQ(camera->current_time(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(mpv_get(camera, "time-pos").toDouble() < 0.05, 20000);
    QTest::qWait(200);
    EXPECT_LT(mpv_get(camera, "time-pos").toDouble(), 0.05);
}
