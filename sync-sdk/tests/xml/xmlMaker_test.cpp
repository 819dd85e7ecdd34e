// XMEML export from hand-made sync results, read back with pugixml.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "support/fullDisk.h"
#include "support/testSupport.h"
#include "xmlFixtures.h"

using namespace xml_test;
using keelwork_test::TempDir;
using sync_timecode::Time;

namespace {

// Exports hand-made sync results to a temporary folder, parses the written XML again and checks
// the tree with XPath. The usual path is Save with a set of export options, then MainSequence or a
// query for one of the bins, then Texts or Int to turn nodes into values that can be compared.
// Tests of failing exports and of odd file names call XmlMaker themselves, since Save expects
// success and builds a plain path. Tests share no mutable state; each export that must not see an
// earlier one gets a folder of its own.
struct Export {
    XMLType type = PremiereProCC;
    bool synced = false;
    bool linear = false;
    float fps = 25.0f;
    int width = 1920;
    int height = 1080;
};

// The name serves both as file stem and as document name. A failed save is recorded but does not
// stop the test: Load then returns an empty document and the queries on it find nothing. The
// caller has to keep the returned document alive, because pugixml nodes are mere handles into it.
pugi::xml_document Save(const SyncInfo& info, const TempDir& dir, const Export& options = {},
                        const std::string& name = "Shoot") {
    const std::string path = (dir / (name + ".xml")).string();
    XmlMaker maker(options.type);
    EXPECT_TRUE(maker.save(path, name, info, options.fps, false, 48000, options.width,
                           options.height, options.synced, options.linear));
    return Load(path);
}

// Premiere's merged clips are sequences too and are told apart by the attribute. If nothing
// matches, the result is a null node, whose child values read as empty strings, so a missing
// sequence shows up as failed comparisons and not as a crash.
pugi::xml_node MainSequence(const pugi::xml_document& doc) {
    return doc.select_node("/xmeml/bin/children/sequence[not(@BE.Sequence.IsMergedClip)]").node();
}

// An element without text adds an empty string, so the list has one entry per match and its length
// can be checked as well. The strings are copies and outlive the document.
std::vector<std::string> Texts(const pugi::xml_node& from, const char* query) {
    std::vector<std::string> texts;
    for (const auto& found : from.select_nodes(query)) texts.emplace_back(found.node().child_value());
    return texts;
}

// A missing or empty child makes stoll throw, which fails the test instead of passing for 0.
int64_t Int(const pugi::xml_node& node, const char* child) {
    return std::stoll(node.child_value(child));
}

// The sequence or merged/master clip that numbers the ids below it.
pugi::xml_node ScopeOf(pugi::xml_node node) {
    // The walk starts at the node itself and ends above the root, where parent() gives a null
    // node. A clip without media holds no clip items and so opens no scope.
    for (; node; node = node.parent()) {
        const std::string name = node.name();
        if (name == "sequence" || (name == "clip" && node.child("media"))) return node;
    }
    return {};
}

// Both applications, each without and with synced clips; the fields left out keep their defaults
// of 25 fps and 1920x1080.
const std::vector<Export> kFlavours = {
    {PremiereProCC, false}, {PremiereProCC, true}, {FinalCutPro7, false}, {FinalCutPro7, true}};

}  // namespace

TEST(XmlMakerDocument, FlavoursAreWellFormedWithOneMasterClipAndOneFullFilePerFile) {
    for (const Export& options : kFlavours) {
        SCOPED_TRACE(testing::Message() << "type " << options.type << " synced " << options.synced);
        TempDir dir;
        const pugi::xml_document doc = Save(Shoot(true), dir, options);
        const auto lint =
            keelwork_test::runCommand({"xmllint", "--noout", (dir / "Shoot.xml").string()});
        EXPECT_EQ(lint.exitCode, 0) << lint.output;

        EXPECT_STREQ(doc.child("xmeml").attribute("version").value(), "4");
        const pugi::xml_node top = doc.child("xmeml").child("bin");
        EXPECT_STREQ(top.child_value("name"), "Shoot");
        EXPECT_EQ(std::string(top.child_value("uuid")).size(), 36u);
        // The bin has to be named here: Final Cut Pro 7's merged clips are marked as master clips
        // too, but lie in other bins.
        const auto masters = doc.select_nodes(
            "/xmeml/bin/children/bin[name='Original Media']/children/clip[ismasterclip='TRUE']");
        EXPECT_EQ(masters.size(), 3u);
        EXPECT_EQ(Texts(doc, "/xmeml/bin/children/sequence/name")[0], "Shoot SyncMap");

        std::map<std::string, int> full;
        std::set<std::string> references;
        for (const auto& found : doc.select_nodes("//file")) {
            const pugi::xml_node file = found.node();
            const std::string id = file.attribute("id").value();
            // A file element with children is the full description, an empty one refers to it by
            // id. The two checks below ask for exactly one description per id and for no reference
            // without one.
            if (file.first_child()) {
                ++full[id];
            } else {
                references.insert(id);
            }
        }
        EXPECT_EQ(full.size(), 3u);
        for (const auto& [id, count] : full) EXPECT_EQ(count, 1) << id;
        for (const std::string& id : references) EXPECT_TRUE(full.count(id)) << id;
    }
}

// The id joins the stem with a hash of the whole path. Both files here have the stem "take", so
// only the folder, through the hash, keeps them apart. The fixed hash values pin the function
// down, since another hash would give the same file a new id in the next export.
TEST(XmlMakerDocument, FileIdsAreStableAndDistinctForEqualStems) {
    EXPECT_EQ(xmeml::PathHash(""), 14695981039346656037ull);  // FNV-1a reference values
    EXPECT_EQ(xmeml::PathHash("a"), 0xaf63dc4c8601ec8cull);

    SyncInfo info;
    AddGroup(info, "k", {Wav("/card1/take.wav", "10:00:00:00", 2.0, 1),
                         Wav("/card2/take.wav", "11:00:00:00", 2.0, 1)});
    TempDir dir;
    const pugi::xml_document doc = Save(info, dir);
    const auto ids = Texts(doc, "//clip[ismasterclip='TRUE']/masterclipid");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    std::vector<std::string> fileIds;
    for (const auto& found : doc.select_nodes("//file[name]")) {
        fileIds.emplace_back(found.node().attribute("id").value());
    }
    ASSERT_EQ(fileIds.size(), 2u);
    EXPECT_EQ(fileIds[0], "take_" + std::to_string(xmeml::PathHash("/card1/take.wav")) + "_file");
    EXPECT_EQ(fileIds[1], "take_" + std::to_string(xmeml::PathHash("/card2/take.wav")) + "_file");
}

TEST(XmlMakerSequence, ClipItemTimesMatchTheTimelineToTheFrame) {
    SyncInfo info = Shoot(true);
    // A 23.976 camera cut into the middle of a 25 fps timeline, with an in-point.
    const File d = Movie("/shoot/Day 1/D001.mov", 23.976f, 1920, 1080, "10:00:00:00", 30.0);
    // Segment alone does not register the file, and the lookup by name below goes through this
    // map.
    info.fileInfoMap[d->sourceURL] = d;
    // The numbers are picked so that the two rates cannot be mixed up. The in-point is exactly 37
    // frames of 1001/24000 s, and 7.007 s are exactly 168 such frames, which puts the out-point at
    // 205. On the 25 fps timeline the same length is 175.175 frames.
    info.videoSyncTracks.push_back(
        {Segment(d, Time(123, 10), Time(7007, 1000), Time(1001 * 37, 24000))});

    TempDir dir;
    const pugi::xml_document doc = Save(info, dir);
    std::map<std::string, File> byFileId;
    for (const auto& found : doc.select_nodes("//file[name]")) {
        for (const auto& [path, file] : info.fileInfoMap) {
            if (file->file == found.node().child_value("name")) {
                byFileId[found.node().attribute("id").value()] = file;
            }
        }
    }
    // Finds the segment behind each clip item through its file and compares all four times, then
    // returns the number of items so that the caller can tell that none is missing. A file may
    // have just one segment per kind of track here, because a later one would replace an earlier
    // one in the search.
    auto check = [&](const std::vector<std::vector<SyncFileInfo>>& tracks, const char* kind) {
        size_t items = 0;
        for (const auto& found : MainSequence(doc).select_nodes(
                 (std::string("media/") + kind + "/track/clipitem").c_str())) {
            const pugi::xml_node item = found.node();
            const File file = byFileId.at(item.child("file").attribute("id").value());
            const SyncFileInfo* segment = nullptr;
            for (const auto& track : tracks) {
                for (const auto& s : track) {
                    if (s.fileInfo == file) segment = &s;
                }
            }
            if (segment == nullptr) {
                // ASSERT macros return without a value, which a lambda returning a count does not
                // allow, hence the recorded failure and the jump to the next item.
                ADD_FAILURE() << "no segment for " << item.attribute("id").value();
                continue;
            }
            // Start and end are positions on the timeline and use its rate; in and out are
            // positions in the file. Wav sets no frame rate, so sound falls back to 25, while
            // 23.976 passes the limit of 23 and is kept.
            const auto fileRate = sync_timecode::rate_from_float(
                file->frameRate >= 23.0f ? file->frameRate : 25.0f, false);
            const sync_timecode::Rate timeline{25, 1, 25, false};
            SCOPED_TRACE(item.attribute("id").value());
            EXPECT_EQ(Int(item, "start"), nearest_frame(segment->exactStartPos, timeline));
            EXPECT_EQ(Int(item, "end"),
                      nearest_frame(segment->exactStartPos + segment->exactLength, timeline));
            EXPECT_EQ(Int(item, "in"), nearest_frame(segment->exactSourceIn, *fileRate));
            EXPECT_EQ(Int(item, "out"),
                      nearest_frame(segment->exactSourceIn + segment->exactLength, *fileRate));
            ++items;
        }
        return items;
    };
    EXPECT_EQ(check(info.videoSyncTracks, "video"), 3u);
    EXPECT_EQ(check(info.audioSyncTracks, "audio"), 5u);  // A: 2 channels, B: 4 less LTC

    const pugi::xml_node d1 = MainSequence(doc).select_node("media/video/track[3]/clipitem").node();
    EXPECT_EQ(Int(d1, "in"), 37);  // at the file's own 24000/1001
    EXPECT_EQ(Int(d1, "start"), 308);  // 12.3 s at 25 fps, half away from zero
    // The end is 12.3 + 7.007 = 19.307 s, or 482.675 frames, rounded to 483.
    EXPECT_EQ(Int(d1, "end"), 308 + 175);
    // The length comes from the 20 s of the sync result, 20 x 25; the added camera ends before
    // that.
    EXPECT_STREQ(MainSequence(doc).child_value("duration"), "500");
}

TEST(XmlMakerSequence, EqualSegmentsOfOneFileAreLinkedAndEveryLinkStaysInItsScope) {
    TempDir dir;
    const pugi::xml_document doc = Save(Shoot(true), dir);
    const pugi::xml_node sequence = MainSequence(doc);
    auto links = [&](const char* id) {
        const std::string query = std::string(".//clipitem[@id='") + id + "']/link/linkclipref";
        return Texts(sequence, query.c_str());
    };
    // An id holds the scope number, the file stem and the track, V for picture and A for sound.
    // The camera's two channels take audio tracks 1 and 2, which leaves B to start at 3.
    const std::vector<std::string> camera = {"scope_1_A001_V1_1", "scope_1_A001_A1_1",
                                             "scope_1_A001_A2_1"};
    // Each member lists the whole group in the same order, itself included.
    for (const std::string& id : camera) EXPECT_EQ(links(id.c_str()), camera) << id;
    // B has four channels, but the one with LTC is left out, so three remain to be linked. C has a
    // picture and no sound: with nothing to link to, it does not even list itself.
    EXPECT_EQ(links("scope_1_B001_A3_1").size(), 3u);
    EXPECT_TRUE(links("scope_1_C001_V2_1").empty());
    const pugi::xml_node video =
        sequence.select_node(".//clipitem[@id='scope_1_A001_A2_1']/link[1]").node();
    EXPECT_STREQ(video.child_value("mediatype"), "video");
    EXPECT_STREQ(video.child_value("trackindex"), "1");

    for (const Export& options : kFlavours) {
        SCOPED_TRACE(testing::Message() << "type " << options.type << " synced " << options.synced);
        TempDir other;
        const pugi::xml_document all = Save(Shoot(true), other, options);
        size_t count = 0;
        for (const auto& found : all.select_nodes("//linkclipref")) {
            const pugi::xml_node scope = ScopeOf(found.node());
            // The search starts at the scope and not at the document, so a link to an item in
            // another sequence or clip fails even though its id exists.
            const std::string query =
                std::string(".//clipitem[@id='") + found.node().child_value() + "']";
            EXPECT_TRUE(scope.select_node(query.c_str())) << found.node().child_value();
            ++count;
        }
        // Without any links the loop would pass with nothing checked.
        EXPECT_GT(count, 0u);
    }
}

TEST(XmlMakerSequence, ScopesNumberSequencesFirstThenClipsWithMedia) {
    TempDir dir;
    // Premiere: the two merged clips (one per camera) are sequences, scopes 2 and 3.
    const pugi::xml_document premiere = Save(Shoot(false), dir, {PremiereProCC, true});
    // The main sequence is scope 1 and the merged clips are 2 and 3, so the first master clip gets
    // 4, being a clip and not a sequence.
    EXPECT_STREQ(premiere.select_node("//bin[name='Original Media']//clipitem").node()
                     .attribute("id").value(), "scope_4_A001_V1_1");
    EXPECT_STREQ(MainSequence(premiere).select_node(".//clipitem").node().attribute("id").value(),
                 "scope_1_A001_V1_1");

    // Final Cut Pro 7: master clips 2..4 in document order, the merged clips after them.
    TempDir other;
    const pugi::xml_document fcp = Save(Shoot(false), other, {FinalCutPro7, true});
    std::vector<std::string> first;
    for (const auto& found : fcp.select_nodes("//clip[media]")) {
        first.emplace_back(found.node().select_node(".//clipitem").node().attribute("id").value());
    }
    // Here the main sequence is the sole sequence, so clips count from 2. Track numbers start
    // again in each scope: C001 is on V2 in the main sequence but on V1 in its own clips.
    EXPECT_EQ(first, (std::vector<std::string>{"scope_2_A001_V1_1", "scope_3_C001_V1_1",
                                               "scope_4_B001_A1_1", "scope_5_A001_V1_1",
                                               "scope_6_C001_V1_1"}));
}

// Slashes stay as they are and other special bytes are percent-encoded one by one, so the two
// UTF-8 bytes of Å become %C3%85. A bare # or ? would end the path and begin a fragment or query,
// and a bare % would read as the start of an escape.
TEST(XmlMakerDocument, PathUrlsAreFileUrls) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/media/Day 1/a b.wav", "file:///media/Day%201/a%20b.wav"},
        {"/media/Åsa/take.wav", "file:///media/%C3%85sa/take.wav"},
        {"/media/take#2.wav", "file:///media/take%232.wav"},
        {"/media/what?.wav", "file:///media/what%3F.wav"},
        {"/media/100%.wav", "file:///media/100%25.wav"},
        // control bytes and bytes that are not UTF-8 are encoded as they are
        {"/media/a\tb\x7F.wav", "file:///media/a%09b%7F.wav"},
        {"/media/\xFF\xFE.wav", "file:///media/%FF%FE.wav"},
    };
    for (const auto& [path, url] : cases) {
        SyncInfo info;
        AddGroup(info, "k", {Wav(path, "10:00:00:00", 1.0, 1)});
        TempDir dir;
        // Comparing the whole list also checks that the URL is written once, in the full
        // description of the file. The temporary document lives until Texts has copied its
        // strings.
        EXPECT_EQ(Texts(Save(info, dir), "//file/pathurl"), std::vector<std::string>{url});
    }
}

// Channel 4 of B carries LTC. With muting on, the master clip keeps all four channels and sets the
// level of the fourth to 0.00, so the channel is still there for whoever opens the clip. With
// muting off, the level is gone and the main sequence has the channel again.
TEST(XmlMakerDocument, LtcChannelIsSilencedOnItsOwnTrackOnly) {
    for (const bool mute : {true, false}) {
        SyncInfo info = Shoot(false);
        info.syncSetting.autoMuteAudioTCChannel = mute;
        TempDir dir;
        const pugi::xml_document doc = Save(info, dir);
        const pugi::xml_node master =
            doc.select_node("//clip[ismasterclip='TRUE'][name='B001']").node();
        std::vector<std::string> levels;
        for (const auto& found : master.select_nodes("media/audio/track/clipitem")) {
            // A clip item without the effect gives an empty string, so the list shows which
            // channel is silenced and that its neighbours are not.
            levels.emplace_back(found.node().select_node(
                "filter/effect[effectid='audiolevels']/parameter/value").node().child_value());
        }
        const std::vector<std::string> expected =
            mute ? std::vector<std::string>{"", "", "", "0.00"}
                 : std::vector<std::string>{"", "", "", ""};
        EXPECT_EQ(levels, expected);
        // The main sequence leaves the LTC channel out instead.
        EXPECT_EQ(Texts(MainSequence(doc), "media/audio/track/clipitem/sourcetrack/trackindex"),
                  (mute ? std::vector<std::string>{"1", "2", "3"}
                        : std::vector<std::string>{"1", "2", "3", "4"}));
    }
}

// The scale is the smaller of the width and height ratios in percent. For 4096x2160 in 1920x1080
// these are 46.875 and 50, so the width decides and the text is 46.88. For 1440x1080 they are
// 133.33 and 100, so the picture stays at 100.00 and does not spill over the sides. Pictures
// smaller than the sequence are enlarged.
TEST(XmlMakerSequence, ScaleFollowsTheFitInsideRatio) {
    const struct {
        int sw, sh, qw, qh;
        const char* text;
    } cases[] = {
        {3840, 2160, 1920, 1080, "50.00"}, {1920, 1080, 1280, 720, "66.67"},
        {1280, 720, 1920, 1080, "150.00"}, {1440, 1080, 1920, 1080, "100.00"},
        {4096, 2160, 1920, 1080, "46.88"}, {100000, 100000, 1, 1, "0.00"},
        {10000, 10000, 1, 1, "0.01"},      {8, 8, 1, 1, "12.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xmeml::ScaleText(c.sw, c.sh, c.qw, c.qh), c.text) << c.sw << "x" << c.sh;
    }

    SyncInfo info = Shoot(false);
    // This is the same record that info points to, so the changes made below reach the next Save
    // without rebuilding the sync result.
    const File a = info.fileInfoMap.at("/shoot/Day 1/A001.mov");
    TempDir dir;
    pugi::xml_document doc = Save(info, dir);
    // The lambda holds doc by reference and so reads whichever export was assigned to it last. An
    // empty second value means that no scale was written, as for A001, which already has the
    // sequence's size.
    auto scale = [&](const char* id) {
        const std::string query = std::string("//clipitem[@id='") + id + "']";
        const pugi::xml_node item = MainSequence(doc).select_node(query.c_str()).node();
        return std::make_pair(std::string(item.child_value("pixelaspectratio")),
                              std::string(item.select_node(
                                  "filter/effect[name='Basic Motion']/parameter/value")
                                              .node().child_value()));
    };
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(scale("scope_1_C001_V2_1"), Pair("Square", "50.00"));
    EXPECT_EQ(scale("scope_1_A001_V1_1"), Pair("Square", ""));

    a->videoTracks[0].displayWidth = 1280;  // display size wins over the coded size
    a->videoTracks[0].displayHeight = 720;
    TempDir second;
    doc = Save(info, second);
    EXPECT_EQ(scale("scope_1_A001_V1_1").second, "150.00");

    a->videoTracks[0] = VideoTrack{};  // no size at all: no picture data
    TempDir third;
    doc = Save(info, third);
    EXPECT_EQ(scale("scope_1_A001_V1_1"), Pair("", ""));
}

TEST(XmlMakerSequence, ChannelsOfUnequalAudioTracksMapToTheirOwnSourceChannels) {
    // Stereo on source track 2, four channels on source track 3: the second track's
    // channels are the file's channels 3 to 6.
    SyncInfo info;
    const File cam = Movie("/m/CAM.mov", 25.0f, 1920, 1080, "10:00:00:00", 4.0, {2, 4});
    info.syncSetting.keepCameraAudio = true;
    AddGroup(info, "k", {cam});
    info.exactStartTime = cam->getSyncTime();
    info.exactLength = Time(4, 1);
    info.videoSyncTracks = {{Whole(cam, info.exactStartTime)}};
    // The source tracks are placed in reverse, 3 before 2, so that a channel number taken from the
    // timeline position would show. The main sequence has to give 3 to 6 and then 1 and 2, while
    // the clips in the bins and the file description keep the file's own order.
    info.audioSyncTracks = {{Whole(cam, info.exactStartTime, 3)},
                            {Whole(cam, info.exactStartTime, 2)}};

    for (const XMLType type : {PremiereProCC, FinalCutPro7}) {
        TempDir dir;
        const pugi::xml_document doc = Save(info, dir, {type, true});
        EXPECT_EQ(Texts(MainSequence(doc), "media/audio/track/clipitem/sourcetrack/trackindex"),
                  (std::vector<std::string>{"3", "4", "5", "6", "1", "2"}));
        const std::vector<std::string> all = {"1", "2", "3", "4", "5", "6"};
        EXPECT_EQ(Texts(doc, "//bin[name='Original Media']/children/clip/media/audio/track/"
                             "clipitem/sourcetrack/trackindex"), all);
        EXPECT_EQ(Texts(doc, "//bin[name='Remaining Media']//media/audio/track/clipitem/"
                             "sourcetrack/trackindex"), all);
        EXPECT_EQ(Texts(doc, "//file[name]/media/audio/audiochannel/sourcechannel"), all);
    }
}

// Merged clips come from the groups, so these cases need no timeline tracks. A camera without
// sound to go with it is named after its picture even when audio comes first in the mode, gets the
// other suffix and goes to "Remaining Media".
TEST(XmlMakerMergedClips, NamesFollowTheNamingModes) {
    const File a = Movie("/m/A.mov", 25.0f, 1920, 1080, "10:00:00:00", 4.0);
    const File b = Wav("/m/B.wav", "10:00:00:00", 4.0, 2);
    const struct {
        SyncedClipsNameMode mode;
        bool cameraOnly;
        const char* name;
    } cases[] = {
        {SyncedClipsNameMode::Video, false, "A_synced"},
        {SyncedClipsNameMode::Audio, false, "B_synced"},
        {SyncedClipsNameMode::Video_Audio, false, "A+B_synced"},
        {SyncedClipsNameMode::Audio_Video, false, "B+A_synced"},
        {SyncedClipsNameMode::Audio_Video, true, "A_no_corresponding_files"},
    };
    for (const auto& c : cases) {
        SyncInfo info;
        info.syncSetting.syncedClipsNameMode = c.mode;
        info.syncSetting.addSyncInfoSuffix = true;
        info.syncSetting.keepCameraAudio = true;
        if (c.cameraOnly) {
            AddGroup(info, "k", {a});
        } else {
            AddGroup(info, "k", {a, b});
        }
        TempDir dir;
        const pugi::xml_document doc = Save(info, dir, {PremiereProCC, true});
        const char* bin = c.cameraOnly ? "Remaining Media" : "Synced Media";
        // In Premiere a merged clip is a sequence, hence the query; the full comparison also shows
        // that there is one per group.
        EXPECT_EQ(Texts(doc, (std::string("//bin[name='") + bin + "']/children/sequence/name").c_str()),
                  std::vector<std::string>{c.name});
    }

    // Only sound: "Remaining Media", named after its first audio file in every mode.
    SyncInfo sound;
    sound.syncSetting.syncedClipsNameMode = SyncedClipsNameMode::Audio;
    AddGroup(sound, "k", {b, Wav("/m/C.wav", "10:00:00:00", 4.0, 2)});
    TempDir dir;
    const pugi::xml_document doc = Save(sound, dir, {FinalCutPro7, true});
    const pugi::xml_node merged = doc.select_node("//bin[name='Remaining Media']/children/clip").node();
    EXPECT_STREQ(merged.child_value("name"), "B");
    EXPECT_STREQ(merged.child_value("ismasterclip"), "TRUE");
    EXPECT_STREQ(merged.attribute("id").value(), "B_clip_3");
    // The bin is written even with nothing in it.
    EXPECT_TRUE(doc.select_node("//bin[name='Synced Media']/children[not(*)]"));
}

TEST(XmlMakerMergedClips, FlavoursAndLinksOfACameraWithItsSound) {
    SyncInfo info = Shoot(true);
    TempDir dir;
    const pugi::xml_document premiere = Save(info, dir, {PremiereProCC, true});
    const pugi::xml_node merged =
        premiere.select_node("//bin[name='Synced Media']/children/sequence[name='A001']").node();
    ASSERT_TRUE(merged);
    EXPECT_STREQ(merged.attribute("BE.Sequence.IsMergedClip").value(), "true");
    EXPECT_STREQ(merged.first_attribute().name(), "BE.Sequence.IsMergedClip");
    // The camera's own two channels are linked to its picture; B's four-less-one are linked
    // among themselves.
    const pugi::xml_node picture = merged.select_node(".//clipitem[contains(@id,'A001_V1_1')]").node();
    EXPECT_EQ(Texts(picture, "link/linkclipref"),
              (std::vector<std::string>{"scope_2_A001_V1_1", "scope_2_A001_A1_1", "scope_2_A001_A2_1"}));
    const pugi::xml_node sound = merged.select_node(".//clipitem[contains(@id,'B001_A3_1')]").node();
    EXPECT_EQ(Texts(sound, "link/linkclipref"),
              (std::vector<std::string>{"scope_2_B001_A3_1", "scope_2_B001_A4_1", "scope_2_B001_A5_1"}));
    // A picture alone with a clip of different size is scaled in Premiere's merged clips.
    const pugi::xml_node uhd =
        premiere.select_node("//bin[name='Synced Media']//clipitem[contains(@id,'C001_V1_1')]").node();
    EXPECT_STREQ(uhd.select_node(".//parameter/value").node().child_value(), "50.00");
    // Timing on the merged clip: relative to the group's start.
    EXPECT_EQ(Int(picture, "start"), 50);
    EXPECT_EQ(Int(picture, "end"), 300);

    TempDir other;
    const pugi::xml_document fcp = Save(info, other, {FinalCutPro7, true});
    const pugi::xml_node clip =
        fcp.select_node("//bin[name='Synced Media']/children/clip[name='A001']").node();
    // For Final Cut Pro 7 the merged clip is its own master, so its id, its masterclipid and the
    // masterclipid of its items must all be the same text.
    EXPECT_STREQ(clip.child_value("ismasterclip"), "TRUE");
    EXPECT_STREQ(clip.child_value("masterclipid"), clip.attribute("id").value());
    EXPECT_STREQ(clip.select_node(".//clipitem").node().child_value("masterclipid"),
                 clip.attribute("id").value());
    EXPECT_EQ(Texts(clip, "media/audio/in"), std::vector<std::string>{"-1"});
}

// In linear mode the sequence begins at the time of day of its earliest file, B at 10:00:00:00: 10
// x 3600 x 25 = 900000 frames. Otherwise it begins at zero. The string and the frame number have
// to agree.
TEST(XmlMakerSequence, LinearModeStartsTheSequenceAtTheTimelineStart) {
    for (const bool linear : {false, true}) {
        TempDir dir;
        Export options;
        options.linear = linear;
        const pugi::xml_document doc = Save(Shoot(false), dir, options);
        const pugi::xml_node tc = MainSequence(doc).child("timecode");
        EXPECT_STREQ(tc.child_value("string"), linear ? "10:00:00:00" : "00:00:00:00");
        EXPECT_STREQ(tc.child_value("frame"), linear ? "900000" : "0");
        EXPECT_STREQ(tc.child_value("displayformat"), "NDF");
    }
}

TEST(XmlMakerDocument, ClipRatesDurationsAndMediaOfFiles) {
    SyncInfo info;
    const File wav = Wav("/m/B.wav", "10:00:00:00", 20.0, 2);
    const File red = Movie("/m/R.R3D", 23.976f, 4096, 2160, "01:00:00:00", 10.0, {});
    red->fileContainerType = "Redcode";
    AddGroup(info, "k", {wav, red});
    TempDir dir;
    const pugi::xml_document doc = Save(info, dir, {PremiereProCC, false, false, 30.0f});
    // A sound file has no picture rate: it takes the export's 30 fps.
    const pugi::xml_node wavFile = doc.select_node("//file[name='B.wav']").node();
    EXPECT_STREQ(wavFile.select_node("rate/timebase").node().child_value(), "30");
    EXPECT_STREQ(wavFile.child_value("duration"), "600");
    EXPECT_STREQ(wavFile.select_node("timecode/string").node().child_value(), "10:00:00:00");
    const pugi::xml_node redFile = doc.select_node("//file[name='R.R3D']").node();
    EXPECT_STREQ(redFile.child("media").attribute("hasDiscreteStreams").value(), "true");
    EXPECT_STREQ(redFile.select_node("rate/ntsc").node().child_value(), "TRUE");
    // Timebase 24 together with the NTSC flag stands for 24000/1001, so both have to be right.
    EXPECT_STREQ(redFile.select_node("rate/timebase").node().child_value(), "24");
    // 10 s give 239.76 frames. A file's duration is cut and not rounded like clip item times, as
    // 240 would promise a frame that the file does not hold in full.
    EXPECT_STREQ(redFile.child_value("duration"), "239");  // 10 s x 23.976, cut
    EXPECT_STREQ(redFile.select_node("media/video/samplecharacteristics/width").node().child_value(),
                 "4096");
}

// Two kinds of failure are kept apart: settings that cannot be exported throw, while a file that
// cannot be written makes save return false. A rate of 23.5 has no matching edit rate and is
// refused before anything reaches the disk.
TEST(XmlMakerDocument, FailuresWriteNothing) {
    TempDir dir;
    const SyncInfo info = Shoot(true);
    {
        XmlMaker maker(PremiereProCC);
        const std::string path = (dir / "odd.xml").string();
        try {
            maker.save(path, "odd", info, 23.5f, false, 48000, 1920, 1080, false, false);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "unsupported export edit rate");
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        XmlMaker maker(PremiereProCC);  // 25 fps has no drop-frame form
        EXPECT_THROW(maker.save((dir / "df.xml").string(), "df", info, 25.0f, true, 48000, 1920,
                                1080, false, false),
                     std::invalid_argument);
    }
    XmlMaker maker(FinalCutPro7);
    EXPECT_FALSE(maker.save((dir / "missing" / "x.xml").string(), "x", info, 25.0f, false, 48000,
                            1920, 1080, true, false));
}

// The first callback puts the old export in place while there is still room, and the second saves
// on the full disk and reports what the folder holds. The old text is handed over so that an
// untouched file can be reported as "old". With no earlier export the list must be empty, which
// also rules out a leftover temporary file.
TEST(XmlMakerDocument, FullDiskKeepsTheOldExportAndLeavesNoPartialFile) {
    TempDir dir;
    const SyncInfo info = Shoot(true);
    const std::string old = "<?xml version=\"1.0\"?>\n<xmeml version=\"4\"/>\n";
    const auto target = dir / "Shoot.xml";
    for (const bool hadExport : {true, false}) {
        SCOPED_TRACE(hadExport ? "over an export" : "new");
        const auto child = keelwork_test::withFullDisk(
            dir.path(), [&] { if (hadExport) keelwork_test::writeFile(target, old); },
            [&] {
                XmlMaker maker(PremiereProCC);
                const bool saved =
                    maker.save(target.string(), "Shoot", info, 25.0f, false, 48000, 1920, 1080, true, false);
                return std::string(saved ? "saved: " : "failed: ") + keelwork_test::folderContents(dir.path(), old);
            });
        EXPECT_EQ(child.answer, hadExport ? "failed: Shoot.xml=old " : "failed: ");
        // Both rounds use one folder, so the old export must go before the round that expects
        // none. Removing a file that does not exist is no error.
        std::filesystem::remove(target);
    }
}

// Names and URLs treat bad bytes differently. XML text must be valid UTF-8, so in names each bad
// byte becomes one U+FFFD, written EF BF BD, and the two in "take" give two. The URL encodes the
// original bytes as %FF%FE and therefore still leads to the file.
TEST(XmlMakerDocument, NamesThatAreNotUtf8StayWellFormed) {
    TempDir dir;
    SyncInfo info;
    AddGroup(info, "k", {Wav("/media/take\xFF\xFE\t1.wav", "10:00:00:00", 1.0, 1)});
    const auto target = dir / "Day\xFF.xml";
    XmlMaker maker(FinalCutPro7);
    ASSERT_TRUE(maker.save(target.string(), "Day\xFF", info, 25.0f, false, 48000, 1920, 1080, true, false));
    const auto lint = keelwork_test::runCommand({"xmllint", "--noout", target.string()});
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    const pugi::xml_document doc = Load(target.string());
    EXPECT_EQ(Texts(doc, "//file/pathurl"), std::vector<std::string>{"file:///media/take%FF%FE%091.wav"});
    EXPECT_EQ(Texts(doc, "/xmeml/bin/name"), std::vector<std::string>{"Day\xEF\xBF\xBD"});
    EXPECT_EQ(Texts(doc, "//file/name"), std::vector<std::string>{"take\xEF\xBF\xBD\xEF\xBF\xBD\t1.wav"});
}

// A sync result with no files still gives the three bins in their fixed order and a main sequence
// of length 0 without tracks, so readers of the document need no special case for it.
TEST(XmlMakerDocument, EmptyResultStillMakesAValidDocument) {
    TempDir dir;
    const pugi::xml_document doc = Save(SyncInfo{}, dir, {FinalCutPro7, true});
    EXPECT_EQ(Texts(doc, "/xmeml/bin/children/bin/name"),
              (std::vector<std::string>{"Original Media", "Synced Media", "Remaining Media"}));
    EXPECT_STREQ(MainSequence(doc).child_value("duration"), "0");
    EXPECT_FALSE(MainSequence(doc).child("media").first_child());
}
