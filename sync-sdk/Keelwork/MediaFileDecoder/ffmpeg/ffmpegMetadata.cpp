/*
 * Turns FFmpeg tag dictionaries into fields of one shared MediaFileInfo record. Both entry points
 * walk their dictionary with forEachTag and copy the tags into a map. For streams only the file
 * timecode is set besides, while container tags go through dispatchContainerTag, which picks a
 * reader by key. Some readers fill only empty fields and others replace what is there, so the
 * order of calls and tags affects the result. The last two functions just convert text to numbers.
 */
#include "MediaFileDecoder/ffmpeg/ffmpegMetadata.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <locale>
#include <sstream>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

#include "common/dateLayout.h"
#include "common/stringUtils.h"
#include "common/timecodeText.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The result is a view into the caller's text, so it must not outlive that text. Text made only of
// blanks and tabs gives an empty view.
std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // plain char can hold for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool containsText(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The number at the start of the text (after blanks); 0 when there is none.
float leadingDecimal(std::string_view text) {
    text = trimSpaces(text);
    float value = 0.0f;
    // from_chars skips no leading blanks, hence the trim above. It stops at the first character
    // that doesn't fit, so "25.0 fps" gives 25.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0.0f;
}

template <typename Fn>
void forEachTag(const AVDictionary* tags, Fn fn) {
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back moves on to the next one. A null dictionary gives no entry, so fn isn't called.
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        fn(std::string(entry->key ? entry->key : ""), std::string(entry->value ? entry->value : ""));
}

// "date" and "creation_time" may both be present. A text the date parser accepts is kept in
// preference to one it rejects; when both parse, creation_time (a full machine-written
// timestamp) wins over date; when neither does, the first one met stays.
void takeRecordingDate(MediaFileInfo& info, const std::string& value, bool preferredTag) {
    // A date marked as the Exif original is final; no container date replaces it.
    if (info.isExifOriginalDate) return;
    std::string& current = info.originalCreationDate;
    if (current.empty()) {
        current = value;
        return;
    }
    const bool currentParses = sync_date::parse(current).has_value();
    const bool valueParses = sync_date::parse(value).has_value();
    // With two dates that parse, tag order doesn't matter: creation_time replaces an earlier date,
    // and a later date doesn't replace creation_time.
    if (valueParses && (!currentParses || preferredTag)) current = value;
}

// Samples since midnight at the first audio track's rate. A value that is not a number of
// samples within one day leaves the file untimed (-1) rather than putting it at midnight.
void takeTimeReference(MediaFileInfo& info, const std::string& value) {
    // In WAVE files the reference comes from the BWF reading, and without an audio track there is
    // no rate to check against. In both cases the stored value stays as it was.
    if (info.timeCode.bwf.isWave || info.audioTracks.empty()) return;
    info.timeCode.timeReference = -1;
    std::string_view text = value;
    // For text of blanks only, find_first_not_of gives npos, and min cuts that to the text's size.
    // The text is then empty, from_chars fails and the reference stays -1.
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
    std::int64_t samples = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), samples);
    if (ec != std::errc()) return;
    const std::int64_t sampleRate = info.audioTracks.front().sampleRate;
    // The product is computed in 64 bits, as 48000 * 86400 = 4147200000 doesn't fit in 32. At that
    // rate 4147199999 is the last sample accepted.
    if (sampleRate <= 0 || samples < 0 || samples >= sampleRate * kSecondsPerDay) return;
    info.timeCode.timeReference = samples;
}

// Lines "key=value" that BWF recorders write into the comment (bext description).
void readCommentLines(MediaFileInfo& info, const std::string& comment) {
    TimeCode& tc = info.timeCode;
    for (const std::string& rawLine : SplitString(comment, "\n")) {
        // Only the first "=" splits the line, so the value may contain more of them. The key is
        // lowercased but not trimmed.
        const auto equals = rawLine.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = lowerAscii(std::string_view(rawLine).substr(0, equals));
        std::string val = rawLine.substr(equals + 1);
        // Lines are split at "\n" alone, so text with CRLF line ends leaves a "\r" on each value.
        if (!val.empty() && val.back() == '\r') val.pop_back();

        const bool speedKey =
            key == "sspeed" || key == "aspeed" || key == "speed" || key == "zspeed" || key == "dframerate";
        if (tc.bwf.isWave && speedKey) continue;  // the BWF reader owns speed and rate in WAVE files

        if (key == "sspeed" || key == "aspeed") {
            const auto dash = val.find('-');
            // These keys count only while no rate is known, so an earlier rate stays. "29.97-DF"
            // gives 29.97 and drop frame, "25-ND" gives 25 and non-drop; without a dash the line
            // is skipped.
            if (dash == std::string::npos || tc.fileTcFPS != 0.0f) continue;
            tc.fileTcFPS = leadingDecimal(std::string_view(val).substr(0, dash));
            // Only a DF flag means drop frame: ND and NDF are both non-drop.
            tc.isDF = lowerAscii(trimSpaces(std::string_view(val).substr(dash + 1))) == "df";
        } else if (key == "zspeed") {
            tc.isDF = ReadFrameRateForString(val, tc.fileTcFPS);
        } else if (key == "dframerate") {
            // Replaces a rate found earlier and leaves the drop-frame flag alone.
            tc.fileTcFPS = leadingDecimal(val);
        } else if (containsText(key, "ubits")) {
            // A leading "$" is a marker and not part of the value: "$12345678" is stored as
            // "12345678".
            tc.fileUbits = (!val.empty() && val.front() == '$') ? val.substr(1) : val;
        } else if (containsText(key, "stake") || key == "ztake") {
            // From here keys match by a part of their name, and the first matching branch takes
            // the line. A later line of the same kind replaces the earlier value.
            info.take = val;
        } else if (containsText(key, "scene")) {
            info.scene = val;
        } else if (containsText(key, "tape") || containsText(key, "reel")) {
            info.reelOrTape = val;
        }
    }
}

// "Manufacturer: Model Serial" as cameras write it into encoded_by.
void readDeviceText(MediaFileInfo& info, const std::string& value) {
    // "Maker: M1 0042" gives manufacturer "Maker", model "M1" and serial number "0042". Text
    // without ": " is taken whole as the model. Each field is filled only while it is empty, so
    // identity found earlier stays.
    const auto colon = value.find(": ");
    if (colon == std::string::npos) {
        if (info.modelName.empty()) info.modelName = value;
        return;
    }
    if (info.manufacturer.empty()) info.manufacturer = value.substr(0, colon);
    const std::string rest = value.substr(colon + 2);
    const auto space = rest.find(' ');
    // Without a blank, space is npos and substr takes all of rest as the model; the serial number
    // is then left unset.
    if (info.modelName.empty()) info.modelName = rest.substr(0, space);
    if (info.serialNumber.empty() && space != std::string::npos) info.serialNumber = rest.substr(space + 1);
}

// Keys are compared exactly, including case, and an unknown key changes nothing here. The
// com.arri.camera tags replace their fields while encoded_by fills only empty ones, so the former
// win for model and serial number in whichever order they come.
void dispatchContainerTag(MediaFileInfo& info, const std::string& key, const std::string& value) {
    TimeCode& tc = info.timeCode;
    if (key == "creation_time") {
        takeRecordingDate(info, value, true);
    } else if (key == "date") {
        takeRecordingDate(info, value, false);
    } else if (key == "modification_date") {
        if (!info.isExifOriginalDate) info.originalCreationDate = value;
    } else if (key == "time_reference") {
        takeTimeReference(info, value);
    } else if (key == "comment") {
        readCommentLines(info, value);
    } else if (key == "encoded_by") {
        readDeviceText(info, value);
    } else if (key == "originator_reference") {
        info.fileUID = value;
    } else if (key == "timecode") {
        // Keeps a label that the streams have already given, unlike the "TC=" artist text below,
        // which replaces it.
        if (tc.fileTC.empty()) tc.fileTC = value;
    } else if (key == "artist") {
        auto parts = SplitString(value, "=");
        if (parts.size() >= 2 && parts[0] == "TC") tc.fileTC = parts[1];
    } else if (key == "album") {
        auto parts = SplitString(value, "=");
        if (parts.size() >= 2 && parts[0] == "FR") tc.isDF = ReadFrameRateForString(parts[1], tc.fileTcFPS);
    } else if (key == "title") {
        auto parts = SplitString(value, "=");
        // "SC=12 TK=3" splits into "SC", "12 TK" and "3", so the take is "3". The scene in the
        // middle part isn't stored.
        if (parts.size() >= 3 && parts[0] == "SC" && containsText(parts[1], "TK")) info.take = parts[2];
    } else if (key == "com.arri.camera.ReelName") {
        info.reelOrTape = value;
    } else if (key == "com.arri.camera.SceneName") {
        info.scene = value;
    } else if (key == "com.arri.camera.TakeName") {
        info.take = value;
    } else if (key == "com.arri.camera.CameraModel") {
        info.modelName = value;
    } else if (key == "com.arri.camera.CameraSerialNumber") {
        info.serialNumber = value;
    }
}

}  // namespace

std::map<std::string, std::string> getMatedata(const AVDictionary* tags, MediaFileInfo& info) {
    std::map<std::string, std::string> map;
    forEachTag(tags, [&](const std::string& key, const std::string& value) {
        map[key] = value;
        if (key == "timecode") {
            info.timeCode.fileTC = value;
        } else if (key == "artist") {
            const auto equals = value.find('=');
            // Any prefix is accepted here, whereas dispatchContainerTag asks for "TC". An artist
            // text without "=" leaves the label as it is.
            if (equals != std::string::npos) info.timeCode.fileTC = value.substr(equals + 1);
        }
    });
    return map;
}

void getFFmpegMateData(const AVDictionary* containerTags, MediaFileInfo& info) {
    forEachTag(containerTags, [&](const std::string& key, const std::string& value) {
        // Entries already in mateData stay unless the container has the same key, whose value then
        // replaces them.
        info.mateData[key] = value;
        dispatchContainerTag(info, key, value);
    });
}

float fractionStringToFloat(const std::string& text) {
    std::istringstream in(text);
    // Fixes the number format, so a global locale with digit grouping can't change how the
    // integers are read.
    in.imbue(std::locale::classic());
    int numerator = 0;
    char slash = 0;
    int denominator = 0;
    // All three parts must be read, so "25" alone gives 0. "30000/1001" gives about 29.97, and
    // text after the denominator is ignored.
    if (!(in >> numerator >> slash >> denominator)) return 0.0f;
    if (slash != '/' || denominator == 0) return 0.0f;
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

int32_t calculateValue(const std::string& bits) {
    // Unsigned arithmetic: positions beyond 31 wrap instead of overflowing.
    std::uint32_t value = 0;
    // The character at index i weighs 2 to the power i: "1010" gives 1 + 4 = 5. A character that
    // isn't a digit adds nothing but still takes up its position, and those after the 32nd are
    // ignored.
    for (std::size_t i = 0; i < bits.size() && i < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(bits[i]);
        if (c >= '0' && c <= '9') value += static_cast<std::uint32_t>(c - '0') << i;
    }
    return static_cast<int32_t>(value);
}
