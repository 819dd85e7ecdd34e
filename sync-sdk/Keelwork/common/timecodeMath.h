#pragma once

// Exact engine time: a point or span is a reduced fraction of seconds, a frame rate is one
// row of a fixed table of standard rates. Everything here is pure (reads only its arguments
// and the constant table) and safe to call from any thread at the same time.
//
// Errors are std::overflow_error / std::invalid_argument carrying one of the texts in
// sync_timecode::errors. The recognisers (parse_rate, parse_metadata_rate, rate_from_float,
// rate_from_ltc_measurement, nominal_fps) never throw.
//
// Timecode labels (HH:MM:SS:FF) live in timecodeLabel.h, which this header includes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sync_timecode {

namespace errors {
// overflow_error
inline constexpr const char* invalidTime = "invalid time";
inline constexpr const char* legacySeconds = "legacy seconds";
inline constexpr const char* timeMultiplication = "time multiplication";
inline constexpr const char* timeAddition = "time addition";
inline constexpr const char* timeRescale = "time rescale";
// invalid_argument
inline constexpr const char* timeScale = "time scale";
inline constexpr const char* timecodeRate = "timecode rate";
inline constexpr const char* editRate = "edit rate";
}  // namespace errors

// Exact seconds, num/den. Invariants: den >= 1, the fraction is reduced (zero is 0/1) and
// num is never INT64_MIN, so negation can never overflow. Equal values have equal fields.
// The fields are public for reading; make new values only through the constructors.
struct Time {
    std::int64_t num = 0;
    std::int64_t den = 1;

    constexpr Time() noexcept = default;
    // Reduced num/den; den <= 0 or num == INT64_MIN throws overflow_error "invalid time".
    Time(std::int64_t num, std::int64_t den);
    // Same as from_seconds(seconds).
    explicit Time(double seconds);

    double seconds() const noexcept;
    // FCPXML rational time text, e.g. "1001/30000s"; whole seconds print as "5/1s".
    std::string fcpx() const;
};

// seconds rounded to the nearest microsecond (halves away from zero), reduced. Not finite or
// beyond the 64-bit microsecond range: overflow_error "legacy seconds".
Time from_seconds(double seconds);

// Exact sum and difference; overflow throws "time multiplication", "time addition" or
// "invalid time".
Time operator+(Time a, Time b);
Time operator-(Time a, Time b);
// Negation is always exact because num is never INT64_MIN.
Time operator-(Time a) noexcept;

bool operator==(Time a, Time b) noexcept;
// Exact ordering: the cross products are taken in 128 bits, where they cannot overflow
// (denominators are positive). Inline, as sorts and overlap tests compare times by the million.
inline bool operator<(Time a, Time b) noexcept {
    return static_cast<__int128>(a.num) * b.den < static_cast<__int128>(b.num) * a.den;
}
inline bool operator>(Time a, Time b) noexcept { return b < a; }
inline bool operator<=(Time a, Time b) noexcept { return !(b < a); }
inline bool operator>=(Time a, Time b) noexcept { return !(a < b); }

// A frame rate: num/den frames per second, nominalFPS frames per timecode second, and whether
// drop-frame numbering is asked for.
struct Rate {
    std::int32_t num = 0;
    std::int32_t den = 1;
    std::int32_t nominalFPS = 0;
    bool isDF = false;

    // The rate is one row of standard_rates, and if isDF is set that row allows drop frame.
    bool valid() const noexcept;

    friend bool operator==(const Rate&, const Rate&) = default;
};

// One row of the table of standard rates. Labels are the decimal texts a rate is commonly
// written as (empty when the row has none).
struct StandardRate {
    std::int32_t num;
    std::int32_t den;
    std::int32_t nominal;
    bool dropFrameAllowed;
    std::string_view label1;
    std::string_view label2;
};

// Searched from first to last row; the first matching row wins.
inline constexpr std::array<StandardRate, 21> standard_rates{{
    {24, 1, 24, false, {}, {}},
    {25, 1, 25, false, {}, {}},
    {30, 1, 30, false, {}, {}},
    {48, 1, 48, false, {}, {}},
    {50, 1, 50, false, {}, {}},
    {60, 1, 60, false, {}, {}},
    {72, 1, 72, false, {}, {}},
    {90, 1, 90, false, {}, {}},
    {96, 1, 96, false, {}, {}},
    {100, 1, 100, false, {}, {}},
    {120, 1, 120, false, {}, {}},
    {144, 1, 144, false, {}, {}},
    {200, 1, 200, false, {}, {}},
    {240, 1, 240, false, {}, {}},
    {24000, 1001, 24, false, "23.976", "23.98"},
    {30000, 1001, 30, true, "29.97", {}},
    {48000, 1001, 48, false, "47.95", "47.952"},
    {60000, 1001, 60, true, "59.94", {}},
    {96000, 1001, 96, false, "95.90", "95.904"},
    {120000, 1001, 120, true, "119.88", {}},
    {240000, 1001, 240, false, "239.76", {}},
}};

// t x scale rounded to the nearest integer, halves away from zero, without intermediate
// overflow. scale < 1: invalid_argument "time scale"; result beyond 64 bits: overflow_error
// "time rescale".
std::int64_t rescale(Time t, std::int64_t scale);
// t in units of 1/r.num second. Non-standard r: invalid_argument "timecode rate".
std::int64_t ticks(Time t, Rate r);
// ticks(t, r) / r.den truncated toward zero (one second at 30000/1001 is 29 frames).
std::int64_t frame_count(Time t, Rate r);
// t x r.num / r.den rounded to the nearest frame, halves away from zero.
// Non-standard r: invalid_argument "edit rate".
std::int64_t nearest_frame(Time t, Rate r);
// Start of real frame index `frames`: frames x r.den / r.num seconds.
// Non-standard r: invalid_argument "timecode rate".
Time frame_time(std::int64_t frames, Rate r);

// Rate written as an integer ("25"), a decimal ("23.976", "29.970029") or a fraction
// ("24000/1001"), surrounded by white space or not. isDF skips rows without drop frame and is
// carried into the result. No standard rate: empty.
std::optional<Rate> parse_rate(std::string_view text, bool isDF);
// As parse_rate, with an optional trailing drop-frame marker ("DF", "NDF", "ND", any case,
// optionally after "-"), e.g. "29.97DF", "59.94 - DF", "25ND".
std::optional<Rate> parse_metadata_rate(std::string_view text);
// First standard rate within 0.005 of fps (single precision) by label or by value.
std::optional<Rate> rate_from_float(float fps, bool isDF);
// Rate of an LTC signal whose frame rate was measured from the audio: a standard rate near
// fps, else the file's rate when fps is close to it, else a whole rate within 0.02.
std::optional<Rate> rate_from_ltc_measurement(float fps, bool isDF, std::optional<Rate> fileRate);
// fps rounded (halves away from zero) for 0 < fps <= 240, else 0.
std::int32_t nominal_fps(float fps);

// True when [startA, startA + durationA) and [startB, startB + durationB), snapped to frames of
// rate, share more than toleranceFrames frames. Negative durations or tolerance: false.
// Errors of the arithmetic propagate.
bool intervals_overlap_beyond_tolerance(Time startA, Time durationA, Time startB, Time durationB,
                                        Rate rate, std::int32_t toleranceFrames);
// The same on seconds and a float frame rate; a rate that is not standard or any error gives
// false.
bool intervals_overlap_beyond_tolerance(double startA, double durationA, double startB,
                                        double durationB, float fps,
                                        std::int32_t toleranceFrames);

}  // namespace sync_timecode

#include "common/timecodeLabel.h"
