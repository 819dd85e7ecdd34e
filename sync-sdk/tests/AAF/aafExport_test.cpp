// A shoot made on the fly, imported, synced and exported as AAF through the engine, then read
// back by the independent reader.
#include <gtest/gtest.h>

#include <future>

#include "SyncSDK.h"
#include "aafReadBack.h"
#include "support/logCapture.h"
#include "support/oddMedia.h"
#include "support/testSupport.h"

namespace {

using aaf_test::mobNamed;
using aaf_test::readAaf;
using aaf_test::slotWithId;
using keelwork_test::ffmpeg;
using nlohmann::json;
using sync_timecode::Time;

// The master mob a composition clip refers to, or null.
const json* mobWithId(const aaf_test::ReadBack& read, const json& mobId) {
    for (const auto& mob : aaf_test::mobsOf(read)) {
        if (mob["MobID"] == mobId) return &mob;
    }
    return nullptr;
}

// The first source clip of a composition slot's sequence.
const json* firstClip(const json& slot) {
    const json& segment = slot["Segment"];
    if (!segment.contains("Components")) return nullptr;
    for (const auto& part : segment["Components"]) {
        if (part["class"] == "SourceClip") return &part;
    }
    return nullptr;
}

TEST(AAFExport, SyncedShootExportsResolvedClipsAtTheProbedTimecodes) {
    keelwork_test::TempDir dir;
    // Camera at 10:00:00:00, 25 fps, stereo; recorder from 10:00:00.5 (samples since midnight),
    // its timecode rate in the bext description.
    const std::string cam = (dir / "A001_cam.mov").string();
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=3", "-f", "lavfi", "-i", "sine=r=48000:d=3", "-ac",
            "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00", cam});
    const std::string rec = (dir / "S001_rec.wav").string();
    ffmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=2", "-ac", "2", "-c:a", "pcm_s24le", "-write_bext", "1",
            "-metadata", "time_reference=1728024000", "-metadata", "description=sSPEED=025.000-ND", rec});

    SyncSDK sdk;
    std::promise<void> finished;
    sdk.importFiles({cam, rec}, [](std::shared_ptr<const MediaFileInfo>) {}, [&] { finished.set_value(); });
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto records = sdk.getAllFileInfo();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& [path, record] : records) {
        if (!record->exactTime(DoubleTimecodeMode::FileTC, false)) GTEST_SKIP() << "no timecode probed: " << path;
    }
    SyncSetting setting;
    setting.isLinearTimeMode = true;
    sdk.setSetting(setting);
    const SyncInfo info = sdk.sync(static_cast<int32_t>(SyncType::TC));
    ASSERT_EQ(info.exactStartTime, Time(36000, 1));

    const auto path = dir / "Day 1.aaf";
    ASSERT_EQ(sdk.saveAsAAF(path.string(), 25.0f, false, 0), 0);
    const auto read = readAaf(path);
    ASSERT_EQ(read.exitCode, 0) << read.raw;  // also: every source clip resolves

    const json* comp = mobNamed(read, "Day 1 SyncMap");
    ASSERT_NE(comp, nullptr);
    const json& tc = (*comp)["Slots"][0];
    EXPECT_EQ(tc["SlotName"], "TC1");
    EXPECT_EQ(tc["EditRate"], (json{{"Numerator", 25}, {"Denominator", 1}}));
    EXPECT_EQ(tc["Segment"]["Start"], 900000);  // 10:00:00:00, the timeline's start

    // Picture: the camera from the timeline's start. Sound: the recorder half a second in.
    const json& picture = *slotWithId(*comp, 2);
    EXPECT_EQ(picture["EditRate"]["Numerator"], 25);
    const json* camClip = firstClip(picture);
    ASSERT_NE(camClip, nullptr);
    EXPECT_EQ(picture["Segment"]["Components"][0]["class"], "SourceClip");
    EXPECT_EQ((*camClip)["Length"], 75);
    EXPECT_EQ((*mobWithId(read, (*camClip)["SourceID"]))["Name"], "A001_cam");
    bool recorderFound = false;
    for (const auto& slot : (*comp)["Slots"]) {
        const json* clip = firstClip(slot);
        if (clip == nullptr || (*mobWithId(read, (*clip)["SourceID"]))["Name"] != "S001_rec") continue;
        recorderFound = true;
        EXPECT_EQ(slot["EditRate"], (json{{"Numerator", 48000}, {"Denominator", 1}}));
        EXPECT_EQ(slot["Segment"]["Components"][0]["class"], "Filler");
        EXPECT_EQ(slot["Segment"]["Components"][0]["Length"], 24000);
        EXPECT_EQ((*clip)["Length"], 96000);
    }
    EXPECT_TRUE(recorderFound);

    // Each file's physical source starts at its probed timecode, at its probed rate.
    for (const auto& [file, record] : records) {
        const std::string stem = record->file.substr(0, record->file.rfind('.'));
        const json* phys = mobNamed(read, stem + ".PHYS");
        ASSERT_NE(phys, nullptr) << stem;
        const json& physTc = (*phys)["Slots"][0];
        ASSERT_EQ(physTc["SlotName"], "TC1") << stem;
        const auto rate = *record->exactRate(DoubleTimecodeMode::FileTC);
        EXPECT_EQ(physTc["EditRate"], (json{{"Numerator", rate.num}, {"Denominator", rate.den}})) << stem;
        EXPECT_EQ(physTc["Segment"]["Start"],
                  sync_timecode::frame_count(*record->exactTime(DoubleTimecodeMode::FileTC, false), rate))
            << stem;
    }
    EXPECT_EQ((*mobNamed(read, "A001_cam.PHYS"))["Slots"][0]["Segment"]["Start"], 900000);
}

// Imports the files, syncs them by timecode and exports the AAF; the reason of a failure in why.
int32_t importSyncAndExport(SyncSDK& sdk, const std::vector<std::string>& paths, const std::filesystem::path& aaf,
                            std::string& why) {
    std::promise<void> finished;
    sdk.importFiles(paths, [](std::shared_ptr<const MediaFileInfo>) {}, [&] { finished.set_value(); });
    EXPECT_EQ(finished.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(sdk.getAllFileInfo().size(), paths.size());
    EXPECT_FALSE(sdk.sync(static_cast<int32_t>(SyncType::TC)).audioSyncTracks.empty());
    return sdk.saveAsAAF(aaf.string(), 25.0f, false, 0, &why);
}

// A shoot holding a file the format cannot hold fails to export and names the file; the same
// shoot without it is written with every clip.
TEST(AAFExport, AFileTheFormatCannotHoldFailsTheExportAndIsNamed) {
    keelwork_test::TempDir dir;
    const auto shoot = keelwork_test::writeOddShoot(dir.path());
    const std::string low = (dir / "S002_800Hz.wav").string();
    keelwork_test::writeWave(low, 800, 1, 16, 1600, 800ULL * 36000);  // 10:00:00:00, 2 s
    const auto path = dir / "Day.aaf";

    SyncSDK sdk;
    std::string why;
    std::vector<std::string> paths = shoot.ordinary;
    paths.push_back(low);
    EXPECT_EQ(importSyncAndExport(sdk, paths, path, why), -1);
    EXPECT_EQ(why, "AAF cannot hold " + low + " (sample rate 800 Hz)");
    EXPECT_FALSE(std::filesystem::exists(path));

    sdk.removeFile(low);
    ASSERT_FALSE(sdk.sync(static_cast<int32_t>(SyncType::TC)).audioSyncTracks.empty());
    why.clear();
    ASSERT_EQ(sdk.saveAsAAF(path.string(), 25.0f, false, 0, &why), 0) << why;
    const auto read = readAaf(path);
    ASSERT_EQ(read.exitCode, 0) << read.raw;  // also: every source clip resolves
    EXPECT_NE(mobNamed(read, "A001"), nullptr);
    EXPECT_NE(mobNamed(read, "S001"), nullptr);
    EXPECT_EQ(mobNamed(read, "S002_800Hz"), nullptr);
}

// Every file the format cannot hold (a 1 Hz recorder, 65,535 channels, a movie without picture
// or sound) is named, and only those: a time reference it cannot use or 2^31-1 samples of two
// bytes a second are no reason.
TEST(AAFExport, EveryFileTheFormatCannotHoldIsNamed) {
    keelwork_test::TempDir dir;
    const auto shoot = keelwork_test::writeOddShoot(dir.path());
    keelwork_test::LogCapture log;
    SyncSDK sdk;
    std::vector<std::string> paths = shoot.ordinary;
    for (const auto& [path, what] : shoot.odd) paths.push_back(path);
    std::string why;
    const auto path = dir / "Day.aaf";
    EXPECT_EQ(importSyncAndExport(sdk, paths, path, why), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
    for (const char* named : {"R1HZ.wav (sample rate 1 Hz)", "R65535.wav (65535 channels of 8 bits at 48000 Hz)",
                              "NOTRACK.mov (no picture or sound track)"}) {
        EXPECT_NE(why.find((dir / named).string()), std::string::npos) << named << " in " << why;
        EXPECT_NE(log.text().find("cannot be written to AAF: " + (dir / named).string()), std::string::npos);
    }
    for (const char* fine : {"RTREF", "RHIGH", "A001", "S001"}) EXPECT_EQ(why.find(fine), std::string::npos) << fine;
}

}  // namespace
