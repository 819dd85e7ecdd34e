/*
 * Compares the text helpers' output with exact expectations, mostly from tables of input and
 * result. The cases centre on the edges: empty fields, dots in folder names, invalid UTF-8, bytes
 * that need escaping in a URL, and dates in forms the helpers do not recognise. The tests share no
 * state, and the table loops stream the input into the failure message so that a failing row can
 * be told from its neighbours.
 */
#include "common/stringUtils.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>

namespace {

using Fields = std::vector<std::string>;

// N separators give N+1 fields, so empty text still gives one empty field. The separator is
// matched as a unit: "a==b=c" split at "==" leaves the single "=" inside "b=c".
TEST(SplitString, KeepsEmptyFieldsAndMatchesWholeSeparator) {
    const struct {
        const char* text;
        const char* separator;
        Fields fields;
    } cases[] = {
        {"01:02:03:04", ":", {"01", "02", "03", "04"}},
        {"a:b:", ":", {"a", "b", ""}},
        {"", ":", {""}},
        {"a==b", "=", {"a", "", "b"}},
        {"a==b=c", "==", {"a", "b=c"}},
        {"abc", ";", {"abc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, c.separator), c.fields) << c.text;
}

TEST(VectorToString, LeadingEmptyItemsAddNoSeparator) {
    EXPECT_EQ(VectorToString({}, ","), "");
    // The leading empty item vanishes, so joining does not undo SplitString: {"", "a"} becomes
    // "a", which splits back into one field.
    EXPECT_EQ(VectorToString({"", "a"}, ","), "a");
    EXPECT_EQ(VectorToString({"a", "", "b"}, ","), "a,,b");
    EXPECT_EQ(VectorToString({"a", "b"}, ", "), "a, b");
}

TEST(PathHelpers, SuffixParentAndExtension) {
    EXPECT_EQ(Desuffix("clip.mov"), "clip");
    EXPECT_EQ(Desuffix("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(Desuffix(".wav"), "");
    // The cut is at the last dot of the whole string, even one in a folder name, so a full path
    // without an extension can lose part of its folders.
    EXPECT_EQ(Desuffix("a.b/c"), "a");
    EXPECT_EQ(Desuffix("noext"), "noext");

    EXPECT_EQ(GetParentPath("/a/b/c.wav"), "/a/b");
    EXPECT_EQ(GetParentPath("c.wav"), "");
    EXPECT_EQ(GetParentPath("/a/b/"), "/a/b");

    EXPECT_EQ(GetFileExtension("/x/CLIP.MOV"), ".mov");
    EXPECT_EQ(GetFileExtension("/x/a.b/Take.Wav"), ".wav");
    EXPECT_EQ(GetFileExtension("/x/README"), "");
    EXPECT_EQ(GetFileExtension("/x/.hidden"), "");
}

TEST(UrlEncode, EncodesBytesThatBreakAFileUrl) {
    const struct {
        // A std::string can carry the NUL in the last case, whose length of 9 is given explicitly;
        // the encoded text stops at that NUL.
        std::string path;
        const char* encoded;
    } cases[] = {
        {"/a b/\xC3\xA9.wav", "/a%20b/%C3%A9.wav"},
        // "?" and "#" would end the path and turn the rest into a query or fragment.
        {"/media/take#2?.mov", "/media/take%232%3F.mov"},
        {"100%,x;[y]^\n\r", "100%25%2Cx%3B%5By%5D%5E%0A%0D"},
        // Control bytes are dropped by URL readers, so they are encoded like any other.
        {"/a\tb\x01\x1F\x7F.mov", "/a%09b%01%1F%7F.mov"},
        // Bytes that are not UTF-8 are kept as they are, so the link still names the file.
        {"/\xFF\xFE.wav", "/%FF%FE.wav"},
        {"/v:1&a=b~c+'d", "/v:1&a=b~c+'d"},
        {std::string("/cut\0here", 9), "/cut"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.path), c.encoded) << c.path;
    // Encoding is not idempotent: the "%" of "a%20b" becomes "%25", so a path must be encoded only
    // once.
    EXPECT_EQ(UrlEncode(UrlEncode("a b")), "a%2520b");
}

TEST(ValidUtf8, ReplacesEveryInvalidByteAndKeepsValidText) {
    // U+FFFD in UTF-8. One is expected for each bad byte, not one per bad sequence, so a
    // three-byte surrogate gives three.
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string text;
        std::string valid;
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\t", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\t"},
        {"\xFF\xFE.wav", r + r + ".wav"},
        {"\x80x", r + "x"},                        // stray continuation byte
        {"\xC0\xAF", r + r},                      // overlong "/"
        {"\xE0\x80\xAF", r + r + r},              // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},              // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},      // past U+10FFFF
        {"ab\xE2\x82", "ab" + r + r},             // cut off at the end
        {"\xE2\x82z", r + r + "z"},               // cut off before ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(ValidUtf8(c.text), c.valid) << c.text;
}

TEST(MakeUuid, RandomVersionFourText) {
    // The third group starts with the version digit 4, and the fourth with 8, 9, a or b, which
    // carry the variant bits 10.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string uuid = MakeUuid();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(TextEncodings, WideTextToUtf8) {
    EXPECT_EQ(WStringToUtf8String(L"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8StringToLocalString("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(LocalStringToUtf8String("\xC3\xA9"), "\xC3\xA9");
    // 0x110000 is one past the last code point and needs a wchar_t wider than 16 bits; 0xD800 is a
    // lone surrogate, which UTF-8 cannot encode.
    EXPECT_THROW(WStringToUtf8String(std::wstring(1, wchar_t(0x110000))), std::range_error);
    EXPECT_THROW(WStringToUtf8String(std::wstring(1, wchar_t(0xD800))), std::range_error);
}

// Text in no recognised camera form comes back unchanged, as the "T...Z" date without a fraction
// shows.
TEST(FormatDate, NormalisesCameraDatesAndLeavesOthers) {
    const struct {
        const char* date;
        const char* formatted;
    } cases[] = {
        {"2024-01-31T23:59:59.000000Z", "2024-01-31 23:59:59"},
        {"2024:01:31 23:59:59+08:00", "2024-01-31 23:59:59"},  // offset dropped, not applied
        {"2024:01:31 23:59:59", "2024-01-31 23:59:59"},
        {"2024:01:31 23:59:59.123", "2024-01-31 23:59:59"},
        {"2024-01-31T23:59:59Z", "2024-01-31T23:59:59Z"},
        {"2024-01-31 23:59:59", "2024-01-31 23:59:59"},
        {"", ""},
        {"2024:01:31 23:59:59 trailing", "2024:01:31 23:59:59 trailing"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDate(c.date), c.formatted) << c.date;
}

// Unlike FormatDate, an unrecognised date gives an empty string, and a date without a time is
// accepted.
TEST(GetOriginalCreationDate, CompactDayOrEmpty) {
    const struct {
        const char* date;
        const char* day;
    } cases[] = {
        {"2024-01-31T23:59:59.000000Z", "20240131"},
        {"2024:02:03 04:05:06-05:00", "20240203"},
        {"2024:02:03 04:05:06", "20240203"},
        {"2024-01-31", "20240131"},
        {"2024:02:03 04:05:06.789", "20240203"},
        {"2024-12-09 10:11:12", "20241209"},
        {"31/01/2024", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetOriginalCreationDate(c.date), c.day) << c.date;
}

}  // namespace
