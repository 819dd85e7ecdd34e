/*
 * Supplies the XML marker texts; the Finish arrays are copies and must stay defined below the
 * Start arrays.
 */
#include "MediaFileDecoder/ffmpeg/probeConstants.h"

const std::array<std::string, 3> g_kXMLStartBegins = {"<ClipMain", "<BWFXML>", "<NonRealTimeMeta"};
const std::array<std::string, 3> g_kXMLStartEnds = {"</ClipMain>", "</BWFXML>", "</NonRealTimeMeta>"};
const std::array<std::string, 3> g_kXMLFinishBegins = g_kXMLStartBegins;
const std::array<std::string, 3> g_kXMLFinishEnds = g_kXMLStartEnds;
