// Whole documents for a handful of shoots, compared with reviewed reference files.
// VELMORA_UPDATE_GOLDEN=1 rewrites the references (review the diff before committing).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "fcpxmlTestSupport.h"
#include "shootFixture.h"
#include "support/testSupport.h"

namespace {

using namespace fcpxml_test;
namespace fs = std::filesystem;

// Exports under a temporary directory and compares the whole text with the reference of the same
// name. The assertions leave this helper only, so the code after a call still runs when one fails.
void expectGolden(const std::string& name, const SyncInfo& info, const ExportOptions& options) {
    keelwork_test::TempDir dir;
    const fs::path written = dir / (name + ".fcpxml");
    ASSERT_TRUE(writeExport(info, written.string(), options));
    const fs::path golden = fs::path(FCPXML_GOLDEN_DIR) / (name + ".fcpxml");
    const std::string text = keelwork_test::readFile(written);
    // Only the exact value 1 rewrites the reference. The comparison below then reads back what was
    // just written, so an update run passes and says nothing about correctness.
    if (const char* update = std::getenv("VELMORA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        keelwork_test::writeFile(golden, text);
    }
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_EQ(text, keelwork_test::readFile(golden)) << "differs from " << golden;
}

FilePtr cam(const std::string& name, const std::string& tc, float fps = 25, double seconds = 8,
            std::vector<int> channels = {2}) {
    return camera("/shoot/" + name, tc, fps, seconds, channels);
}

// The start is given in seconds since midnight and turned into samples at 48 kHz, so 36000 means
// 10:00:00. Two channel names are set whatever the channels argument says.
FilePtr rec(const std::string& name, double startSeconds, double seconds = 10, std::vector<int> channels = {2}) {
    auto file = recorder("/shoot/" + name, static_cast<std::int64_t>(startSeconds * 48000), seconds, channels);
    file->channelNames = {"Boom", "Lav"};
    return file;
}

TEST(FcpXmlGolden, SoundOnly) {
    // T01 ends at 36010 s and T02 starts at 36012 s, which leaves a pause of 2 s in a timeline
    // without any picture.
    expectGolden("sound_only", timecodeSync({}, {rec("T01.wav", 36000), rec("T02.wav", 36012, 4)}), {});
}

// Timecode 10:00:02:00 at 23.976 fps lies 36002 × 1.001 = 36038.002 s after midnight in real time.
// The recorder therefore starts at 36037.5 s, about half a second before the camera, and not near
// 36002 s.
TEST(FcpXmlGolden, FilmRateCameraInA25Project) {
    expectGolden("film_rate_in_25",
                 timecodeSync({cam("A001.mov", "10:00:02:00", 23.976f)}, {rec("T01.wav", 36037.5)}, SyncType::TC_Date),
                 {});
}

// A host of the engine that runs under a decimal-comma locale writes the same document.
TEST(FcpXmlGolden, DecimalCommaLocaleWritesTheSameDocument) {
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    char comma[16];
    std::snprintf(comma, sizeof comma, "%.2f", 23.976);
    EXPECT_STREQ(comma, "23,98");  // the locale is in force
    // Uses the reference of the previous test on purpose: a comma in place of a decimal point
    // anywhere would make the two documents differ.
    expectGolden("film_rate_in_25",
                 timecodeSync({cam("A001.mov", "10:00:02:00", 23.976f)}, {rec("T01.wav", 36037.5)}, SyncType::TC_Date),
                 {});
    // The locale belongs to the whole process, so it has to be put back for the tests that follow.
    // The checks above do not leave this function when they fail, so this line is still reached.
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(FcpXmlGolden, LtcChannelsAreLeftOut) {
    auto a = cam("A001.mov", "10:00:02:00", 25, 8, {2});
    // The masks are 2 for the camera and 1 for the recorder, so a different bit is set in each
    // file and mixing them up changes the document.
    a->audioTracks[0].channelMuteMask = 2;
    auto t = rec("T01.wav", 36000);
    t->audioTracks[0].channelMuteMask = 1;
    expectGolden("ltc_excluded", timecodeSync({a}, {t}, SyncType::TC_Date), {.version = 1});
}

TEST(FcpXmlGolden, Version15) {
    auto a = cam("A001.mov", "10:00:02:00");
    a->reelOrTape = "A001";
    expectGolden("version_1_5", timecodeSync({a}, {rec("T01.wav", 36000)}, SyncType::TC_Date), {.version = 0});
}

TEST(FcpXmlGolden, KeepCameraAudio) {
    for (bool keep : {false, true}) {
        // Built anew for each setting, so the second export does not depend on anything the first
        // one did to it.
        SyncInfo info = timecodeSync({cam("A001.mov", "10:00:02:00")}, {rec("T01.wav", 36000)}, SyncType::TC_Date);
        info.syncSetting.keepCameraAudio = keep;
        expectGolden(keep ? "keep_camera_audio_on" : "keep_camera_audio_off", info, {});
    }
}

// Each mode has its own reference, while suffix and metadata mode stay fixed, so differences
// between the four files come from the naming mode.
TEST(FcpXmlGolden, SyncedClipNames) {
    const std::pair<SyncedClipsNameMode, const char*> modes[] = {
        {SyncedClipsNameMode::Video, "names_video"},
        {SyncedClipsNameMode::Audio, "names_audio"},
        {SyncedClipsNameMode::Video_Audio, "names_video_audio"},
        {SyncedClipsNameMode::Audio_Video, "names_audio_video"},
    };
    for (const auto& [mode, name] : modes) {
        auto a = cam("A001.mov", "10:00:02:00", 25, 4);
        a->reelOrTape = "R1";
        auto t = rec("T01.wav", 36000, 8);
        t->reelOrTape = "S1";
        t->scene = "12";
        t->take = "3";
        // A camera clip with no sound, an hour later, shows what each mode does when one side of
        // the name is absent.
        auto lone = cam("B001.mov", "11:00:00:00", 25, 2);
        SyncInfo info = timecodeSync({a}, {t}, SyncType::TC_Date);
        SyncInfo other = timecodeSync({lone}, {}, SyncType::TC_Date);
        // The fixture files its result under "key", so the second result needs another name to
        // stand beside the first. Its files must be merged into fileInfoMap as well, since the two
        // maps are filled separately.
        info.syncMap["other"] = other.syncMap["key"];
        info.fileInfoMap.insert(other.fileInfoMap.begin(), other.fileInfoMap.end());
        info.syncSetting.syncedClipsNameMode = mode;
        info.syncSetting.addSyncInfoSuffix = true;
        info.syncSetting.syncedClipsMatadataMode = SyncedClipsMatadataMode::Audio_Video;
        expectGolden(name, info, {});
    }
}

}  // namespace
