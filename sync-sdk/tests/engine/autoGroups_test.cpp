#include <gtest/gtest.h>

#include "engineTestSupport.h"

namespace {

using engine_test::audioRecord;
using engine_test::EngineTest;

std::shared_ptr<MediaFileInfo> movie(const std::string& path, const std::string& device, float fps, int16_t level) {
    auto record = std::make_shared<MediaFileInfo>();
    record->sourceURL = path;
    record->fileType = MediaFileType::Movie;
    record->uniqueDeviceID = device;
    record->frameRate = fps;
    VideoTrack video;
    video.codecName = "h264";
    video.profile = 100;
    video.level = level;
    record->videoTracks.push_back(video);
    return record;
}

TEST_F(EngineTest, AutomaticGroupsFollowDeviceAndFormatKeys) {
    SyncSDK& sdk = engine();
    auto group = [&](const std::shared_ptr<MediaFileInfo>& record) { return SyncSDKTestAccess::getGroupID(sdk, record); };

    auto noDevice = audioRecord("/s/x.wav", "", "");
    auto noDeviceSameFormat = audioRecord("/s/y.wav", "", "");
    auto bare = audioRecord("/s/bare.wav", "", "");
    bare->audioTracks.clear();
    auto rec24 = audioRecord("/s/r1.wav", "REC2", "");
    auto rec16 = audioRecord("/s/r2.wav", "REC2", "");
    rec16->audioTracks[0].bitDepth = 16;

    struct Case {
        std::shared_ptr<MediaFileInfo> record;
        int16_t expected;
    };
    const Case cases[] = {
        {movie("/c/a.mp4", "CAM7", 25.0f, 40), 1},
        {movie("/c/b.mp4", "CAM7", 25.0f, 40), 1},  // same camera and format
        {movie("/c/c.mp4", "CAM7", 25.0f, 41), 2},  // another level
        {movie("/c/d.mp4", "", 25.0f, 40), 3},      // key "-h264-25-100-40"
        {movie("/c/e.mp4", "", 25.0f, 40), 3},
        {rec24, 4},                                  // recorder: device alone, whatever the format
        {rec16, 4},
        {noDevice, 5},                               // sound format key
        {noDeviceSameFormat, 5},
        {bare, 6},                                   // nothing but its path
    };
    for (const auto& c : cases) EXPECT_EQ(group(c.record), c.expected) << c.record->sourceURL;

    EXPECT_EQ(SyncSDKTestAccess::groupCounter(sdk), 7);
    const auto& keys = SyncSDKTestAccess::groupKeyIDs(sdk);
    EXPECT_EQ(keys.at("CAM7-h264-25-100-40"), 1);
    EXPECT_EQ(keys.at("-h264-25-100-40"), 3);
    EXPECT_EQ(keys.at("REC2"), 4);
    EXPECT_EQ(keys.at("/s/bare.wav"), 6);

    auto grouped = movie("/c/f.mp4", "CAM9", 24.0f, 40);
    grouped->groupID = 5;
    EXPECT_EQ(group(grouped), 5);
    EXPECT_EQ(keys.size(), 6u);
    EXPECT_EQ(SyncSDKTestAccess::groupCounter(sdk), 7);
}

TEST_F(EngineTest, AutomaticGroupOfAKeyOutlivesItsFiles) {
    SyncSetting settings;
    settings.autoSetGroup = true;
    engine().setSetting(settings);
    const std::string first = wav("cam/a.wav").string();
    const std::string second = wav("cam/b.wav").string();
    ASSERT_NE(engine().importFile(first), nullptr);
    engine().removeFile(first);
    const auto again = engine().importFile(second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->groupID, 1);
    EXPECT_TRUE(logged("auto set " + second + " groupID: 1"));
}

TEST_F(EngineTest, RealFilesAreGroupedByCodecRateAndSoundFormat) {
    SyncSetting settings;
    settings.autoSetGroup = true;
    engine().setSetting(settings);
    auto makeMovie = [&](const std::string& name, const std::string& rate) {
        const auto path = (dir_ / name).string();
        EXPECT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=" + rate + ":duration=0.2",
                                           "-c:v", "libx264", "-profile:v", "high", "-level", "4.0", "-pix_fmt",
                                           "yuv420p", path}));
        return path;
    };
    const auto a = makeMovie("a.mp4", "25");
    const auto b = makeMovie("b.mp4", "25");
    const auto c = makeMovie("c.mp4", "24");
    const auto sound = wav("s.wav").string();

    std::vector<int16_t> groups;
    for (const auto& path : {a, b, c, sound}) {
        const auto record = engine().importFile(path);
        ASSERT_NE(record, nullptr) << path;
        groups.push_back(record->groupID);
    }
    EXPECT_EQ(groups, (std::vector<int16_t>{1, 1, 2, 3}));
    EXPECT_EQ(SyncSDKTestAccess::groupKeyIDs(engine()).count("-h264-25-100-40"), 1u);
}

TEST_F(EngineTest, LinkKeyJoinsDeviceDateAndSoundFormat) {
    SyncSDK& sdk = engine();
    auto key = [&](const std::shared_ptr<MediaFileInfo>& record) { return SyncSDKTestAccess::getLinkKey(sdk, record); };

    EXPECT_EQ(key(audioRecord("/a.wav", "REC2", "2024-05-01 10:20:30")), "REC2_2024-05-01 10:20:30pcm_s24le_48000_24");
    auto fileDated = audioRecord("/b.wav", "REC2", "");
    fileDated->fileCreationDate = "2024-05-02 08:00:00";
    EXPECT_EQ(key(fileDated), "REC2_2024-05-02 08:00:00pcm_s24le_48000_24");
    EXPECT_EQ(key(movie("/c.mp4", "CAM7", 25.0f, 40)), "");
    auto trackless = audioRecord("/d.wav", "REC2", "2024-05-01 10:20:30");
    trackless->audioTracks.clear();
    EXPECT_EQ(key(trackless), "");
}

}  // namespace
