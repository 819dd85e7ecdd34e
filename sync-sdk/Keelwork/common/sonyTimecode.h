// Start timecode of Sony cameras: the NonRealTimeMeta XML that they embed in MP4-family
// files, and its LtcChangeTable.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <pugixml.hpp>

#include "common/timecodeMath.h"

namespace sync_timecode {

// The NonRealTimeMeta XML of a `meta` box (handler `nrtm`) at the top level or directly
// inside `moov`, or "" when there is none. Reads at most 10000 box headers; never throws.
std::string read_sony_xml(const std::string& path);

// Start label ("HH:MM:SS:FF", ";" before the frames for drop frame) and rate from the
// LtcChange entry at frame 0. fps is the file's frame rate. Never throws.
std::optional<std::pair<std::string, Rate>> parse_sony_timecode(pugi::xml_node root, float fps);

}  // namespace sync_timecode
