/*
 * Checks how the engine numbers groups, both automatically by a key made from the record and
 * through the group commands. One test asks for a group directly; the others add files with
 * automatic grouping switched on, as real files or hand-made records. The state behind it is the
 * map from key to group, the registered records and the counter, which are read through
 * SyncSDKTestAccess. The last test covers the link key, which ties the sound files of one take
 * together and has nothing to do with groups.
 */
#include <gtest/gtest.h>

#include <random>

#include "engineTestSupport.h"

namespace {

using engine_test::audioRecord;
using engine_test::EngineTest;

// Device, rate and level vary because they are parts of the group key, while codec and profile are
// fixed. The record has no sound track.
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
    // Asks for the group without importing the record, so one case reaches the next through the
    // engine's group state.
    auto group = [&](const std::shared_ptr<MediaFileInfo>& record) { return SyncSDKTestAccess::getGroupID(sdk, record); };

    auto noDevice = audioRecord("/s/x.wav", "", "");
    auto noDeviceSameFormat = audioRecord("/s/y.wav", "", "");
    auto bare = audioRecord("/s/bare.wav", "", "");
    // With no device and no sound track, the path is all that is left to make a key from.
    bare->audioTracks.clear();
    auto rec24 = audioRecord("/s/r1.wav", "REC2", "");
    auto rec16 = audioRecord("/s/r2.wav", "REC2", "");
    // Differs from rec24 in bit depth, to show that the format does not count once a recorder is
    // known.
    rec16->audioTracks[0].bitDepth = 16;

    struct Case {
        std::shared_ptr<MediaFileInfo> record;
        int16_t expected;
    };
    // The order of the rows matters: a new key takes the next number when it is first met, so a
    // row inserted with a new key shifts the numbers after it.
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

    // Six keys were numbered 1 to 6, which leaves the counter one above the last.
    EXPECT_EQ(SyncSDKTestAccess::groupCounter(sdk), 7);
    const auto& keys = SyncSDKTestAccess::groupKeyIDs(sdk);
    // The key reads device, codec, rate, profile, level. An empty device leaves the leading dash.
    EXPECT_EQ(keys.at("CAM7-h264-25-100-40"), 1);
    EXPECT_EQ(keys.at("-h264-25-100-40"), 3);
    EXPECT_EQ(keys.at("REC2"), 4);
    EXPECT_EQ(keys.at("/s/bare.wav"), 6);

    auto grouped = movie("/c/f.mp4", "CAM9", 24.0f, 40);
    // A record that brings its own group keeps it: no key is stored for CAM9 and the counter does
    // not move.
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
    // Both files are copies of one template and give the same key. The key kept its number
    // although no file was left in the group when the second one came.
    EXPECT_EQ(again->groupID, 1);
    EXPECT_TRUE(logged("auto set " + second + " groupID: 1"));
}

TEST_F(EngineTest, RealFilesAreGroupedByCodecRateAndSoundFormat) {
    SyncSetting settings;
    settings.autoSetGroup = true;
    engine().setSetting(settings);
    // Profile and level are set explicitly because the key looked up at the end contains them as
    // 100 and 40.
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
    // The first two share a key, the 24 fps movie differs by its rate, and the sound file has a
    // key of its own.
    EXPECT_EQ(groups, (std::vector<int16_t>{1, 1, 2, 3}));
    EXPECT_EQ(SyncSDKTestAccess::groupKeyIDs(engine()).count("-h264-25-100-40"), 1u);
}

// The automatic group of a new key, kept from one file to the next, is the one a walk of every
// key and record gives at that moment, whatever the group commands did in between.
TEST_F(EngineTest, AutomaticGroupsNumberAsAWalkOfEveryRecordWould) {
    SyncSDK& sdk = engine();
    SyncSetting settings;
    settings.autoSetGroup = true;
    sdk.setSetting(settings);
    // A fixed seed, so that a failing step comes out the same on the next run.
    std::mt19937 random(42);
    // Gives 0 to n - 1. n must not be 0, which is why anyPath tests for an empty list first.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<std::string> paths;
    auto anyPath = [&] { return paths.empty() ? std::string("/none.wav") : paths[pick(static_cast<int>(paths.size()))]; };
    int devices = 0;
    int checked = 0;
    for (int step = 0; step < 3000; ++step) {
        const int what = pick(100);
        const std::string path = "/s/" + std::to_string(step) + ".wav";
        if (what < 60) {  // a file of a new recorder, or of one met before, or one that carries a group
            // The second form may draw the number after the last one used. That is a new key too,
            // but devices is not raised, so a later step can meet it again as known.
            const std::string device = what < 50 ? "REC" + std::to_string(devices++) : "REC" + std::to_string(pick(devices + 1));
            auto record = audioRecord(path, device, "");
            // 57 to 59, about 3 steps in 100, bring a group of their own, possibly far above the
            // automatic ones.
            if (what >= 57) record->groupID = static_cast<int16_t>(1 + pick(4000));
            // This refers to the engine's live map, so whether the key is new and which group is
            // expected must be settled before the record is added.
            const auto& keys = SyncSDKTestAccess::groupKeyIDs(sdk);
            const bool newKey = record->groupID == 0 && keys.count(device) == 0;
            const auto walked = keelwork_sync::nextAutomaticGroupID(keys, SyncSDKTestAccess::fileRegistry(sdk));
            // Three cases: a new key gets the walked number, or 0 if there is none; a group the
            // record brought stays; a known key gives its stored number.
            const int16_t expected = newKey ? walked.value_or(0) : record->groupID != 0 ? record->groupID : keys.at(device);
            ASSERT_NE(sdk.injectFileInfoForTesting(record), nullptr);
            ASSERT_EQ(record->groupID, expected) << "step " << step;
            // Counts only the steps that made a new key, the ones that test the kept number
            // against the walk.
            checked += newKey;
            paths.push_back(path);
        } else if (what < 72) {
            sdk.setGroupID(anyPath(), static_cast<int16_t>(1 + pick(3000)), pick(2) == 0);
        } else if (what < 80) {
            sdk.setGroupIDOff(anyPath());
        } else if (what < 88) {
            // often the file just added, which may hold the highest ID
            const std::string gone = !paths.empty() && pick(2) == 0 ? paths.back() : anyPath();
            sdk.removeFile(gone);
            // Keeps the list in step with the engine, so that later commands mostly hit registered
            // files.
            std::erase(paths, gone);
        } else if (what < 94) {
            sdk.createNewSyncGroup(anyPath());
        } else if (what < 98) {
            sdk.createNewSyncGroups({anyPath(), anyPath()});
        } else {
            sdk.cancelSync();
        }
    }
    // Makes sure the random mix really tested the rule: about half of the 3000 steps bring a new
    // recorder.
    EXPECT_GT(checked, 1000);
}

// A group after the highest one a group can have (32767) would wrap to -32768: a new group is
// refused then, the files keep their groups, and a new recorder gets none.
TEST_F(EngineTest, NoGroupAfterTheHighestOne) {
    SyncSDK& sdk = engine();
    SyncSetting settings;
    settings.autoSetGroup = true;
    sdk.setSetting(settings);
    auto top = audioRecord("/s/top.wav", "REC1", "");
    top->groupID = 32767;  // the user's group
    sdk.injectFileInfoForTesting(top);
    auto other = audioRecord("/s/other.wav", "", "");
    other->groupID = 5;
    sdk.injectFileInfoForTesting(other);

    // The returned list names the files that were refused a new group.
    EXPECT_EQ(sdk.createNewSyncGroup("/s/other.wav"), (VectorString{"/s/other.wav"}));
    EXPECT_EQ(other->groupID, 5);
    EXPECT_TRUE(logged("no group ID left above 32767: /s/other.wav keeps group 5"));
    // The unknown path is not in the answer, since it has no record that could keep a group.
    EXPECT_EQ(sdk.createNewSyncGroups({"/s/other.wav", "/s/top.wav", "/s/unknown.wav"}),
              (VectorString{"/s/other.wav", "/s/top.wav"}));
    EXPECT_EQ(other->groupID, 5);
    EXPECT_EQ(top->groupID, 32767);
    // Taken after the refused commands, so the check below covers the automatic refusal alone.
    const int16_t counter = SyncSDKTestAccess::groupCounter(sdk);

    auto fresh = audioRecord("/s/fresh.wav", "REC9", "");
    sdk.injectFileInfoForTesting(fresh);
    EXPECT_EQ(fresh->groupID, 0);
    EXPECT_TRUE(logged("no group ID left above 32767: /s/fresh.wav gets no group"));
    // No entry is stored for the refused key, so it does not stay tied to group 0.
    EXPECT_EQ(SyncSDKTestAccess::groupKeyIDs(sdk).count("REC9"), 0u);
    EXPECT_EQ(SyncSDKTestAccess::groupCounter(sdk), counter);

    // once the highest group is given up, new groups follow it again
    sdk.setGroupIDOff("/s/top.wav");
    // The highest group left is 5, so the new one is 6, and the empty list says nothing was
    // refused.
    EXPECT_TRUE(sdk.createNewSyncGroup("/s/other.wav").empty());
    EXPECT_EQ(other->groupID, 6);
}

TEST_F(EngineTest, LinkKeyJoinsDeviceDateAndSoundFormat) {
    SyncSDK& sdk = engine();
    auto key = [&](const std::shared_ptr<MediaFileInfo>& record) { return SyncSDKTestAccess::getLinkKey(sdk, record); };

    // The order is device, date, codec, sample rate, bit depth, with no separator between date and
    // codec.
    EXPECT_EQ(key(audioRecord("/a.wav", "REC2", "2024-05-01 10:20:30")), "REC2_2024-05-01 10:20:30pcm_s24le_48000_24");
    // Without an original date the file's creation date takes its place.
    auto fileDated = audioRecord("/b.wav", "REC2", "");
    fileDated->fileCreationDate = "2024-05-02 08:00:00";
    EXPECT_EQ(key(fileDated), "REC2_2024-05-02 08:00:00pcm_s24le_48000_24");
    // A movie, like a sound file without tracks below, has an empty key.
    EXPECT_EQ(key(movie("/c.mp4", "CAM7", 25.0f, 40)), "");
    auto trackless = audioRecord("/d.wav", "REC2", "2024-05-01 10:20:30");
    trackless->audioTracks.clear();
    EXPECT_EQ(key(trackless), "");
}

}  // namespace
