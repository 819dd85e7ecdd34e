/*
 * Tests the bounds on embedded XML: nesting_depth counts how deep elements nest up to a given
 * limit, and refusal names the bound a text breaks or returns an empty string. Both bounds are
 * tried at their exact value and one past it.
 */
#include "common/embeddedXmlBounds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using keelwork_xml::kMaxEmbeddedXmlBytes;
using keelwork_xml::kMaxEmbeddedXmlDepth;
using keelwork_xml::nesting_depth;
using keelwork_xml::refusal;

std::string nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a x='1'>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

TEST(EmbeddedXmlBounds, CountsElementNestingOnly) {
    struct Case {
        const char* xml;
        int depth;
    };
    const Case cases[] = {
        {"", 0},
        {"<a/>", 1},
        {"<a><b/><c><d>t</d></c></a>", 3},
        {"<a><b x=\"1>2\" y='/>'><c/></b></a>", 3},
        {"<a><!-- <b><c><d> --><e/></a>", 2},
        {"<a><![CDATA[<b><c><d>]]></a>", 1},
        {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a x CDATA '>'>]><a><b></b></a>", 2},
        {"<a><b></b><b></b><b><c/></b></a>", 3},
        {"<a><b", 1},  // unfinished tag
    };
    // The limit of 100 lies above every depth in the table, so no count is cut short.
    for (const auto& c : cases) EXPECT_EQ(nesting_depth(c.xml, 100), c.depth) << c.xml;
}

TEST(EmbeddedXmlBounds, RefusesBeyondTheBoundsAndStopsCountingThere) {
    EXPECT_EQ(refusal(nested(kMaxEmbeddedXmlDepth)), "");
    EXPECT_EQ(refusal(nested(kMaxEmbeddedXmlDepth + 1)), "too_deep");
    // Counting ends one past the limit, which is enough to refuse the text.
    EXPECT_EQ(nesting_depth(nested(100000), kMaxEmbeddedXmlDepth), kMaxEmbeddedXmlDepth + 1);

    // The tags take 3 + 4 = 7 bytes, so the text is exactly as long as allowed.
    const std::string flat = "<a>" + std::string(kMaxEmbeddedXmlBytes - 7, ' ') + "</a>";
    EXPECT_EQ(refusal(flat), "");
    EXPECT_EQ(refusal(flat + " "), "too_large");
}

}  // namespace
