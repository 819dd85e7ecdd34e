// The playback timeline: groups and segments made from the real engine's sync result, the
// mapping between timeline and file, and the rules for active segments.
#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

#include "SyncSDK.h"
#include "playbackFixture.h"
#include "player/playback_timeline.h"
#include "player/player_sync_manager.h"

using namespace playback_test;

namespace {

// Groups are held by pointer because their files point back to them; the address must not change
// when the vector grows.
std::vector<GroupPtr> groups_of(const SyncInfo& info)
{
    std::vector<GroupPtr> groups;
    for (const auto& layout : info.layoutGroups)
        groups.push_back(Group::from_sync_group(*layout, sdk()->sync_segments()));
    return groups;
}

// Short form for hand-made segments with no media info and a source start of 0. The picture flag
// comes before track and ID here, unlike in the constructor; left empty, the file name decides.
MediaFile segment(const QString& path, double start, double duration, std::optional<bool> video = std::nullopt,
                  int track = 0, const QString& id = QString())
{
    return MediaFile(path, nullptr, start, duration, track, id, 0.0, video);
}

QStringList ids(const std::vector<const MediaFile*>& files)
{
    QStringList out;
    for (const MediaFile* file : files)
        out << file->segment_id;
    return out;
}

class Timeline : public PlaybackTest {};

}  // namespace

// Compares each built group with the engine's own layout and segments, so a conversion error
// cannot hide behind plausible numbers.
TEST_F(Timeline, GroupsFromTheEngineHoldSortedSegmentsWithTheirAudioStreamNumbers)
{
    const Media& m = media();
    const SyncInfoPtr info = import_and_sync({m.cam, m.rec, m.rec_ltc});
    ASSERT_TRUE(info);
    ASSERT_EQ(info->layoutGroups.size(), 1u);
    const auto groups = groups_of(*info);
    const Group& group = *groups[0];
    EXPECT_DOUBLE_EQ(group.start_time, info->layoutGroups[0]->startPos);
    EXPECT_DOUBLE_EQ(group.duration, info->layoutGroups[0]->length);
    // The camera's 20 s set the group's length, as both recorders lie inside its span.
    EXPECT_NEAR(group.duration, 20.0, 0.05);

    ASSERT_EQ(group.files.size(), 3u);
    for (size_t i = 1; i < group.files.size(); ++i)
        EXPECT_LE(group.files[i - 1].start_time, group.files[i].start_time);
    // The back pointer must lead to the group that owns the file, not to a temporary from the
    // build.
    for (const MediaFile& file : group.files)
        EXPECT_EQ(file.group, groups[0].get());

    const MediaFile* picture = group.video_file();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->filepath, m.cam);
    EXPECT_FALSE(picture->audio_track_id);
    EXPECT_EQ(picture->video_track_num, 1);

    const MediaFile* rec = group.find_file(m.rec);
    const MediaFile* ltc = group.find_file(m.rec_ltc);
    ASSERT_TRUE(rec && ltc);
    EXPECT_FALSE(rec->is_video);
    EXPECT_EQ(rec->audio_track_id, 1);  // a recorder's one stream
    // The number counts streams, not channels: this file has four channels, with the LTC on the
    // second, but a single stream.
    EXPECT_EQ(ltc->audio_track_id, 1);
    // Times come unconverted from the engine's segments.
    for (const MediaFile* file : {rec, ltc, picture}) {
        // at() throws if the segment ID is unknown, so each file is also shown to carry an ID from
        // the engine. The comparisons are exact on purpose.
        const SyncFileInfo& engine = *sdk()->sync_segments().at(file->segment_id).segment;
        EXPECT_EQ(file->start_time, engine.startPos);
        EXPECT_EQ(file->duration, engine.length);
        EXPECT_EQ(file->source_in, engine.sourceIn);
        EXPECT_EQ(file->media_info, engine.fileInfo);
    }
    // Timeline time is relative to the group's start: LTC from 10:00:04 against a camera from
    // 10:00:00 gives 4 s.
    EXPECT_NEAR(ltc->start_time, 4.0, 0.05);
    EXPECT_NEAR(rec->duration, 14.0, 0.001);
    EXPECT_EQ(group.audio_files().size(), 2u);
    EXPECT_FALSE(group.find_file("/nowhere.wav"));
}

// With its sound kept, the camera yields two segments with one path, a picture and a sound.
TEST_F(Timeline, CameraSoundKeptIsNumberedByItsStream)
{
    const Media& m = media();
    const SyncInfoPtr info = import_and_sync({m.cam, m.rec}, /*keep_camera_audio=*/true);
    ASSERT_TRUE(info);
    const auto groups = groups_of(*info);
    int camera_sound = 0;
    for (const MediaFile* file : groups[0]->audio_files()) {
        if (file->filepath == m.cam) {
            ++camera_sound;
            EXPECT_EQ(file->audio_track_id, 1);
            // The path is the same for both, so only the segment ID tells sound from picture.
            EXPECT_NE(file->segment_id, groups[0]->video_file()->segment_id);
        }
    }
    EXPECT_EQ(camera_sound, 1);
    // The first segment of the camera in the group is the picture (both start together).
    EXPECT_TRUE(groups[0]->find_file(m.cam)->is_video);
}

// An empty segment map must make the build throw rather than give a group with files left out.
TEST_F(Timeline, MissingSegmentEndsTheBuild)
{
    const Media& m = media();
    const SyncInfoPtr info = import_and_sync({m.cam, m.rec});
    ASSERT_TRUE(info);
    EXPECT_THROW(Group::from_sync_group(*info->layoutGroups[0], {}), std::out_of_range);
}

TEST(TimelineSegment, PositionsWindowsAndIdentity)
{
    // On the timeline this segment covers 10 up to 15, and in the file 2 to 7.
    MediaFile file("/m/a.wav", nullptr, 10, 5, 0, "seg", 2);
    struct Case {
        double timeline, source;
    };
    // Source position is 2 + (t - 10), held within 2 to 7: t = 12 gives 4, t = 0 gives 2 and t =
    // 99 gives 7.
    for (const Case& c : {Case{0, 2}, Case{10, 2}, Case{12, 4}, Case{15, 7}, Case{99, 7}})
        EXPECT_DOUBLE_EQ(file.source_position(c.timeline), c.source) << c.timeline;
    // The way back is 10 + (s - 2), so 4 gives 12. It matches source_position only inside the
    // segment, because this direction has no limits.
    EXPECT_DOUBLE_EQ(file.timeline_position(4), 12);
    EXPECT_DOUBLE_EQ(file.timeline_position(0), 8);    // before the segment: not clamped
    EXPECT_DOUBLE_EQ(file.timeline_position(20), 28);  // after it

    EXPECT_TRUE(should_play(file, 10));
    EXPECT_TRUE(should_play(file, 14.999));
    // The window includes its start and excludes its end, so of two adjoining segments only the
    // later one plays at the cut.
    EXPECT_FALSE(should_play(file, 15));
    EXPECT_FALSE(should_play(file, 9.999));
    // A segment of no length has an empty window and never plays, even at its own start.
    EXPECT_FALSE(should_play(MediaFile("/m/b.wav", nullptr, 3, 0, 0), 3));
    EXPECT_FALSE(should_play(Group(0, 4, {}), 4));
    // For a group, video_only changes nothing: one without files still plays inside its window.
    EXPECT_TRUE(should_play(Group(0, 4, {}), 0, /*video_only=*/true));

    // Identity is the segment ID, or the path without one.
    EXPECT_EQ(MediaFile("/m/a.wav", nullptr, 0, 1, 0), MediaFile("/m/a.wav", nullptr, 5, 9, 0, QString()));
    // With an ID, path and times do not count.
    EXPECT_EQ(MediaFile("/x", nullptr, 0, 1, 0, "s"), MediaFile("/y", nullptr, 7, 2, 0, "s"));
    EXPECT_FALSE(MediaFile("/x", nullptr, 0, 1, 0, "s") == MediaFile("/x", nullptr, 0, 1, 0, "t"));
    // An absent segment equals no segment; without IDs, the same path is enough even when the
    // starts differ.
    EXPECT_FALSE(same_segment(std::nullopt, segment("/x", 0, 1)));
    EXPECT_TRUE(same_segment(segment("/x", 4, 1), segment("/x", 0, 1)));
    // Two entries that differ only in start must collapse into one, which requires the hash to
    // follow the same identity as ==.
    QSet<MediaFile> set{MediaFile("/m/a.wav", nullptr, 0, 1, 0), MediaFile("/m/a.wav", nullptr, 3, 1, 0)};
    EXPECT_EQ(set.size(), 1);

    // Picture by the name unless told.
    EXPECT_TRUE(MediaFile("/m/A001.MOV", nullptr, 0, 1, 0).is_video);
    EXPECT_FALSE(MediaFile("/m/A001.wav", nullptr, 0, 1, 0).is_video);
    // An explicit flag overrides the name, as needed for the sound segment of a camera file.
    EXPECT_FALSE(MediaFile("/m/A001.mov", nullptr, 0, 1, 0, {}, 0, false).is_video);
}

TEST(TimelineGroup, OrderOfPictureAndSoundSegments)
{
    const auto v1 = segment("/m/v1.mov", 0, 5, true, 1, "v1");
    const auto v3 = segment("/m/v3.mov", 1, 5, true, 3, "v3");
    const auto v2a = segment("/m/v2a.mov", 2, 5, true, 2, "v2a");
    const auto v2b = segment("/m/v2b.mov", 3, 5, true, 2, "v2b");
    const auto a = segment("/m/a.wav", 0, 5, false, 0, "a");
    const auto a_later = segment("/m/a.wav", 4, 5, false, 0, "a2");
    const GroupPtr group = Group::make(0, 10, {v1, a, v3, v2a, a_later, v2b});
    // Pictures run from the highest track number to the lowest: 3, 2, 2, 1. Within track 2 the
    // segment starting at 2 comes before the one at 3.
    EXPECT_EQ(ids(group->video_files()), QStringList({"v3", "v2a", "v2b", "v1"}));
    EXPECT_EQ(group->video_file()->segment_id, "v1");
    EXPECT_EQ(ids(group->audio_files()), QStringList({"a", "a2"}));
    // Two segments share this path; the one with the earlier start is returned.
    EXPECT_EQ(group->find_file("/m/a.wav")->segment_id, "a");
    EXPECT_EQ(group->files[0].group, group.get());
    // Found by its ID a2 although path and start differ. The next check is the reverse: the right
    // path without an ID finds nothing.
    EXPECT_TRUE(group->contains(segment("/elsewhere", 99, 1, false, 0, "a2")));
    EXPECT_FALSE(group->contains(segment("/m/a.wav", 0, 5)));
    EXPECT_EQ(Group::make(0, 1, {a})->video_file(), nullptr);
    EXPECT_TRUE(Group::make(0, 1, {v1})->audio_files().empty());
    EXPECT_TRUE(group->to_string().startsWith("Group(start_time=0, duraton=10, files=[MediaFile(filepath='/m/v1.mov'"))
        << group->to_string().toStdString();
}

// Covers the track options that should_play consults for picture files when video_only is set.
TEST(TimelineVideoRules, MuteAndSoloOfVideoTracks)
{
    // A reference to the bridge's live options, so that assignments below take effect in
    // should_play. saved is a copy and is put back at the end, because this plain TEST has no
    // fixture to reset them.
    TrackOptions& options = sdk()->track_options();
    const TrackOptions saved = options;
    const MediaFile cam("/m/cam.mov", nullptr, 0, 10, 1);
    const MediaFile cam_sound("/m/cam.mov", nullptr, 0, 10, 1, "cam|a", 0, false);
    const MediaFile wav("/m/rec.wav", nullptr, 0, 10, 0);
    struct Case {
        const char* what;
        TrackOptions::VideoTracks tracks;
        bool cam_plays;
    };
    using L = QList<VideoTrackOption>;
    // Each option is {muted, soloed}. A file needs at least one entry and no mute to show, and
    // mute beats solo. Once any file has a solo, a file shows only if all its own tracks are
    // soloed: {solo, none} fails, {solo, solo} passes.
    const Case cases[] = {
        {"no entry", {}, false},
        {"empty list", {{"/m/cam.mov", L{}}}, false},
        {"nothing set", {{"/m/cam.mov", L{{false, false}}}, {"/m/b.mov", L{{false, false}}}}, true},
        {"muted", {{"/m/cam.mov", L{{true, false}}}}, false},
        {"another file soloed", {{"/m/cam.mov", L{{false, false}}}, {"/m/b.mov", L{{false, true}}}}, false},
        {"own track soloed", {{"/m/cam.mov", L{{false, true}}}, {"/m/b.mov", L{{false, false}}}}, true},
        {"soloed and muted", {{"/m/cam.mov", L{{true, true}}}}, false},
        {"one of two soloed", {{"/m/cam.mov", L{{false, true}, {false, false}}}}, false},
        {"both soloed", {{"/m/cam.mov", L{{false, true}, {false, true}}}}, true},
    };
    for (const Case& c : cases) {
        options.video_tracks() = c.tracks;
        EXPECT_EQ(should_play(cam, 5, true), c.cam_plays) << c.what;
        EXPECT_EQ(should_play(cam_sound, 5, true), c.cam_plays) << c.what;  // by the name
        EXPECT_FALSE(should_play(cam, 10, true)) << c.what;                  // outside: never
        EXPECT_TRUE(should_play(cam, 5)) << c.what;                          // options only with video_only
        EXPECT_TRUE(should_play(wav, 5, true)) << c.what;                    // sound by the window alone
    }
    options = saved;
}

TEST(TimelineRounding, WholeMillisecondsByTheExactValueWithHalvesToEven)
{
    // 0.0625 is a 48 fps frame three times over and exact in binary: a true half. 0.0005,
    // 0.0015 and 0.0635 are stored just above their halves, 0.0045 just below.
    const struct {
        // 0.0625 s is exactly 62.5 ms and goes to the even 62; 187.5 goes to 188. Multiplying by
        // 1000 first would not do: 0.0005 lies just above its half, but the product rounds to
        // exactly 0.5, which would go to 0 instead of 1 ms.
        double seconds;
        double rounded;
    } cases[] = {
        {0.0625, 0.062}, {0.1875, 0.188}, {1.0625, 1.062}, {-0.0625, -0.062}, {0.0005, 0.001}, {0.0015, 0.002},
        {0.0635, 0.064}, {0.0045, 0.004}, {0.00025, 0.0},   {1.2344, 1.234},   {3599.9996, 3600.0}, {0.0, 0.0},
    };
    // Exact comparison: the result must be the very double that the decimal literal gives, not one
    // a few bits away.
    for (const auto& c : cases)
        EXPECT_EQ(PlayerSyncManager::round_ms(c.seconds), c.rounded) << c.seconds;
}
