// Media made by ffmpeg, imported and synced by the engine, exported as XMEML and read back.
#include <gtest/gtest.h>

#include <map>

#include "SyncSDK.h"
#include "support/testSupport.h"
#include "xmlFixtures.h"

using keelwork_test::ffmpeg;
using keelwork_test::TempDir;
using sync_timecode::Time;

// Takes two generated media files through the whole engine, from import and timecode sync to the
// saved XMEML, and holds the clip items against the SyncInfo that sync returned. saveAsXML is not
// handed that result, so two views of one timeline are compared. The way from a clip item back to
// its segment runs over the file id to the file name, which is why the two names must differ.
TEST(XmlEngineExport, SequenceAgreesWithTheEngineTimelineToTheFrame) {
    TempDir dir;
    const std::string camera = (dir / "A001.mov").string();
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x180:r=25:d=3", "-f", "lavfi", "-i",
                        "sine=r=48000:d=3", "-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                        "-timecode", "10:00:00:00", camera}));
    const std::string sound = (dir / "S001.wav").string();
    // The time reference counts samples since midnight: 1728072000 / 48000 = 36001.5 s, or
    // 10:00:01.5. The sound so starts 1.5 s after the camera, 37.5 frames at 25 fps, which brings
    // the rounding of half frames into play.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=4", "-ac", "2", "-c:a", "pcm_s24le",
                        "-write_bext", "1", "-metadata", "time_reference=1728072000", sound}));

    SyncSDK sdk;
    ASSERT_NE(sdk.importFile(camera), nullptr);
    ASSERT_NE(sdk.importFile(sound), nullptr);
    SyncSetting setting;
    // The link check at the end needs the camera's channels as clip items, so its sound has to
    // stay on the timeline.
    setting.keepCameraAudio = true;
    sdk.setSetting(setting);
    const SyncInfo info = sdk.sync(static_cast<int32_t>(SyncType::TC));
    ASSERT_EQ(info.videoSyncTracks.size(), 1u);
    ASSERT_FALSE(info.audioSyncTracks.empty());

    std::filesystem::create_directories(dir / "out #1");
    const std::string path = (dir / "out #1" / "Day 1.xml").string();
    ASSERT_EQ(sdk.saveAsXML(path, 25.0f, 1920, 1080, 48000, false, 0, true), 0);
    EXPECT_EQ(keelwork_test::runCommand({"xmllint", "--noout", path}).exitCode, 0);

    const pugi::xml_document doc = xml_test::Load(path);
    const pugi::xml_node sequence =
        doc.select_node("/xmeml/bin/children/sequence[name='Day 1 SyncMap']").node();
    ASSERT_TRUE(sequence);
    std::map<std::string, std::string> nameOfFileId;
    for (const auto& found : doc.select_nodes("//file[name]")) {
        nameOfFileId[found.node().attribute("id").value()] = found.node().child_value("name");
    }
    EXPECT_EQ(nameOfFileId.size(), 2u);

    const sync_timecode::Rate timeline{25, 1, 25, false};
    auto frames = [&](const pugi::xml_node& item) {
        return std::vector<int64_t>{std::stoll(item.child_value("start")), std::stoll(item.child_value("end")),
                                    std::stoll(item.child_value("in")), std::stoll(item.child_value("out"))};
    };
    // The end is rounded from start plus length, not added up from rounded parts: 1.5 s + 1.5 s is
    // frame 75, while 37.5 rounded twice would give 38 + 38 = 76. In and out count at the file's
    // own rate, or at 25 if that is below 23.
    auto expected = [&](const SyncFileInfo& s) {
        const float own = s.fileInfo->frameRate >= 23.0f ? s.fileInfo->frameRate : 25.0f;
        const auto rate = *sync_timecode::rate_from_float(own, false);
        return std::vector<int64_t>{nearest_frame(s.exactStartPos, timeline),
                                    nearest_frame(s.exactStartPos + s.exactLength, timeline),
                                    nearest_frame(s.exactSourceIn, rate),
                                    nearest_frame(s.exactSourceIn + s.exactLength, rate)};
    };
    for (const auto* kind : {"video", "audio"}) {
        const auto& tracks = std::string(kind) == "video" ? info.videoSyncTracks : info.audioSyncTracks;
        size_t items = 0;
        for (const auto& found : sequence.select_nodes((std::string("media/") + kind + "/track/clipitem").c_str())) {
            const pugi::xml_node item = found.node();
            const std::string file = nameOfFileId.at(item.child("file").attribute("id").value());
            bool matched = false;
            for (const auto& track : tracks) {
                for (const auto& s : track) {
                    // One segment of the file with all four numbers equal is enough, as a file may
                    // lie on the timeline in several pieces.
                    matched |= s.fileInfo->file == file && expected(s) == frames(item);
                }
            }
            EXPECT_TRUE(matched) << item.attribute("id").value();
            ++items;
        }
        EXPECT_GT(items, 0u) << kind;
    }
    // The camera's picture and its two channels show the same media and are linked.
    EXPECT_EQ(sequence.select_nodes("(.//clipitem[name='A001'])[1]/link").size(), 3u);
}
