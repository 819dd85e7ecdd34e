/*
 * Does exact arithmetic on fractions of seconds, converts them to ticks and frames, and recognises
 * standard rates in texts and measured floats. Times pass through the reducing constructor, and
 * sums and products are overflow-checked. Tick and frame conversions check the rate against the
 * table and then go through rescale, where the rounding happens. The recognisers return a rate
 * only when it matches a table row, so their results can be handed straight to the conversions.
 * The overlap test at the end combines both halves.
 */
#include "common/timecodeMath.h"

#include "common/timecodeDetail.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace sync_timecode {

namespace {

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Negates in unsigned arithmetic, so INT64_MIN gives 2^63 where a signed negation would overflow.
std::uint64_t magnitude(std::int64_t v) noexcept {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Euclid's algorithm. With one argument zero the result is the other one, and with both zero it is
// 0, so a caller that can pass two zeros must check before dividing.
std::uint64_t gcdU(std::uint64_t a, std::uint64_t b) noexcept {
    while (b != 0) {
        const std::uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

using detail::checkedAdd;
using detail::checkedMul;

Rate rateOf(const StandardRate& row, bool isDF) noexcept {
    return Rate{row.num, row.den, row.nominal, isDF};
}

constexpr bool isBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A reduced non-negative fraction used while recognising rate texts.
struct Fraction {
    std::int64_t num;
    std::int64_t den;
};

Fraction reduced(std::int64_t num, std::int64_t den) noexcept {
    const auto g = static_cast<std::int64_t>(gcdU(magnitude(num), magnitude(den)));
    if (g == 0) return {0, 1};
    return {num / g, den / g};
}

// Exact value of a label text such as "23.976" (labels are well formed).
Fraction labelValue(std::string_view label) noexcept {
    std::int64_t scaled = 0;
    std::int64_t scale = 1;
    bool afterPoint = false;
    for (char c : label) {
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        scaled = scaled * 10 + (c - '0');
        if (afterPoint) scale *= 10;
    }
    return reduced(scaled, scale);
}

// Comparing fields is enough because both sides are reduced. For the same reason "95.9" matches
// the label "95.90": both are 959/10.
bool matchesRow(const StandardRate& row, Fraction value, bool byLabel) noexcept {
    if (value.num == row.num && value.den == row.den) return true;  // rows are reduced
    if (!byLabel) return false;
    for (std::string_view label : {row.label1, row.label2}) {
        if (label.empty()) continue;
        const Fraction l = labelValue(label);
        if (l.num == value.num && l.den == value.den) return true;
    }
    return false;
}

float floatOf(std::string_view text) noexcept {
    // from_chars leaves v untouched when it fails, so the result stays NaN, and a tolerance test
    // against NaN is false.
    float v = std::numeric_limits<float>::quiet_NaN();
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

}  // namespace

std::optional<std::int64_t> detail::parseNonNegativeInteger(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The digit check must come before from_chars, which takes a minus sign itself: "--5" would
    // otherwise get through as -5 after the first "-" is removed.
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text is all digits by now, so an error here means that the value does not fit in 64
    // bits.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return value;
}

// ---- Time ----------------------------------------------------------------------------------

Time::Time(std::int64_t n, std::int64_t d) {
    if (d <= 0 || n == kInt64Min) throw std::overflow_error(errors::invalidTime);
    // Zero gets one fixed form, 0/1, because equality compares the fields.
    if (n == 0) {
        num = 0;
        den = 1;
        return;
    }
    const auto g = static_cast<std::int64_t>(gcdU(magnitude(n), static_cast<std::uint64_t>(d)));
    num = n / g;
    den = d / g;
}

Time::Time(double seconds) : Time(from_seconds(seconds)) {}

double Time::seconds() const noexcept {
    return static_cast<double>(num) / static_cast<double>(den);
}

std::string Time::fcpx() const {
    return std::to_string(num) + "/" + std::to_string(den) + "s";
}

Time from_seconds(double seconds) {
    const double micro = seconds * 1000000.0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The range is checked before the cast, since converting a double outside the integer's range
    // is undefined. 2^63 is exact as a double, while INT64_MAX is not. For a value in range, 0.04
    // s becomes 40000/1000000 and is stored as 1/25.
    if (!std::isfinite(micro) || micro >= kLimit || micro <= -kLimit) {
        throw std::overflow_error(errors::legacySeconds);
    }
    return Time(static_cast<std::int64_t>(std::round(micro)), 1000000);
}

Time operator+(Time a, Time b) {
    // Scaling to the least common denominator, not the plain product, keeps the intermediates
    // small. For 1/48000 + 1/25, g is 25 and the sum is (1 + 1920)/48000 = 1921/48000.
    const auto g = static_cast<std::int64_t>(gcdU(static_cast<std::uint64_t>(a.den),
                                                  static_cast<std::uint64_t>(b.den)));
    const std::int64_t left = checkedMul(a.num, b.den / g);
    const std::int64_t right = checkedMul(b.num, a.den / g);
    const std::int64_t sum = checkedAdd(left, right);
    const std::int64_t den = checkedMul(a.den, b.den / g);
    return Time(sum, den);
}

Time operator-(Time a) noexcept {
    a.num = -a.num;
    return a;
}

Time operator-(Time a, Time b) {
    return a + (-b);
}

bool operator==(Time a, Time b) noexcept {
    return a.num == b.num && a.den == b.den;
}

// ---- Rates ---------------------------------------------------------------------------------

const StandardRate* detail::validRow(const Rate& rate) noexcept {
    for (const auto& row : standard_rates) {
        if (row.num == rate.num && row.den == rate.den && row.nominal == rate.nominalFPS) {
            // No two rows share the same num, den and nominal, so the first match settles the
            // answer, even when it is a refusal of drop frame.
            return rate.isDF && !row.dropFrameAllowed ? nullptr : &row;
        }
    }
    return nullptr;
}

bool Rate::valid() const noexcept {
    return detail::validRow(*this) != nullptr;
}

// ---- Ticks and frames ----------------------------------------------------------------------

std::int64_t rescale(Time t, std::int64_t scale) {
    if (scale < 1) throw std::invalid_argument(errors::timeScale);
    // Multiplies and divides without losing the wide intermediate: 1/2 s at scale 25 is 12.5 and
    // gives 13. A result that does not fit comes back as INT64_MIN, which the next line turns into
    // an exception.
    const std::int64_t r = av_rescale_rnd(t.num, scale, t.den, AV_ROUND_NEAR_INF);
    if (r == kInt64Min) throw std::overflow_error(errors::timeRescale);
    return r;
}

std::int64_t ticks(Time t, Rate r) {
    if (!r.valid()) throw std::invalid_argument(errors::timecodeRate);
    return rescale(t, r.num);
}

std::int64_t frame_count(Time t, Rate r) {
    // One frame is r.den ticks. Rounding to ticks before truncating absorbs small errors in t:
    // frame 2 at 30000/1001, stored as 66733 microseconds, is 2001.99 ticks, which rounds to 2002
    // and still counts as frame 2.
    return ticks(t, r) / r.den;
}

std::int64_t nearest_frame(Time t, Rate r) {
    if (!r.valid()) throw std::invalid_argument(errors::editRate);
    // Moves r.den into the denominator of the time so that rescale rounds only once; rounding to
    // ticks and then to frames would round twice. Cancelling the common factor first leaves more
    // room before overflow: 1001/30000 s at 30000/1001 becomes 1/30000, times 30000 is frame 1.
    const auto g = static_cast<std::int64_t>(gcdU(magnitude(t.num), static_cast<std::uint64_t>(r.den)));
    const std::int64_t den = checkedMul(t.den, r.den / g);
    return rescale(Time(t.num / g, den), r.num);
}

Time frame_time(std::int64_t frames, Rate r) {
    if (!r.valid()) throw std::invalid_argument(errors::timecodeRate);
    // Cancels frames against r.num before multiplying, to keep the product small. Frame 300 at
    // 30000/1001 has g = 300 and gives 1001/100 s. The result is a whole number of ticks, so
    // frame_count returns the same index for it.
    const auto g = static_cast<std::int64_t>(gcdU(magnitude(frames), static_cast<std::uint64_t>(r.num)));
    return Time(checkedMul(frames / g, r.den), r.num / g);
}

// ---- Recognising rates ---------------------------------------------------------------------

std::optional<Rate> parse_rate(std::string_view text, bool isDF) {
    text = trim(text);
    if (text.empty()) return std::nullopt;

    Fraction value{0, 1};
    bool byLabel = true;                   // decimal and integer forms also match the labels
    std::optional<std::int64_t> scaledDecimal;  // decimal form: whole x 10^f + fraction
    int fractionDigits = 0;

    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        const auto n = detail::parseNonNegativeInteger(trim(text.substr(0, slash)));
        const auto d = detail::parseNonNegativeInteger(trim(text.substr(slash + 1)));
        if (!n || !d || *d == 0) return std::nullopt;
        value = reduced(*n, *d);
        // A fraction must equal a row exactly: "30000/1001" is accepted, "2997/100" is not,
        // although it equals the label "29.97".
        byLabel = false;
    } else if (const auto point = text.find('.'); point != std::string_view::npos) {
        const std::string_view fractionText = text.substr(point + 1);
        const auto whole = detail::parseNonNegativeInteger(text.substr(0, point));
        const auto fraction = detail::parseNonNegativeInteger(fractionText);
        // 10^18 is the largest power of ten that fits in 64 bits, so more decimals could not be
        // scaled. Digits are needed on both sides of the point: "25." and ".5" are refused.
        if (!whole || !fraction || fractionText.size() < 1 || fractionText.size() > 18) {
            return std::nullopt;
        }
        fractionDigits = static_cast<int>(fractionText.size());
        std::int64_t scale = 1;
        for (int i = 0; i < fractionDigits; ++i) scale *= 10;
        std::int64_t scaled;
        if (__builtin_mul_overflow(*whole, scale, &scaled) ||
            __builtin_add_overflow(scaled, *fraction, &scaled)) {
            return std::nullopt;
        }
        value = reduced(scaled, scale);
        scaledDecimal = scaled;
    } else {
        const auto n = detail::parseNonNegativeInteger(text);
        if (!n) return std::nullopt;
        value = {*n, 1};
    }

    // Exact values and labels are tried on all eligible rows before the rounded forms below.
    for (const auto& row : standard_rates) {
        if (isDF && !row.dropFrameAllowed) continue;
        if (matchesRow(row, value, byLabel)) return rateOf(row, isDF);
    }

    // A decimal with three or more places may be a row's value rounded (half up) or cut.
    if (!scaledDecimal || fractionDigits < 3) return std::nullopt;
    // 128 bits are needed because 240000 * 10^18 does not fit in 64.
    __int128 scale = 1;
    for (int i = 0; i < fractionDigits; ++i) scale *= 10;
    const StandardRate* found = nullptr;
    int matches = 0;
    for (const auto& row : standard_rates) {
        if (isDF && !row.dropFrameAllowed) continue;
        const __int128 expanded = static_cast<__int128>(row.num) * scale;
        const __int128 t = expanded / row.den;
        const __int128 rem = expanded % row.den;
        if (t > kInt64Max) continue;
        const __int128 s = *scaledDecimal;
        // t is the row's value cut to the given number of decimals, and t + 1 is its rounded form
        // when the remainder is at least half. For 30000/1001 with six decimals t is 29970029 and
        // the remainder is above half, so both "29.970029" and "29.970030" match.
        if (s == t || (s == t + 1 && 2 * rem >= row.den && t != kInt64Max)) {
            found = &row;
            ++matches;
        }
    }
    if (matches != 1) return std::nullopt;
    return rateOf(*found, isDF);
}

std::optional<Rate> parse_metadata_rate(std::string_view text) {
    text = trim(text);
    if (text.size() <= 1) return parse_rate(text, false);

    // Only the text is folded to upper case, so markers must be passed in upper case.
    auto endsWith = [&](std::string_view marker) {
        if (text.size() < marker.size()) return false;
        const std::string_view tail = text.substr(text.size() - marker.size());
        for (std::size_t i = 0; i < marker.size(); ++i) {
            char c = tail[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != marker[i]) return false;
        }
        return true;
    };

    bool isDF;
    std::size_t markerLength;
    // "NDF" has to be tested before "DF": "25NDF" also ends in "DF" and would leave "25N", which
    // is no rate.
    if (endsWith("NDF")) {
        isDF = false;
        markerLength = 3;
    } else if (endsWith("ND")) {
        isDF = false;
        markerLength = 2;
    } else if (endsWith("DF")) {
        isDF = true;
        markerLength = 2;
    } else {
        return parse_rate(text, false);
    }

    std::string_view rest = text.substr(0, text.size() - markerLength);
    if (rest.empty()) return std::nullopt;
    rest = trim(rest);
    // Removes a single hyphen and the blanks on both sides of it: "59.94 - DF" goes from "59.94 -"
    // to "59.94".
    if (!rest.empty() && rest.back() == '-') {
        rest.remove_suffix(1);
        rest = trim(rest);
    }
    return parse_rate(rest, isDF);
}

std::optional<Rate> rate_from_float(float fps, bool isDF) {
    if (!std::isfinite(fps) || fps <= 0.0f) return std::nullopt;
    // The closest values of two different rows are 23.98 and 24, which are 0.02 apart, so windows
    // of 0.005 around them do not overlap and one fps cannot fit two rows.
    constexpr float kTolerance = 0.005f;
    for (const auto& row : standard_rates) {
        if (isDF && !row.dropFrameAllowed) continue;
        bool match = false;
        for (std::string_view label : {row.label1, row.label2}) {
            if (!label.empty() && std::fabs(fps - floatOf(label)) < kTolerance) match = true;
        }
        const float quotient = static_cast<float>(row.num) / static_cast<float>(row.den);
        if (std::fabs(fps - quotient) < kTolerance) match = true;
        if (match) return rateOf(row, isDF);
    }
    return std::nullopt;
}

std::optional<Rate> rate_from_ltc_measurement(float fps, bool isDF, std::optional<Rate> fileRate) {
    if (auto rate = rate_from_float(fps, isDF)) return rate;
    if (!std::isfinite(fps) || fps <= 0.0f) return std::nullopt;

    // The measurement must round to the file's nominal rate and lie within one percent of it. With
    // a 25 fps file, 24.9 is off by 0.1, under the limit of 0.25, and gives 25.
    if (fileRate && std::round(fps) == static_cast<float>(fileRate->nominalFPS) &&
        fileRate->den != 0) {
        const float exact = static_cast<float>(fileRate->num) / static_cast<float>(fileRate->den);
        if (std::fabs(fps - exact) <= static_cast<float>(fileRate->nominalFPS) / 100.0f) {
            Rate candidate = *fileRate;
            // Drop frame comes from the signal, not from the file, so the mixed rate has to be
            // validated again: a 25 fps file with isDF set is refused here.
            candidate.isDF = isDF;
            if (candidate.valid()) return candidate;
        }
    }

    const std::int32_t n = nominal_fps(fps);
    // Without a usable file rate, 24.99 still becomes 25. With isDF set this step finds nothing,
    // because no whole rate in the table allows drop frame.
    if (std::fabs(fps - static_cast<float>(n)) <= 0.02f) {
        for (const auto& row : standard_rates) {
            if (row.num == n && row.den == 1 && row.nominal == n &&
                (!isDF || row.dropFrameAllowed)) {
                return Rate{n, 1, n, isDF};
            }
        }
    }
    return std::nullopt;
}

std::int32_t nominal_fps(float fps) {
    // Written as a negated range so that NaN, for which both comparisons are false, also gives 0.
    if (!(fps > 0.0f && fps <= 240.0f)) return 0;
    return static_cast<std::int32_t>(std::round(fps));
}

// ---- Overlap -------------------------------------------------------------------------------

bool intervals_overlap_beyond_tolerance(Time startA, Time durationA, Time startB, Time durationB,
                                        Rate rate, std::int32_t toleranceFrames) {
    if (durationA.num < 0 || durationB.num < 0 || toleranceFrames < 0) return false;
    const std::int64_t a = nearest_frame(startA, rate);
    const std::int64_t b = nearest_frame(startB, rate);
    // The end is summed exactly and then snapped. Snapping start and duration separately could
    // move it by a frame.
    const std::int64_t ea = nearest_frame(startA + durationA, rate);
    const std::int64_t eb = nearest_frame(startB + durationB, rate);
    const std::int64_t first = std::max(a, b);
    const std::int64_t last = std::min(ea, eb);
    std::int64_t padded;
    // Spans that only touch have first == last and do not overlap. A padded start beyond 64 bits
    // lies past any possible end, so it also means false.
    if (first >= last || __builtin_add_overflow(first, std::int64_t{toleranceFrames}, &padded)) {
        return false;
    }
    // With A ending at frame 10 and B starting at frame 8, two frames are shared: tolerance 1
    // gives 9 < 10, true, and tolerance 2 gives 10 < 10, false.
    return padded < last;
}

bool intervals_overlap_beyond_tolerance(double startA, double durationA, double startB,
                                        double durationB, float fps,
                                        std::int32_t toleranceFrames) {
    try {
        // Drop frame changes only the labels, not where frames lie, so it is not asked for.
        const auto rate = rate_from_float(fps, false);
        if (!rate) return false;
        return intervals_overlap_beyond_tolerance(from_seconds(startA), from_seconds(durationA),
                                                  from_seconds(startB), from_seconds(durationB),
                                                  *rate, toleranceFrames);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace sync_timecode
