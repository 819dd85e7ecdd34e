// The AAF timeline writer, from hand-made sync results to the file an independent reader sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>

#include "AAF/aafwriter.h"
#include "aafReadBack.h"
#include "common/appPaths.h"
#include "common/log.h"
#include "support/testSupport.h"

namespace {

using aaf_test::mobNamed;
using aaf_test::readAaf;
using aaf_test::slotWithId;
using keelwork_test::TempDir;
using nlohmann::json;
using sync_timecode::Time;

constexpr const char* kTopLevel = "0d010102-0101-0700-060e-2b3404010101";

// Keeps the engine log in a string for the duration of a test.
class LogCapture {
public:
    // The sink keeps a reference to out_, not a copy, so this logger must leave Log::g_log before
    // out_ is destroyed. Captures may be nested: each one saves the logger it found, and scope
    // exit restores them in reverse order.
    LogCapture() : saved_(Log::g_log) {
        Log::g_log = std::make_shared<spdlog::logger>("aaf-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(out_));
        // Level and message only: without a time stamp or logger name in each entry, tests can
        // search for fixed text.
        Log::g_log->set_pattern("%l %v");
    }
    // The destructor body runs before the members are destroyed, so the global logger is back in
    // place while out_ still exists.
    ~LogCapture() { Log::g_log = saved_; }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
    std::shared_ptr<spdlog::logger> saved_;
};

// A record of a movie of 10 s at 25 fps (250 frames), with the picture as source track 1 and
// stereo 16-bit 48 kHz sound as source track 2. An empty fileTC describes a movie without
// timecode. Only the record is built here; no media file is created at the path.
std::shared_ptr<MediaFileInfo> movie(const std::string& path, const std::string& fileTC) {
    auto info = std::make_shared<MediaFileInfo>();
    info->sourceURL = path;
    info->file = std::filesystem::path(path).filename().string();
    info->fileType = MediaFileType::Movie;
    info->frameRate = 25.0f;
    info->fileDuration = 10.0;
    info->timeCode.fileTC = fileTC;
    info->timeCode.fileTcFPS = 25.0f;
    VideoTrack v;
    v.sourceTrackID = 1;
    v.videoWidth = 1920;
    v.videoHeight = 1080;
    v.frameRate = 25.0f;
    info->videoTracks.push_back(v);
    AudioTrack a;
    a.sourceTrackID = 2;
    a.channelCount = 2;
    a.bitDepth = 16;
    a.sampleRate = 48000;
    info->audioTracks.push_back(a);
    return info;
}

// A Broadcast Wave file without timecode: 10 s of stereo 24-bit audio at 48 kHz.
std::shared_ptr<MediaFileInfo> wave(const std::string& path) {
    auto info = std::make_shared<MediaFileInfo>();
    info->sourceURL = path;
    info->file = std::filesystem::path(path).filename().string();
    info->fileType = MediaFileType::Audio;
    info->fileDuration = 10.0;
    info->timeCode.bwf.isWave = true;
    info->timeCode.bwf.sampleRate = 48000;
    // 10 s × 48000 Hz; keep it in step with fileDuration and the sample rate above.
    info->timeCode.bwf.sampleCount = 480000;
    AudioTrack a;
    a.sourceTrackID = 1;
    a.channelCount = 2;
    a.bitDepth = 24;
    a.sampleRate = 48000;
    info->audioTracks.push_back(a);
    return info;
}

// Places part of a file on a sync track. The times are rational seconds, so Time(37, 5) is 7.4 s.
// The audioTrackId is matched with an AudioTrack's sourceTrackID, which is 2 for movie() and 1 for
// wave(); picture segments leave it at 0.
SyncFileInfo segment(const std::shared_ptr<MediaFileInfo>& file, Time start, Time length, int16_t audioTrackId = 0,
                     Time sourceIn = Time()) {
    SyncFileInfo s;
    s.fileInfo = file;
    s.exactStartPos = start;
    s.exactLength = length;
    s.exactSourceIn = sourceIn;
    s.audioTrackId = audioTrackId;
    return s;
}

// A camera file and a sound file placed from 0 for 10 s; the timeline starts at 10:00:00:00.
SyncInfo cameraAndSound(const std::string& soundPath = "/Volumes/Drive/S#1.wav") {
    auto cam = movie("/Volumes/Card A/C001.mov", "10:00:00:00");
    auto snd = wave(soundPath);
    SyncInfo info;
    // 36000 s is 10 h, which at 25 fps becomes frame 900000 in the composition's timecode.
    info.exactStartTime = Time(36000, 1);
    info.exactLength = Time(10, 1);
    info.videoSyncTracks = {{segment(cam, Time(), Time(10, 1))}};
    // The sound is read from half a second into its file, so a source offset that got lost would
    // show up in the clip's StartTime.
    info.audioSyncTracks = {{segment(snd, Time(), Time(10, 1), 1, Time(1, 2))}};
    // The map is keyed by sourceURL. A segment whose file has no entry here makes writeData throw
    // std::out_of_range, even though the segment itself holds the record.
    info.fileInfoMap = {{cam->sourceURL, cam}, {snd->sourceURL, snd}};
    return info;
}

// Gives each test its own temporary folder and runs whole exports in it. A step runs only if the
// one before returned no negative code, so exportTo returns the first failure or else the result
// of closeFile.
class AAFWriterTest : public ::testing::Test {
protected:
    // One export as the engine drives it; the report of the written file.
    int32_t exportTo(const std::filesystem::path& path, const SyncInfo& info, float fps, bool linear, bool isDF,
                     AAFWriter::AAFType type) {
        // The writer lives for this call only. A writer holds the library while it exists and a
        // second one cannot load it meanwhile, so it has to be gone before the next export.
        AAFWriter writer(AAF_LIBRARY_PATH);
        int32_t code = writer.newFile(path.string(), nullptr, nullptr, nullptr);
        // The file's stem becomes the timeline name: Take.aaf gives a composition mob called "Take
        // SyncMap".
        if (code >= 0) code = writer.writeData(info, path.stem().string(), fps, linear, isDF, type);
        if (code >= 0) code = writer.closeFile();
        return code;
    }
    TempDir dir;
};

// Exports one camera file and one sound file, then follows the report from the composition through
// the master and file mobs to the physical sources. Fatal assertions guard the pointers and array
// sizes that later lines rely on.
TEST_F(AAFWriterTest, CameraAndSoundTimelineReadsBackWithResolvedSources) {
    const auto path = dir / "Take.aaf";
    ASSERT_EQ(exportTo(path, cameraAndSound(), 25.0f, true, false, AAFWriter::AMALink), 0);
    const auto read = readAaf(path);
    ASSERT_EQ(read.exitCode, 0) << read.raw;  // also: every source clip resolves

    const auto& ident = read.report["header"]["IdentificationList"][0];
    EXPECT_EQ(ident["CompanyName"], "Brannick");
    EXPECT_EQ(ident["ProductName"], "Velmora Sync Studio");
    EXPECT_EQ(ident["ProductVersionString"], "0.0.1");
    // One composition mob plus a physical, a file and a master mob for each of the two media
    // files: 1 + 2 × 3.
    EXPECT_EQ(aaf_test::mobsOf(read).size(), 7u);

    // Composition: TC1, one picture track, one sound track per channel of the sound file.
    const json* comp = mobNamed(read, "Take SyncMap");
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ((*comp)["class"], "CompositionMob");
    EXPECT_EQ((*comp)["UsageCode"], kTopLevel);
    ASSERT_EQ((*comp)["Slots"].size(), 4u);
    const json& tc = (*comp)["Slots"][0];
    EXPECT_EQ(tc["SlotName"], "TC1");
    EXPECT_EQ(tc["Segment"]["class"], "Timecode");
    EXPECT_EQ(tc["Segment"]["Start"], 900000);  // 10:00:00:00 at 25
    EXPECT_EQ(tc["Segment"]["FPS"], 25);
    EXPECT_EQ(tc["Segment"]["Length"], 250);
    // Slot IDs run on across the kinds of track: TC1 is 1, the picture track 2 and the two sound
    // lanes 3 and 4. PhysicalTrackNumber starts again at 1 for each kind.
    const json& pic = *slotWithId(*comp, 2);
    EXPECT_EQ(pic["PhysicalTrackNumber"], 1);
    EXPECT_EQ(pic["Segment"]["DataDefinition"], "Picture");
    EXPECT_EQ(pic["Segment"]["Components"][0]["Length"], 250);
    EXPECT_EQ(pic["Segment"]["Components"][0]["SourceMobSlotID"], 1);
    // Sound slots count in samples, not frames, so 10 s is 10 × 48000 = 480000. The sound file has
    // no picture, which makes its channels slots 1 and 2 of its master mob.
    for (int lane : {0, 1}) {
        const json& snd = *slotWithId(*comp, 3 + lane);
        EXPECT_EQ(snd["PhysicalTrackNumber"], lane + 1);
        EXPECT_EQ(snd["EditRate"]["Numerator"], 48000);
        EXPECT_EQ(snd["Segment"]["DataDefinition"], "Sound");
        const json& clip = snd["Segment"]["Components"][0];
        EXPECT_EQ(clip["Length"], 480000);
        EXPECT_EQ(clip["StartTime"], 24000);  // 0.5 s in, in samples
        EXPECT_EQ(clip["SourceMobSlotID"], lane + 1);
    }

    // Camera file: physical with TC1 at the file's timecode, file mob with both descriptors.
    const json* camPhys = mobNamed(read, "C001.PHYS");
    ASSERT_NE(camPhys, nullptr);
    EXPECT_EQ((*camPhys)["EssenceDescription"]["class"], "TapeDescriptor");
    // The /Volumes folder is dropped and the space is percent-encoded.
    EXPECT_EQ((*camPhys)["EssenceDescription"]["Locator"][0]["URLString"], "file:///Card%20A/C001.mov");
    // Slot names with their physical numbers. The numbers count within a kind, so TC1, V1 and A1
    // all have 1 and only the second sound channel has 2.
    const std::vector<std::pair<std::string, int>> camPhysSlots = {{"TC1", 1}, {"V1", 1}, {"A1", 1}, {"A2", 2}};
    ASSERT_EQ((*camPhys)["Slots"].size(), camPhysSlots.size());
    for (std::size_t i = 0; i < camPhysSlots.size(); ++i) {
        EXPECT_EQ((*camPhys)["Slots"][i]["SlotName"], camPhysSlots[i].first);
        EXPECT_EQ((*camPhys)["Slots"][i]["PhysicalTrackNumber"], camPhysSlots[i].second);
        EXPECT_EQ((*camPhys)["Slots"][i]["SlotID"], i + 1);
    }
    EXPECT_EQ((*camPhys)["Slots"][0]["Segment"]["Start"], 900000);

    // The file mob and the master mob are both named C001, so mobNamed would give just the first
    // of them. Both are collected here and told apart by class, whichever comes first. The
    // pointers refer into read.report and stay valid while read is unchanged.
    std::vector<const json*> camMobs;
    for (const auto& mob : aaf_test::mobsOf(read)) {
        if (mob["Name"] == "C001") camMobs.push_back(&mob);
    }
    ASSERT_EQ(camMobs.size(), 2u);
    const json& camFile = *camMobs[(*camMobs[0])["class"] == "SourceMob" ? 0 : 1];
    const json& camMaster = *camMobs[(*camMobs[0])["class"] == "MasterMob" ? 0 : 1];
    const json& multiple = camFile["EssenceDescription"];
    EXPECT_EQ(multiple["class"], "MultipleDescriptor");
    // The file mob's descriptor runs at the picture rate, with one nested descriptor for the
    // picture and one for the sound track.
    EXPECT_EQ(multiple["SampleRate"]["Numerator"], 25);
    ASSERT_EQ(multiple["FileDescriptors"].size(), 2u);
    const json& cdci = multiple["FileDescriptors"][0];
    EXPECT_EQ(cdci["class"], "CDCIDescriptor");
    EXPECT_EQ(cdci["StoredWidth"], 1920);
    EXPECT_EQ(cdci["StoredHeight"], 1080);
    // 1920 × 1080 reduced by the common divisor 120.
    EXPECT_EQ(cdci["ImageAspectRatio"], (json{{"Numerator", 16}, {"Denominator", 9}}));
    EXPECT_EQ(cdci["Length"], 250);
    EXPECT_EQ(cdci["ContainerFormat"], "AAFKLV");
    EXPECT_EQ(cdci["VideoLineMap"], (json{0, 1}));
    const json& pcm = multiple["FileDescriptors"][1];
    EXPECT_EQ(pcm["class"], "PCMDescriptor");
    EXPECT_EQ(pcm["Channels"], 2);
    // 2 channels × 2 bytes per 16-bit sample.
    EXPECT_EQ(pcm["BlockAlign"], 4);  // not a Wave file
    EXPECT_EQ(pcm["AudioRefLevel"], -20);
    EXPECT_EQ(pcm["DialNorm"], 27);
    // V1, A1 and A2: a master mob has no timecode slot, so its slot IDs are one lower than those
    // of a physical mob that has TC1.
    EXPECT_EQ(camMaster["Slots"].size(), 3u);
    EXPECT_EQ(camMaster["Slots"][0]["SlotName"], "V1");
    EXPECT_EQ(camMaster["Slots"][2]["SlotName"], "A2");

    // Sound file without timecode: TC1 at 01:00:00:00 of the composition rate, Wave PCM.
    const json* sndPhys = mobNamed(read, "S#1.PHYS");
    ASSERT_NE(sndPhys, nullptr);
    // The # must be escaped as %23, because in a URL a bare one would begin the fragment and cut
    // the file name short.
    EXPECT_EQ((*sndPhys)["EssenceDescription"]["Locator"][0]["URLString"], "file:///Drive/S%231.wav");
    EXPECT_EQ((*sndPhys)["Slots"][0]["SlotName"], "TC1");
    // One hour at the composition's 25 fps: 3600 × 25 = 90000 frames.
    EXPECT_EQ((*sndPhys)["Slots"][0]["Segment"]["Start"], 90000);
    EXPECT_EQ((*sndPhys)["Slots"][0]["Segment"]["FPS"], 25);
    EXPECT_EQ((*sndPhys)["Slots"][1]["PhysicalTrackNumber"], 1);
    EXPECT_EQ((*sndPhys)["Slots"][2]["PhysicalTrackNumber"], 2);
    // The master mob shares the name S#1, so the class is needed as well to pick out the file mob.
    for (const auto& mob : aaf_test::mobsOf(read)) {
        if (mob["Name"] == "S#1" && mob["class"] == "SourceMob") {
            const json& wav = mob["EssenceDescription"];
            EXPECT_EQ(wav["class"], "PCMDescriptor");
            // 2 channels × 3 bytes per 24-bit sample make 6 bytes, and 48000 of these blocks per
            // second give the 288000 below.
            EXPECT_EQ(wav["BlockAlign"], 6);
            EXPECT_EQ(wav["AverageBPS"], 288000);
            EXPECT_EQ(wav["QuantizationBits"], 24);
            EXPECT_EQ(wav["Length"], 480000);
        }
    }
}

// Exports the same timeline as the first test in the other AAF type, where the physical sources
// carry an ImportDescriptor in place of the TapeDescriptor.
TEST_F(AAFWriterTest, BatchImportGivesPhysicalSourcesImportDescriptors) {
    const auto path = dir / "Batch.aaf";
    // The timeline data still holds the 10 h start, so the zero timecode checked at the end comes
    // from passing false for linear.
    ASSERT_EQ(exportTo(path, cameraAndSound(), 25.0f, false, false, AAFWriter::BatchImport), 0);
    const auto read = readAaf(path);
    ASSERT_EQ(read.exitCode, 0) << read.raw;
    for (const char* name : {"C001.PHYS", "S#1.PHYS"}) {
        const json* phys = mobNamed(read, name);
        ASSERT_NE(phys, nullptr) << name;
        EXPECT_EQ((*phys)["EssenceDescription"]["class"], "ImportDescriptor") << name;
        EXPECT_EQ((*phys)["EssenceDescription"]["Locator"].size(), 1u);
    }
    // Without the linear time mode the composition's timecode starts at 00:00:00:00.
    EXPECT_EQ((*mobNamed(read, "Batch SyncMap"))["Slots"][0]["Segment"]["Start"], 0);
}

// Puts overlapping, nested and unordered segments on one picture track and checks the resulting
// run of clips and fillers. All of them use the same file, and each has a different source start,
// so the StartTime of a clip tells which segment it came from.
TEST_F(AAFWriterTest, SequencesPlaceEachSegmentAtItsOwnStart) {
    auto cam = movie("/media/C002.mov", "");
    SyncInfo info;
    info.exactLength = Time(10, 1);
    info.videoSyncTracks = {{
                                segment(cam, Time(2, 1), Time(3, 1)),                            // cut at 4 by the next
                                segment(cam, Time(4, 1), Time(2, 1), 0, Time(10, 1)),            // keeps its start
                                segment(cam, Time(7, 1), Time(2, 1), 0, Time(20, 1)),            // split by the next
                                segment(cam, Time(37, 5), Time(2, 5), 0, Time(30, 1)),           // inside the one before
                                segment(cam, Time(), Time(1, 1), 0, Time(40, 1)),                // out of order
                            },
                            {}};
    // One entry is enough, since every segment refers to the same record.
    info.fileInfoMap = {{cam->sourceURL, cam}};
    const auto path = dir / "Gaps.aaf";
    ASSERT_EQ(exportTo(path, info, 25.0f, false, false, AAFWriter::AMALink), 0);
    const auto read = readAaf(path);
    ASSERT_EQ(read.exitCode, 0) << read.raw;
    const json& comp = *mobNamed(read, "Gaps SyncMap");
    const json& parts = (*slotWithId(comp, 2))["Segment"]["Components"];
    // At 25 fps, the segment at 7 s for 2 s from source second 20 is interrupted from 7.4 s to 7.8
    // s. Its first piece is 0.4 s, or 10 frames from source frame 500. The rest resumes 0.8 s
    // after its start, so at frame 500 + 20 = 520, and lasts 1.2 s, or 30 frames.
    struct Part {
        const char* kind;
        int length;
        int in;  // source frame of a clip
    };
    // Gaps become fillers; an overlapped clip gives way where the later one begins and goes on
    // after it from the matching source frame; the track is filled up to the timeline length.
    const Part expected[] = {{"SourceClip", 25, 1000}, {"Filler", 25, 0},      {"SourceClip", 50, 0},
                             {"SourceClip", 50, 250},  {"Filler", 25, 0},      {"SourceClip", 10, 500},
                             {"SourceClip", 10, 750},  {"SourceClip", 30, 520}, {"Filler", 25, 0}};
    // The expected lengths add up to 250 frames, the full 10 s. The first overlapped clip has no
    // second piece, because it ends at 5 s while the clip that cuts it runs until 6 s.
    ASSERT_EQ(parts.size(), std::size(expected)) << parts.dump();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(parts[i]["class"], expected[i].kind) << i;
        EXPECT_EQ(parts[i]["Length"], expected[i].length) << i;
        // Fillers have no source position, so their in value in the table is not compared.
        if (parts[i]["class"] == "SourceClip") EXPECT_EQ(parts[i]["StartTime"], expected[i].in) << i;
    }
    // An empty video sync track is an empty sequence, without a filler.
    const json& empty = *slotWithId(comp, 3);
    EXPECT_EQ(empty["PhysicalTrackNumber"], 2);
    EXPECT_TRUE(empty["Segment"]["Components"].empty());
    // A movie without timecode has no TC1; its picture slot is slot 1.
    const json& phys = *mobNamed(read, "C002.PHYS");
    EXPECT_EQ(phys["Slots"][0]["SlotName"], "V1");
    EXPECT_EQ(phys["Slots"][0]["SlotID"], 1);
}

// Exports a camera's own stereo sound twice, with automatic muting of the timecode channel off and
// on. With it on, the marked channel must vanish from both the composition and the master mob,
// while the other channel keeps its slot number.
TEST_F(AAFWriterTest, CameraAudioLanesPointAtMasterSlotsAndSkipTheMutedLtcChannel) {
    for (bool mute : {false, true}) {
        auto cam = movie("/media/C003.mov", "01:00:00:00");
        // The mask has one bit per channel, starting with bit 0 for channel 1, so the value 2
        // (binary 10) marks the second channel.
        cam->audioTracks[0].channelMuteMask = 2;  // LTC on channel 2
        SyncInfo info;
        info.exactLength = Time(10, 1);
        info.syncSetting.autoMuteAudioTCChannel = mute;
        info.videoSyncTracks = {{segment(cam, Time(), Time(10, 1))}};
        // Source track 2 is the movie's sound track; track 1 is its picture.
        info.audioSyncTracks = {{segment(cam, Time(), Time(10, 1), 2)}};
        info.fileInfoMap = {{cam->sourceURL, cam}};
        const auto path = dir / (mute ? "Muted.aaf" : "Open.aaf");
        ASSERT_EQ(exportTo(path, info, 25.0f, false, false, AAFWriter::AMALink), 0);
        const auto read = readAaf(path);
        ASSERT_EQ(read.exitCode, 0) << read.raw;
        const json& comp = *mobNamed(read, path.stem().string() + " SyncMap");
        // TC1, the picture track and one lane per channel that is kept: 3 slots when muted,
        // otherwise 4.
        ASSERT_EQ(comp["Slots"].size(), mute ? 3u : 4u) << mute;
        // Slot 1 of the master mob is the picture, so the first sound channel is slot 2 and the
        // second is slot 3.
        EXPECT_EQ((*slotWithId(comp, 3))["Segment"]["Components"][0]["SourceMobSlotID"], 2);
        if (!mute) EXPECT_EQ((*slotWithId(comp, 4))["Segment"]["Components"][0]["SourceMobSlotID"], 3);
        for (const auto& mob : aaf_test::mobsOf(read)) {
            if (mob["class"] != "MasterMob") continue;
            EXPECT_EQ(mob["Slots"].size(), mute ? 2u : 3u);
            EXPECT_EQ(slotWithId(mob, 3) != nullptr, !mute);
        }
    }
}

TEST_F(AAFWriterTest, TracksOfDifferentChannelCountsNumberChannelsCumulatively) {
    // A camera file with a mono track (source track 2) before a stereo one (source track 3).
    auto cam = movie("/media/C004.mov", "01:00:00:00");
    // Changed before the copy below, so the second track takes over the sample rate and bit depth
    // and replaces just the ID and the channel count.
    cam->audioTracks[0].channelCount = 1;
    AudioTrack stereo = cam->audioTracks[0];
    stereo.sourceTrackID = 3;
    stereo.channelCount = 2;
    cam->audioTracks.push_back(stereo);
    SyncInfo info;
    info.exactLength = Time(10, 1);
    info.videoSyncTracks = {{segment(cam, Time(), Time(10, 1))}};
    // The stereo track is placed before the mono one, the reverse of their order in the file.
    // Composition slots follow the sync tracks and master slots follow the file, so a mix-up of
    // the two orders shows.
    info.audioSyncTracks = {{segment(cam, Time(), Time(10, 1), 3)}, {segment(cam, Time(), Time(10, 1), 2)}};
    info.fileInfoMap = {{cam->sourceURL, cam}};
    const auto path = dir / "Mixed.aaf";
    ASSERT_EQ(exportTo(path, info, 25.0f, false, false, AAFWriter::AMALink), 0);
    const auto read = readAaf(path);
    ASSERT_EQ(read.exitCode, 0) << read.raw;  // every lane's source clip resolves

    // Composition slots 3 and 4: the stereo channels; slot 5: the mono channel.
    const json& comp = *mobNamed(read, "Mixed SyncMap");
    // The master mob has V1 in slot 1, the mono channel in slot 2 and the stereo pair in slots 3
    // and 4. In the composition the pair comes first, in slots 3 and 4, which leaves slot 5 for
    // the mono channel.
    const std::pair<int, int> lanes[] = {{3, 3}, {4, 4}, {5, 2}};  // composition slot, master slot
    for (const auto& [slot, masterSlot] : lanes) {
        EXPECT_EQ((*slotWithId(comp, slot))["Segment"]["Components"][0]["SourceMobSlotID"], masterSlot) << slot;
    }
    // Each channel has its own name and physical number on the source mobs.
    const std::vector<std::pair<std::string, int>> channels = {{"A1", 1}, {"A2", 2}, {"A3", 3}};
    for (const auto& mob : aaf_test::mobsOf(read)) {
        if (mob["class"] == "CompositionMob") continue;
        // The number of slots before the first sound channel, which differs because only the
        // physical mob has a timecode slot here.
        const std::size_t skip = mob["Name"] == "C004.PHYS" ? 2 : 1;  // TC1 and V1, or V1
        ASSERT_EQ(mob["Slots"].size(), skip + channels.size()) << mob["Name"];
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const json& slot = mob["Slots"][skip + c];
            EXPECT_EQ(slot["SlotName"], channels[c].first) << mob["Name"];
            EXPECT_EQ(slot["PhysicalTrackNumber"], channels[c].second) << mob["Name"];
        }
    }
}

TEST_F(AAFWriterTest, FailuresReturnNegativeCodesAndWriteNoFile) {
    struct Case {
        const char* what;
        std::filesystem::path path;
        SyncInfo info;
        float fps;
        bool isDF;
        int32_t expected;
    };
    const Case cases[] = {
        {"non-standard rate", dir / "rate.aaf", cameraAndSound(), 26.0f, false, -1},
        {"25 fps has no drop frame", dir / "df.aaf", cameraAndSound(), 25.0f, true, -1},
        {"empty result", dir / "empty.aaf", SyncInfo{}, 25.0f, false, -1},
        {"missing folder", dir / "no" / "such" / "x.aaf", cameraAndSound(), 25.0f, false, AAFRESULT_BADOPEN},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so text logged by an earlier case cannot satisfy the
        // checks of a later one.
        LogCapture log;
        EXPECT_EQ(exportTo(c.path, c.info, c.fps, false, c.isDF, AAFWriter::AMALink), c.expected) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.what;
        // The general code -1 has no library message to look for. A library result code must be
        // logged with its number, name and explanation.
        if (c.expected != -1) {
            EXPECT_NE(log.text().find("aafwriter line: "), std::string::npos) << log.text();
            EXPECT_NE(log.text().find("error_code: " + std::to_string(c.expected) +
                                      " message: AAFRESULT_BADOPEN: The file could not be created in its folder."),
                      std::string::npos)
                << log.text();
        }
    }
    // Nothing is left in the folder, not even a temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// A recording the format cannot hold fails the export with its path and reason; nothing is
// written, and the next export of the same writer starts clean.
TEST_F(AAFWriterTest, ARecordTheFormatCannotHoldFailsTheExport) {
    // Builds a fresh sound file record on each call and overrides just the format of its single
    // track, so the cases do not affect one another.
    const auto oneTrack = [](int32_t rate, int16_t channels, int16_t bits) {
        auto file = wave("/sound/odd.wav");
        file->audioTracks.front().sampleRate = rate;
        file->audioTracks.front().channelCount = channels;
        file->audioTracks.front().bitDepth = bits;
        return file;
    };
    auto trackless = wave("/sound/odd.wav");
    trackless->audioTracks.clear();
    // 1000 Hz is refused here while 1001 Hz is accepted further down, which fixes the lower limit.
    // Bytes per second come to 2147483647 × 6 = 12884901882 in the third case and 65535 × 1 ×
    // 48000 = 3145680000 in the fourth, both above the signed 32-bit maximum of 2147483647. A
    // channel count of -1 is reported as its unsigned 16-bit value, 65535.
    const struct {
        std::shared_ptr<MediaFileInfo> odd;
        const char* reason;
    } cases[] = {
        {oneTrack(1000, 2, 24), "(sample rate 1000 Hz)"},
        {oneTrack(1, 2, 24), "(sample rate 1 Hz)"},
        {oneTrack(2147483647, 2, 24), "(2 channels of 24 bits at 2147483647 Hz)"},
        {oneTrack(48000, -1, 8), "(65535 channels of 8 bits at 48000 Hz)"},
        {trackless, "(no picture or sound track)"},
    };
    // Shared by all the cases and by the good export after them, so a refused record must leave
    // the writer able to open a new file.
    AAFWriter writer(AAF_LIBRARY_PATH);
    const auto path = dir / "odd.aaf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        SyncInfo info = cameraAndSound();
        info.fileInfoMap[c.odd->sourceURL] = c.odd;
        // The odd file joins a timeline that exports without trouble by itself, on a sound track
        // of its own, so the refusal can come only from this record.
        info.audioSyncTracks.push_back({segment(c.odd, Time(), Time(10, 1), 1)});
        ASSERT_GE(writer.newFile(path.string(), nullptr, nullptr, nullptr), 0);
        // After a failure here closeFile is not called: writeData has already closed its file
        // unsaved, and the next round goes straight to newFile.
        EXPECT_EQ(writer.writeData(info, "odd", 25.0f, false, false, AAFWriter::AMALink), -1);
        EXPECT_EQ(writer.getErrorReason(), std::string("AAF cannot hold /sound/odd.wav ") + c.reason);
        // neither the target nor the library's staging folder
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    // 1001 Hz is a sample rate: the whole timeline is written, by the same writer
    SyncInfo withLowRate = cameraAndSound();
    auto low = oneTrack(1001, 2, 24);
    withLowRate.fileInfoMap[low->sourceURL] = low;
    withLowRate.audioSyncTracks.push_back({segment(low, Time(), Time(10, 1), 1)});
    ASSERT_GE(writer.newFile(path.string(), nullptr, nullptr, nullptr), 0);
    ASSERT_GE(writer.writeData(withLowRate, "odd", 25.0f, false, false, AAFWriter::AMALink), 0);
    ASSERT_EQ(writer.closeFile(), 0);
    const auto read = aaf_test::readAaf(path);
    ASSERT_EQ(read.exitCode, 0) << read.raw;
    // All three files must be present: the low-rate one was added without displacing the other
    // two.
    EXPECT_NE(aaf_test::mobNamed(read, "C001"), nullptr);
    EXPECT_NE(aaf_test::mobNamed(read, "S#1"), nullptr);
    EXPECT_NE(aaf_test::mobNamed(read, "odd"), nullptr);
}

TEST_F(AAFWriterTest, FailedExportLeavesNothingAndTheNextStartsClean) {
    auto folderIsEmpty = [this] { return std::filesystem::is_empty(dir.path()); };
    AAFWriter writer(AAF_LIBRARY_PATH);  // one writer for every export, as in the engine
    // A code of 0 means the library was loaded; the later results depend on that.
    ASSERT_EQ(writer.getErrorCode(), 0);
    EXPECT_EQ(writer.closeFile(), 0);  // no file open: nothing happens
    // The byte 0xFF can never occur in UTF-8, so converting the path throws, and it must do so
    // before anything is created in the folder.
    EXPECT_THROW(writer.newFile((dir / "\xff.aaf").string(), nullptr, nullptr, nullptr), std::range_error);
    EXPECT_TRUE(folderIsEmpty());
    EXPECT_EQ(writer.newFile((dir / "no" / "x.aaf").string(), nullptr, nullptr, nullptr), AAFRESULT_BADOPEN);

    // A write that fails, by code or by exception, closes its file unsaved at once: the engine
    // calls no closeFile then, and nothing may stay in the folder.
    auto orphan = cameraAndSound();
    // The video segment still points at its record, but the lookup by URL now fails, which gives a
    // write that ends in an exception instead of a code.
    orphan.fileInfoMap.erase("/Volumes/Card A/C001.mov");
    ASSERT_EQ(writer.newFile((dir / "a.aaf").string(), nullptr, nullptr, nullptr), 0);
    // 24.5 is not a rate the writer accepts, so this write fails by return code.
    EXPECT_EQ(writer.writeData(cameraAndSound(), "a", 24.5f, false, false, AAFWriter::AMALink), -1);
    EXPECT_TRUE(folderIsEmpty());
    // Differs from the closeFile before any newFile, which returned 0: once a write has failed,
    // closing must not look like a finished export.
    EXPECT_EQ(writer.closeFile(), -1);
    ASSERT_EQ(writer.newFile((dir / "b.aaf").string(), nullptr, nullptr, nullptr), 0);
    EXPECT_THROW(writer.writeData(orphan, "b", 25.0f, false, false, AAFWriter::AMALink), std::out_of_range);
    EXPECT_TRUE(folderIsEmpty());
    EXPECT_EQ(writer.closeFile(), -1);  // not a success: nothing was written

    // The next export works.
    ASSERT_EQ(writer.newFile((dir / "c.aaf").string(), nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(writer.writeData(cameraAndSound(), "c", 25.0f, false, false, AAFWriter::AMALink), 0);
    ASSERT_EQ(writer.closeFile(), 0);
    const auto read = readAaf(dir / "c.aaf");
    ASSERT_EQ(read.exitCode, 0) << read.raw;
    EXPECT_NE(mobNamed(read, "c SyncMap"), nullptr);
    // The exported file is the sole entry, so neither the failed attempts nor the staging of this
    // one left anything behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The three texts are independent: a null one gets its default while the given ones are used as
// they are. No writeData is called, so this also shows that a file without a timeline can be
// closed and read back.
TEST_F(AAFWriterTest, ProductIdentificationTakesEachGivenText) {
    struct Case {
        const char* version;
        const char* product;
        const char* company;
        const char* expected[3];  // version, product, company
    };
    const Case cases[] = {
        {nullptr, nullptr, "Other Co", {"0.0.1", "Velmora Sync Studio", "Other Co"}},
        {"2.1", "Tool", nullptr, {"2.1", "Tool", "Brannick"}},
    };
    for (const Case& c : cases) {
        // Both cases use the same path, so the second export also has to replace an existing file.
        const auto path = dir / "ident.aaf";
        {
            // The inner scope destroys the writer before the file is read and before the next
            // round loads the library again.
            AAFWriter writer(AAF_LIBRARY_PATH);
            ASSERT_EQ(writer.newFile(path.string(), c.version, c.product, c.company), 0);
            ASSERT_EQ(writer.closeFile(), 0);
        }
        const auto read = readAaf(path);
        ASSERT_EQ(read.exitCode, 0) << read.raw;
        const auto& ident = read.report["header"]["IdentificationList"][0];
        EXPECT_EQ(ident["ProductVersionString"], c.expected[0]);
        EXPECT_EQ(ident["ProductName"], c.expected[1]);
        EXPECT_EQ(ident["CompanyName"], c.expected[2]);
    }
}

// Checks the search for the library and its exclusive use. The scopes matter: the first writer
// must be destroyed, and so release the library, before the next block can load it.
TEST(AAFWriterLoad, WrongPathFallsBackToTheExecutableFolder) {
    LogCapture log;
    {
        AAFWriter writer("/nonexistent/libcom-api.so");
        EXPECT_EQ(writer.getErrorCode(), 0);  // the test program's folder holds the library
        // Both attempts are logged, first the given path and then the same file name in the
        // program's own folder.
        const std::string text = log.text();
        EXPECT_NE(text.find("aaf load path: /nonexistent/libcom-api.so"), std::string::npos);
        EXPECT_NE(text.find("aaf load path: " + GetBoundleExecutablePath() + "libcom-api.so"), std::string::npos);
    }
    {
        // While one writer holds the library, another cannot load it; the holder keeps it.
        AAFWriter first(AAF_LIBRARY_PATH);
        ASSERT_EQ(first.getErrorCode(), 0);
        TempDir dir;
        {
            // Without a library of its own a writer fails every export with the load's code.
            LogCapture log;
            // Created while first is alive, so its load fails. The constructor does not throw; the
            // code is kept and can be read with getErrorCode.
            AAFWriter second(AAF_LIBRARY_PATH);
            EXPECT_EQ(second.getErrorCode(), AAFRESULT_DLL_ALREADY_LOADED);
            // Asked twice to show that the load error is not used up by the first call.
            for (int attempt = 0; attempt < 2; ++attempt) {
                EXPECT_EQ(second.newFile((dir / "y.aaf").string(), nullptr, nullptr, nullptr),
                          AAFRESULT_DLL_ALREADY_LOADED);
            }
            EXPECT_NE(log.text().find("): error_code: " + std::to_string(AAFRESULT_DLL_ALREADY_LOADED) + "\n"),
                      std::string::npos)
                << log.text();
            EXPECT_FALSE(std::filesystem::exists(dir / "y.aaf"));
        }
        // By now the second writer has been destroyed, and this must not have unloaded the library
        // that first still uses.
        EXPECT_EQ(first.newFile((dir / "x.aaf").string(), nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(first.closeFile(), 0);
    }
    // Success has no message; an error gives the name of its code, a colon and a sentence.
    EXPECT_EQ(getErrorCodeMessage(0), "");
    EXPECT_EQ(getErrorCodeMessage(AAFRESULT_DLL_NOT_LOADED), "AAFRESULT_DLL_NOT_LOADED: The AAF library is not loaded.");
}

TEST(AAFWriterUri, VolumesFolderIsDropped) {
    // Only a leading /Volumes followed by a slash is removed, so /VolumesX and a bare /Volumes
    // stay. The space is still plain here, while the exported locator shows %20: escaping is not
    // part of this function's result.
    const std::pair<const char*, const char*> cases[] = {
        {"/Volumes/Card A/C001.mov", "file:///Card A/C001.mov"},
        {"/VolumesX/a.wav", "file:///VolumesX/a.wav"},
        {"/Volumes", "file:///Volumes"},
        {"/home/user/a.wav", "file:///home/user/a.wav"},
    };
    for (const auto& [path, uri] : cases) EXPECT_EQ(AAFWriter::makeResourceUri(path), uri) << path;
}

}  // namespace
