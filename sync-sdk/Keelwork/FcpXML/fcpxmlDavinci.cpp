// DaVinci Resolve variant: whole-frame alignment of the project sequence and the multicam.
#include <cstring>
#include <stdexcept>

#include "FcpXML/fcpxmlTexts.h"
#include "FcpXML/fcpxmlmaker.h"
#include "FcpXML/finalCutTiming.h"

using sync_timecode::Rate;
using sync_timecode::Time;

namespace {

Time nearest(Time t, const Rate& rate) {
    return sync_timecode::frame_time(sync_timecode::nearest_frame(t, rate), rate);
}

// Overwrites the attribute in place when it exists, because append_attribute alone would leave two
// of the same name on the node.
void setTime(pugi::xml_node node, const char* name, Time t) {
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) attribute = node.append_attribute(name);
    attribute.set_value(t.fcpx().c_str());
}

bool named(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

}  // namespace

// A missing attribute counts as zero time, so the arithmetic in alignDavinciChildren needs no
// special case for it.
Time FcpXMLMaker::writtenTime(pugi::xml_attribute attribute) {
    if (!attribute) return Time{};
    return final_cut::parseTime(attribute.value());
}

void FcpXMLMaker::alignDavinciTimeline(pugi::xml_node node, float fps) {
    const auto rate = sync_timecode::rate_from_float(fps, false);
    if (!rate) throw std::invalid_argument(fcpxml_text::davinciRate);
    const Time start = writtenTime(node.attribute("tcStart"));
    const Time aligned = nearest(start, *rate);
    alignDavinciChildren(node, *rate, Time{}, start, aligned);
    if (pugi::xml_attribute tcStart = node.attribute("tcStart")) tcStart.set_value(aligned.fcpx().c_str());
    if (pugi::xml_attribute duration = node.attribute("duration")) {
        duration.set_value(nearest(writtenTime(duration), *rate).fcpx().c_str());
    }
}

// Walks down the tree with exact times: base is the unrounded timeline position of the parent,
// parentStart the value that its children's offsets count from. Spines and angles pass both
// through unchanged.
void FcpXMLMaker::alignDavinciChildren(pugi::xml_node node, const Rate& rate, Time base, Time parentStart,
                                       Time alignedParentStart) {
    for (pugi::xml_node child : node.children()) {
        if (named(child, "spine") || named(child, "mc-angle")) {
            alignDavinciChildren(child, rate, base, parentStart, alignedParentStart);
            continue;
        }
        if (!named(child, "gap") && !named(child, "clip") && !named(child, "video") && !named(child, "audio")) continue;
        const Time position = base + writtenTime(child.attribute("offset")) - parentStart;
        const Time end = position + writtenTime(child.attribute("duration"));
        const Time start = writtenTime(child.attribute("start"));
        setTime(child, "offset", alignedParentStart + nearest(position, rate) - nearest(base, rate));
        if (!named(child, "video") && child.attribute("duration")) {
            // Rounding both ends instead of the length keeps neighbours touching. Two clips of 1.4
            // frames each end at 1.4 and 2.8, which round to 1 and 3, so they last 1 and 2 frames;
            // rounding the lengths would give 1 and 1 and lose a frame.
            setTime(child, "duration", nearest(end, rate) - nearest(position, rate));
        }
        // The child's start is not rewritten, so the offsets nested in it are rebuilt from that
        // same exact value.
        alignDavinciChildren(child, rate, position, start, start);
    }
}
