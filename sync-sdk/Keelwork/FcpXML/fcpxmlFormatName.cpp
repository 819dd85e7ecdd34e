/*
 * Builds a fixed table of format names once at start-up and answers queries by composing a name
 * and looking it up there. Each table entry is the prefix, a frame size and a scan-and-rate suffix
 * joined together, and getFormatName assembles its candidate from the same three parts. A
 * candidate that the table lacks comes back as an empty string, so the table decides what is
 * accepted and the composing code need not know which combinations exist.
 */
#include "FcpXML/fcpxmlFormatName.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include <string_view>

#include "common/timecodeText.h"

namespace {

constexpr std::string_view kPrefix = "FFVideoFormat";
constexpr std::string_view kRateUndefined = "FFVideoFormatRateUndefined";

std::array<std::string, 180> buildTable() {
    using Names = std::vector<std::string_view>;
    const Names interlacedAndProgressive = {"i50", "i5994", "p2398", "p24", "p25",
                                            "p2997", "p30", "p50", "p5994", "p60"};
    const Names progressive = {"p2398", "p24", "p25", "p2997", "p30", "p50", "p5994", "p60"};
    const Names smallProgressive = {"p2398", "p24", "p25", "p2997", "p30"};
    const Names ntscSd = {"i5994", "i5994_16x9", "p2398", "p2398_16x9", "p2997", "p2997_16x9"};
    const std::vector<std::pair<Names, Names>> rows = {
        {{"1080", "1280x1080", "1440x1080"}, interlacedAndProgressive},
        {{"2048x1024", "2048x1080", "2048x1152", "2048x1536", "2048x1556", "3840x2160", "4096x2048",
          "4096x2160", "4096x2304", "4096x3112", "5120x2160", "5120x2560", "5120x2700"},
         progressive},
        {{"640x360"}, {"p2997"}},
        {{"640x480"}, smallProgressive},
        {{"720"}, progressive},
        {{"720x486"}, ntscSd},
        {{"720x576"}, {"i50", "i50_16x9", "p25", "p25_16x9"}},
        {{"960x540"}, smallProgressive},
        {{"960x720"}, progressive},
        {{"DV720x480"}, ntscSd},
        {{"DV720x576"}, {"i50", "i50_16x9"}},
    };
    std::array<std::string, 180> table;
    std::size_t i = 0;
    table[i++] = std::string(kRateUndefined);
    for (const auto& [sizes, entries] : rows) {
        for (std::string_view size : sizes) {
            for (std::string_view entry : entries) {
                // The rows yield 179 names, which with the undefined entry fill the array exactly.
                // A new row needs a larger array size here and in the header, or at() throws
                // during start-up.
                table.at(i++) = std::string(kPrefix) + std::string(size) + std::string(entry);
            }
        }
    }
    return table;
}

}  // namespace

const std::array<std::string, 180> FCPXML_format = buildTable();

std::string getFormatName(std::int32_t width, std::int32_t height, double fps, bool interlaced) {
    if (fps <= 0) return std::string(kRateUndefined);
    // Written as a negated comparison so that NaN, which fails every comparison, is turned away
    // here too.
    if (!(fps < 1000.0)) return {};  // no such format; also keeps the integer casts defined
    std::string name(kPrefix);
    if (width == 1280 && height == 720) {
        name += "720";
    } else if (width == 1920 && height == 1080) {
        name += "1080";
    } else {
        name += std::to_string(width) + "x" + std::to_string(height);
    }
    name += interlaced ? "i" : "p";
    if (IsNTSCFPS(static_cast<float>(fps))) {
        // NTSC rates keep two decimals without the point: 23.976 becomes 2397.6 and rounds to
        // 2398. Other rates drop their fraction, so 25 stays 25.
        name += std::to_string(static_cast<long long>(std::round(fps * 100)));
    } else {
        name += std::to_string(static_cast<long long>(std::trunc(fps)));
    }
    if (std::find(FCPXML_format.begin(), FCPXML_format.end(), name) == FCPXML_format.end()) return {};
    return name;
}
