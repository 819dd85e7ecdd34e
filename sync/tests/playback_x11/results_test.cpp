// Sync results and lane events on real lanes: audio lanes follow the results, a changed offset
// or a removed file syncs anew, and failing lanes pause playback.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "playbackRig.h"
#include "support/grabSupport.h"

using namespace playback_test;

namespace {

// Checks how the manager's lanes react when a sync delivers a new result, an offset changes, files
// are removed or a lane fails. Each test runs a real sync on the rig, brings playback to some
// position and triggers the event. The state is then mostly read without waiting, so the manager
// has to react inside the call or signal itself.
class Results : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        rig = std::make_unique<Rig>();
    }
    void TearDown() override
    {
        rig.reset();
        PlaybackTest::TearDown();
    }
    // The state each new result must leave behind: no lane holds a file or runs, and slider and
    // play button are back at rest. The text names the result in a failure message.
    void expect_stopped_and_empty(const char* when)
    {
        for (Player* lane : rig->manager->players()) {
            EXPECT_FALSE(lane->media_file) << when;
            EXPECT_TRUE(PlayerProbe::paused(*lane)) << when;
        }
        EXPECT_EQ(rig->manager->total_slider()->value(), 0) << when;
        EXPECT_FALSE(rig->checked()) << when;
    }
    std::unique_ptr<Rig> rig;
};

}  // namespace

TEST_F(Results, AudioLanesGrowWithTheResultsAndEveryResultStopsPlayback)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    SyncInfoPtr info = import_and_sync({md.cam, md.rec, md.rec_ltc}, /*keep_camera_audio=*/true);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->audioSyncTracks.size(), 3u);
    EXPECT_EQ(m.audio_players.size(), 3u);
    for (size_t i = 0; i < m.audio_players.size(); ++i) {
        EXPECT_EQ(m.audio_players[i]->index(), static_cast<int>(i));
        EXPECT_FALSE(m.audio_players[i]->enable_video());
        EXPECT_EQ(m.audio_players[i]->parentWidget(), &rig->window);
    }
    rig->quiet_lanes();
    expect_stopped_and_empty("first result");

    // A new result while playing.
    m.toggle_play_pause();
    QTRY_VERIFY_WITH_TIMEOUT(m.current_time() >= 0.5, 20000);
    sdk()->sync(common::SyncType::TimeCode, 25, false, false, false);
    ASSERT_EQ(sdk()->sync_info()->audioSyncTracks.size(), 2u);
    // Two tracks now need two lanes, but the third is kept: lanes are added when a result has more
    // tracks and not removed when it has fewer.
    EXPECT_EQ(m.audio_players.size(), 3u);
    expect_stopped_and_empty("second result");
    EXPECT_EQ(m.current_time(), 0.0);

    import({md.rec_mono, md.rec_44k, md.rec_24bit});
    sdk()->sync(common::SyncType::TimeCode, 25, false, false, false);
    ASSERT_EQ(sdk()->sync_info()->audioSyncTracks.size(), 5u);
    EXPECT_EQ(m.audio_players.size(), 5u);
    EXPECT_EQ(m.audio_players[4]->index(), 4);
    // Three lanes were quieted before, so this reaches just the two new ones.
    rig->quiet_lanes();
    expect_stopped_and_empty("third result");

    // Each segment maps to its track, each file to its first track.
    const auto& tracks = sdk()->sync_info()->audioSyncTracks;
    for (size_t i = 0; i < tracks.size(); ++i)
        for (const SyncFileInfo& segment : tracks[i])
            EXPECT_EQ(m.audio_file_track_indices.value(QString::fromStdString(segment.segmentId), -1),
                      static_cast<int>(i));
}

TEST_F(Results, OffsetsSyncAnewAndRemovingTheLastFileEmptiesTheTimeline)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ASSERT_TRUE(import_and_sync({md.cam, md.rec}));
    rig->quiet_lanes();
    m.jump_to(3000);
    ASSERT_TRUE(rig->player->media_file);

    // The spy must exist before the offset is set, because the new sync finishes inside that call.
    QSignalSpy synced(sdk(), &SyncSdkWrapper::sync_succeed);
    sdk()->set_offset_times({md.rec}, 40, 0);
    EXPECT_EQ(synced.count(), 1);
    EXPECT_FALSE(rig->player->media_file);
    EXPECT_EQ(m.current_time(), 0.0);

    QStringList all;
    for (const auto& entry : sdk()->media_infos())
        all << entry.first;
    sdk()->remove_files(all);
    EXPECT_EQ(m.total_slider()->maximum(), 0);
    EXPECT_EQ(m.total_slider()->value(), 0);
    EXPECT_EQ(rig->page(), 2);
    for (Player* lane : m.players())
        EXPECT_FALSE(lane->media_file);
    const QImage black = velmora_test::grabAndSave(rig->player, "playback_black");
    EXPECT_TRUE(velmora_test::hasContent(black));  // controls under the black picture
    // With no timeline left, the play button must not stay pressed.
    m.toggle_play_pause();
    EXPECT_FALSE(rig->checked());
}

TEST_F(Results, FailingLanesPausePlayback)
{
    const Media& md = media();
    PlayerSyncManager& m = *rig->manager;
    ASSERT_TRUE(import_and_sync({md.cam, md.rec}));
    rig->quiet_lanes();
    m.jump_to(3000);
    m.toggle_play_pause();
    ASSERT_TRUE(rig->checked());
    // The signal is emitted by hand, so the lane itself is healthy. A failed audio lane pauses
    // playback but leaves the movie's picture, page 0, in place.
    emit m.audio_players[0]->playback_failed(m.audio_players[0]);
    EXPECT_FALSE(rig->checked());
    EXPECT_EQ(rig->page(), 0);

    m.toggle_play_pause();
    ASSERT_TRUE(rig->checked());
    // When the video lane fails, its picture gives way to the black page 2.
    emit rig->player->playback_failed(rig->player);
    EXPECT_FALSE(rig->checked());
    EXPECT_EQ(rig->page(), 2);
    // The clock must really stand still, not just the button be released.
    const double at = m.current_time();
    QTest::qWait(100);
    EXPECT_EQ(m.current_time(), at);
}
