// The track options built from hand-made results: initial gains, LTC muting, addressing by name.
#include <gtest/gtest.h>

#include <memory>

#include "common/track_options.h"
#include "syncRecords.h"

namespace {

// Checks TrackOptions without an engine, on SyncInfo records assembled by hand. Two small builders
// make a media file and an audio track, the tests put the files into fileInfoMap under their path,
// and rebuild turns that map into gains and flags. One test runs a table of gain rules through a
// single options object, the other edits options by name and then rebuilds to see the edits
// vanish.
std::shared_ptr<MediaFileInfo> file(const std::string& path, MediaFileType type, int video_tracks,
                                    std::vector<AudioTrack> audio)
{
    auto f = std::make_shared<MediaFileInfo>();
    f->sourceURL = path;
    f->fileType = type;
    f->videoTracks.resize(static_cast<size_t>(video_tracks));
    f->audioTracks = std::move(audio);
    return f;
}

// Bit n of the mask stands for channel index n, so mask 2 marks the second channel. The expand
// list holds channel numbers counted from 1 instead.
AudioTrack track(int channels, int mask = 0, std::vector<int16_t> expand = {})
{
    AudioTrack t;
    t.channelCount = static_cast<int16_t>(channels);
    t.channelMuteMask = static_cast<int16_t>(mask);
    t.channelMuteMaskExpand = std::move(expand);
    return t;
}

TEST(TrackOptions, InitialGainsAndLtcMuting)
{
    SyncInfo info;
    auto add = [&](const std::shared_ptr<MediaFileInfo>& f) { info.fileInfoMap[f->sourceURL] = f; };
    add(file("/cam.mov", MediaFileType::Movie, 1, {track(2, 2)}));
    add(file("/still.mov", MediaFileType::Movie, 0, {}));
    add(file("/rec.wav", MediaFileType::Audio, 0, {track(2, 2), track(0, 1)}));
    // A filled expand list replaces the mask. In the first track 3 mutes index 2, and 9 is ignored
    // because there are only four channels. In the second, mask 5 alone would mute indexes 0 and
    // 2, but the list {1} mutes index 0 only.
    add(file("/poly.wav", MediaFileType::Audio, 0, {track(4, 0, {3, 9}), track(3, 5, {1})}));

    struct Case {
        bool keep_camera_audio;
        bool mute_ltc;
        QList<double> cam, rec, poly0, poly1;
    };
    // Without kept camera audio just the movie goes silent, while the recorder files keep 0.5.
    // With LTC muting off, masks and lists have no effect and every channel gets 0.5.
    const Case cases[] = {
        {false, true, {0, 0}, {0.5, 0}, {0.5, 0.5, 0, 0.5}, {0, 0.5, 0.5}},
        {true, true, {0.5, 0}, {0.5, 0}, {0.5, 0.5, 0, 0.5}, {0, 0.5, 0.5}},
        {true, false, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
    };
    TrackOptions options;
    EXPECT_TRUE(options.keys().isEmpty());
    for (const Case& c : cases) {
        // The same object is rebuilt for each row, so nothing may carry over from the row before.
        options.rebuild(info, c.keep_camera_audio, c.mute_ltc);
        SCOPED_TRACE(testing::Message() << "keep " << c.keep_camera_audio << " mute " << c.mute_ltc);
        EXPECT_EQ(options.keys(), (QStringList{"video_tracks", "audio_tracks"}));
        EXPECT_EQ(options.video_tracks().size(), 2u);  // movies only
        EXPECT_EQ(options.video("/cam.mov")->size(), 1);
        // A movie without tracks has an empty list, whereas a file that is no movie has no video
        // entry and gives null.
        EXPECT_TRUE(options.video("/still.mov")->isEmpty());
        EXPECT_EQ(options.video("/rec.wav"), nullptr);
        EXPECT_TRUE(options.audio("/still.mov")->isEmpty());
        EXPECT_EQ(options.audio("/cam.mov")->at(0).channel_volumes, c.cam);
        EXPECT_EQ(options.audio("/rec.wav")->at(0).channel_volumes, c.rec);
        // A track with zero channels gives an empty gain list, even though its mask has a bit set.
        EXPECT_TRUE(options.audio("/rec.wav")->at(1).channel_volumes.isEmpty());
        EXPECT_EQ(options.audio("/poly.wav")->at(0).channel_volumes, c.poly0);
        EXPECT_EQ(options.audio("/poly.wav")->at(1).channel_volumes, c.poly1);
    }
}

TEST(TrackOptions, AddressedByTheNamesTheViewsUse)
{
    SyncInfo info;
    info.fileInfoMap["/cam.mov"] = file("/cam.mov", MediaFileType::Movie, 2, {track(2), track(1)});
    TrackOptions options;
    options.rebuild(info, false, true);

    // Setting a flag takes no track index and applies to all tracks of the file, which is why
    // track 1 reads true below.
    EXPECT_TRUE(options.set_flag("video_tracks", "/cam.mov", "mute", true));
    EXPECT_TRUE(options.set_flag("audio_tracks", "/cam.mov", "solo", true));
    EXPECT_EQ(options.flag("video_tracks", "/cam.mov", 1, "mute"), true);
    EXPECT_EQ(options.flag("video_tracks", "/cam.mov", 0, "solo"), false);
    EXPECT_EQ(options.flag("audio_tracks", "/cam.mov", 1, "solo"), true);
    EXPECT_TRUE(options.audio("/cam.mov")->at(0).solo);

    // Unknown paths, flag names and collection names are refused with false. Reading past the last
    // track gives nullopt, which is distinct from a flag that is off.
    EXPECT_FALSE(options.set_flag("video_tracks", "/other.mov", "mute", true));
    EXPECT_FALSE(options.set_flag("video_tracks", "/cam.mov", "volume", true));
    EXPECT_FALSE(options.set_flag("tracks", "/cam.mov", "mute", true));
    EXPECT_EQ(options.flag("audio_tracks", "/cam.mov", 2, "mute"), std::nullopt);

    EXPECT_TRUE(options.set_channel_volume("/cam.mov", 1, 0, 0.75));
    // Track 1 has a single channel, so channel 1 is out of range, and track 2 does not exist.
    // Neither refused call changes the stored gain.
    EXPECT_FALSE(options.set_channel_volume("/cam.mov", 1, 1, 0.75));
    EXPECT_FALSE(options.set_channel_volume("/cam.mov", 2, 0, 0.75));
    EXPECT_EQ(options.audio("/cam.mov")->at(1).channel_volumes, QList<double>{0.75});

    // A rebuild refills the same object and drops the edits.
    const auto* before = &options.audio_tracks();
    options.rebuild(info, false, true);
    EXPECT_EQ(&options.audio_tracks(), before);
    EXPECT_EQ(options.flag("video_tracks", "/cam.mov", 1, "mute"), false);
    EXPECT_EQ(options.audio("/cam.mov")->at(1).channel_volumes, QList<double>{0});
}

}  // namespace
