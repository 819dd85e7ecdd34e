/*
 * Builds MP4 box trees byte by byte and checks the two steps that lead to a Sony start timecode.
 * read_sony_xml walks the boxes of a file and returns the XML text of an accepted meta box, or an
 * empty string; parse_sony_timecode takes the root element of that text and the file's rate and
 * returns a label with its exact rate, or nothing. The small builders nest into each other, so a
 * case can break one size or field and leave the rest sound. The last test damages whole files at
 * random and runs both steps on them.
 */
#include "common/sonyTimecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/byteMutator.h"
#include "support/testSupport.h"

using namespace sync_timecode;
using keelwork_test::TempDir;

namespace {

// Emits the low bytes of v with the highest first, so be(300, 4) gives 00 00 01 2C. MP4 stores its
// numbers in this order.
std::string be(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The size counts its own 8-byte header: an empty body gives 8, a body of 4 bytes gives 12.
std::string box(const std::string& type, const std::string& body) {
    return be(body.size() + 8, 4) + type + body;
}

// A 32-bit size of 1 says that the real size follows the type as 8 bytes, so the header is 16
// bytes long and counted as such.
std::string box64(const std::string& type, const std::string& body) {
    return be(1, 4) + type + be(body.size() + 16, 8) + body;
}

// The handler type comes after two 4-byte fields, at offset 8 of the body. Twelve reserved bytes
// and the terminator of an empty name follow.
std::string hdlr(const std::string& handler) {
    return box("hdlr", be(0, 4) + be(0, 4) + handler + std::string(12, '\0') + std::string(1, '\0'));
}

// The four bytes before the text must all be zero for the box to be accepted; the box walk cases
// pass a nonzero value here and to metaBox to see it refused.
std::string xmlBox(const std::string& text, std::uint32_t versionFlags = 0) {
    return box("xml ", be(versionFlags, 4) + text);
}

std::string metaBox(const std::string& children, std::uint32_t versionFlags = 0) {
    return box("meta", be(versionFlags, 4) + children);
}

// The value attribute holds two decimal digits per byte in the order frames, seconds, minutes,
// hours: 10 20 30 01 is 01:30:20:10. The entry with frameCount 0 gives the start.
const std::string kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.00\">\n"
    "<LtcChangeTable tcFps=\"25\" halfStep=\"false\">\n"
    "<LtcChange frameCount=\"0\" status=\"increment\" value=\"10203001\"/>\n"
    "<LtcChange frameCount=\"250\" status=\"end\" value=\"10203011\"/>\n"
    "</LtcChangeTable>\n</NonRealTimeMeta>\n";

const std::string kFtyp = box("ftyp", "XAVC" + be(0, 4) + "XAVCmp42iso2");

std::string nrtmMeta(const std::string& xml = kXml) {
    return metaBox(hdlr("nrtm") + xmlBox(xml));
}

std::string readXml(const TempDir& dir, const std::string& bytes) {
    const auto file = dir / "clip.mp4";
    keelwork_test::writeFile(file, bytes);
    return read_sony_xml(file.string());
}

// Offset of the top-level moov box of an ffmpeg MP4 (which writes it last, after mdat).
std::size_t moovOffset(const std::string& mp4) {
    std::size_t at = 0;
    while (at + 8 <= mp4.size()) {
        // Each char goes through uint8_t first, because a negative char would otherwise be
        // sign-extended and fill the higher bytes with ones.
        const std::uint32_t size = (std::uint32_t(std::uint8_t(mp4[at])) << 24) |
                                   (std::uint32_t(std::uint8_t(mp4[at + 1])) << 16) |
                                   (std::uint32_t(std::uint8_t(mp4[at + 2])) << 8) |
                                   std::uint32_t(std::uint8_t(mp4[at + 3]));
        if (mp4.compare(at + 4, 4, "moov") == 0) return at;
        // A size below 8 cannot step past its own header, and 0 would keep the loop on the same
        // box for ever.
        if (size < 8) break;
        at += size;
    }
    return std::string::npos;
}

// Appends a box to the end of the file's moov (which ends the file) and grows moov to hold it.
std::string appendToMoov(std::string mp4, const std::string& child) {
    const std::size_t moov = moovOffset(mp4);
    const std::uint64_t size = mp4.size() - moov + child.size();
    // Only the size changes and the child goes at the very end, so nothing before it moves and the
    // sample offsets into mdat stay valid. The caller checks first that a moov exists.
    mp4.replace(moov, 4, be(size, 4));
    return mp4 + child;
}

}  // namespace

// NonRealTimeMeta added to a real ffmpeg MP4: found at the top level and directly in moov,
// not deeper; the found text yields the start timecode.
TEST(SonyXml, FindsMetaInFfmpegMp4) {
    TempDir dir;
    const auto source = dir / "source.mp4";
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=d=0.2:s=64x48:r=25", "-c:v",
                                       "mpeg4", "-brand", "XAVC", source.string()}));
    const std::string mp4 = keelwork_test::readFile(source);
    ASSERT_NE(moovOffset(mp4), std::string::npos);
    // The plain file yields nothing, so whatever is found below comes from the added box.
    EXPECT_EQ(readXml(dir, mp4), "");

    struct Placement {
        const char* name;
        std::string bytes;
        bool found;
    };
    const Placement placements[] = {
        {"top level", mp4 + nrtmMeta(), true},
        {"in moov", appendToMoov(mp4, nrtmMeta()), true},
        {"in moov/udta", appendToMoov(mp4, box("udta", nrtmMeta())), false},
        {"in moov/trak", appendToMoov(mp4, box("trak", nrtmMeta())), false},
    };
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        const auto file = dir / "clip.mp4";
        keelwork_test::writeFile(file, p.bytes);
        // ffmpeg still reads the file, so the added box left its structure sound.
        EXPECT_EQ(keelwork_test::ffprobeEntry(file, "stream=codec_name", "v:0"), "mpeg4");
        const std::string xml = read_sony_xml(file.string());
        EXPECT_EQ(xml, p.found ? kXml : "");
        // Where no XML is expected there is nothing left to parse.
        if (!p.found) continue;

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        const auto tc = parse_sony_timecode(doc.document_element(), 25.0f);
        ASSERT_TRUE(tc.has_value());
        EXPECT_EQ(tc->first, "01:30:20:10");
        EXPECT_EQ(tc->second, (Rate{25, 1, 25, false}));
    }
}

// Box shapes around the meta box: what the walk accepts and where it gives up.
TEST(SonyXml, BoxWalkCases) {
    const std::string meta = nrtmMeta();
    // Claims almost 2 GiB but consists of its header only.
    const std::string oversized = be(0x7FFFFFF0, 4) + "free";
    struct Case {
        const char* name;
        std::string bytes;
        bool found;
    };
    // A wrong size at the top level ends the walk, since the start of the next box is unknown, so
    // even a sound meta behind it is missed. A wrong size inside a meta spoils only that meta: its
    // own size still leads on to the next one. A size of 0 runs to the end of the enclosing box,
    // so in moov it stops at the end of moov and the meta after it is found. The order of hdlr and
    // xml does not matter, but the last hdlr counts and a second xml box rules the meta out.
    const Case cases[] = {
        {"top-level meta", kFtyp + meta, true},
        {"hdlr after xml", kFtyp + metaBox(xmlBox(kXml) + hdlr("nrtm")), true},
        {"last hdlr decides", kFtyp + metaBox(hdlr("mdir") + xmlBox(kXml) + hdlr("nrtm")), true},
        {"handler not nrtm", kFtyp + metaBox(hdlr("mdir") + xmlBox(kXml)), false},
        {"two xml boxes", kFtyp + metaBox(hdlr("nrtm") + xmlBox(kXml) + xmlBox(kXml)), false},
        {"xml version set", kFtyp + metaBox(hdlr("nrtm") + xmlBox(kXml, 1)), false},
        {"meta version set", kFtyp + metaBox(hdlr("nrtm") + xmlBox(kXml), 0x100), false},
        {"empty xml", kFtyp + metaBox(hdlr("nrtm") + xmlBox("")), false},
        {"short hdlr", kFtyp + metaBox(box("hdlr", be(0, 8)) + xmlBox(kXml)), false},
        {"no xml", kFtyp + metaBox(hdlr("nrtm")), false},
        {"64-bit sizes", box64("ftyp", "XAVC") + box64("meta", be(0, 4) + hdlr("nrtm") +
                                                                  box64("xml ", be(0, 4) + kXml)),
         true},
        {"size 0 runs to the end", kFtyp + be(0, 4) + "meta" + be(0, 4) + hdlr("nrtm") +
                                       xmlBox(kXml),
         true},
        {"size 0 in moov ends at moov", kFtyp + box("moov", be(0, 4) + "free") + meta, true},
        {"box larger than the file", kFtyp + oversized + meta, false},
        {"box smaller than its header", kFtyp + be(4, 4) + "free" + meta, false},
        {"broken meta, then a sound one",
         kFtyp + metaBox(hdlr("nrtm") + be(500, 4) + "xml ") + meta, true},
        {"child larger than meta", kFtyp + metaBox(hdlr("nrtm") + be(500, 4) + "xml "), false},
        {"seven bytes", std::string("\0\0\0\x07" "fty", 7), false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readXml(dir, c.bytes), c.found ? kXml : "");
    }
    // A missing file and a directory give the same empty string as a file without XML, not an
    // exception.
    EXPECT_EQ(read_sony_xml((dir / "absent.mp4").string()), "");
    EXPECT_EQ(read_sony_xml(dir.path().string()), "");
}

// A file of many tiny boxes is not walked without end: the search reads at most 10000 headers.
TEST(SonyXml, BoxReadBudget) {
    TempDir dir;
    auto withFreeBoxes = [](std::size_t n) {
        std::string bytes;
        // An empty box is 8 bytes long and costs the search one header read.
        for (std::size_t i = 0; i < n; ++i) bytes += box("free", "");
        return bytes + nrtmMeta();
    };
    EXPECT_EQ(readXml(dir, withFreeBoxes(9997)), kXml);  // 9997 + meta, hdlr, xml
    // One box more makes 10001 headers, so the budget runs out before the xml header is read.
    EXPECT_EQ(readXml(dir, withFreeBoxes(9998)), "");
}

namespace {

// The default namespace ends before the version that kXml carries. Both are accepted, so the
// version does not decide, while the urn:other case is refused.
std::string nrtmDocument(const std::string& tableAttributes, const std::string& changes,
                         const std::string& root = "NonRealTimeMeta",
                         const std::string& ns = "urn:schemas-professionalDisc:nonRealTimeMeta:") {
    return "<" + root + " xmlns=\"" + ns + "\"><LtcChangeTable " + tableAttributes + ">" +
           changes + "</LtcChangeTable></" + root + ">";
}

// The parts are pasted in unchecked, so cases can pass malformed values.
std::string change(const std::string& frameCount, const std::string& value,
                   const std::string& status = "increment") {
    return "<LtcChange frameCount=\"" + frameCount + "\" status=\"" + status + "\" value=\"" +
           value + "\"/>";
}

}  // namespace

TEST(SonyXml, ParsesLtcChangeTable) {
    const Rate r25{25, 1, 25, false};
    // In the drop-frame case the first byte is 42: bit 40 is the drop flag and the remaining 02
    // the frame, giving 10:00:00;02. With 40000110 the label would be 10:01:00;00, which
    // drop-frame counting skips, so nothing is returned.
    const Rate df2997{30000, 1001, 30, true};
    struct Case {
        const char* name;
        std::string xml;
        float fps;
        // Empty means that the document has to be refused.
        std::optional<std::pair<std::string, Rate>> expected;
    };
    const std::string pal = "tcFps=\"25\" halfStep=\"false\"";
    const std::string ntsc = "tcFps=\"30\" halfStep=\"false\"";
    // Above 30 fps the table counts frame pairs, and one flag bit picks the second of a pair. At
    // 50 it is the top bit of the hours byte: 05000081 has frame 5 and hours 81, so hour 1 and
    // frame 5 x 2 + 1 = 11. At 59.94 it is the top bit of the seconds byte, as in 05800000.
    // halfStep or subFrames must say that pairs are used, and both must agree when present. The
    // start entry is found by its number, so a frameCount of 00 in second place serves as well.
    const Case cases[] = {
        {"pal", nrtmDocument(pal, change("0", "10203001") + change("250", "10203011", "end")),
         25.0f, std::pair{std::string("01:30:20:10"), r25}},
        {"start entry not first", nrtmDocument(pal, change("25", "00000000") + change("00", "10203001")),
         25.0f, std::pair{std::string("01:30:20:10"), r25}},
        {"drop frame", nrtmDocument(ntsc, change("0", "42000010")), 29.97f,
         std::pair{std::string("10:00:00;02"), df2997}},
        {"dropped label", nrtmDocument(ntsc, change("0", "40000110")), 29.97f, std::nullopt},
        {"drop flag at 25", nrtmDocument(pal, change("0", "40000010")), 25.0f, std::nullopt},
        {"half step at 50", nrtmDocument("tcFps=\"25\" halfStep=\"true\"", change("0", "05000081")),
         50.0f, std::pair{std::string("01:00:00:11"), Rate{50, 1, 50, false}}},
        {"sub frames at 59.94",
         nrtmDocument("tcFps=\"30\" subFrames=\"2\"", change("0", "05800000")), 59.94f,
         std::pair{std::string("00:00:00:11"), Rate{60000, 1001, 60, false}}},
        {"half step and sub frames disagree",
         nrtmDocument("tcFps=\"25\" halfStep=\"true\" subFrames=\"1\"", change("0", "05000081")),
         50.0f, std::nullopt},
        {"neither half step nor sub frames", nrtmDocument("tcFps=\"25\"", change("0", "10203001")),
         25.0f, std::nullopt},
        {"half step other than true or false",
         nrtmDocument("tcFps=\"25\" halfStep=\"yes\"", change("0", "10203001")), 25.0f,
         std::nullopt},
        {"tcFps against file rate", nrtmDocument(pal, change("0", "10203001")), 29.97f,
         std::nullopt},
        {"tcFps above 30", nrtmDocument("tcFps=\"50\" halfStep=\"false\"", change("0", "10203001")),
         50.0f, std::nullopt},
        {"two start entries", nrtmDocument(pal, change("0", "10203001") + change("0", "10203002")),
         25.0f, std::nullopt},
        {"no start entry", nrtmDocument(pal, change("1", "10203001")), 25.0f, std::nullopt},
        {"status other than increment", nrtmDocument(pal, change("0", "10203001", "end")), 25.0f,
         std::nullopt},
        {"value too short", nrtmDocument(pal, change("0", "1020300")), 25.0f, std::nullopt},
        {"value not hex", nrtmDocument(pal, change("0", "1020300G")), 25.0f, std::nullopt},
        {"nibble not decimal", nrtmDocument(pal, change("0", "1A203001")), 25.0f, std::nullopt},
        {"frames beyond tcFps", nrtmDocument(pal, change("0", "25000000")), 25.0f, std::nullopt},
        {"hour 24", nrtmDocument(pal, change("0", "00000024")), 25.0f, std::nullopt},
        {"minute 60", nrtmDocument(pal, change("0", "00006000")), 25.0f, std::nullopt},
        {"other root", nrtmDocument(pal, change("0", "10203001"), "Meta"), 25.0f, std::nullopt},
        {"other namespace",
         nrtmDocument(pal, change("0", "10203001"), "NonRealTimeMeta", "urn:other"), 25.0f,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml.c_str()));
        const auto result = parse_sony_timecode(doc.document_element(), c.fps);
        // Stops the test on a mismatch, because the values below are dereferenced.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_EQ(result->first, c.expected->first);
            EXPECT_EQ(result->second, c.expected->second);
        }
    }
    // A null node, as an empty document would give, is answered with no result.
    EXPECT_FALSE(parse_sony_timecode(pugi::xml_node(), 25.0f).has_value());
}

// Damaged box trees and damaged XML never throw or crash.
TEST(SonyXml, SurvivesRandomDamage) {
    // Two metas sit at different levels and with different size forms, so damage to one can leave
    // the other to be found.
    const std::string seed =
        kFtyp + box("moov", box("mvhd", std::string(100, '\0')) + nrtmMeta()) +
        box64("meta", be(0, 4) + hdlr("nrtm") + xmlBox(kXml)) + box("free", "ab");
    TempDir dir;
    const auto file = dir / "damaged.mp4";
    // The fixed seed repeats the same damage on each run, so the input number in a failure message
    // leads back to the same bytes.
    std::mt19937 rng(77031);
    int found = 0;
    int parsed = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string bytes = keelwork_test::mutateBytes(seed, rng);
        keelwork_test::writeFile(file, bytes);
        std::string xml;
        ASSERT_NO_THROW(xml = read_sony_xml(file.string())) << "input " << i;
        // When no XML comes out of the file, a damaged copy of kXml takes its place, so the
        // parsing step gets input in these rounds too.
        if (xml.empty()) xml = keelwork_test::mutateBytes(kXml, rng);
        else ++found;
        pugi::xml_document doc;
        // The length is passed because damaged text may contain zero bytes, at which load_string
        // would stop. Text that is no longer XML ends the round here.
        if (!doc.load_buffer(xml.data(), xml.size())) continue;
        std::optional<std::pair<std::string, Rate>> tc;
        ASSERT_NO_THROW(tc = parse_sony_timecode(doc.document_element(), 25.0f));
        if (tc) ++parsed;
    }
    // Both counts must be above zero; otherwise all inputs could have been turned away early and
    // the test would have shown nothing about the later steps.
    EXPECT_GT(found, 0);
    EXPECT_GT(parsed, 0);
}
