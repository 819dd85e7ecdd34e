/*
 * Checks how getFileTC() settles a file's start timecode, rate and drop-frame flag when the
 * broadcast wave reading, the tags, a sample time reference and an iXML rate line disagree or are
 * absent. The tests fill a MediaFileInfo by hand or through readWave(), call getFileTC() and read
 * the same record back, because the answer is written into it. A valid wave reading beats a tag, a
 * tag beats a bare time reference, and a start beyond one day places nothing.
 */
#include "MediaFileDecoder/ffmpeg/fileTimecode.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/bwfReader.h"
#include "support/testSupport.h"

namespace {

using keelwork_test::TempDir;
namespace fs = std::filesystem;

// The bext chunk gets the sample count since midnight and a SPEED line for 25 fps non-drop. The
// result of ffmpeg is not looked at here, so callers assert bwf.valid before testing anything
// else.
fs::path makeBwf(const TempDir& dir, const std::string& name, const std::string& timeReference) {
    const auto path = dir / name;
    keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=d=0.1:sample_rate=48000", "-c:a", "pcm_s16le", "-write_bext",
                           "1", "-metadata", "time_reference=" + timeReference, "-metadata",
                           "description=sSPEED=025.000-ND", path.string()});
    return path;
}

// Must run before getFileTC(), which works on the stored reading. The 48000 Hz track is added
// without looking at the file, so a fixture with another rate would need its own track.
void readWave(MediaFileInfo& info, const fs::path& path) {
    info.timeCode.bwf = sync_timecode::read_bwf(path.string());
    AudioTrack track;
    track.sampleRate = 48000;
    info.audioTracks.push_back(track);
}

TEST(FileTimecode, ValidBwfDecides) {
    TempDir dir;
    MediaFileInfo info;
    // 172800000 samples at 48000 Hz are 3600 s, hence 01:00:00:00 below.
    readWave(info, makeBwf(dir, "take.wav", "172800000"));
    ASSERT_TRUE(info.timeCode.bwf.valid) << info.timeCode.bwf.status;
    info.timeCode.fileTC = "05:00:00:00";  // what a tag said: the BWF reading wins
    // Differs from the 25 in the SPEED line, so the checks show that the rate is replaced along
    // with the text.
    info.timeCode.fileTcFPS = 24.0f;
    getFileTC(info, (dir / "take.wav").string());
    EXPECT_EQ(info.timeCode.fileTC, "01:00:00:00");
    EXPECT_EQ(info.timeCode.fileTcFPS, 25.0f);
    EXPECT_FALSE(info.timeCode.isDF);
    EXPECT_EQ(info.timeCode.timeReference, 172800000);
    EXPECT_EQ(info.frameRate, 25.0f);
}

TEST(FileTimecode, BwfTimeReferenceBeyondOneDayIsUntimed) {
    TempDir dir;
    MediaFileInfo info;
    // 90000 s at 48000 Hz is a start of 25 hours. read_bwf() still calls it valid; it is
    // getFileTC() that withdraws the reading.
    readWave(info, makeBwf(dir, "late.wav", std::to_string(48000LL * (86400 + 3600))));
    ASSERT_TRUE(info.timeCode.bwf.valid) << info.timeCode.bwf.status;
    getFileTC(info, (dir / "late.wav").string());
    EXPECT_EQ(info.timeCode.fileTC, "");
    EXPECT_EQ(info.timeCode.fileTcFPS, 0.0f);
    EXPECT_EQ(info.timeCode.timeReference, -1);
    EXPECT_FALSE(info.timeCode.bwf.valid);  // it places nothing either
    EXPECT_EQ(info.timeCode.bwf.status, "time_reference_beyond_one_day");
    EXPECT_FALSE(info.exactTime(DoubleTimecodeMode::Auto, false));

    // With a timecode in its tags the file is placed by that, where its label says.
    MediaFileInfo tagged;
    readWave(tagged, dir / "late.wav");
    tagged.timeCode.fileTC = "10:00:00:00";
    tagged.timeCode.fileTcFPS = 25.0f;
    getFileTC(tagged, (dir / "late.wav").string());
    EXPECT_EQ(tagged.timeCode.fileTC, "10:00:00:00");
    EXPECT_FALSE(tagged.timeCode.bwf.valid);
    EXPECT_EQ(tagged.timeCode.bwf.status, "valid_file_tc");
    EXPECT_EQ(tagged.timeCode.bwf.warning, "file_tc_fallback: time_reference_beyond_one_day");
    EXPECT_EQ(tagged.exactTime(DoubleTimecodeMode::Auto, false), sync_timecode::Time(36000, 1));
    EXPECT_EQ(tagged.getOffsetTimecodeString(DoubleTimecodeMode::FileTC), "10:00:00:00");
}

TEST(FileTimecode, WaveFallsBackToTagTimecodeOnlyWhenStructureIsSound) {
    TempDir dir;
    const auto plain = dir / "plain.wav";
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=d=0.1", "-c:a", "pcm_s16le", plain.string()}));

    MediaFileInfo info;
    readWave(info, plain);
    ASSERT_EQ(info.timeCode.bwf.status, "missing_bext");
    info.timeCode.fileTC = "10:00:00:00";
    info.timeCode.fileTcFPS = 25.0f;
    getFileTC(info, plain.string());
    EXPECT_EQ(info.timeCode.fileTC, "10:00:00:00");
    EXPECT_EQ(info.timeCode.fileTcFPS, 25.0f);
    EXPECT_EQ(info.timeCode.bwf.source, "File-TC");
    EXPECT_EQ(info.timeCode.bwf.status, "valid_file_tc");
    EXPECT_EQ(info.timeCode.bwf.warning, "file_tc_fallback: missing_bext");
    EXPECT_EQ(info.timeCode.bwf.label, "10:00:00:00");

    const auto cut = dir / "cut.wav";
    // Forty bytes keep the RIFF and WAVE marks, so this still counts as a wave, but the size field
    // promises more than is left.
    keelwork_test::writeFile(cut, keelwork_test::readFile(plain).substr(0, 40));
    MediaFileInfo broken;
    readWave(broken, cut);
    ASSERT_TRUE(broken.timeCode.bwf.isWave);
    ASSERT_FALSE(broken.timeCode.bwf.structureValid);
    broken.timeCode.fileTC = "10:00:00:00";
    broken.timeCode.fileTcFPS = 25.0f;
    // Starts as true so that the last check proves the flag is cleared, not merely left at false.
    broken.timeCode.isDF = true;
    getFileTC(broken, cut.string());
    EXPECT_EQ(broken.timeCode.fileTC, "");
    EXPECT_EQ(broken.timeCode.fileTcFPS, 0.0f);
    EXPECT_FALSE(broken.timeCode.isDF);
}

TEST(FileTimecode, TimeReferenceOfOtherFiles) {
    const int64_t hour = 48000LL * 3600;
    struct Case {
        int64_t timeReference;
        const char* fileTC;
        int64_t keptReference;
    };
    // The path names no file, so the rate has to come from fileTcFPS. Zero is a real start at
    // midnight, while -1 means no reference. The untimed cases still pass their 25 fps on to
    // frameRate.
    const Case cases[] = {
        {hour, "01:00:00:00", hour},
        {0, "00:00:00:00", 0},
        {-1, "", -1},
        {hour * 25, "", -1},  // beyond one day: untimed
    };
    for (const auto& c : cases) {
        MediaFileInfo info;
        AudioTrack track;
        track.sampleRate = 48000;
        info.audioTracks.push_back(track);
        info.timeCode.fileTcFPS = 25.0f;
        info.timeCode.timeReference = c.timeReference;
        getFileTC(info, "/nonexistent");
        EXPECT_EQ(info.timeCode.fileTC, c.fileTC) << c.timeReference;
        EXPECT_EQ(info.timeCode.timeReference, c.keptReference);
        EXPECT_EQ(info.frameRate, 25.0f);
    }

    // The reference says one hour and the tag says two: the tag stays, and so does a frame rate
    // that is already set.
    MediaFileInfo tagged;
    tagged.timeCode.fileTC = "02:00:00:00";
    tagged.timeCode.timeReference = hour;
    tagged.frameRate = 50.0f;
    getFileTC(tagged, "/nonexistent");
    EXPECT_EQ(tagged.timeCode.fileTC, "02:00:00:00");
    EXPECT_EQ(tagged.frameRate, 50.0f);
}

TEST(FileTimecode, RateFromIxmlLine) {
    TempDir dir;
    struct Case {
        std::string content;
        float fps;
    };
    // The first rate element decides: a bare 25 is no fraction and yields 0 although a good
    // element follows. In the last case the element is on line two, inside the line limit, but
    // behind 17 MiB without a break, so the search must also end on the amount read.
    const Case cases[] = {
        {"junk\n<BWFXML><SPEED><TIMECODE_RATE>30000/1001</TIMECODE_RATE>\n", 29.97003f},
        {"<TIMECODE_RATE> 25 / 1 </TIMECODE_RATE>", 25.0f},
        {"<TIMECODE_RATE>25/0</TIMECODE_RATE>", 0.0f},
        {"<TIMECODE_RATE>25</TIMECODE_RATE>\n<TIMECODE_RATE>25/1</TIMECODE_RATE>\n", 0.0f},
        {std::string(100, '\n') + "<TIMECODE_RATE>25/1</TIMECODE_RATE>", 0.0f},  // past the first 100 lines
        {std::string(17u << 20, '\0') + "\n<TIMECODE_RATE>25/1</TIMECODE_RATE>", 0.0f},  // no line breaks
    };
    for (const auto& c : cases) {
        const auto file = dir / "ixml.bin";
        keelwork_test::writeFile(file, c.content);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FLOAT_EQ(calculateFileTcFPS(file.string()), c.fps) << c.content.substr(0, 60);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    EXPECT_EQ(calculateFileTcFPS((dir / "absent").string()), 0.0f);

    MediaFileInfo info;
    AudioTrack track;
    track.sampleRate = 48000;
    info.audioTracks.push_back(track);
    info.timeCode.timeReference = 48000LL * 3600;
    keelwork_test::writeFile(dir / "ixml.bin", "<TIMECODE_RATE>30000/1001</TIMECODE_RATE>\n");
    getFileTC(info, (dir / "ixml.bin").string());
    EXPECT_FLOAT_EQ(info.timeCode.fileTcFPS, 29.97003f);
    // 3600 s at 30000/1001 hold 107892 whole frames; counted 30 to the second, that is 3596 s and
    // 12 frames.
    EXPECT_EQ(info.timeCode.fileTC, "00:59:56:12");  // counted at 30000/1001, labelled without drop
}

}  // namespace
