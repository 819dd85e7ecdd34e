/*
 * Checks how getFormatName turns a frame size, a rate and a scan type into a format name, and
 * checks the table FCPXML_format that lists the names. A combination without a known name gives an
 * empty string, while a zero or negative rate gives the RateUndefined name whatever the size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "FcpXML/fcpxmlFormatName.h"

namespace {

struct NameCase {
    int width;
    int height;
    // For interlaced video this is the field rate: 59.94 gives i5994, while 29.97 gives no name.
    double fps;
    bool interlaced;
    const char* expected;
};

TEST(FinalCutFormatName, BuildsOnlyNamesFinalCutKnows) {
    // The last row guards the conversion of the rate to an integer, which C++ leaves undefined for
    // a value as large as 1e300.
    const NameCase cases[] = {
        {1920, 1080, 25, false, "FFVideoFormat1080p25"},
        {1920, 1080, 25, true, ""},  // no interlaced 25 row at that size
        {1920, 1080, 59.94, true, "FFVideoFormat1080i5994"},
        {1920, 1080, 29.97, true, ""},  // the rate is never doubled for fields
        {1280, 720, 23.976, false, "FFVideoFormat720p2398"},
        {3840, 2160, 30, false, "FFVideoFormat3840x2160p30"},
        {1920, 1080, 24.5, false, "FFVideoFormat1080p24"},  // integer part of a non-standard rate
        {1920, 1080, 47.952, false, ""},
        {720, 486, 29.97, true, ""},
        {720, 486, 59.94, true, "FFVideoFormat720x486i5994"},
        {720, 480, 29.97, false, ""},  // only the DV rows have that size
        {4096, 2160, 0, false, "FFVideoFormatRateUndefined"},
        {1920, 1080, -1, false, "FFVideoFormatRateUndefined"},
        {1920, 1080, 1e300, false, ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(getFormatName(c.width, c.height, c.fps, c.interlaced), c.expected)
            << c.width << "x" << c.height << " " << c.fps << (c.interlaced ? "i" : "p");
    }
}

TEST(FinalCutFormatName, TableHoldsEachNameOnce) {
    // A set drops duplicates, so equal sizes mean that no name is repeated.
    const std::set<std::string> unique(FCPXML_format.begin(), FCPXML_format.end());
    EXPECT_EQ(unique.size(), FCPXML_format.size());
    EXPECT_EQ(FCPXML_format.front(), "FFVideoFormatRateUndefined");
    EXPECT_EQ(FCPXML_format.back(), "FFVideoFormatDV720x576i50_16x9");
    for (const char* name : {"FFVideoFormat4096x2160p2398", "FFVideoFormat720x486p2997_16x9", "FFVideoFormat640x360p2997"}) {
        EXPECT_TRUE(unique.count(name)) << name;
    }
}

}  // namespace
