// Whole documents compared with reviewed reference files (bin UUIDs masked). Run with
// KEELWORK_UPDATE_GOLDEN=1 to rewrite the references after a deliberate change, then review
// the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "support/testSupport.h"
#include "xmlFixtures.h"

using namespace xml_test;
using keelwork_test::TempDir;

namespace {

// One camera with stereo sound and a stereo recorder whose second channel carries LTC.
SyncInfo SmallShoot() {
    SyncInfo info;
    info.syncSetting.keepCameraAudio = true;
    info.syncSetting.syncedClipsNameMode = SyncedClipsNameMode::Video_Audio;
    const File a = Movie("/Volumes/Card A/Day 1/A001#2.mov", 25.0f, 3840, 2160, "10:00:01:00", 3.0);
    const File b = Wav("/Volumes/Sound/Åsa?/B001.wav", "10:00:00:00", 5.0, 2, 2);
    AddGroup(info, "day1", {a, b});
    info.exactStartTime = b->getSyncTime();
    info.exactLength = Time(5, 1);
    info.videoSyncTracks = {{Whole(a, info.exactStartTime)}};
    info.audioSyncTracks = {{Whole(a, info.exactStartTime, 2)}, {Whole(b, info.exactStartTime, 1)}};
    return info;
}

void CompareWithGolden(const std::string& goldenName, XMLType type, bool linear) {
    TempDir dir;
    const std::string path = (dir / "Small.xml").string();
    XmlMaker maker(type);
    ASSERT_TRUE(maker.save(path, "Small", SmallShoot(), 25.0f, false, 48000, 1920, 1080, true, linear));
    const std::string written = std::regex_replace(
        keelwork_test::readFile(path), std::regex("<uuid>[0-9a-f-]{36}</uuid>"), "<uuid>MASKED</uuid>");
    const std::string golden = std::string(XML_GOLDEN_DIR) + "/" + goldenName;
    if (const char* update = std::getenv("KEELWORK_UPDATE_GOLDEN"); update && *update == '1') {
        keelwork_test::writeFile(golden, written);
    }
    EXPECT_EQ(written, keelwork_test::readFile(golden)) << "differs from " << golden;
}

}  // namespace

TEST(XmlGolden, PremiereWithSyncedClips) { CompareWithGolden("premiere_synced.xml", PremiereProCC, false); }

TEST(XmlGolden, FinalCutPro7WithSyncedClipsOnALinearTimeline) {
    CompareWithGolden("fcp7_synced_linear.xml", FinalCutPro7, true);
}
