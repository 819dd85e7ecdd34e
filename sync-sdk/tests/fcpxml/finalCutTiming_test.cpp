/*
 * Tests the pass that rewrites a finished FCPXML tree in place so that it fits the frame grid.
 * Most tests hand conform() a fragment of a library; it wraps the fragment with the shared
 * resources, parses it and runs final_cut::normalize, after which the test reads the changed tree.
 * The fragments refer to formats and assets by the ids in kResources, so a change there shifts the
 * numbers expected here. Edit points move to whole frames of 1/25 s, while media inside a clip may
 * keep exact times.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "FcpXML/finalCutTiming.h"

namespace {

using sync_timecode::Time;

// format_1 has no frameDuration and so offers no grid. asset_0 is 10 s of picture with two
// channels; asset_1 is 20 s of sound with four, more than the clips below use.
const char* kResources = R"(
  <resources>
    <format id="format_0" frameDuration="1/25s" width="1920" height="1080"/>
    <format id="format_1" name="FFVideoFormatRateUndefined"/>
    <asset id="asset_0" name="A" src="file:///a.mov" format="format_0" duration="10/1s" start="0/1s" hasVideo="1" hasAudio="1" audioSources="1" audioChannels="2" audioRate="48000"/>
    <asset id="asset_1" name="T" src="file:///t.wav" format="format_1" duration="20/1s" start="0/1s" hasAudio="1" audioSources="1" audioChannels="4" audioRate="48000"/>
  </resources>)";

// Lookups that find nothing yield a null node in pugixml, whose attributes read as empty text. A
// missing element thus shows as a failed comparison and not as a crash.
struct Conformed {
    pugi::xml_document doc;
    pugi::xml_node first(const char* xpath) const { return doc.select_node(xpath).node(); }
    std::string at(const char* xpath, const char* attribute) const {
        return first(xpath).attribute(attribute).value();
    }
};

// Parses a document made of the shared resources and the given library, then conforms it.
void conform(Conformed& out, const std::string& library, int version = 2, Time timelineStart = Time{},
             bool useTimelineStart = true, const std::map<std::string, Time>& exact = {}) {
    // The fragment lands directly inside the event, so it may be a project or a bare clip.
    // Resources cannot be added this way.
    const std::string text = "<fcpxml>" + std::string(kResources) + "<library><event>" + library +
                             "</event></library></fcpxml>";
    // If the fragment does not parse, this returns before normalize, and the test then fails on
    // the tree as it stands.
    ASSERT_TRUE(out.doc.load_string(text.c_str()));
    final_cut::normalize(out.doc.child("fcpxml"), version, timelineStart, useTimelineStart, exact);
}

// Empty text counts as zero, as a missing attribute reads, but a unit without a number is an
// error. A zero denominator raises a different exception type than malformed text.
TEST(FinalCutTiming, ReadsFcpxmlTimeTexts) {
    EXPECT_EQ(final_cut::parseTime("1001/30000s"), Time(1001, 30000));
    EXPECT_EQ(final_cut::parseTime("3600s"), Time(3600, 1));
    EXPECT_EQ(final_cut::parseTime(""), Time{});
    EXPECT_EQ(final_cut::parseTime("-3/1s"), Time(-3, 1));
    EXPECT_THROW(final_cut::parseTime("s"), std::invalid_argument);
    EXPECT_THROW(final_cut::parseTime("1/0s"), std::overflow_error);
}

TEST(FinalCutTiming, SequenceSnapsToTheTimelineGrid) {
    // Timeline start 3600.02 s: tcStart floors to 3600 s, positions carry the 0.02 s remainder.
    Conformed c;
    // The offsets include tcStart: the clip's 3601.03 s lies 1.01 s after the written start of
    // 3600.02 s.
    conform(c, R"(<project><sequence format="format_0" tcStart="180001/50s" duration="5/1s"><spine>
        <gap name="Pause" offset="180001/50s" duration="101/100s" start="3600/1s"/>
        <clip name="A" offset="360103/100s" duration="2/1s" start="0/1s">
          <video offset="0/1s" duration="2/1s" start="0/1s" ref="asset_0"/>
        </clip>
        <gap name="Pause" offset="360303/100s" duration="199/100s" start="3600/1s"/>
      </spine></sequence></project>)",
            2, Time(180001, 50));
    EXPECT_EQ(c.at("//sequence", "tcStart"), "3600/1s");
    // 1.01 s + 0.02 s = 1.03 s, nearest frame 26 = 1.04 s
    EXPECT_EQ(c.at("//spine/clip", "offset"), "90026/25s");
    EXPECT_EQ(c.at("//spine/clip", "duration"), "2/1s");
    // The input clip names no format; it is filled in during the pass.
    EXPECT_EQ(c.at("//spine/clip", "format"), "format_0");
    EXPECT_EQ(c.at("//spine/gap[1]", "offset"), "3600/1s");
    // The gap grows from 1.01 s to 26 frames, 1.04 s, so that it still meets the clip that moved
    // to frame 26.
    EXPECT_EQ(c.at("//spine/gap[1]", "duration"), "26/25s");
    // the sequence ends with its last media, rounded up to a frame; the trailing gap, cut at
    // that end, is empty and goes
    EXPECT_EQ(c.at("//sequence", "duration"), "76/25s");
    EXPECT_EQ(c.doc.select_nodes("//spine/gap").size(), 1u);
}

// The last argument maps asset ids to exact durations, which replace the written 10 s. What
// happens to a clip depends on whether it ran to the written end of its asset.
TEST(FinalCutTiming, ClipsFollowTheExactAssetEndAndNeverPassIt) {
    Conformed c;
    conform(c, R"(<project><sequence format="format_0" tcStart="0/1s" duration="20/1s"><spine>
        <clip name="A" offset="0/1s" duration="10/1s" start="0/1s">
          <video offset="0/1s" duration="10/1s" start="0/1s" ref="asset_0"/>
        </clip>
      </spine></sequence></project>)",
            2, Time{}, true, {{"asset_0", Time(1003, 100)}});
    EXPECT_EQ(c.at("//asset[@id='asset_0']", "duration"), "1003/100s");
    // ran to the written end: follows the exact end, 10.03 s, whose nearest frame (10.04 s)
    // lies past the media, so the last whole frame inside it is kept
    EXPECT_EQ(c.at("//spine/clip", "duration"), "10/1s");
    // The video inside the clip takes the exact 10.03 s; only the clip around it is held to whole
    // frames.
    EXPECT_EQ(c.at("//spine/clip/video", "duration"), "1003/100s");

    Conformed shorter;
    conform(shorter, R"(<project><sequence format="format_0" tcStart="0/1s" duration="20/1s"><spine>
        <clip name="A" offset="0/1s" duration="5/1s" start="0/1s">
          <video offset="0/1s" duration="5/1s" start="0/1s" ref="asset_0"/>
        </clip>
      </spine></sequence></project>)",
            2, Time{}, true, {{"asset_0", Time(8, 1)}});
    // This clip stops at 5 s of a written 10 s, so it did not follow the end of the asset and a
    // new end at 8 s leaves it alone.
    EXPECT_EQ(shorter.at("//spine/clip", "duration"), "5/1s");
}

// Both gaps have zero length. The first contains only metadata and is removed; the second carries
// a connected clip, which would be lost along with it, so it stays.
TEST(FinalCutTiming, EmptyGapsGoUnlessTheyHoldClips) {
    Conformed c;
    conform(c, R"(<project><sequence format="format_0" tcStart="0/1s" duration="1/1s"><spine>
        <gap name="Pause" offset="0/1s" duration="0/1s" start="3600/1s"><metadata/></gap>
        <gap name="Pause" offset="0/1s" duration="0/1s" start="3600/1s">
          <clip name="T" offset="3600/1s" duration="1/1s" start="0/1s" lane="-1">
            <audio offset="0/1s" duration="1/1s" start="0/1s" ref="asset_1" srcCh="1, 2"/>
            <audio-channel-source role="dialogue.1" srcCh="1"/>
            <audio-channel-source role="dialogue.2" srcCh="2"/>
          </clip>
        </gap>
      </spine></sequence></project>)");
    EXPECT_EQ(c.doc.select_nodes("//spine/gap").size(), 1u);
    // the audio-only clip became an asset-clip naming the asset's unused channels, inactive
    const pugi::xml_node assetClip = c.first("//spine/gap/asset-clip");
    ASSERT_TRUE(assetClip);
    EXPECT_STREQ(assetClip.attribute("ref").value(), "asset_1");
    EXPECT_FALSE(assetClip.attribute("tcFormat"));
    std::string channels;
    for (pugi::xml_node source : assetClip.children("audio-channel-source")) {
        // Marks a channel with a minus if the active attribute exists at all, whatever its value.
        // Channels 1 and 2 were named in the input and get a plus; 3 and 4 were added from the
        // asset's four channels.
        channels += std::string(source.attribute("srcCh").value()) + (source.attribute("active") ? "-" : "+") + " ";
    }
    EXPECT_EQ(channels, "1+ 2+ 4- 3- ");
}

// Version 0 keeps a clip element where version 2 writes an asset-clip. The clip's format changes
// from format_1, which has no frame duration, to format_0.
TEST(FinalCutTiming, LegacyAudioOnlyClipHoldsItsAudioInAGap) {
    Conformed c;
    conform(c, R"(<clip name="T" duration="20/1s" start="0/1s" tcFormat="NDF" format="format_1">
        <audio offset="0/1s" duration="20/1s" start="0/1s" ref="asset_1" srcCh="1">
          <audio offset="0/1s" duration="20/1s" start="0/1s" ref="asset_1" srcCh="2" lane="-2"/>
        </audio>
      </clip>)",
            0);
    const pugi::xml_node clip = c.first("//event/clip");
    EXPECT_FALSE(clip.attribute("offset"));
    EXPECT_FALSE(clip.attribute("tcFormat"));
    EXPECT_STREQ(clip.attribute("format").value(), "format_0");
    const pugi::xml_node gap = clip.child("gap");
    ASSERT_TRUE(gap);
    EXPECT_STREQ(gap.attribute("name").value(), "Pause");
    std::string lanes;
    // In the input the second audio was nested in the first. Both must now be direct children of
    // the gap, the outer one gaining lane -1 and the nested one keeping -2.
    for (pugi::xml_node audio : gap.children("audio")) lanes += std::string(audio.attribute("lane").value()) + " ";
    EXPECT_EQ(lanes, "-1 -2 ");
}

// Builds its document by hand because the multicam belongs in the resources, which conform() does
// not let a test extend.
TEST(FinalCutTiming, MulticamAnglesAreRewrappedAndTheMcClipFollows) {
    Conformed c;
    const std::string text = std::string("<fcpxml>") + kResources + "</fcpxml>";
    ASSERT_TRUE(c.doc.load_string(text.c_str()));
    pugi::xml_document angles;
    ASSERT_TRUE(angles.load_string(R"(<media id="media_2" name="M"><multicam format="format_0" tcStart="0/1s" tcFormat="NDF">
        <mc-angle name="Video Angle 1" angleID="angle_v1">
          <gap name="Pause" offset="0/1s" duration="1/1s" start="3600/1s"/>
          <clip name="A" offset="1/1s" duration="2/1s" start="0/1s"><video offset="0/1s" duration="2/1s" start="0/1s" ref="asset_0"/></clip>
        </mc-angle>
      </multicam></media>)"));
    // The parsed media belongs to its own document, so it is copied into this one.
    c.doc.child("fcpxml").child("resources").append_copy(angles.first_child());
    pugi::xml_node event = c.doc.child("fcpxml").append_child("library").append_child("event");
    // Gets neither duration nor start, so the values checked at the end must come from the
    // multicam.
    pugi::xml_node mcClip = event.append_child("mc-clip");
    mcClip.append_attribute("ref") = "media_2";
    final_cut::normalize(c.doc.child("fcpxml"), 2, Time{}, true, {});

    const pugi::xml_node angle = c.first("//mc-angle");
    // The angle's gap and clip are replaced by a single wrapper clip named after the angle. It
    // lasts 3 s, the 1 s gap plus the 2 s clip.
    ASSERT_EQ(std::distance(angle.children().begin(), angle.children().end()), 1);
    const pugi::xml_node wrapper = angle.child("clip");
    EXPECT_STREQ(wrapper.attribute("name").value(), "Video Angle 1");
    EXPECT_STREQ(wrapper.attribute("duration").value(), "3/1s");
    // The clip now hangs on a gap in lane 1, and its offset of 1 s keeps it where it was in the
    // angle.
    const pugi::xml_node moved = wrapper.child("gap").child("clip");
    EXPECT_STREQ(moved.attribute("lane").value(), "1");
    EXPECT_STREQ(moved.attribute("offset").value(), "1/1s");
    EXPECT_STREQ(mcClip.attribute("duration").value(), "3/1s");
    EXPECT_STREQ(mcClip.attribute("start").value(), "0/1s");
}

TEST(FinalCutTiming, AudioOfASnappedVideoMovesIntoItsOwnClips) {
    // the video moves 0.01 s onto the grid; its camera channels keep their exact place
    Conformed c;
    conform(c, R"(<project><sequence format="format_0" tcStart="0/1s" duration="5/1s"><spine>
        <clip name="A" offset="101/100s" duration="2/1s" start="0/1s">
          <video offset="0/1s" duration="2/1s" start="0/1s" ref="asset_0">
            <audio offset="0/1s" duration="2/1s" start="0/1s" ref="asset_0" srcCh="1" lane="-1"/>
            <audio offset="0/1s" duration="2/1s" start="0/1s" ref="asset_0" srcCh="2" lane="-2"/>
          </video>
          <audio-channel-source role="dialogue.Camera" active="0" srcCh="1, 2"/>
        </clip>
      </spine></sequence></project>)");
    const pugi::xml_node clip = c.first("//spine/clip");
    // 1.01 s is 25.25 frames, so the clip goes back to frame 25, exactly 1 s.
    EXPECT_STREQ(clip.attribute("offset").value(), "1/1s");
    EXPECT_FALSE(clip.child("video").child("audio"));
    EXPECT_FALSE(clip.child("audio-channel-source"));
    std::string split;
    // Puts lane, channel, source channel, role and active flag of each part into one string. The
    // single source for channels 1 and 2 must be divided into one per part, each keeping the role
    // and the inactive flag.
    for (pugi::xml_node part : clip.children("clip")) {
        const pugi::xml_node source = part.child("audio-channel-source");
        split += std::string(part.attribute("lane").value()) + ":" + part.child("audio").attribute("srcCh").value() +
                 "/" + source.attribute("srcCh").value() + source.attribute("role").value() +
                 source.attribute("active").value() + " ";
    }
    EXPECT_EQ(split, "-2:2/2dialogue.Camera0 -1:1/1dialogue.Camera0 ");
    // inside the clip the audio keeps its media time: 1.01 s on the timeline
    const pugi::xml_node part = clip.child("clip");
    // Converts the part's offset from the clip's inner time to the timeline. With the clip at 1 s
    // and its start at 0, the part has to sit at 0.01 s inside it to be heard at 1.01 s.
    EXPECT_EQ(final_cut::read(part, "offset") - final_cut::read(clip, "start") + final_cut::read(clip, "offset"),
              Time(101, 100));
}

// The first sequence uses format_1, which has no frame duration to snap to. The second clip starts
// at 11 s in an asset that ends at 10 s, so no part of it has media.
TEST(FinalCutTiming, FailsOnFormatsWithoutAGridAndRangesPastTheAsset) {
    Conformed noGrid;
    EXPECT_THROW(conform(noGrid, R"(<project><sequence format="format_1" tcStart="0/1s"><spine/></sequence></project>)"),
                 std::out_of_range);
    Conformed pastEnd;
    EXPECT_THROW(conform(pastEnd, R"(<project><sequence format="format_0" tcStart="0/1s"><spine>
        <clip name="A" offset="0/1s" duration="1/1s" start="11/1s"><video offset="11/1s" duration="1/1s" start="11/1s" ref="asset_0"/></clip>
      </spine></sequence></project>)"),
                 std::invalid_argument);
}

}  // namespace
