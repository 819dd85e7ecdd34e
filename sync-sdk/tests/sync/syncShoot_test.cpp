// A whole shoot made on the fly, imported and synced through the engine's public interface.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "SyncSDK.h"
#include "common/appPaths.h"
#include "ltc/ltcSignal.h"
#include "support/testSupport.h"
#include "syncFixture.h"

using keelwork_test::ffmpeg;
using sync_timecode::Time;

namespace {

// Four overlapping recordings of one take, with their start given in four ways: a timecode track,
// a drop-frame one, a sample count and LTC sound. Together they run from 36000 s to about 36006 s.
// The true starts are written as fractions and do not come from the engine, so they can check its
// result.
struct Shoot {
    keelwork_test::TempDir dir;
    std::map<std::string, Time> trueStart;  // path -> first instant, worked out by hand
    std::vector<std::string> files;

    Shoot() {
        const std::string camA = (dir / "A001_camA.mov").string();
        ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=4", "-f", "lavfi", "-i", "sine=r=48000:d=4",
                "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00", camA});
        trueStart[camA] = Time(36000, 1);

        // 10:00:01;00 drop frame is frame 10 * 107892 + 30.
        const std::string camB = (dir / "B001_camB.mp4").string();
        ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=30000/1001:d=4", "-c:v", "mpeg4", "-timecode",
                "10:00:01;00", camB});
        // One frame lasts 1001/30000 s, so frame 1078950 starts at 36000.965 s, a little before
        // the 36001 s that the label seems to say.
        trueStart[camB] = Time(1078950LL * 1001, 30000);

        // Sound recorder: 10:00:00.5 as samples since midnight.
        const std::string rec = (dir / "S001_rec.wav").string();
        ffmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=5", "-ac", "2", "-c:a", "pcm_s24le", "-write_bext", "1",
                "-metadata", "time_reference=1728024000", "-metadata", "originator=Recorder", "-metadata", "description=sSPEED=025.000-ND", rec});
        // 1728024000 samples / 48000 = 36000.5 s, kept exact as 72001/2.
        trueStart[rec] = Time(72001, 2);

        // Camera without a timecode track: LTC 10:00:02:00 on audio channel 2 from the first sample.
        ltc_signal::Spec spec;
        spec.start = {10, 0, 2, 0};
        // 100 frames last four seconds at 25 fps, as long as the picture they are merged with.
        spec.frameCount = 25 * 4;
        const auto ltc = ltc_signal::make(spec);
        const auto raw = dir / "ltc.f32";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before ffmpeg opens the file.
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(ltc.samples.data()),
                   static_cast<std::streamsize>(ltc.samples.size() * sizeof(float)));
        const std::string camC = (dir / "C001_camC.mov").string();
        // The raw floats have no header, so format, rate and channel count must be given before
        // their -i. The order of the amerge inputs matters: the sine becomes channel 1 and the LTC
        // channel 2. No -timecode is passed, which leaves the LTC as the source of the start.
        ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=4", "-f", "lavfi", "-i", "sine=r=48000:d=4",
                "-f", "f32le", "-ar", "48000", "-ac", "1", "-i", raw.string(), "-filter_complex",
                "[1:a][2:a]amerge=inputs=2[a]", "-map", "0:v", "-map", "[a]", "-c:v", "mpeg4", "-c:a",
                "pcm_s16le", "-t", "4", camC});
        trueStart[camC] = Time(36002, 1);
        // The tests pick files by index, camA as 0 and camC as 3, so this order must stay.
        files = {camA, camB, rec, camC};
    }
};

// The files whose probe gave no start timecode (the probe's timecode and LTC steps are
// needed for the shoot); empty when every file has one.
std::string withoutTimecode(SyncSDK& sdk) {
    std::string missing;
    for (const auto& [path, record] : sdk.getAllFileInfo()) {
        if (!record->exactTime(DoubleTimecodeMode::Auto, false)) missing += " " + path;
    }
    return missing.empty() ? missing : "probe read no timecode of:" + missing;
}

// The source time at which a segment's file starts, read from its timeline position.
Time sourceStart(const SyncInfo& info, const SyncFileInfo& s) {
    // Undoes the placement, so a file cut into pieces gives the same answer for each piece. For
    // the recorder, a piece that starts 1 s into the file lies at 1.5 s on a timeline from 36000:
    // 36000 + 1.5 - 1 = 36000.5.
    return info.exactStartTime + s.exactStartPos - s.exactSourceIn;
}

// The invariants every finished result holds.
void expectInvariants(const SyncInfo& info) {
    // Declared outside the lambda, so an id used once in video and once in audio also counts as a
    // duplicate.
    std::set<std::string> ids;
    auto visit = [&](const auto& tracks) {
        for (const auto& track : tracks) {
            for (size_t i = 0; i < track.size(); ++i) {
                EXPECT_TRUE(ids.insert(track[i].segmentId).second) << track[i].segmentId;
                EXPECT_EQ(track[i].startPos, track[i].exactStartPos.seconds());
                // Equal starts pass; only a step backwards fails.
                if (i > 0) EXPECT_LE(track[i - 1].exactStartPos, track[i].exactStartPos);
            }
        }
    };
    visit(info.videoSyncTracks);
    visit(info.audioSyncTracks);
    for (const auto& track : info.audioSyncTracks) {
        for (size_t i = 0; i < track.size(); ++i) {
            for (size_t j = i + 1; j < track.size(); ++j) {
                const auto& a = track[i];
                const auto& b = track[j];
                // A segment without length covers no time, so it cannot overlap anything.
                if (a.exactLength <= Time{} || b.exactLength <= Time{}) continue;
                // The ranges are half open: a segment ending at 2 s and another starting at 2 s do
                // not collide. Comparing each pair, not just neighbours, also catches a long
                // segment that reaches past the next one.
                EXPECT_FALSE(a.exactStartPos < b.exactStartPos + b.exactLength &&
                             b.exactStartPos < a.exactStartPos + a.exactLength)
                    << a.segmentId << " / " << b.segmentId;
            }
        }
    }
    for (size_t g = 1; g < info.layoutGroups.size(); ++g) {
        EXPECT_LE(info.layoutGroups[g - 1]->exactStartPos, info.layoutGroups[g]->exactStartPos);
    }
    for (const auto& [key, groups] : info.syncMap) {
        for (const auto& g : groups) EXPECT_EQ(g->exactLength, g->exactEndTime - g->exactStartTime);
    }
}

class ShootSync : public ::testing::Test {
protected:
    // Built once for the suite because making the media runs ffmpeg four times. The tests share
    // the files but each has its own SyncSDK, so groups and offsets do not carry over.
    static void SetUpTestSuite() { shoot = new Shoot; }
    static void TearDownTestSuite() { delete shoot; }
    static Shoot* shoot;
};
Shoot* ShootSync::shoot = nullptr;

}  // namespace

TEST_F(ShootSync, EverySegmentSitsAtItsFilesTrueStart) {
    SyncSDK sdk;
    for (const auto& path : shoot->files) ASSERT_NE(sdk.importFile(path), nullptr) << path;
    if (const std::string missing = withoutTimecode(sdk); !missing.empty()) GTEST_SKIP() << missing;

    // The two settings switch together: first both off, then both on. The true starts must hold in
    // both runs.
    for (bool linear : {false, true}) {
        SyncSetting setting;
        setting.isLinearTimeMode = linear;
        setting.keepCameraAudio = linear;
        sdk.setSetting(setting);
        const SyncInfo info = sdk.sync(static_cast<int32_t>(SyncType::TC));
        ASSERT_FALSE(info.videoSyncTracks.empty());
        std::set<std::string> seen;
        for (const auto* tracks : {&info.videoSyncTracks, &info.audioSyncTracks}) {
            for (const auto& track : *tracks) {
                for (const auto& s : track) {
                    const std::string& path = s.fileInfo->sourceURL;
                    seen.insert(path);
                    // at() throws for a path the shoot did not make, so a segment with a foreign
                    // path cannot pass unnoticed.
                    const Time truth = shoot->trueStart.at(path);
                    // One take: one block, whose start is the earliest file's.
                    EXPECT_EQ(sourceStart(info, s), truth) << s.segmentId;
                }
            }
        }
        // A set of paths, so a file cut into several segments counts once, and a file missing from
        // the timeline makes the sizes differ.
        EXPECT_EQ(seen.size(), shoot->files.size());
        EXPECT_EQ(info.exactStartTime, Time(36000, 1));
        EXPECT_TRUE(info.iffyFiles.empty());
        expectInvariants(info);
        // A second sync with nothing changed must give the same text, which shows that state left
        // by the first run does not alter the result.
        EXPECT_EQ(sync_test::dump(sdk.sync(static_cast<int32_t>(SyncType::TC))), sync_test::dump(info));
    }
}

TEST_F(ShootSync, OffsetAndPreferenceMoveTheFile) {
    SyncSDK sdk;
    for (const auto& path : shoot->files) ASSERT_NE(sdk.importFile(path), nullptr);
    if (const std::string missing = withoutTimecode(sdk); !missing.empty()) GTEST_SKIP() << missing;
    const std::string camC = shoot->files[3];
    // Runs a new sync at each call, so it sees the offset or preference set just before. If the
    // path is on no video track it returns -1, and a comparison of two such results fails because
    // a shift is expected between them.
    auto positionOf = [&](const std::string& path) {
        const SyncInfo info = sdk.sync(static_cast<int32_t>(SyncType::TC));
        for (const auto& track : info.videoSyncTracks) {
            for (const auto& s : track) {
                // Where the file's first frame lies on the day: the timeline start moves
                // when the file that was earliest moves.
                if (s.fileInfo->sourceURL == path) return sourceStart(info, s);
            }
        }
        return Time(-1, 1);
    };
    SyncSetting setting;
    setting.isLinearTimeMode = true;
    sdk.setSetting(setting);
    sdk.createNewSyncGroup(camC);  // a track of its own, so nothing cuts it
    const Time before = positionOf(camC);
    // The offset is in milliseconds: 1500 must move the file by 3/2 s.
    EXPECT_TRUE(sdk.setOffsetTime(camC, 1500));
    EXPECT_EQ(positionOf(camC), before + Time(3, 2));
    // Put back to zero so that camC's shift plays no part in the camA checks below.
    EXPECT_TRUE(sdk.setOffsetTime(camC, 0));

    // camA carries a file timecode; an audio timecode an hour later wins only when preferred.
    const std::string camA = shoot->files[0];
    sdk.createNewSyncGroup(camA);
    auto record = sdk.getAllFileInfo().at(camA);
    // The public map hands out const records, so the cast is what lets the test plant an audio
    // timecode. It is planted before either measurement, which leaves the preference as the only
    // difference between them.
    const_cast<MediaFileInfo&>(*record).timeCode.audioTC = "11:00:00:00";
    const_cast<MediaFileInfo&>(*record).timeCode.audioTcFPS = 25.0f;
    sdk.setPreferenceAudioTC(camA, false);
    const Time fileTc = positionOf(camA);
    sdk.setPreferenceAudioTC(camA, true);
    // 11:00:00:00 less 10:00:00:00 is 3600 s.
    EXPECT_EQ(positionOf(camA), fileTc + Time(3600, 1));
}

// Hand-made records registered as an import would register them.
TEST(EngineSync, UserGroupsAutomaticGroupsAndConflicts) {
    SyncSDK sdk;
    SyncSetting setting;
    // Set before the first record is injected, since the group is expected on the record as soon
    // as injection returns.
    setting.autoSetGroup = true;
    sdk.setSetting(setting);
    auto a = sync_test::movie("/shoot/a.mov", "10:00:00:00", 10);
    a->uniqueDeviceID = "CAM1";
    ASSERT_NE(sdk.injectFileInfoForTesting(a), nullptr);
    EXPECT_EQ(a->groupID, 1);
    sdk.createNewSyncGroup("/shoot/a.mov");  // the user's own group
    // The user's group takes the next number, 2, from the same count as the automatic ones, which
    // is why the next camera gets 3.
    EXPECT_EQ(a->groupID, 2);
    auto b = sync_test::movie("/shoot/b.mov", "10:00:05:00", 10);
    b->uniqueDeviceID = "CAM2";
    sdk.injectFileInfoForTesting(b);
    EXPECT_EQ(b->groupID, 3);  // not the user's 2

    auto c = sync_test::movie("/shoot/c.mov", "10:00:06:00", 10);
    c->uniqueDeviceID = "CAM2";
    sdk.injectFileInfoForTesting(c);
    // Puts c in b's group. They share a device, and b runs from 10:00:05 to 10:00:15 while c
    // starts at 10:00:06, so the two overlap and c is reported as the conflict.
    sdk.setGroupID("/shoot/c.mov", 3, true);
    SyncInfo info = sdk.sync(static_cast<int32_t>(SyncType::TC_Ubits));
    // Stops here if group 3 is missing, because at() below would throw.
    ASSERT_EQ(info.iffyFiles.count(3), 1u);
    EXPECT_EQ(info.iffyFiles.at(3), (std::vector<std::string>{"/shoot/c.mov"}));
    EXPECT_EQ(sdk.resolveIffy(info.iffyFiles), 0);
    // Resolving changes the groups, so another sync is needed to see the conflict gone. c lands in
    // 4, the next number after 3.
    info = sdk.sync(static_cast<int32_t>(SyncType::TC_Ubits));
    EXPECT_TRUE(info.iffyFiles.empty());
    EXPECT_EQ(c->groupID, 4);
}

TEST(EngineSync, ExportsCheckTheirExtensionAndReportWriterFailure) {
    SyncSDK sdk;
    sdk.sync(0);
    // The extension check is case sensitive: ".AAF" is refused with -1.
    EXPECT_EQ(sdk.saveAsAAF("/nowhere/take.AAF"), -1);
    // This name passes the extension check, so the failure comes from writing. The test asks only
    // for a negative code, not for a particular one.
    EXPECT_LT(sdk.saveAsAAF("/nowhere/take.aaf"), 0);  // the folder does not exist
    EXPECT_EQ(sdk.saveAsXML("/nowhere/clip.XML"), -1);
    EXPECT_EQ(sdk.saveAsFcpXML("/nowhere/x.txt"), -1);
}
