// Sync runs, conflicts and the track options they rebuild, on the real engine.
#include <QTest>

#include "bridgeFixture.h"
#include "common/configuration_manager.h"

namespace bridge_test {
namespace {

// Drives SyncSdkWrapper on the real engine and compares what a run leaves behind: state, result,
// signals and per-channel gains. Tests make their own bridge, usually import files first, then
// call sync. A successful run raises sync_succeed and refills the track options afterwards, while
// a failed one raises sync_failed and leaves the options as they were. Gains are read through a
// helper that returns the first audio track's list, or an empty list for an unknown path or a file
// without audio tracks, so a comparison fails instead of dereferencing null.
QList<double> volumes(SyncSdkWrapper& bridge, const QString& path)
{
    const QList<AudioTrackOption>* tracks = bridge.track_options().audio(path);
    return tracks && !tracks->isEmpty() ? tracks->front().channel_volumes : QList<double>{};
}

TEST_F(BridgeTest, SyncAnnouncesTheResultThenBuildsTrackOptions)
{
    SyncSdkWrapper bridge;
    import_and_wait(bridge, {media().mov, media().wav});
    TrackOptions& options = bridge.track_options();  // taken before: must show every rebuild

    QSignalSpy succeed(&bridge, &SyncSdkWrapper::sync_succeed);
    QSignalSpy failed(&bridge, &SyncSdkWrapper::sync_failed);
    // With only the type given, the defaults apply: 25 fps and all three switches off, as the
    // captured line shows.
    const auto out = captured_lines([&] { bridge.sync(common::SyncType::TimeCode); });
    EXPECT_TRUE(has_line(
        out, "sync type 0 fps 25 is auto set group False is linear time mode False is keep camera audio False"));
    ASSERT_EQ(succeed.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(succeed.first().at(0).value<SyncInfoPtr>(), bridge.sync_info());
    EXPECT_EQ(bridge.state(), common::SyncState::Synced);

    EXPECT_EQ(options.keys(), (QStringList{"video_tracks", "audio_tracks"}));
    // Must stop the test on null, because the next line dereferences the pointer. The WAV gets no
    // video entry at all, hence the null expected for it below.
    ASSERT_NE(options.video(media().mov), nullptr);
    EXPECT_EQ(options.video(media().mov)->size(), 1);
    EXPECT_EQ(options.video(media().wav), nullptr);
    // Camera audio is not kept in this run, so both channels of the movie start silent.
    EXPECT_EQ(volumes(bridge, media().mov), (QList<double>{0, 0}));
    EXPECT_EQ(volumes(bridge, media().wav), (QList<double>{0.5, 0.0}));  // LTC on channel 2

    // Edits live until the next successful sync; keeping camera audio makes it audible.
    ASSERT_TRUE(options.set_flag("audio_tracks", media().wav, "solo", true));
    // Arguments are path, track, channel and gain. The 0.9 has to be back at the initial 0.5 after
    // the next sync.
    ASSERT_TRUE(options.set_channel_volume(media().wav, 0, 0, 0.9));
    // The fifth argument keeps the camera audio, which lifts the movie from {0, 0} to {0.5, 0.5}.
    // The WAV's LTC channel stays muted, as that depends on a stored setting instead.
    bridge.sync(common::SyncType::TimeCode, 25, false, false, true);
    EXPECT_EQ(options.flag("audio_tracks", media().wav, 0, "solo"), false);
    EXPECT_EQ(volumes(bridge, media().mov), (QList<double>{0.5, 0.5}));
    EXPECT_EQ(volumes(bridge, media().wav), (QList<double>{0.5, 0.0}));

    // The mute setting is read when options are rebuilt, so changing it does not touch existing
    // gains. After the next sync the LTC channel goes from 0.0 to 0.5.
    ConfigurationManager::instance().sync_settings.set_mute_audio_timecode_enabled(false);
    EXPECT_EQ(volumes(bridge, media().wav), (QList<double>{0.5, 0.0}));  // only a sync rebuilds
    bridge.sync_simple();
    EXPECT_EQ(volumes(bridge, media().wav), (QList<double>{0.5, 0.5}));
}

// Pins the order inside a successful sync: signal first, rebuild second. The first run leaves the
// movie at {0, 0}. The second keeps camera audio, yet its receiver still reads {0, 0}, and {0.5,
// 0.5} appears only once sync has returned.
TEST_F(BridgeTest, SyncReceiversStillSeeThePreviousOptions)
{
    SyncSdkWrapper bridge;
    import_and_wait(bridge, {media().mov, media().wav});
    bridge.sync(common::SyncType::TimeCode);
    QList<double> seen;
    QObject context;
    QObject::connect(&bridge, &SyncSdkWrapper::sync_succeed, &context,
                     [&] { seen = volumes(bridge, media().mov); });
    bridge.sync(common::SyncType::TimeCode, 25, false, false, true);
    EXPECT_EQ(seen, (QList<double>{0, 0}));
    EXPECT_EQ(volumes(bridge, media().mov), (QList<double>{0.5, 0.5}));

    QSignalSpy changed(&bridge, &SyncSdkWrapper::track_options_changed);
    bridge.raise_track_options_changed();
    ASSERT_EQ(changed.count(), 1);
    // The signal carries a pointer to the bridge's own options object, not to a copy, so receivers
    // see later edits too.
    EXPECT_EQ(changed.first().at(0).value<TrackOptionsPtr>().get(), &bridge.track_options());
}

// Arguments passed to sync overwrite the cached parameters, and omitted ones fall back to the
// defaults, not to the cache. Keep-camera-audio is set to true beforehand, but the call leaves it
// out, so both the logged and the cached value end up False.
TEST_F(BridgeTest, CachedParametersAndTheDiagnosticLine)
{
    ConfigurationManager::instance().sync_settings.set_auto_set_groups_enabled(false);
    SyncSdkWrapper bridge;
    bridge.set_fps(23.976);
    bridge.set_is_keep_camera_audio(true);
    auto out = captured_lines([&] { bridge.sync(common::SyncType::TimeCodeAndUserBits, 23.976, true); });
    EXPECT_TRUE(has_line(
        out, "sync type 2 fps 23.976 is auto set group True is linear time mode False is keep camera audio False"));
    // With nothing imported the run still yields a result object, of length 0, and the state stays
    // Default.
    EXPECT_TRUE(has_line(out, "没有导入文件"));
    EXPECT_EQ(bridge.sync_type(), 2);
    EXPECT_EQ(bridge.fps(), 23.976);
    EXPECT_TRUE(bridge.is_auto_set_group());
    EXPECT_FALSE(bridge.is_keep_camera_audio());
    EXPECT_EQ(bridge.state(), common::SyncState::Default);
    ASSERT_NE(bridge.sync_info(), nullptr);
    EXPECT_EQ(bridge.sync_info()->length, 0);
    // The engine's automatic grouping comes from the stored settings, not from the call.
    EXPECT_FALSE(bridge.sync_info()->syncSetting.autoSetGroup);
    EXPECT_EQ(bridge.sync_info()->syncSetting.syncType, ::SyncType::TC_Ubits);

    // The cached rate is 23.976 at this point, yet the line reports 25 because the call omits the
    // rate.
    out = captured_lines([&] { bridge.sync(common::SyncType::TimeCodeAndSoundRoll); });
    EXPECT_TRUE(has_line(
        out, "sync type 3 fps 25 is auto set group False is linear time mode False is keep camera audio False"));
}

// Two movies put in one group conflict under a method that also compares user bits. The receiver
// of sync_failed resolves the conflict and starts a nested sync before the outer call returns, so
// the bridge has to tolerate re-entry from its own signal.
TEST_F(BridgeTest, ConflictIsReportedAndResolvedFromItsReceiver)
{
    SyncSdkWrapper bridge;
    import_and_wait(bridge, {media().mov, media().mov_later, media().wav});
    bridge.create_groups({media().mov, media().mov_later});

    QSignalSpy succeed(&bridge, &SyncSdkWrapper::sync_succeed);
    int failures = 0;
    SyncInfoPtr failed_info;
    auto resolution = SyncSdkWrapper::Resolution::Refused;
    QObject context;
    QObject::connect(&bridge, &SyncSdkWrapper::sync_failed, &context, [&](const SyncInfoPtr& info) {
        // Stops endless recursion: if the nested sync failed as well, this receiver would
        // otherwise resolve and sync again without limit.
        if (++failures > 1) {
            return;
        }
        // Keeps a shared reference to the first failed result, so it can still be examined after
        // the nested run has produced another one.
        failed_info = info;
        // What the conflict dialog's automatic allocation does inside the emission.
        resolution = bridge.resolveIffy(info->iffyFiles);
        bridge.sync(bridge.sync_type(), bridge.fps(), false, bridge.is_linear_time_mode(),
                    bridge.is_keep_camera_audio());
    });
    // Conflicts come from the methods that group by more than the timecode.
    const auto out = captured_lines([&] { bridge.sync(common::SyncType::TimeCodeAndUserBits); });
    EXPECT_TRUE(has_line(out, "存在冲突"));
    EXPECT_EQ(failures, 1);
    ASSERT_NE(failed_info, nullptr);
    EXPECT_FALSE(failed_info->iffyFiles.empty());
    EXPECT_EQ(resolution, SyncSdkWrapper::Resolution::Resolved);
    // The single success comes from the nested run, as the outer one failed.
    ASSERT_EQ(succeed.count(), 1);
    EXPECT_EQ(bridge.state(), common::SyncState::Synced);
    // The resolution separates the two movies, which create_groups had joined, into different
    // groups.
    EXPECT_NE(bridge.media_info(media().mov)->groupID, bridge.media_info(media().mov_later)->groupID);
}

// An edited gain of 0.25 marks the options of the first, successful run. It survives the failed
// second run, and the movie imported in between has no entry, since only a successful sync
// rebuilds the options.
TEST_F(BridgeTest, FailedSyncLeavesOptionsAndCancelClearsEveryGroup)
{
    SyncSdkWrapper bridge;
    import_and_wait(bridge, {media().mov, media().wav});
    bridge.sync(common::SyncType::TimeCode);
    ASSERT_EQ(volumes(bridge, media().wav), (QList<double>{0.5, 0.0}));
    bridge.track_options().set_channel_volume(media().wav, 0, 0, 0.25);

    import_and_wait(bridge, {media().mov_later});
    bridge.create_groups({media().mov, media().mov_later});
    QSignalSpy failed(&bridge, &SyncSdkWrapper::sync_failed);
    QSignalSpy succeed(&bridge, &SyncSdkWrapper::sync_succeed);
    bridge.sync(common::SyncType::TimeCodeAndUserBits);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(succeed.count(), 0);
    EXPECT_EQ(volumes(bridge, media().wav), (QList<double>{0.25, 0.0}));
    EXPECT_EQ(bridge.track_options().audio(media().mov_later), nullptr);

    QSignalSpy reseted(&bridge, &SyncSdkWrapper::sync_info_reseted);
    bridge.reset_sync_info();
    bridge.cancel_sync();
    // The reset and the cancel together raise the signal once, not twice. Afterwards the state is
    // back to Imported and every file has group 0.
    EXPECT_EQ(reseted.count(), 1);
    EXPECT_EQ(bridge.sync_info(), nullptr);
    EXPECT_EQ(bridge.state(), common::SyncState::Imported);
    for (const auto& [path, record] : bridge.media_infos()) {
        EXPECT_EQ(record->groupID, 0) << path.toStdString();
    }
}

TEST_F(BridgeTest, SegmentsAndFrameRates)
{
    SyncSdkWrapper bridge;
    // Asking for segments before any sync has produced a result throws instead of returning an
    // empty map.
    EXPECT_THROW(bridge.sync_segments(), std::logic_error);
    import_and_wait(bridge, {media().mov, media().wav});
    bridge.sync(common::SyncType::TimeCode);
    const SyncInfoPtr info = bridge.sync_info();
    ASSERT_NE(info, nullptr);

    const auto segments = bridge.sync_segments();
    const SyncFileInfo* mov_video = segment_of(*info, media().mov, true);
    const SyncFileInfo* wav_audio = segment_of(*info, media().wav, false);
    ASSERT_TRUE(mov_video && wav_audio);
    const SyncSegment& movie = segments.at(QString::fromStdString(mov_video->segmentId));
    // The map is keyed by segment id, and each entry points at the very object inside the result,
    // so addresses are compared here.
    EXPECT_EQ(movie.segment.get(), mov_video);
    EXPECT_TRUE(movie.video);
    EXPECT_EQ(movie.track, 0);
    const SyncSegment& sound = segments.at(QString::fromStdString(wav_audio->segmentId));
    EXPECT_FALSE(sound.video);
    EXPECT_EQ(sound.track, 0);
    // Segments keep their result alive after the bridge lets it go.
    bridge.reset_sync_info();
    EXPECT_EQ(movie.segment->fileInfo->sourceURL, media().mov.toStdString());

    // A recorder's files share their LTC: the timecode-less WAV is imported on its own.
    SyncSdkWrapper other;
    import_and_wait(other, {media().ntsc_mov, media().plain_wav});
    // The tolerance accepts both 23.976 and 24000/1001, which is about 23.97602.
    EXPECT_NEAR(other.safe_media_fps(*other.media_info(media().ntsc_mov)), 23.976, 1e-4);
    // A file without timecode takes the bridge's current rate: 25 at first, then 30 as soon as
    // set_fps changes it, with no new import.
    EXPECT_EQ(other.safe_media_fps(*other.media_info(media().plain_wav)), 25);
    other.set_fps(30);
    EXPECT_EQ(other.safe_media_fps(*other.media_info(media().plain_wav)), 30);
}

}  // namespace
}  // namespace bridge_test
