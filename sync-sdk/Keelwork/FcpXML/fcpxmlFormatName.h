// Names of Final Cut Pro's predefined video formats, for the FCPXML `format` element.
// The table is constant and shared read-only by every export.
#pragma once

#include <array>
#include <cstdint>
#include <string>

extern const std::array<std::string, 180> FCPXML_format;

// The predefined format name for a frame size, rate and scan mode: a name of FCPXML_format,
// "FFVideoFormatRateUndefined" for fps <= 0, or "" when Final Cut has no such format.
std::string getFormatName(std::int32_t width, std::int32_t height, double fps, bool interlaced);
