// File commands: each changes the engine's shared records, then names what changed.
#include <QTest>
#include <limits>

#include "bridgeFixture.h"

namespace bridge_test {
namespace {

TEST_F(BridgeTest, GroupCommandsChangeTheRecordsAndSaySo)
{
    SyncSdkWrapper bridge;
    const QStringList three = {media().mov, media().wav, media().mxf};
    import_and_wait(bridge, three);
    // The import may already have assigned groups, so the expected numbers are derived from the
    // records. If the highest were 1, the three files would get 2, and the WAV on its own would
    // then move on to 3.
    int highest = 0;
    for (const auto& [path, record] : bridge.media_infos()) {
        highest = std::max<int>(highest, record->groupID);
    }

    QSignalSpy created(&bridge, &SyncSdkWrapper::new_group_created);
    bridge.create_groups(three);
    ASSERT_EQ(created.count(), 1);
    // takeFirst also empties the spy, so the next takeFirst sees the signal of the next command.
    EXPECT_EQ(created.takeFirst().at(0).toStringList(), three);
    for (const QString& path : three) {
        EXPECT_EQ(bridge.media_info(path)->groupID, highest + 1) << path.toStdString();
    }
    bridge.create_group(media().wav);
    EXPECT_EQ(created.takeFirst().at(0).toStringList(), QStringList{media().wav});
    EXPECT_EQ(bridge.media_info(media().wav)->groupID, highest + 2);

    QSignalSpy off(&bridge, &SyncSdkWrapper::group_off);
    bridge.off_group_ids({media().mxf});
    EXPECT_EQ(off.takeFirst().at(0).toStringList(), QStringList{media().mxf});
    // Group 0 means that the file belongs to no group.
    EXPECT_EQ(bridge.media_info(media().mxf)->groupID, 0);

    QSignalSpy prefer(&bridge, &SyncSdkWrapper::prefer_audio_tc_changed);
    bridge.set_prefer_audio_tcs({media().wav}, false);
    const QList<QVariant> args = prefer.takeFirst();
    EXPECT_EQ(args.at(0).toStringList(), QStringList{media().wav});
    EXPECT_FALSE(args.at(1).toBool());
    EXPECT_FALSE(bridge.media_info(media().wav)->isPreferenceAudioTC);
}

// Only the paths whose record took the group are named; the refused ones come back.
TEST_F(BridgeTest, RefusedGroupsAreReturnedNotAnnounced)
{
    SyncSdkWrapper bridge;
    import_and_wait(bridge, {media().mov, media().wav});
    // Clears any group given at import, so that the refusals below can be checked against 0.
    bridge.off_group_ids({media().mov, media().wav});
    bridge.sync(common::SyncType::TimeCode);  // both now share one sync group and overlap
    QSignalSpy set(&bridge, &SyncSdkWrapper::group_id_set);

    // Group 7 is still empty, so the WAV is accepted; an empty return value means that nothing was
    // refused.
    EXPECT_EQ(bridge.set_group_ids({media().wav}, 7), QStringList{});
    EXPECT_EQ(set.takeFirst().at(0).toStringList(), QStringList{media().wav});

    const QString unknown = "/nowhere/never.mov";
    // The movie runs from 10:00:00:00 to 10:00:06:00 and the WAV, already in group 7, from
    // 10:00:01:00 to 10:00:04:00. They overlap, so the movie is refused, along with the path that
    // was never imported. Both come back in the order they were given.
    EXPECT_EQ(bridge.set_group_ids({media().mov, unknown}, 7), (QStringList{media().mov, unknown}));
    const QList<QVariant> args = set.takeFirst();
    // The signal is still sent when every path is refused, with an empty list and the requested
    // number.
    EXPECT_EQ(args.at(0).toStringList(), QStringList{});
    EXPECT_EQ(args.at(1).toInt(), 7);
    EXPECT_EQ(bridge.media_info(media().mov)->groupID, 0);

    // A number the engine cannot hold is refused rather than wrapped into another group.
    EXPECT_EQ(bridge.set_group_ids({media().wav}, 70000), QStringList{media().wav});
    // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464; the record keeps 7 instead.
    EXPECT_EQ(bridge.media_info(media().wav)->groupID, 7);

    // With the highest group number in use no new group is made, and none is announced.
    EXPECT_EQ(bridge.set_group_ids({media().wav}, 32767), QStringList{});
    // The next group would be 32767 + 1, which is beyond the highest number, so the movie must
    // stay at 0.
    QSignalSpy created(&bridge, &SyncSdkWrapper::new_group_created);
    bridge.create_groups({media().mov});
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(bridge.media_info(media().mov)->groupID, 0);
}

TEST_F(BridgeTest, OffsetMovesTheNextSyncAndRefusalsComeBack)
{
    SyncSdkWrapper bridge;
    import_and_wait(bridge, {media().mov, media().wav});
    // Syncs afresh on each call, because an offset shows in the segment positions only after a
    // sync. It returns the distance between the two segments, so a shift of the whole timeline
    // cancels out. If either segment is absent, the check fails and a default Time avoids a null
    // dereference.
    auto gap = [&] {
        bridge.sync(common::SyncType::TimeCode);
        const SyncInfoPtr info = bridge.sync_info();
        const SyncFileInfo* movie = segment_of(*info, media().mov, true);
        const SyncFileInfo* sound = segment_of(*info, media().wav, false);
        EXPECT_TRUE(movie && sound);
        return movie && sound ? sound->exactStartPos - movie->exactStartPos : sync_timecode::Time();
    };
    const sync_timecode::Time before = gap();

    QSignalSpy changed(&bridge, &SyncSdkWrapper::offset_changed);
    EXPECT_EQ(bridge.set_offset_times({media().wav}, 1500, 1), QStringList{});
    QList<QVariant> args = changed.takeFirst();
    EXPECT_EQ(args.at(0).toStringList(), QStringList{media().wav});
    EXPECT_EQ(args.at(1).toLongLong(), 1500);
    EXPECT_EQ(args.at(2).toInt(), 1);
    // The offset of 1500 must widen the gap by 1500/1000 = 3/2. Times are compared as exact
    // fractions, so no tolerance is needed.
    EXPECT_EQ(gap() - before, sync_timecode::Time(3, 2));

    // The largest 64-bit value is refused. The signal repeats the requested value but names no
    // path, and the record keeps the 1500 set before.
    const qint64 huge = std::numeric_limits<qint64>::max();
    EXPECT_EQ(bridge.set_offset_times({media().wav}, huge, 0), QStringList{media().wav});
    args = changed.takeFirst();
    EXPECT_EQ(args.at(0).toStringList(), QStringList{});
    EXPECT_EQ(args.at(1).toLongLong(), huge);
    EXPECT_EQ(bridge.media_info(media().wav)->offsetTime, 1500);
}

TEST_F(BridgeTest, ReadAudioTimecodeStoresWhatLibltcReads)
{
    SyncSdkWrapper bridge;
    import_and_wait(bridge, {media().wav, media().plain_wav});
    const std::string imported = bridge.media_info(media().wav)->timeCode.audioTC;
    // The import has already read the LTC. Its result is checked against a separate libltc reading
    // and then against the start the generator was given, so an error common to both readings
    // would still show.
    EXPECT_EQ(imported, libltc_start());
    EXPECT_EQ(imported, kLtcStart);

    QSignalSpy read(&bridge, &SyncSdkWrapper::read_audio_tc_succeed);
    // The last argument adds frames to the reading: 10:00:01:00 plus 2 frames is stored as
    // 10:00:01:02.
    EXPECT_EQ(bridge.read_audio_tcs({media().wav}, 25, 1, 2, 2), QStringList{});
    ASSERT_EQ(read.count(), 1);
    EXPECT_EQ(read.takeFirst().at(0).toStringList(), QStringList{media().wav});
    EXPECT_EQ(bridge.media_info(media().wav)->timeCode.audioTC, libltc_start(2));

    // Channel 1 carries a tone: nothing is read, the file keeps its timecode and is returned.
    const QStringList both = {media().wav, media().plain_wav};
    EXPECT_EQ(bridge.read_audio_tcs(both, 25, 1, 1, 0), both);
    EXPECT_EQ(read.takeFirst().at(0).toStringList(), QStringList{});
    // Still the value with 2 extra frames, so the failed reading neither cleared nor replaced it.
    EXPECT_EQ(bridge.media_info(media().wav)->timeCode.audioTC, libltc_start(2));

    // An empty request refuses nothing but is still announced: the spy was emptied above, so the
    // count of 1 is this call's own signal.
    EXPECT_EQ(bridge.read_audio_tcs({}, 25, 1, 2, 0), QStringList{});
    EXPECT_EQ(read.count(), 1);
}

TEST_F(BridgeTest, SmallSignalsWithoutEngineCalls)
{
    SyncSdkWrapper bridge;
    QSignalSpy clicked(&bridge, &SyncSdkWrapper::read_audio_tc_clicked);
    EXPECT_TRUE(has_line(captured_lines([&] { bridge.notify_read_audio_tc(); }), "notify read audio tc"));
    EXPECT_EQ(clicked.count(), 1);

    QSignalSpy visible(&bridge, &SyncSdkWrapper::signal_visible_changed);
    // A new bridge is already visible, so this call changes nothing, yet it is announced: two
    // calls give two signals.
    bridge.set_signal_visible(true);
    bridge.set_signal_visible(false);
    EXPECT_EQ(visible.count(), 2);
    EXPECT_FALSE(bridge.signal_visible());

    QSignalSpy reseted(&bridge, &SyncSdkWrapper::sync_info_reseted);
    // No sync has run, so there is no result to drop; both resets are announced all the same.
    bridge.reset_sync_info();
    bridge.reset_sync_info();
    EXPECT_EQ(reseted.count(), 2);

    QSignalSpy selected(&bridge, &SyncSdkWrapper::file_selected);
    // An invalid QVariant, which names no file, is passed on as a selection too.
    bridge.select_file(QVariant());
    EXPECT_EQ(selected.count(), 1);
}

}  // namespace
}  // namespace bridge_test
