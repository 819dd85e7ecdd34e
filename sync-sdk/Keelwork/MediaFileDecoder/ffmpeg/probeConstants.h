// Markers of the XML documents the FFmpeg decoder looks for in media files.
#pragma once

#include <array>
#include <string>

// Opening and closing markers of the XML documents that cameras and recorders embed, index
// for index: the head scan looks for the Start pair, the tail scan for the Finish pair.
extern const std::array<std::string, 3> g_kXMLStartBegins;
extern const std::array<std::string, 3> g_kXMLStartEnds;
extern const std::array<std::string, 3> g_kXMLFinishBegins;
extern const std::array<std::string, 3> g_kXMLFinishEnds;
