/*
 * Exercises export version 100, which copies camera audio stream by stream into a folder beside
 * the timeline. The tests build a sync result with timecodeSync, using real ffmpeg movies where
 * copies are wanted, then save it and check the files on disk and the parsed XML. The copies come
 * before the timeline reaches its final name, so the failure tests check that an error at either
 * stage leaves the target as it was and no audio folder. A record with a single audio stream gets
 * no folder.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>

#include "common/stringUtils.h"
#include "fcpxmlTestSupport.h"
#include "shootFixture.h"
#include "support/logCapture.h"
#include "common/childProcess.h"
#include "support/testSupport.h"

namespace {

using namespace fcpxml_test;
using keelwork_test::TempDir;
namespace fs = std::filesystem;

// A movie with two stereo audio streams on disk and the record the probe would make of it.
struct TwoStreamMovie {
    // Declared before movie, because members are initialised in declaration order and the path is
    // built from dir.
    TempDir dir;
    fs::path movie = dir / "A001 #2.mov";
    SyncInfo info;

    explicit TwoStreamMovie(int streamsOnDisk = 2) {
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=1"};
        for (int i = 0; i < streamsOnDisk; ++i) {
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=" + std::to_string(440 * (i + 1)) + ":duration=1"});
        }
        // Input 0 is the picture and the tones follow it, hence the inclusive bound: two streams
        // give -map 0, 1 and 2.
        for (int i = 0; i <= streamsOnDisk; ++i) args.insert(args.end(), {"-map", std::to_string(i)});
        args.insert(args.end(), {"-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", movie.string()});
        EXPECT_TRUE(keelwork_test::ffmpeg(args));
        // The record claims two stereo streams whatever streamsOnDisk says, so a smaller value
        // gives a record that the file cannot satisfy.
        info = timecodeSync({camera(movie.string(), "01:00:00:00", 25, 1.0, {2, 2})}, {});
    }
};

TEST(DavinciExport, CopiesEveryAudioStreamBesideTheTimeline) {
    TwoStreamMovie shoot;
    const fs::path target = shoot.dir / "Day1.fcpxml";
    fs::create_directory(shoot.dir / "Day1.fcpxml.audio");  // taken: the next free name is used
    ASSERT_TRUE(writeExport(shoot.info, target.string(), {.version = 100}));

    const fs::path folder = shoot.dir / "Day1.fcpxml.audio-1";
    EXPECT_TRUE(fs::is_empty(shoot.dir / "Day1.fcpxml.audio"));
    EXPECT_FALSE(fs::exists(folder / "timeline.fcpxml"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(target.c_str()));
    EXPECT_STREQ(doc.child("fcpxml").attribute("version").value(), "1.7");
    for (int k = 1; k <= 2; ++k) {
        const std::string id = "asset_0_audio_" + std::to_string(k);
        const fs::path copy = folder / (id + ".mov");
        ASSERT_TRUE(fs::exists(copy)) << copy;
        // Ids count streams from 1 and ffprobe from 0, so asset_0_audio_1 is compared with a:0.
        // Equal packet sizes and hashes mean the stream was neither re-encoded nor swapped, as the
        // 440 and 880 Hz tones differ.
        EXPECT_EQ(packetDigest(copy, 0), packetDigest(shoot.movie, k - 1));
        const pugi::xml_node asset = doc.select_node(("//asset[@id='" + id + "']").c_str()).node();
        EXPECT_EQ(std::string(asset.attribute("src").value()), UrlEncode("file://" + copy.string()));
        EXPECT_STREQ(asset.attribute("start").value(), "0/1s");
        EXPECT_STREQ(asset.attribute("audioSources").value(), "1");
        EXPECT_STREQ(asset.attribute("audioChannels").value(), "2");
        EXPECT_FALSE(asset.attribute("hasVideo"));
    }
    // the project's camera audio reads the copies
    EXPECT_EQ(doc.select_nodes("//project//audio[@ref='asset_0_audio_1' or @ref='asset_0_audio_2']").size(), 2u);
}

TEST(DavinciExport, AFailedCopyLeavesTheOldTimelineAndNoFolder) {
    TwoStreamMovie shoot(1);  // the record names a second stream the file does not have
    const fs::path target = shoot.dir / "Day1.fcpxml";
    keelwork_test::writeFile(target, "previous export");
    EXPECT_FALSE(writeExport(shoot.info, target.string(), {.version = 100}));
    EXPECT_EQ(keelwork_test::readFile(target), "previous export");
    EXPECT_FALSE(fs::exists(shoot.dir / "Day1.fcpxml.audio"));
}

// The copies fit on the disk but the timeline does not: the failure names the step and then the
// system's reason, in the log and in what the export reports.
TEST(DavinciExport, AFailedStagedWriteSaysSoAndWhy) {
    TempDir dir;
    const fs::path movie = dir / "A001.mov";
    // Each stream holds about 8000 * 0.2 * 2 channels * 2 bytes = 6400 bytes of sound, well under
    // the 32768-byte limit set below.
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x18:rate=25:duration=0.2", "-f",
                                       "lavfi", "-i", "sine=r=8000:duration=0.2", "-f", "lavfi", "-i",
                                       "sine=r=8000:duration=0.2", "-map", "0", "-map", "1", "-map", "2", "-ac", "2",
                                       "-c:v", "mpeg4", "-c:a", "pcm_s16le", movie.string()}));
    // Enough recorders that the timeline is many times the size of the copies.
    std::vector<FilePtr> recorders;
    for (int i = 0; i < 200; ++i) {
        recorders.push_back(recorder("/shoot/S" + std::to_string(1000 + i) + ".wav", 48000LL * (3600 + 10 * i), 5));
    }
    const SyncInfo info = timecodeSync({camera(movie.string(), "01:00:00:00", 25, 0.2, {2, 2})}, recorders);
    const fs::path target = dir / "Day1.fcpxml";

    // The size limit and the signal setting apply to the whole process, and a lowered hard limit
    // cannot be raised again without privilege, so both are confined to a child that returns its
    // findings as one string.
    const auto child = keelwork_test::runInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
        // The limit bounds each file by itself, not their sum.
        const rlimit limit{32 << 10, 32 << 10};
        setrlimit(RLIMIT_FSIZE, &limit);
        keelwork_test::LogCapture log;
        // Driven by hand, since writeExport returns only the result of save and the failure reason
        // is read from the maker.
        FcpXMLMaker maker(static_cast<FcpXMLVersion>(100));
        maker.writeResource(info, "Day1", 1920, 1080, 25, false, false, false);
        maker.writeLibrary(info, "Day1", 25, 48000, false, false, true);
        const bool saved = maker.save(target.string());
        // If the expected log line is absent, the whole log takes the place of "logged", so the
        // failed comparison shows what was written instead.
        return std::string(saved ? "saved" : "failed") + "|" + maker.failureReason() + "|" +
               (log.text().find("FCPXML audio export failed: Cannot write staged FCPXML: write: File too large") !=
                        std::string::npos
                    ? "logged"
                    : log.text());
    });
    EXPECT_EQ(child.answer, "failed|Cannot write staged FCPXML: write: File too large|logged");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(dir / "Day1.fcpxml.audio"));
}

TEST(DavinciExport, WithoutSidecarsTheTimelineIsWrittenDirectly) {
    TempDir dir;
    const SyncInfo info = timecodeSync({camera("/m/A.mov", "01:00:00:00", 25, 4.0, {8})}, {});
    const fs::path target = dir / "Day1.fcpxml";
    ASSERT_TRUE(writeExport(info, target.string(), {.version = 100}));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(dir / "Day1.fcpxml.audio"));
}

}  // namespace
