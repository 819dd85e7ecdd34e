// Through the engine: real files imported, synced by timecode and exported in every flavour.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SyncSDK.h"
#include "common/stringUtils.h"
#include "fcpxmlTestSupport.h"
#include "support/oddMedia.h"
#include "support/testSupport.h"

namespace {

using namespace fcpxml_test;
using keelwork_test::TempDir;
using sync_timecode::Time;
namespace fs = std::filesystem;

// Makes three media files once and shares them between the tests of this suite. Tests also export
// into the same folder, so a file left behind by one test could be picked up by another that lists
// the folder.
class EngineExport : public ::testing::Test {
protected:
    // The names hold a space, a hash, a question mark and a non-ASCII letter, so the URLs in the
    // exports need escaping. The recorder's time_reference counts 48 kHz samples from midnight:
    // 1728024960 / 48000 = 36000.52 s, so it starts before both cameras and overlaps them.
    static void SetUpTestSuite() {
        dir = new TempDir;
        const auto& d = dir->path();
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=2", "-f",
                                           "lavfi", "-i", "sine=duration=2", "-ac", "2", "-c:v", "mpeg4", "-c:a",
                                           "pcm_s16le", "-timecode", "10:00:01:00", (d / "A001 #1.mov").string()}));
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=24000/1001:duration=1",
                                           "-c:v", "mpeg4", "-timecode", "10:00:02:00",
                                           (d / "B\xc3\xa9 002.mov").string()}));
        // starts half a frame after 10:00:00:12
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=duration=3:sample_rate=48000", "-ac", "2",
                                           "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata",
                                           "time_reference=1728024960", (d / "T01?.wav").string()}));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Static because the suite's set-up and tear-down are static, and a pointer so that the folder
    // is created when the suite starts rather than at program start.
    static TempDir* dir;
};

TempDir* EngineExport::dir = nullptr;

TEST_F(EngineExport, EveryFlavourPlacesEveryFileWhereTheSyncPutIt) {
    SyncSDK engine;
    std::vector<std::string> paths;
    // The list is taken before the first export, because the exports land in this same folder and
    // must not be imported as media.
    for (const auto& entry : fs::directory_iterator(dir->path())) paths.push_back(entry.path().string());
    for (const std::string& path : paths) ASSERT_TRUE(engine.importFile(path)) << path;
    const SyncInfo info = engine.sync(0);
    ASSERT_FALSE(info.videoSyncTracks.empty());
    ASSERT_FALSE(info.audioSyncTracks.empty());

    // Holds a set for each name because a file may appear as several segments, each with its own
    // start.
    std::map<std::string, std::set<std::int64_t>> expectedFrames;  // by file name, in 1/1000 s
    for (const auto* tracks : {&info.videoSyncTracks, &info.audioSyncTracks}) {
        for (const auto& track : *tracks) {
            for (const SyncFileInfo& segment : track) {
                // The key has to match the asset's name attribute, which has no suffix. Starts are
                // rounded by the same call as the placements read back below, so an exact start
                // and one moved to a frame boundary compare equal when they fall on the same
                // frame.
                expectedFrames[Desuffix(segment.fileInfo->file)].insert(
                    sync_timecode::nearest_frame(segment.exactStartPos, {25, 1, 25, false}));
            }
        }
    }

    // All versions export the one sync result from above. 100 goes through saveAsDaVinci, the
    // others through saveAsFcpXML.
    for (int version : {0, 1, 2, 100}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const fs::path target = dir->path() / ("out " + std::to_string(version) + ".fcpxml");
        const int result = version == 100 ? engine.saveAsDaVinci(target.string())
                                          : engine.saveAsFcpXML(target.string(), 25, 1920, 1080, 48000, false, false,
                                                                version);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(keelwork_test::runCommand({"xmllint", "--noout", target.string()}).exitCode, 0);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(target.c_str()));
        EXPECT_EQ(inexactTimes(doc), std::vector<std::string>{});

        std::map<std::string, std::string> nameOfAsset;
        for (const auto& found : doc.select_nodes("//asset")) {
            nameOfAsset[found.node().attribute("id").value()] = found.node().attribute("name").value();
            // Assets for copied audio point at the copies and not at an imported file, so their
            // src is not checked here. Their names are recorded first.
            if (std::string(found.node().attribute("id").value()).find("_audio_") != std::string::npos) continue;
            const std::string src = found.node().attribute("src").value();
            bool known = false;
            for (const std::string& path : paths) known = known || src == UrlEncode("file://" + path);
            EXPECT_TRUE(known) << src;
        }
        // One asset for each of the three imported files: a file listed twice or left out changes
        // the count.
        EXPECT_EQ(doc.select_nodes("//asset[not(contains(@id, '_audio_'))]").size(), 3u);
        std::set<std::string> placed;
        for (const auto& [asset, at] : projectPlacements(doc)) {
            // Placements carry asset ids with the sidecar ending removed. An id without an asset
            // makes at() throw, which fails the test.
            const std::string name = nameOfAsset.at(asset);
            placed.insert(name);
            // A name the sync did not produce gets an empty set here, so the check fails for it
            // too.
            EXPECT_TRUE(expectedFrames[name].count(sync_timecode::nearest_frame(at, {25, 1, 25, false})))
                << name << " at " << at.fcpx();
        }
        // The loop above only shows that what was placed is in a right position; this shows that
        // no synced file is missing from the timeline.
        EXPECT_EQ(placed.size(), expectedFrames.size());
    }
}

TEST_F(EngineExport, FailuresWriteNoFile) {
    SyncSDK engine;
    const fs::path target = dir->path() / "nothing.fcpxml";
    EXPECT_EQ(engine.saveAsFcpXML(target.string()), -1);  // no sync yet: empty result
    EXPECT_EQ(engine.saveAsDaVinci(target.string()), -1);
    EXPECT_FALSE(fs::exists(target));

    ASSERT_TRUE(engine.importFile((dir->path() / "A001 #1.mov").string()));
    // With a sync result in place, the two calls below no longer fail for want of one, which
    // leaves the frame rates 12.5 and 12 as the reason.
    engine.sync(0);
    EXPECT_EQ(engine.saveAsFcpXML(target.string(), 12.5f), -1);
    EXPECT_EQ(engine.saveAsDaVinci(target.string(), 12.0f), -1);
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace

namespace {

// A camera file whose name is not UTF-8 and holds a tab, exported under such a name too.
TEST(EngineExportNames, NamesThatAreNotUtf8GiveWellFormedFilesThatLinkTheMedia) {
    TempDir dir;
    // The bytes FF and FE cannot occur in UTF-8 at all, so the name cannot be written to XML
    // unchanged.
    const fs::path movie = dir / "A\xff\xfe\t1.mov";
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=1", "-c:v",
                                       "mpeg4", "-timecode", "10:00:00:00", movie.string()}));
    SyncSDK engine;
    ASSERT_TRUE(engine.importFile(movie.string()));
    ASSERT_FALSE(engine.sync(0).videoSyncTracks.empty());
    // The URL keeps the raw bytes, each percent-encoded, so that it still leads to the file: FF,
    // FE and tab become %FF%FE%09, followed by the 1 of the name. The folder's own path is
    // inserted unescaped, so it must hold no character that needs escaping.
    const std::string url = "file://" + dir.path().string() + "/A%FF%FE%091.mov";
    for (int version : {0, 2, 100}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const fs::path target = dir / ("Day\xff\xfe" + std::to_string(version) + ".fcpxml");
        const int result = version == 100 ? engine.saveAsDaVinci(target.string())
                                          : engine.saveAsFcpXML(target.string(), 25, 1920, 1080, 48000, false, false,
                                                                version);
        ASSERT_EQ(result, 0);
        const auto lint = keelwork_test::runCommand({"xmllint", "--noout", target.string()});
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(target.c_str()));
        EXPECT_EQ(std::string(doc.select_node("//asset").node().attribute("src").value()), url);
        // In names each bad byte becomes one U+FFFD, which is EF BF BD in UTF-8, so two bytes give
        // two of them. The tab comes back only if it was written as a character reference, because
        // an XML parser turns a raw tab in an attribute into a space.
        EXPECT_EQ(std::string(doc.select_node("//asset").node().attribute("name").value()),
                  "A\xEF\xBF\xBD\xEF\xBF\xBD\t1");
        // The project is named after the target file without its extension, with the same
        // replacement of bad bytes.
        EXPECT_EQ(std::string(doc.select_node("//project").node().attribute("name").value()),
                  "Day\xEF\xBF\xBD\xEF\xBF\xBD" + std::to_string(version) + " [Project Overview]");
    }
}

// Recorders at 1 Hz and 2^31-1 Hz, with 65,535 channels or a time reference of 2^63-1, and a
// movie without picture or sound never cost the export of the camera and recorder beside them.
TEST(EngineExportOddFiles, EveryFlavourWritesTheTimelineWithTheOrdinaryFiles) {
    TempDir dir;
    const auto shoot = keelwork_test::writeOddShoot(dir.path());
    SyncSDK engine;
    for (const std::string& path : shoot.ordinary) ASSERT_TRUE(engine.importFile(path)) << path;
    // The result is ignored on purpose: an odd file may be accepted or refused, as long as the
    // ordinary ones still export.
    for (const auto& [path, what] : shoot.odd) engine.importFile(path);
    ASSERT_FALSE(engine.sync(0).videoSyncTracks.empty());
    // Here -1 selects saveAsXML, which writes a different kind of XML; the other values are as in
    // the tests above.
    for (int version : {0, 1, 2, 100, -1}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const fs::path target = dir / (version < 0 ? "Day.xml" : "Day" + std::to_string(version) + ".fcpxml");
        const int result = version < 0      ? engine.saveAsXML(target.string())
                           : version == 100 ? engine.saveAsDaVinci(target.string())
                                            : engine.saveAsFcpXML(target.string(), 25, 1920, 1080, 48000, false,
                                                                  false, version);
        ASSERT_EQ(result, 0);
        const auto lint = keelwork_test::runCommand({"xmllint", "--noout", target.string()});
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
        const std::string text = keelwork_test::readFile(target);
        for (const std::string& path : shoot.ordinary) {
            // Searched as plain text, so that one check serves both document layouts.
            EXPECT_NE(text.find(UrlEncode("file://" + path)), std::string::npos) << path;
        }
    }
}

}  // namespace

namespace {

// A Broadcast Wave recording at 48 kHz with a 25 fps bext SPEED line; extra adds ffmpeg options.
fs::path bwf(const TempDir& dir, const std::string& name, std::int64_t timeReference, double seconds,
             const std::vector<std::string>& extra = {}) {
    const fs::path path = dir / name;
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=" + std::to_string(seconds),
                                     "-c:a", "pcm_s16le", "-write_bext", "1", "-metadata",
                                     "time_reference=" + std::to_string(timeReference), "-metadata",
                                     "description=sSPEED=025.000-ND"};
    // Placed before the output path, because ffmpeg applies options to the output that follows
    // them.
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path.string());
    EXPECT_TRUE(keelwork_test::ffmpeg(args));
    return path;
}

// Start attribute of each file's asset and its place on the project timeline, by file name.
struct Exported {
    std::map<std::string, Time> assetStart;
    std::map<std::string, Time> placed;
};

// Joins the two views of the file through the asset id. If a name occurs more than once,
// assetStart keeps the last asset read and placed keeps the first placement.
Exported exported(const fs::path& fcpxml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(fcpxml.c_str()));
    Exported out;
    std::map<std::string, std::string> nameOfAsset;
    for (const auto& found : doc.select_nodes("//asset")) {
        nameOfAsset[found.node().attribute("id").value()] = found.node().attribute("name").value();
        out.assetStart[found.node().attribute("name").value()] = timeOf(found.node(), "start");
    }
    for (const auto& [asset, at] : projectPlacements(doc)) out.placed.emplace(nameOfAsset.at(asset), at);
    return out;
}

// A recorder whose time reference lies beyond one day (25 h) is placed by the timecode of its
// tags, where its label says; the plain recorder beside it keeps its own place.
TEST(EngineExportWaveStarts, ATimeReferenceBeyondOneDayGivesWayToTheTagTimecode) {
    TempDir dir;
    // 48000 * 90000 samples are 90000 s, past the 86400 s of a day, while the tags say
    // 10:00:00:00, which is 36000 s. The plain file's reference gives 36001 s, one second later.
    const fs::path late = bwf(dir, "late.wav", 48000LL * 90000, 4,
                              {"-metadata", "artist=TC=10:00:00:00", "-metadata", "album=FR=25"});
    const fs::path plain = bwf(dir, "plain.wav", 48000LL * 36001, 4);
    SyncSDK engine;
    const auto lateRecord = engine.importFile(late.string());
    const auto plainRecord = engine.importFile(plain.string());
    ASSERT_TRUE(lateRecord && plainRecord);
    EXPECT_EQ(lateRecord->timeCode.fileTC, "10:00:00:00");
    EXPECT_EQ(lateRecord->exactTime(DoubleTimecodeMode::Auto, false), Time(36000, 1));
    EXPECT_EQ(lateRecord->getOffsetTimecodeString(DoubleTimecodeMode::FileTC), "10:00:00:00");
    EXPECT_EQ(plainRecord->exactTime(DoubleTimecodeMode::Auto, false), Time(36001, 1));

    ASSERT_FALSE(engine.sync(0).audioSyncTracks.empty());
    for (int version : {2, 100}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const fs::path target = dir / ("Day" + std::to_string(version) + ".fcpxml");
        ASSERT_EQ(version == 100 ? engine.saveAsDaVinci(target.string()) : engine.saveAsFcpXML(target.string()), 0);
        const Exported read = exported(target);
        EXPECT_EQ(read.assetStart.at("late"), Time(36000, 1));
        EXPECT_EQ(read.assetStart.at("plain"), Time(36001, 1));
        // The difference is compared, so the check does not depend on where the timeline begins.
        EXPECT_EQ(read.placed.at("plain") - read.placed.at("late"), Time(1, 1));
    }
}

// A recorder that starts in the last half frame before midnight is labelled as the day's
// timecode labels it, 00:00:00:00, and stays where it starts.
TEST(EngineExportWaveStarts, AStartInTheLastHalfFrameBeforeMidnightWrapsItsLabel) {
    TempDir dir;
    // 960 samples are 0.02 s, half of a 0.04 s frame at 25 fps. The start is frame 2159999.5,
    // which rounds up to 2160000, a full day, and so the label wraps to zero.
    const std::int64_t reference = 48000LL * 86400 - 960;  // 86399.98 s
    const fs::path path = bwf(dir, "midnight.wav", reference, 1);
    SyncSDK engine;
    const auto record = engine.importFile(path.string());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->timeCode.fileTC, "00:00:00:00");
    EXPECT_EQ(record->getOffsetTimecodeString(DoubleTimecodeMode::FileTC), "00:00:00:00");
    EXPECT_EQ(record->getPlaybackTimecodeString(0.0), "00:00:00:00");
    // Only the labels wrap. The exact time stays just under 86400 s, and the export below must
    // carry the same value as the asset's start.
    EXPECT_EQ(record->exactTime(DoubleTimecodeMode::Auto, false), Time(reference, 48000));

    ASSERT_FALSE(engine.sync(0).audioSyncTracks.empty());
    const fs::path target = dir / "Day.fcpxml";
    ASSERT_EQ(engine.saveAsFcpXML(target.string()), 0);
    EXPECT_EQ(exported(target).assetStart.at("midnight"), Time(reference, 48000));
}

}  // namespace
