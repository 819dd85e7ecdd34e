/*
 * Helpers for text: splitting and joining, path pieces, URL and UTF-8 encoding, UUIDs and dates.
 * They keep no state between calls apart from constants and the date patterns, which are compiled
 * on first use. FormatDate and GetOriginalCreationDate share those patterns but treat unknown
 * input differently: the first returns it unchanged, the second logs it and returns an empty text.
 */
#include "common/stringUtils.h"

#include <sys/random.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <regex>
#include <stdexcept>

#include "common/log.h"

// Keeps empty fields, so there is always one more field than separators: "a,,b" gives "a", "" and
// "b", and an empty text gives one empty field.
std::vector<std::string> SplitString(const std::string& text, const std::string& separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(separator, start)) != std::string::npos;
         start = found + separator.size()) {
        fields.push_back(text.substr(start, found - start));
    }
    fields.push_back(text.substr(start));
    return fields;
}

std::string VectorToString(const std::vector<std::string>& items, const std::string& separator) {
    std::string result;
    for (const auto& item : items) {
        if (!result.empty()) result += separator;
        result += item;
    }
    return result;
}

// Cuts at the last dot only: "take.01.wav" becomes "take.01".
std::string Desuffix(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Encodes a path byte by byte: "a b#1" becomes "a%20b%231", and the two UTF-8 bytes of an e with
// an acute accent become "%C3%A9". "/" is kept, so folders survive. "%" is encoded too, so text
// that is already encoded must not be passed in again.
std::string UrlEncode(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) break;
        switch (byte) {
        // "?" and "#" would otherwise start a query or a fragment and cut the file name.
        case ' ': case '#': case '%': case ',': case ';':
        case '?': case '[': case ']': case '^':
            // Leaves the switch for the encoding below; the default branch skips that with
            // continue for plain printable ASCII.
            break;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                encoded += c;
                continue;
            }
        }
        encoded += '%';
        encoded += kHex[byte >> 4];
        encoded += kHex[byte & 0x0F];
    }
    return encoded;
}

namespace {

// Length of the valid UTF-8 sequence at text[at], or 0 when none starts there.
std::size_t utf8SequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // bounds of the second byte exclude overlong forms,
    unsigned char high = 0xBF;  // surrogates and code points past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would be an overlong form of U+0000, so after E0 the second byte starts at A0;
        // after ED it ends at 9F, because ED A0 begins the surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Has to come before the following bytes are read, as the text may end in the middle of a
    // sequence.
    if (text.size() - at < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

// Copies valid sequences and puts U+FFFD in place of each byte that starts none. Moving on by one
// byte lets reading resume at the next good character: "a", E2, 82, "b" gives "a", two
// replacements and "b".
std::string ValidUtf8(const std::string& text) {
    static const std::string kReplacement = "\xEF\xBF\xBD";
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            out += kReplacement;
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

std::string GetParentPath(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The result includes the dot, as in ".mov" for "A.MOV", and is empty without an extension. Only A
// to Z are lowered, so the locale has no influence.
std::string GetFileExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::string MakeUuid() {
    // A version 4 (random) UUID, as the system generator makes it when it has randomness.
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // getrandom may deliver fewer bytes than asked for, so the loop goes on where it stopped.
        if (got > 0) filled += static_cast<std::size_t>(got);
    }
    // The high half of byte 6 is the version, 4; the top two bits of byte 8 are the variant, 10,
    // so that its first hex digit is 8, 9, a or b.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give the usual groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    std::cout << "Generated UUID on macOS: " << text << std::endl;
    return text;
}

// Both conversions hand the text back unchanged: local strings are treated as UTF-8 already.
std::string Utf8StringToLocalString(const std::string& text) { return text; }

std::string LocalStringToUtf8String(const std::string& text) { return text; }

// Takes each wchar_t as one whole code point, so surrogate halves are not joined but throw. U+20AC
// needs three bytes: E2, 82, AC.
std::string WStringToUtf8String(const std::wstring& text) {
    std::string out;
    for (const wchar_t wide : text) {
        const auto code = static_cast<std::uint32_t>(wide);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            throw std::range_error("wstring_convert: character is not a Unicode scalar value");
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

#ifdef __APPLE__
std::string CFStringToString(CFStringRef text) {
    if (text == nullptr) return {};
    char buffer[1024];
    // Fails when the text and its terminator do not fit the buffer; the direct pointer is then the
    // second try, and it may be null.
    if (CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8)) return buffer;
    if (const char* direct = CFStringGetCStringPtr(text, kCFStringEncodingUTF8)) return direct;
    return {};
}

// The caller owns the result and has to release it with CFRelease. It is null when the bytes are
// not valid UTF-8.
CFStringRef StringToCFStringRef(const std::string& text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}
#endif

namespace {

// Like the other patterns, a function-local static: compiled once, at the first call, and not at
// program start.
const std::regex& isoZulu() {
    static const std::regex re(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2}).000000Z)");
    return re;
}
const std::regex& exifWithZone() {
    static const std::regex re(
        R"((\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2})([+-]\d{2}):(\d{2}))");
    return re;
}
const std::regex& exifPlain() {
    static const std::regex re(R"((\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2}))");
    return re;
}
const std::regex& exifMillis() {
    static const std::regex re(R"((\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2}).(\d{3}))");
    return re;
}
const std::regex& dashedDay() {
    static const std::regex re(R"((\d{4})-(\d{2})-(\d{2}))");
    return re;
}
const std::regex& dashedDateTime() {
    static const std::regex re(R"((\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}))");
    return re;
}

// Expects a group of decimal digits from a match, which is never empty, so its first character can
// be dereferenced. The searched string must still be alive, since the group only points into it.
int twoDigits(const std::ssub_match& group) {
    int value = 0;
    std::from_chars(&*group.first, &*group.first + group.length(), value);
    return value;
}

void appendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

// The pattern must fit the whole text. "2023:05:06 07:08:09+02:00" becomes "2023-05-06 07:08:09":
// zone and fraction are dropped, and the time is not converted.
std::string FormatDate(const std::string& date) {
    std::smatch m;
    for (const std::regex* re : {&isoZulu(), &exifWithZone(), &exifPlain(), &exifMillis()}) {
        if (std::regex_match(date, m, *re)) {
            return m.str(1) + "-" + m.str(2) + "-" + m.str(3) + " " + m.str(4) + ":" + m.str(5) +
                   ":" + m.str(6);
        }
    }
    return date;
}

// Gives the day as eight digits: "2023:05:06 07:08:09" becomes "20230506". It also takes dashed
// dates with or without a time, so the form that FormatDate produces can be passed in.
std::string GetOriginalCreationDate(const std::string& date) {
    std::smatch m;
    for (const std::regex* re : {&isoZulu(), &exifWithZone(), &exifPlain(), &dashedDay(),
                                 &exifMillis(), &dashedDateTime()}) {
        if (std::regex_match(date, m, *re)) {
            std::string out = m.str(1);
            appendTwoDigits(out, twoDigits(m[2]));
            appendTwoDigits(out, twoDigits(m[3]));
            return out;
        }
    }
    std::cerr << "parse date error: " << date << std::endl;
    KW_LOG_ERROR("parse date error originalCreationDate: {}", date);
    Log::flush();
    return {};
}
