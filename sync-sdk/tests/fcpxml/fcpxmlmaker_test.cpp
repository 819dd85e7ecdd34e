/*
 * Checks the FCPXML writer from two sides. Some tests go through writeExport, read the file back
 * and look at its text and its parsed tree. The others drive FcpXMLMaker directly, where
 * writeResource has to come before writeLibrary, and inspect getDocument() without touching the
 * disk. Input comes from the fixture's camera() and recorder() files, which timecodeSync turns
 * into a SyncInfo. The integer cast to FcpXMLVersion or put in the options picks the flavour under
 * test, so expectations differ by that number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "common/stringUtils.h"
#include "fcpxmlTestSupport.h"
#include "shootFixture.h"
#include "support/testSupport.h"

namespace {

using namespace fcpxml_test;
using keelwork_test::TempDir;
using sync_timecode::Time;

// Two cameras and a recorder whose names need URL encoding; the recorder starts between frames.
SyncInfo shoot(SyncType type = SyncType::TC) {
    // The name holds a space, a hash and a question mark, and the next one a two-byte UTF-8
    // letter, so that the src checks below have something to escape.
    auto a = camera("/shoot/Day 1/A001 #1?.mov", "10:00:05:00", 25, 20.0, {2});
    auto b = camera("/shoot/Day 1/B001_\xc3\xa9.mov", "10:00:12:10", 25, 10.0, {4});
    // The start is a sample count since midnight at 48 kHz: 36002 s plus 1440 samples, which is
    // 0.03 s. A frame at 25 fps lasts 0.04 s, so the sound begins three quarters into a frame and
    // any rounding to frames shows up as a shift.
    auto t = recorder("/shoot/Sound/T01.wav", 48000LL * 36002 + 960 + 480, 30.0, {2});
    return timecodeSync({a, b}, {t}, type);
}

// Keeps the raw text beside the parsed tree, because line layout and the XML declaration can only
// be checked on the text.
struct Written {
    pugi::xml_document doc;
    std::string text;
};

// Fills an out parameter because ASSERT_* needs a function returning void. A failed assertion
// leaves this helper only, so the calling test goes on with whatever has been filled in so far.
void exportTo(Written& out, const SyncInfo& info, const std::filesystem::path& path, const ExportOptions& options = {}) {
    ASSERT_TRUE(writeExport(info, path.string(), options));
    out.text = keelwork_test::readFile(path);
    ASSERT_TRUE(out.doc.load_string(out.text.c_str()));
}

// Joins the names in document order and puts a space after each one, the last included. Expected
// strings therefore end in a space, and a changed attribute order fails just as a missing
// attribute does.
std::string attributeNames(pugi::xml_node node) {
    std::string names;
    for (pugi::xml_attribute attribute : node.attributes()) names += std::string(attribute.name()) + " ";
    return names;
}

// Runs eight exports, four versions for each of two sync types, and puts the same checks to each.
// The placement check works in both directions: what is placed must be expected there, and what is
// expected must be placed.
TEST(FcpXmlMaker, EveryFlavourIsWellFormedExactAndPlacesEveryFileToTheFrame) {
    TempDir dir;
    for (SyncType type : {SyncType::TC, SyncType::TC_Date}) {
        for (int version : {0, 1, 2, 100}) {
            // Without this trace a failure would not tell which of the eight combinations it
            // belongs to.
            SCOPED_TRACE("version " + std::to_string(version) + " sync type " + std::to_string(int(type)));
            const SyncInfo info = shoot(type);
            const auto path = dir / ("v" + std::to_string(version) + ".fcpxml");
            Written w;
            exportTo(w, info, path, {.version = version});

            // An outside parser gives a second opinion on well-formedness, so xmllint has to be
            // installed where the tests run.
            const auto lint = keelwork_test::runCommand({"xmllint", "--noout", path.string()});
            EXPECT_EQ(lint.exitCode, 0) << lint.output;
            std::istringstream lines(w.text);
            std::string line;
            std::getline(lines, line);
            EXPECT_EQ(line, R"(<?xml version="1.0" encoding="UTF-8"?>)");
            // After the declaration a line may hold tabs and then must open with '<'. A blank
            // line, indentation by spaces or text broken over two lines fails here.
            while (std::getline(lines, line)) {
                const auto first = line.find_first_not_of('\t');
                ASSERT_TRUE(first != std::string::npos && line[first] == '<') << line;
            }
            // Comparing with an empty list instead of testing for emptiness makes a failure print
            // the offending times.
            EXPECT_EQ(inexactTimes(w.doc), std::vector<std::string>{});

            // one asset per file, its src the file URL of its path
            std::map<std::string, std::string> assetOfPath;
            // Maps each source path to its asset id, which the placement check needs later. Ids
            // containing _audio_ are left out of the query, so a file with such extra assets still
            // counts once. The name is pasted between single quotes, so fixture names must not
            // contain an apostrophe.
            for (const auto& [path, file] : info.fileInfoMap) {
                const auto assets = w.doc.select_nodes(
                    ("//asset[@name='" + Desuffix(file->file) + "' and not(contains(@id, '_audio_'))]").c_str());
                ASSERT_EQ(assets.size(), 1u) << path;
                assetOfPath[path] = assets.first().node().attribute("id").value();
            }
            // Space, hash and question mark become %20, %23 and %3F while the slashes stay. In the
            // next check the letter is escaped byte by byte, C3 A9 giving %C3%A9.
            EXPECT_STREQ(w.doc.select_node("//asset[@id='asset_0']").node().attribute("src").value(),
                         "file:///shoot/Day%201/A001%20%231%3F.mov");
            EXPECT_STREQ(w.doc.select_node("//asset[@id='asset_1']").node().attribute("src").value(),
                         "file:///shoot/Day%201/B001_%C3%A9.mov");

            // every placed element sits where the engine put its file
            std::multimap<std::string, Time> expected;
            // Collects the engine's own positions as the expectation. A multimap is needed because
            // one file can stand in several tracks, for example a camera's picture and its sound
            // under TC.
            const auto addTrack = [&](const std::vector<SyncFileInfo>& track) {
                for (const SyncFileInfo& segment : track) {
                    // Under TC the camera's audio segments stay in the expectation; under TC_Date
                    // they are skipped.
                    if (type != SyncType::TC && segment.fileInfo->fileType == MediaFileType::Movie &&
                        segment.audioTrackId != 0) {
                        continue;  // camera audio travels inside the camera clip
                    }
                    expected.emplace(assetOfPath.at(segment.fileInfo->sourceURL), segment.exactStartPos);
                }
            };
            for (const auto& track : info.videoSyncTracks) addTrack(track);
            for (const auto& track : info.audioSyncTracks) addTrack(track);
            const Time frame(1, 25);
            std::set<std::string> placedAssets;
            for (const auto& [asset, at] : projectPlacements(w.doc)) {
                placedAssets.insert(asset);
                // An asset may have several expected positions, and a placement passes if it is
                // near one of them. The difference is taken from the larger to the smaller time,
                // so it is never negative. It must stay below 1/25 s, which allows for snapping to
                // the grid but not for a clip that is a whole frame off.
                const auto range = expected.equal_range(asset);
                bool matches = false;
                for (auto it = range.first; it != range.second; ++it) {
                    const Time diff = at < it->second ? it->second - at : at - it->second;
                    matches = matches || diff < frame;
                }
                EXPECT_TRUE(matches) << asset << " placed at " << at.fcpx();
            }
            // The loop above only judges what was placed and would accept an empty project. This
            // one catches a file that was dropped; it looks for the asset, not for the number of
            // its placements.
            for (const auto& [asset, at] : expected) EXPECT_TRUE(placedAssets.count(asset)) << asset;

            const pugi::xml_node asset = w.doc.select_node("//asset[@id='asset_1']").node();
            EXPECT_EQ(attributeNames(asset), "id name src format duration start hasVideo hasAudio audioSources audioChannels audioRate ");
            const pugi::xml_node sequence = w.doc.select_node("//sequence").node();
            // Of the four versions tested, version 1 alone carries renderColorSpace on the
            // sequence.
            EXPECT_EQ(attributeNames(sequence),
                      version == 1 ? "duration format tcStart tcFormat audioLayout audioRate renderColorSpace keywords "
                                   : "duration format tcStart tcFormat audioLayout audioRate keywords ");
        }
    }
}

// Exports with default options and checks that edit points fall on whole frames at 25 fps, then
// that this snapping has not pushed a clip beyond the end of its media.
TEST(FcpXmlMaker, FinalCutTimesLieOnTheProjectGrid) {
    TempDir dir;
    Written w;
    exportTo(w, shoot(), dir / "grid.fcpxml");
    const Time frame(1, 25);
    // Goes to the nearest frame number and back to a time. The result equals the input only if the
    // input was already a whole frame: 0.04 s survives, 0.03 s comes back as 0.04 s and fails.
    const auto onGrid = [&](Time t) { return sync_timecode::frame_time(sync_timecode::nearest_frame(t, {25, 1, 25, false}), {25, 1, 25, false}) == t; };
    const pugi::xml_node sequence = w.doc.select_node("//sequence").node();
    EXPECT_TRUE(onGrid(timeOf(sequence, "duration")));
    for (pugi::xml_node element : sequence.child("spine").children()) {
        // Spine offsets count from the sequence's tcStart, so that is subtracted first and the
        // grid is tested relative to the start of the timeline.
        EXPECT_TRUE(onGrid(timeOf(element, "offset") - timeOf(sequence, "tcStart"))) << attributeNames(element);
        EXPECT_TRUE(onGrid(timeOf(element, "duration"))) << element.attribute("name").value();
    }
    for (const pugi::xpath_node& found : w.doc.select_nodes("//sync-clip")) {
        EXPECT_TRUE(onGrid(timeOf(found.node(), "start")));
        EXPECT_TRUE(onGrid(timeOf(found.node(), "duration")));
    }
    // no clip reaches past its asset
    for (const pugi::xpath_node& found : w.doc.select_nodes("//clip[video]")) {
        const pugi::xml_node clip = found.node();
        const pugi::xml_node video = clip.child("video");
        const pugi::xml_node asset =
            w.doc.select_node(("//asset[@id='" + std::string(video.attribute("ref").value()) + "']").c_str()).node();
        // Media time at which the clip starts to show its asset. With video start 0, video offset
        // 0 and clip start 2 s, the clip enters at 2 s; if it lasts 8 s it ends at 10 s, which a
        // 10 s asset starting at 0 just allows.
        const Time into = timeOf(video, "start") + timeOf(clip, "start") - timeOf(video, "offset");
        EXPECT_FALSE(timeOf(asset, "start") + timeOf(asset, "duration") < into + timeOf(clip, "duration"))
            << clip.attribute("name").value();
    }
}

// Covers how formats are shared between assets, the order and numbering of resources, and the
// start time each kind of file gets.
TEST(FcpXmlMaker, ResourcesKeyFormatsAndStartAssetsByTheirOwnTimecode) {
    auto a = camera("/m/a.mov", "01:00:00:00", 25, 4.0);
    auto b = camera("/m/b.mov", "02:00:00:00", 25, 4.0);
    b->videoTracks[0].displayWidth = 1440;  // display height 0: keyed by the coded size
    auto c = camera("/m/clip.mp4", "03:00:00:00", 23.976f, 4.0, {2, 6});
    auto d = camera("/m/comp4.mxf", "04:00:00:00", 23.976f, 4.0, {2, 2});
    auto e = camera("/m/upper.MP4", "05:00:00:00", 25, 4.0);
    e->manufacturer = "Sony";
    e->modelName = "FX6";
    auto f = recorder("/m/t.wav", 48000LL * 3600, 4.0);
    auto g = recorder("/m/u.wav", 48000LL * 7200, 4.0);
    g->timeCode.bwf = {};  // no BWF: starts at its file timecode
    g->timeCode.fileTC = "02:00:00:00";
    SyncInfo info = timecodeSync({a, b, c, d, e}, {f, g});

    FcpXMLMaker maker(static_cast<FcpXMLVersion>(2));
    maker.writeResource(info, "Day", 1920, 1080, 25, false, false, false);
    const pugi::xml_node resources = maker.getDocument().child("fcpxml").child("resources");
    std::vector<std::string> order;
    // Records tag and id in document order. A format must stand before the first asset that uses
    // it, so a format shared too little or too much changes this list.
    for (pugi::xml_node child : resources.children()) {
        order.push_back(std::string(child.name()) + ":" + child.attribute("id").value());
    }
    // b shares the project format (coded size), comp4 shares clip's, the recordings share one
    EXPECT_EQ(order, (std::vector<std::string>{"format:format_0", "asset:asset_0", "asset:asset_1",
                                               "format:format_1", "asset:asset_2", "asset:asset_3", "format:format_2",
                                               "asset:asset_4", "asset:asset_5", "asset:asset_6", "media:media_7"}));
    const auto asset = [&](const char* name) { return resources.find_child_by_attribute("asset", "name", name); };
    EXPECT_STREQ(asset("clip").attribute("start").value(), "0/1s");  // MP4 without a timecode track
    // Four hours counted at 24 frames per second are 345600 frames; at 1001/24000 s each that
    // makes 14414.4 s, or 72072/5. The name comp4 contains the letters mp4, so this also shows
    // that such a match inside the name does not reset the start.
    EXPECT_STREQ(asset("comp4").attribute("start").value(), "72072/5s");  // keeps its timecode
    // Starts at its five hours, 18000 s, unlike clip.mp4 above.
    EXPECT_STREQ(asset("upper").attribute("start").value(), "18000/1s");
    EXPECT_STREQ(asset("t").attribute("start").value(), "3600/1s");
    EXPECT_STREQ(asset("u").attribute("start").value(), "7200/1s");
    // The tracks of clip have 2 and 6 channels, so no single number fits and the attribute is left
    // out. comp4 has two tracks of 2 and gets 2, the count per track and not the sum.
    EXPECT_FALSE(asset("clip").attribute("audioChannels"));
    EXPECT_STREQ(asset("comp4").attribute("audioChannels").value(), "2");
    EXPECT_STREQ(asset("upper").child("metadata").child("md").attribute("value").value(), "Sony FX6");
    EXPECT_STREQ(resources.find_child_by_attribute("format", "id", "format_1").attribute("frameDuration").value(),
                 "1001/24000s");
    const pugi::xml_node audioFormat = resources.find_child_by_attribute("format", "id", "format_2");
    EXPECT_EQ(attributeNames(audioFormat), "id name colorSpace ");
}

// Uses an empty SyncInfo, which writeResource accepts, so that the project format is the one under
// test.
TEST(FcpXmlMaker, ProjectFormatFollowsTheExportRate) {
    struct Case {
        float fps;
        const char* attributes;
        const char* frameDuration;
    };
    // Rate 0 gives a format without size or frame duration. 48 has a frame duration but no name,
    // and 29.97 has both. For 12.5 the frameDuration attribute is present but empty, which the
    // value check alone could not tell from a missing one; the attribute list does.
    const Case cases[] = {
        {0, "id name colorSpace ", ""},
        {48, "id frameDuration width height colorSpace ", "1/48s"},
        {12.5f, "id frameDuration width height colorSpace ", ""},
        {29.97f, "id name frameDuration width height colorSpace ", "1001/30000s"},
    };
    for (const Case& c : cases) {
        FcpXMLMaker maker(static_cast<FcpXMLVersion>(2));
        maker.writeResource(SyncInfo{}, "Day", 1920, 1080, c.fps, false, false, false);
        const pugi::xml_node format = maker.getDocument().select_node("//format").node();
        EXPECT_EQ(attributeNames(format), c.attributes) << c.fps;
        EXPECT_STREQ(format.attribute("frameDuration").value(), c.frameDuration);
    }
}

// The recorder has a track of two channels and a track of one, so a channel's place in the name
// list differs from its channel number within the track.
TEST(FcpXmlMaker, ChannelsOfUnequalTracksMapToTheirOwnSourceChannels) {
    auto t = recorder("/m/T02.wav", 48000LL * 3600, 10.0, {2, 1});
    t->channelNames = {"Boom", "Lav", "Mix"};
    auto a = camera("/m/A.mov", "01:00:02:00", 25, 5.0, {2});
    SyncInfo info = timecodeSync({a}, {t}, SyncType::TC_Date);
    FcpXMLMaker maker(static_cast<FcpXMLVersion>(0));
    maker.writeResource(info, "Day", 1920, 1080, 25, false, false, false);
    maker.writeLibrary(info, "Day", 25, 48000, false, true, false);
    const pugi::xml_node clip = maker.getDocument().select_node("//project//*[@name='T02']").node();
    ASSERT_TRUE(clip);
    std::set<std::string> mapped;
    for (const pugi::xpath_node& found : clip.select_nodes(".//audio")) {
        const pugi::xml_node audio = found.node();
        // A missing srcID is read as 1. Mix is the third name but the first channel of the second
        // track, so it has to appear as 2/1; numbering straight through would give 1/3.
        mapped.insert(std::string(audio.attribute("srcID").as_string("1")) + "/" + audio.attribute("srcCh").value() +
                      "=" + audio.attribute("role").value());
    }
    EXPECT_EQ(mapped, (std::set<std::string>{"1/1=dialogue.Boom", "1/2=dialogue.Lav", "2/1=dialogue.Mix"}));
    std::vector<std::string> sources;
    // Kept as a vector because the order of the names matters here, whereas the set above ignores
    // order and repeats.
    for (pugi::xml_node source : clip.children("audio-source")) sources.push_back(source.attribute("name").value());
    EXPECT_EQ(sources, (std::vector<std::string>{"Boom", "Lav", "Mix"}));
}

TEST(FcpXmlMaker, SoundStartingWithTheCameraStaysInItsSyncClip) {
    // camera and recorder start together, so the sync-clip has no leading gap
    auto a = camera("/m/A.mov", "01:00:00:00", 25, 5.0);
    auto t = recorder("/m/T.wav", 48000LL * 3600, 5.0);
    SyncInfo info = timecodeSync({a}, {t}, SyncType::TC_Date);
    for (int version : {0, 2}) {
        FcpXMLMaker maker(static_cast<FcpXMLVersion>(version));
        maker.writeResource(info, "Day", 1920, 1080, 25, false, false, false);
        maker.writeLibrary(info, "Day", 25, 48000, false, true, true);
        // Picks the direct child of the event that holds a spine, whatever its tag is, so the same
        // query serves both versions.
        const pugi::xml_node syncClip = maker.getDocument().select_node("//event/*[spine]").node();
        ASSERT_TRUE(syncClip);
        // The sound may show up as a reference to its asset or as an element with its name, and
        // either form is accepted.
        EXPECT_TRUE(syncClip.select_node(".//*[@ref='asset_1' or @name='T']")) << version;
    }
}

TEST(FcpXmlMaker, McSourcesNameOnlyAnglesOfTheMulticam) {
    // TC_Date: an audio track of camera audio only yields no angle
    auto a = camera("/m/A.mov", "01:00:00:00", 25, 5.0);
    auto t = recorder("/m/T.wav", 48000LL * 3600, 5.0);
    SyncInfo info = timecodeSync({a}, {t}, SyncType::TC_Date);
    // Builds an extra audio track from a copy of the camera's segment and puts it first. The
    // recorder is then second in audioSyncTracks but must still become angle_a1, so angle numbers
    // cannot simply follow the track index.
    SyncFileInfo cameraAudio = info.videoSyncTracks[0][0];
    cameraAudio.audioTrackId = 2;
    info.audioSyncTracks.insert(info.audioSyncTracks.begin(), {cameraAudio});
    FcpXMLMaker maker(static_cast<FcpXMLVersion>(2));
    maker.writeResource(info, "Day", 1920, 1080, 25, false, false, false);
    maker.writeLibrary(info, "Day", 25, 48000, false, true, true);
    const auto& doc = maker.getDocument();
    std::set<std::string> angles;
    for (const auto& found : doc.select_nodes("//mc-angle")) angles.insert(found.node().attribute("angleID").value());
    EXPECT_EQ(angles, (std::set<std::string>{"angle_v1", "angle_a1"}));
    for (const auto& found : doc.select_nodes("//mc-source")) {
        EXPECT_TRUE(angles.count(found.node().attribute("angleID").value())) << found.node().attribute("angleID").value();
    }
    // Guards the loop above, which would pass without a single mc-source, and rules out repeated
    // ones.
    EXPECT_EQ(doc.select_nodes("//mc-source").size(), 2u);
}

// The three refusals come at different moments. An empty result and 12.5 fps get through
// writeResource and are refused by writeLibrary, with different exception types; version 100
// refuses 12 fps already in writeResource.
TEST(FcpXmlMaker, RefusesEmptyResultsAndRatesWithoutAGrid) {
    FcpXMLMaker empty(static_cast<FcpXMLVersion>(2));
    empty.writeResource(SyncInfo{}, "Day", 1920, 1080, 25, false, false, false);
    EXPECT_THROW(empty.writeLibrary(SyncInfo{}, "Day", 25, 48000, false, true, true), std::invalid_argument);

    const SyncInfo info = shoot();
    FcpXMLMaker finalCut(static_cast<FcpXMLVersion>(2));
    finalCut.writeResource(info, "Day", 1920, 1080, 12.5f, false, false, false);
    EXPECT_THROW(finalCut.writeLibrary(info, "Day", 12.5f, 48000, false, true, true), std::out_of_range);

    FcpXMLMaker davinci(static_cast<FcpXMLVersion>(100));
    // Written as try and catch because the message is compared too, which EXPECT_THROW does not
    // do.
    try {
        davinci.writeResource(info, "Day", 1920, 1080, 12, false, false, false);
        FAIL() << "no error for 12 fps";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Invalid DaVinci timeline frame rate");
    }
}

TEST(FcpXmlMaker, DavinciSnapsTheMulticamClipToWholeFrames) {
    auto a = camera("/m/A.mov", "01:00:00:00", 25, 10.0);
    SyncInfo info = timecodeSync({a}, {});
    // At 25 fps 10.01 s is 250.25 frames and becomes 250, or 10 s. 10.02 s is exactly 250.5 frames
    // and goes up to 251, so a half frame rounds upwards.
    for (const auto& [length, expected] : {std::pair{Time(1001, 100), "10/1s"}, {Time(501, 50), "251/25s"}}) {
        // Overwrites the engine's length directly, so one sync result serves both cases.
        info.exactLength = length;
        FcpXMLMaker maker(static_cast<FcpXMLVersion>(100));
        maker.writeResource(info, "Day", 1920, 1080, 25, false, false, false);
        maker.writeLibrary(info, "Day", 25, 48000, false, true, false);
        EXPECT_STREQ(maker.getDocument().select_node("//mc-clip").node().attribute("duration").value(), expected);
    }
}

}  // namespace
