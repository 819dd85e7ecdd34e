// Conforms a written FCPXML document to Final Cut's frame grids: exact asset durations,
// snapped offsets and durations of every timed element in projects, multicams, sync-clips
// and standalone clips, audio split out of misaligned video, audio-only clips rewritten,
// multicam angles rewrapped, empty gaps removed. Works in place on the pugixml tree.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "common/timecodeMath.h"

namespace final_cut {

using sync_timecode::Rate;
using sync_timecode::Time;

struct Asset {
    pugi::xml_node node;
    Time start;
    Time writtenDuration;
    Time duration;  // exact duration when the caller knows it, else the written one
};

// One timed element (or a spine / mc-angle passing its parent's place through).
struct Item {
    pugi::xml_node node;
    Time position;  // relative to the container being conformed, before snapping
    Time start;
    Time duration;  // clamped to the element's asset
    Time conformedPosition;
    Time conformedStart;
    Time conformedDuration;
    Time mediaEnd;  // end of its own media on the grid; zero when it has none
    bool isVideo = false;
    bool isAudio = false;
    bool isAudioOnlyClip = false;
    std::vector<Item> children;
};

// Time of an FCPXML time text: zero when empty; "N" or "N/D" with anything after the digits
// ignored ("1001/30000s"). A non-numeric text throws std::invalid_argument.
Time parseTime(std::string_view text);
// Time of an attribute: zero when missing or empty; "N", "N/D", with anything after the
// digits ignored ("1001/30000s"). A present but non-numeric text throws std::invalid_argument.
Time read(pugi::xml_node node, const char* name);
// Sets (appending when missing) the attribute to the FCPXML time text.
void write(pugi::xml_node node, const char* name, Time time);
// gap, clip, video, audio and asset-clip carry timing.
bool timed(pugi::xml_node node);

class Writer {
public:
    Writer(pugi::xml_node root, int version);
    void run(Time timelineStart, bool useTimelineStart, const std::map<std::string, Time>& exactDurations);

private:
    Time scope(pugi::xml_node container, Time base, Time start, Time reference);
    Item collect(pugi::xml_node node, Time positionBase, Time parentStart, Time offset, const Rate& rate);
    void apply(Item& item, Time parentPosition, Time parentStart, Time containerEnd, const Rate& rate);
    void splitAudio(Item& video);
    void assetClip(pugi::xml_node clip, const Rate& rate);
    void assetClipModern(pugi::xml_node clip);
    void assetClipLegacy(pugi::xml_node clip, const Rate& rate);
    void rewrapAngles(pugi::xml_node container, Time newStart, Time duration);
    void conformStandaloneClip(pugi::xml_node clip);
    const Asset* assetOf(pugi::xml_node refNode) const;

    pugi::xml_node root_;
    int version_;
    std::map<std::string, Asset> assets_;
    std::map<std::string, Rate> formats_;
    std::map<std::string, std::pair<Time, Time>> mediaTimes_;
};

// Conforms the document under root (the fcpxml element). useTimelineStart: the timeline
// start is the base of sequences and multicams (sync types TC and TC_Date).
// exactDurations: asset id to exact video duration. Errors are exceptions: std::out_of_range
// for a container whose format has no standard frame duration, std::invalid_argument
// "Final Cut source range exceeds asset", and the errors of the time arithmetic.
void normalize(pugi::xml_node root, int version, Time timelineStart, bool useTimelineStart,
               const std::map<std::string, Time>& exactDurations);

}  // namespace final_cut
