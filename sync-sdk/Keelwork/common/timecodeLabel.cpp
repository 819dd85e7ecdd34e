/*
 * Turns frame indexes into label text and back. Both directions look the rate up in the standard
 * table and take drop-frame constants from dropFrameOf: format adds the skipped labels before
 * splitting into fields, and parse_label subtracts them after joining the fields, so one undoes
 * the other. The time-of-day and sample-position helpers first get a frame index from the tick
 * functions of the time unit.
 */
#include "common/timecodeLabel.h"

#include "common/timecodeDetail.h"

#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace sync_timecode {

namespace {

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

using detail::checkedAdd;
using detail::checkedMul;
using detail::checkedSub;

// Pads to two digits but does not cut: 7 gives "07", 120 gives "120". The value must not be
// negative, as a minus sign would count as a digit.
void appendField(std::string& out, std::int64_t value) {
    std::array<char, 24> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)ec;  // 24 characters always hold a 64-bit value
    if (end - digits.data() < 2) out.push_back('0');
    out.append(digits.data(), end);
}

constexpr bool isSeparator(char c) noexcept {
    return c == ':' || c == ';' || c == '.';
}

// Drop-frame numbering skips d labels at the start of every minute but the tenth ones.
struct DropFrame {
    std::int64_t d;
    std::int64_t tenMinutes;
    std::int64_t minute;
};

// At nominal 30, d is 2, a minute that drops labels holds 1800 - 2 = 1798 frames, and ten minutes
// hold 18000 - 18 = 17982.
DropFrame dropFrameOf(std::int64_t nominal) noexcept {
    const std::int64_t d = nominal / 15;
    return {d, 600 * nominal - 9 * d, 60 * nominal - d};
}

}  // namespace

std::string format(std::int64_t frames, Rate rate) {
    const StandardRate* row = detail::validRow(rate);
    // INT64_MIN has no positive counterpart, so negating it below would overflow.
    if (row == nullptr || frames == kInt64Min) return {};

    const std::int64_t nominal = row->nominal;
    const std::int64_t count = frames < 0 ? -frames : frames;
    std::int64_t number = count;
    if (rate.isDF) {
        const DropFrame df = dropFrameOf(nominal);
        const std::int64_t q = count / df.tenMinutes;
        const std::int64_t r = count % df.tenMinutes;
        number = checkedAdd(number, checkedMul(9 * df.d, q));
        // The first minute of a ten-minute block drops nothing and is d frames longer, hence r -
        // d. At 30000/1001, frame 1799 stays 1799 (00:00:59;29), while 1800 becomes 1802
        // (00:01:00;02).
        if (r >= df.d) number = checkedAdd(number, df.d * ((r - df.d) / df.minute));
    }

    const std::int64_t seconds = number / nominal;
    std::string label;
    label.reserve(16);
    if (frames < 0) label.push_back('-');
    appendField(label, seconds / 3600);
    label.push_back(':');
    appendField(label, (seconds / 60) % 60);
    label.push_back(':');
    appendField(label, seconds % 60);
    label.push_back(rate.isDF ? ';' : ':');
    appendField(label, number % nominal);
    return label;
}

std::int64_t frames_per_day(Rate rate) noexcept {
    const StandardRate* row = detail::validRow(rate);
    if (row == nullptr) return 0;
    const std::int64_t nominal = row->nominal;
    std::int64_t perDay = nominal * 86400;
    if (rate.isDF) perDay -= (nominal / 15) * 1296;  // two labels dropped in 1,296 minutes a day
    return perDay;
}

std::int64_t time_of_day_frame(Time t, Rate rate) {
    const std::int64_t frames = frame_count(t, rate);
    const bool beforeMidnight = t.num >= 0 && t < Time(86400, 1);
    const std::int64_t perDay = frames_per_day(rate);
    // A 30000/1001 drop-frame day has 2,589,408 labels, yet 24 hours hold 2,589,410 whole frames,
    // so the indexes from 2,589,408 on wrap to 0, 1 and 2.
    return beforeMidnight && perDay > 0 ? frames % perDay : frames;
}

std::optional<std::int64_t> parse_label(std::string_view text, Rate rate) {
    const StandardRate* row = detail::validRow(rate);
    if (row == nullptr || text.empty()) return std::nullopt;

    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;

    std::array<std::int64_t, 4> fields{};
    std::size_t fieldCount = 0;
    std::size_t start = 0;
    // Runs one step past the last character so that the end of the text closes the last field.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator(text[i])) continue;
        if (fieldCount == fields.size()) return std::nullopt;  // a fifth field
        const auto value = detail::parseNonNegativeInteger(text.substr(start, i - start));
        if (!value) return std::nullopt;
        fields[fieldCount++] = *value;
        start = i + 1;
    }
    if (fieldCount != fields.size()) return std::nullopt;

    const auto [hours, minutes, seconds, frameField] = fields;
    const std::int64_t nominal = row->nominal;
    if (minutes > 59 || seconds > 59 || frameField >= nominal) return std::nullopt;

    const bool dropFrame = rate.isDF;
    const DropFrame df = dropFrameOf(nominal);
    // These labels do not exist: 00:01:00;00 and 00:01:00;01 are refused at 30000/1001,
    // 00:10:00;00 is accepted.
    if (dropFrame && seconds == 0 && minutes % 10 != 0 && frameField < df.d) return std::nullopt;

    try {
        const std::int64_t totalMinutes = checkedAdd(checkedMul(hours, 60), minutes);
        const std::int64_t totalSeconds = checkedAdd(checkedMul(totalMinutes, 60), seconds);
        std::int64_t index = checkedAdd(checkedMul(totalSeconds, nominal), frameField);
        // Nine of every ten minutes drop d labels: 00:01:00;02 is 1802 - 2 * (1 - 0) = 1800.
        if (dropFrame) index = checkedSub(index, checkedMul(df.d, totalMinutes - totalMinutes / 10));
        return negative ? -index : index;
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

std::string time_reference_to_timecode(std::int64_t samples, std::int32_t sampleRate, float fps,
                                       bool fractional) {
    if (samples < 0 || sampleRate <= 0) return {};
    try {
        auto rate = rate_from_float(fps, false);
        if (!rate) return {};
        if (!fractional) {
            // Each nominal rate in the table also has a whole row, so this rate stays valid for
            // ticks. At 23.976, 48000 samples at 48 kHz give 00:00:01:00 here, but 00:00:00:23 at
            // the exact rate.
            rate = Rate{rate->nominalFPS, 1, rate->nominalFPS, false};
        } else {
            rate->isDF = false;
        }
        const Time t(samples, sampleRate);
        return format(ticks(t, *rate) / rate->den, *rate);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace sync_timecode
