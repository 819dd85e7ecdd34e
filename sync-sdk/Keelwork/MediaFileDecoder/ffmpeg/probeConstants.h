// Constants shared by the FFmpeg decoder's readers.
#pragma once

#include <array>
#include <string>

// The 16-bit LTC sync word (frame bits 64-79) as the bit slicer delivers it for forward play.
extern const std::string g_kSyncKey;

// Opening and closing markers of the XML documents that cameras and recorders embed, index
// for index: the head scan looks for the Start pair, the tail scan for the Finish pair.
extern const std::array<std::string, 3> g_kXMLStartBegins;
extern const std::array<std::string, 3> g_kXMLStartEnds;
extern const std::array<std::string, 3> g_kXMLFinishBegins;
extern const std::array<std::string, 3> g_kXMLFinishEnds;
