/*
 * Converts between label texts, seconds and frame counts, and sorts floating-point rates into
 * known fractions. TimeCodeToDouble and both TimeCodeToInt64 overloads read their text through
 * GetTimeCodeData, which answers a bad field with false, while TCSetFrameOffet splits its text
 * itself and lets number errors out as exceptions. Doubles become integers through truncated,
 * directly or by way of rounded, because a plain cast of NaN or an oversized value is undefined.
 * Rate questions go to sync_timecode::rate_from_float first, and FpsFloatToInt and FloatToRational
 * fall back on truncation when it returns nothing.
 */
#include "common/timecodeText.h"

#include "common/log.h"
#include "common/stringUtils.h"
#include "common/timecodeMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace {

// Texts of this unit.
const char* const kInvalidTimecode = "invalid time code";
const char* const kFormatError = "timecode format error";
// Serves both as the logged message for a field without digits and as the text of the exceptions
// from leadingNumberOrThrow.
const char* const kInvalidNumber = "stoi";

enum class NumberStatus { Ok, Invalid, OutOfRange };

struct LeadingNumber {
    NumberStatus status = NumberStatus::Invalid;
    std::int32_t value = 0;
};

// The decimal integer at the start of text: leading blanks and a sign allowed, trailing
// text ignored (what std::stoi accepts, without its locale dependence).
LeadingNumber leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // The sign is taken here because std::from_chars accepts no sign for an unsigned type. A
    // second sign, as in "+-5", therefore counts as no digits.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
    if (ec == std::errc::invalid_argument) return {};
    constexpr std::uint64_t kMaxMagnitude = std::uint64_t{std::numeric_limits<std::int32_t>::max()};
    // The negative side reaches one further: -2147483648 is accepted, +2147483648 is not. The ec
    // test is needed as well, since from_chars leaves magnitude at 0 when the digits exceed 64
    // bits.
    if (ec == std::errc::result_out_of_range || magnitude > kMaxMagnitude + (negative ? 1 : 0)) {
        return {NumberStatus::OutOfRange, 0};
    }
    // Negated in 64 bits, because a magnitude of 2147483648 does not fit a positive int32.
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
    return {NumberStatus::Ok, static_cast<std::int32_t>(value)};
}

// leadingNumber with std::stoi's exceptions, for callers that let them pass.
std::int32_t leadingNumberOrThrow(std::string_view text) {
    const LeadingNumber n = leadingNumber(text);
    if (n.status == NumberStatus::Invalid) throw std::invalid_argument(kInvalidNumber);
    if (n.status == NumberStatus::OutOfRange) throw std::out_of_range(kInvalidNumber);
    return n.value;
}

// Double to integer toward zero without undefined behaviour: NaN gives 0, values beyond
// the range saturate.
std::int64_t truncated(double x) {
    // NaN compares false with both limits, so without this test it would reach the cast.
    if (std::isnan(x)) return 0;
    constexpr double kLimit = 9223372036854775807.0;  // 2^63
    // The limit as a double is one above the largest int64, so equality must saturate too.
    if (x >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (x <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// Nearest integer, halves away from zero.
std::int64_t rounded(double x) { return truncated(std::round(x)); }

// Two digits is a minimum, not a cut: 7 gives "07" and 119 gives "119".
std::string twoDigits(std::int64_t v) { return fmt::format("{:02}", v); }

std::string label(std::int64_t h, std::int64_t m, std::int64_t s, std::int64_t f) {
    return twoDigits(h) + ":" + twoDigits(m) + ":" + twoDigits(s) + ":" + twoDigits(f);
}

// Floor division and modulo for the borrows of a negative frame offset.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division drops the fraction toward zero, which is one too high for a negative inexact
    // quotient: -1 / 25 is 0 and becomes -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// For a positive b the result lies in 0 to b - 1: floorMod(-1, 25) is -1 + 25 = 24.
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

bool isNtscRow(const std::optional<sync_timecode::Rate>& rate) {
    return rate && rate->den == 1001;
}

}  // namespace

bool GetTimeCodeData(const std::string& tc, std::int32_t* out) {
    if (tc.empty()) return false;

    const std::vector<std::string> parts = SplitString(tc, ":");
    // These are views into the strings of parts, so parts must stay alive and unchanged until the
    // numbers are read.
    std::string_view fields[4];
    if (parts.size() == 4) {
        for (int i = 0; i < 4; ++i) fields[i] = parts[i];
    } else if (parts.size() == 3) {
        fields[0] = parts[0];
        fields[1] = parts[1];
        const std::string_view last = parts[2];
        // A semicolon wins over a period. For "01:02:03;04" the last part is "03;04", cut is 2,
        // and the fields become "03" and "04".
        std::size_t cut = last.find(';');
        if (cut == std::string_view::npos) cut = last.find('.');
        if (cut == std::string_view::npos) {
            std::cerr << kInvalidTimecode;
            KW_LOG_ERROR("timeCode: {} msg: {}", tc, kFormatError);
            Log::flush();
            return false;
        }
        fields[2] = last.substr(0, cut);
        fields[3] = last.substr(cut + 1);
    } else {
        return false;
    }

    std::int32_t values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const LeadingNumber n = leadingNumber(fields[i]);
        if (n.status == NumberStatus::Invalid) {
            std::cerr << kInvalidTimecode;
            KW_LOG_ERROR("timeCode: {} msg: {}", tc, kInvalidNumber);
            Log::flush();
            return false;
        }
        if (n.status == NumberStatus::OutOfRange) {
            KW_LOG_ERROR("unknow exception timeCode: {}", tc);
            Log::flush();
            return false;
        }
        values[i] = n.value;
    }
    // Only the sign is checked, not an upper limit: "00:75:00:00" passes, and labelParts counts it
    // as 4500 seconds.
    for (std::int32_t v : values) {
        if (v < 0) return false;
    }
    // Written only after all four fields have passed, so a failed call leaves the caller's array
    // untouched.
    if (out != nullptr) {
        for (int i = 0; i < 4; ++i) out[i] = values[i];
    }
    return true;
}

namespace {

// Whole seconds of a parsed label and its frame field; false when tc does not parse.
bool labelParts(const std::string& tc, double& wholeSeconds, std::int32_t& frames) {
    std::int32_t v[4] = {};
    if (!GetTimeCodeData(tc, v)) return false;
    // Multiplied as doubles, so a large hour field cannot overflow 32 bits.
    wholeSeconds = double(v[0]) * 3600.0 + double(v[1]) * 60.0 + double(v[2]);
    frames = v[3];
    return true;
}

}  // namespace

double TimeCodeToDouble(const std::string& tc, float fps, std::int64_t offset, bool) {
    double whole = 0;
    std::int32_t frames = 0;
    // The offset is dropped too when the text does not parse.
    if (!labelParts(tc, whole, frames)) return 0;
    // The frame part is computed in float precision, and a rate near zero or below drops it
    // instead of dividing. "00:00:10:12" at 25 with offset 500 gives 0.5 + 0.48 + 10 = 10.98.
    const float fraction = fps <= 0.01f ? 0.0f : float(frames) / fps;
    return double(offset) / 1000.0 + (double(fraction) + whole);
}

std::int64_t TimeCodeToInt64(const std::string& tc, float fps, std::int64_t offset) {
    // Cut, not rounded: 10.98 seconds at 25 is 274.5 and gives 274. A product just under a whole
    // frame gives the lower number.
    return truncated(TimeCodeToDouble(tc, fps, offset) * double(fps));
}

std::int64_t TimeCodeToInt64(const std::string& tc, std::int32_t fps, std::int64_t offset) {
    const float fpsFloat = float(fps);
    double whole = 0;
    std::int32_t frames = 0;
    // Stays 0 when the text does not parse, so the result is 0 whatever the offset.
    double seconds = 0;
    if (labelParts(tc, whole, frames)) {
        const float fraction = fpsFloat <= 0.01f ? 0.0f : float(frames) / float(fps);
        seconds = double(offset) / 1000.0 + (double(fraction) + whole);
    }
    return truncated(seconds * double(fpsFloat));
}

std::string DoubleToTimeCode(double seconds, float fps) {
    if (!std::isfinite(seconds)) seconds = 0;
    // Peels off hours, then minutes, then seconds, each from what the step before left. 3661.5 at
    // 25 gives 1, 1, 1 and 12.5 frames, rounded to 13: "01:01:01:13".
    std::int64_t h = truncated(seconds / 3600);
    seconds -= double(h) * 3600;
    std::int64_t m = truncated(seconds / 60);
    seconds -= double(m) * 60;
    std::int64_t s = truncated(seconds);
    std::int64_t f = rounded((seconds - double(s)) * double(fps));
    // A fraction just below one second rounds up to the rate itself: that is frame 0 of
    // the next second.
    const std::int64_t perSecond = rounded(fps);
    // 59.99 at 25 gives second 59 and frame 24.75, rounded to 25; the carry turns that into
    // "00:01:00:00". A rate that rounds to 0 or less skips the carry.
    if (perSecond > 0 && f >= perSecond) {
        f -= perSecond;
        if (++s >= 60) {
            s -= 60;
            if (++m >= 60) {
                m -= 60;
                ++h;
            }
        }
    }
    return label(h, m, s, f);
}

std::string DoubleToTimeCode(double seconds, std::int32_t fps) {
    return DoubleToTimeCode(seconds, float(fps));
}

std::string Int64ToTimeCode(std::int64_t frames, float fps) {
    // A zero fps makes the quotient infinite or NaN, which DoubleToTimeCode turns into
    // "00:00:00:00".
    return DoubleToTimeCode(double(frames) / double(fps), fps);
}

std::string TCSetFrameOffet(const std::string& tc, std::int32_t frameOffset, float audioFps, float fps) {
    // The lower bound also keeps perSecond at 23 or more, so the divisions below never see zero.
    if (!std::isfinite(audioFps) || audioFps < 23) {
        KW_LOG_WARN("tc: {}, frameOffset: {} audioFps: {} fps: {}", tc, frameOffset, audioFps, fps);
        return tc;
    }
    const std::vector<std::string> parts = SplitString(tc, ":");
    // Only colons separate here, so "01:02:03;04" has three fields and comes back unchanged.
    if (parts.size() < 4) return tc;
    std::int64_t h = leadingNumberOrThrow(parts[0]);
    std::int64_t m = leadingNumberOrThrow(parts[1]);
    std::int64_t s = leadingNumberOrThrow(parts[2]);
    const std::int32_t f = leadingNumberOrThrow(parts[3]);

    // Frame 40 of a label at 25 is still accepted when the picture rate is 50; it must reach both
    // rates to be refused.
    if (audioFps <= float(f) && fps <= float(f)) {
        KW_LOG_WARN("tc's frame({}) > audioFps({}) and fps({})", f, audioFps, fps);
        return "";
    }

    // Widened first, so that frame plus offset cannot overflow 32 bits.
    const std::int64_t total = std::int64_t{f} + frameOffset;
    const std::int64_t perSecond = rounded(audioFps);
    std::int64_t frames = total;
    if (total >= perSecond) {
        // Whole seconds move up and the remainder stays: frame 20 plus 40 at 25 is 60, which adds
        // 2 seconds and leaves frame 10.
        s += total / perSecond;
        frames = total % perSecond;
        if (s >= 60) {
            m += s / 60;
            s %= 60;
        }
        if (m >= 60) {
            h += m / 60;
            m %= 60;
            if (h > 23) h = 0;  // past midnight starts the day again
        }
    } else if (total < 0) {
        // Floor division makes the borrow: frame 0 minus 1 at 25 gives second -1 and frame 24,
        // then second 59 with minute -1, and so on up to the hour.
        s += floorDiv(total, perSecond);
        frames = floorMod(total, perSecond);
        if (s < 0) {
            m += floorDiv(s, 60);
            s = floorMod(s, 60);
        }
        if (m < 0) {
            h += floorDiv(m, 60);
            m = floorMod(m, 60);
            if (h < 0) h = floorMod(h, 24);  // before midnight ends the previous day
        }
    }

    const auto pictureRate = sync_timecode::rate_from_float(fps, false);
    const auto labelRate = sync_timecode::rate_from_float(audioFps, false);
    // Doubling needs both rates inside or both outside the x/1001 family. It comes after the
    // carry, which counts in label frames: frame 12 at 25 becomes 24 for a picture rate of 50.
    if (isNtscRow(pictureRate) == isNtscRow(labelRate)) {
        const float ratio = fps / audioFps;
        if (std::round(ratio) == 2.0f && std::fabs(ratio - 2.0f) < 0.001f) frames *= 2;
    }
    return label(h, m, s, frames);
}

std::string FpsToString(float fps) {
    if (IsNTSCFPS(fps)) {
        // Rounding to hundredths first turns 23.976 into 2398, then the point goes before the last
        // two digits.
        const std::string hundredths = std::to_string(rounded(double(fps) * 100));
        return hundredths.substr(0, hundredths.size() - 2) + "." + hundredths.substr(hundredths.size() - 2);
    }
    return std::to_string(truncated(fps));
}

int FpsFloatToInt(float fps) {
    if (const auto rate = sync_timecode::rate_from_float(fps, false)) return rate->nominalFPS;
    const std::int64_t whole = truncated(fps);
    // Without a known rate, 47.995 counts as 48 but 47.5 as 47.
    const bool almostNext = fps - float(whole) > 0.99f;
    return static_cast<int>(std::clamp<std::int64_t>(whole + (almostNext ? 1 : 0),
                                                     std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

Rational FloatToRational(float fps) {
    if (const auto rate = sync_timecode::rate_from_float(fps, false)) return {rate->num, rate->den};
    const std::int64_t whole = truncated(fps);
    // The fraction is dropped here even just below a whole number, unlike in FpsFloatToInt; the
    // clamp keeps the narrowing cast within 32 bits.
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(
                whole, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())),
            1};
}

long TimeToTotalFps(double seconds, float fps, bool* nearNext) {
    const double total = seconds * double(fps);
    const std::int64_t n = truncated(total);
    // 1.03 seconds at 25 is 25.75: the result is 25 and the flag is set. A negative total never
    // sets it, as its cut-off part is not positive.
    if (nearNext != nullptr && total - double(n) >= 0.7) *nearNext = true;
    return static_cast<long>(n);
}

bool IsNTSCFPS(float fps) { return isNtscRow(sync_timecode::rate_from_float(fps, false)); }

void adjustFPSForCut(float& fps) {
    if (truncated(fps) == 23) fps = 24.0f;
}

bool ReadFrameRateForString(const std::string& text, float& fps) {
    const auto rate = sync_timecode::parse_metadata_rate(text);
    if (!rate) {
        fps = 0;
        return false;
    }
    fps = float(rate->num) / float(rate->den);
    // False can also mean a readable rate without drop-frame; only fps being 0 marks an unreadable
    // text.
    return rate->isDF;
}

std::string GetUbits(const std::string& ubits) {
    std::string result;
    result.reserve(ubits.size());
    for (char c : ubits) {
        if (c != ':' && c != '.') result += c;
    }
    return result;
}
