/*
 * Checks exact rational time and the frame rates built on it. The first tests cover Time itself:
 * reduction, sums, ordering and text. Then come rescale and the conversions between times and
 * frame numbers, the recognisers that turn text, metadata or a measured float into a standard
 * rate, and the overlap test that uses both times and rates. Where rounding or overflow is
 * delicate, random inputs are compared with the same calculation in 128 bits. Exception messages
 * are compared along with types, because they tell which check refused the input.
 */
#include "common/timecodeMath.h"
#include "timecodePrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace sync_timecode;

// A Time holds numerators from -kMax to kMax. Leaving kMin out means that each held value can be
// negated without overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Numerator, denominator, nominal frames per second and drop-frame flag. The 1001 rates run
// slightly slower than their nominal count: 24000/1001 is about 23.976.
const Rate r24{24, 1, 24, false};
const Rate r25{25, 1, 25, false};
const Rate r23976{24000, 1001, 24, false};
const Rate r2997{30000, 1001, 30, false};
const Rate r2997df{30000, 1001, 30, true};
const Rate r4795{48000, 1001, 48, false};
const Rate r5994df{60000, 1001, 60, true};
const Rate r9590{96000, 1001, 96, false};

// Runs f and returns the what() of the exception of type E it throws ("" if none).
template <typename E, typename F>
std::string messageOf(F&& f) {
    // Only type E is caught; an exception of another type leaves the helper and fails the test
    // that called it. The callers expect a non-empty message, so a missing throw fails too.
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

// Fractions are stored in lowest terms with zero as 0/1, so equal times have equal fields. -6/4,
// for example, is held as -3/2.
TEST(Time, ConstructionReducesAndRejectsBrokenFractions) {
    EXPECT_EQ(Time(2, 4), Time(1, 2));
    EXPECT_EQ(Time(2, 4).num, 1);
    EXPECT_EQ(Time(2, 4).den, 2);
    EXPECT_EQ(Time(0, 7).den, 1);
    EXPECT_EQ(Time(-6, 4), Time(-3, 2));
    EXPECT_EQ(Time(kMax, kMax), Time(1, 1));
    EXPECT_EQ(Time(), Time(0, 1));

    // The denominator must be above zero; a negative one is refused, not moved to the numerator.
    // {kMin, 2} is refused although it would reduce to a value that fits.
    for (auto [n, d] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {1, 0}, {1, -3}, {kMin, 1}, {kMin, 2}}) {
        EXPECT_EQ(messageOf<std::overflow_error>([&] { Time(n, d); }), "invalid time") << n << "/" << d;
    }
}

// Seconds become a whole number of microseconds and are then reduced: 3600.04 s is
// 3600040000/1000000, or 90001/25. Halves round away from zero, so 2.5 microseconds become 3. The
// limit is the 64-bit microsecond count of about 9.22e18, which lets 9.2e12 s through but not
// 9.3e12 s.
TEST(Time, FromSecondsRoundsToTheMicrosecond) {
    struct Case {
        double seconds;
        Time expected;
    };
    for (const auto& c : std::vector<Case>{
             {0.1, Time(1, 10)},
             {1e-7, Time(0, 1)},
             {2.5e-6, Time(3, 1000000)},
             {-2.5e-6, Time(-3, 1000000)},
             {-0.0, Time(0, 1)},
             {3600.04, Time(90001, 25)},
             {9.2e12, Time(9200000000000, 1)},
         }) {
        EXPECT_EQ(from_seconds(c.seconds), c.expected) << c.seconds;
        // The constructor taking a double must agree with from_seconds.
        EXPECT_EQ(Time(c.seconds), c.expected) << c.seconds;
    }
    for (double bad : {1e14, -1e14, 9.3e12, std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(messageOf<std::overflow_error>([&] { from_seconds(bad); }), "legacy seconds") << bad;
    }
}

// The text keeps the reduced fraction, and whole seconds still show their denominator: 5 s is
// "5/1s".
TEST(Time, SecondsAndFcpxText) {
    EXPECT_DOUBLE_EQ(Time(1001, 30000).seconds(), 1001.0 / 30000.0);
    EXPECT_EQ(Time(1001, 30000).fcpx(), "1001/30000s");
    EXPECT_EQ(Time(5, 1).fcpx(), "5/1s");
    EXPECT_EQ(Time().fcpx(), "0/1s");
    EXPECT_EQ(Time(-2, 4).fcpx(), "-1/2s");
}

TEST(Time, ExactSumAndDifference) {
    EXPECT_EQ(Time(1, 3) + Time(1, 6), Time(1, 2));
    EXPECT_EQ(Time(1, 2) - Time(1, 3), Time(1, 6));
    EXPECT_EQ(Time(1, 3) - Time(1, 3), Time());
    // 1/24 is 1000/24000, so the sum is -1/24000. In floating point such a small remainder would
    // carry rounding error.
    EXPECT_EQ(Time(-1001, 24000) + Time(1, 24), Time(-1, 24000));
    EXPECT_EQ(-Time(kMax, 1), Time(-kMax, 1));
    // Denominators sharing a factor use only the remaining part of it.
    EXPECT_EQ(Time(1, 3000000000000000000) + Time(1, 6000000000000000000),
              Time(1, 2000000000000000000));

    // Twice 2^62 is 2^63, one more than kMax, so the numerators overflow when added.
    const std::int64_t p62 = std::int64_t{1} << 62;
    // 2^40 and 2^40 - 1 share no factor, so their common denominator is close to 2^80. The failure
    // therefore comes from the multiplication, before anything is added.
    const std::int64_t p40 = std::int64_t{1} << 40;
    EXPECT_EQ(messageOf<std::overflow_error>([&] { Time(p62, 1) + Time(p62, 1); }), "time addition");
    EXPECT_EQ(messageOf<std::overflow_error>([&] { Time(1, p40) + Time(1, p40 - 1); }),
              "time multiplication");
    EXPECT_EQ(messageOf<std::overflow_error>([&] { Time(-kMax, 1) - Time(2, 1); }), "time addition");
    // The sum fits in 64 bits but is the one value a Time may not hold.
    EXPECT_EQ(messageOf<std::overflow_error>([&] { Time(-kMax, 1) - Time(1, 1); }), "invalid time");
}

// 7/3 and 5/2 both have the whole part 2, so only the remainders 1/3 and 1/2 decide. In the last
// rows both values lie so close to 1 or -1 that a comparison through double would see them as
// equal.
TEST(Time, OrderingIsExact) {
    struct Case {
        Time a, b;
        bool less;
    };
    for (const auto& c : std::vector<Case>{
             {Time(-1, 2), Time(1, 3), true},
             {Time(1, 3), Time(-1, 2), false},
             {Time(-1, 3), Time(-1, 4), true},
             {Time(7, 3), Time(5, 2), true},
             {Time(5, 2), Time(7, 3), false},
             {Time(1, 2), Time(1, 2), false},
             {Time(), Time(1, kMax), true},
             {Time(-1, kMax), Time(), true},
             {Time(2, 1), Time(5, 2), true},
             {Time(5, 2), Time(2, 1), false},
             // Cross products of these would overflow 64 bits.
             {Time(kMax, kMax - 1), Time(kMax - 1, kMax - 2), true},
             {Time(-(kMax - 1), kMax - 2), Time(-kMax, kMax - 1), true},
         }) {
        EXPECT_EQ(c.a < c.b, c.less) << c.a.fcpx() << " < " << c.b.fcpx();
    }
    EXPECT_TRUE(Time(1, 2) <= Time(1, 2));
    EXPECT_TRUE(Time(2, 3) > Time(1, 2));
    EXPECT_FALSE(Time(1, 3) >= Time(1, 2));
}

TEST(Time, OrderingAgreesWithWideCrossProducts) {
    std::mt19937_64 rng(20240607);
    // The range starts at -kMax because Time refuses kMin.
    std::uniform_int_distribution<std::int64_t> anyNum(-kMax, kMax);
    std::uniform_int_distribution<std::int64_t> anyDen(1, kMax);
    std::uniform_int_distribution<std::int64_t> small(-50, 50);
    for (int i = 0; i < 20000; ++i) {
        const bool tiny = i % 2 == 0;  // small values make equal quotients and ties common
        const Time a = tiny ? Time(small(rng), 1 + std::abs(small(rng))) : Time(anyNum(rng), anyDen(rng));
        const Time b = tiny ? Time(small(rng), 1 + std::abs(small(rng))) : Time(anyNum(rng), anyDen(rng));
        // Both factors are below 2^63 in magnitude, so each product stays below 2^126 and is exact
        // in 128 bits. Denominators are positive, so multiplying across keeps the direction of the
        // comparison.
        const bool expected = static_cast<__int128>(a.num) * b.den < static_cast<__int128>(b.num) * a.den;
        ASSERT_EQ(a < b, expected) << a.fcpx() << " < " << b.fcpx();
    }
}

// rescale multiplies a time by a scale and rounds to a whole number. Rounding works on the
// magnitude, so a value and its negative give mirrored results: 1/2 gives 1 and -1/2 gives -1.
TEST(Rescale, RoundsHalvesAwayFromZeroWithoutIntermediateOverflow) {
    EXPECT_EQ(rescale(Time(1, 2), 1), 1);
    EXPECT_EQ(rescale(Time(-1, 2), 1), -1);
    EXPECT_EQ(rescale(Time(1, 3), 1), 0);
    EXPECT_EQ(rescale(Time(-2, 3), 1), -1);
    EXPECT_EQ(rescale(Time(kMax, 1), 1), kMax);
    EXPECT_EQ(rescale(Time(-kMax, 1), 1), -kMax);

    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::int64_t> anyNum(-kMax, kMax);
    std::uniform_int_distribution<std::int64_t> anyDen(1, kMax);
    std::uniform_int_distribution<std::int64_t> scaleOf(1, 1000000);
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        // Small and large denominators alternate here, and the scale below switches on a different
        // period, so all four pairings occur. Large values alone would mostly overflow, or round
        // to little of interest.
        const Time t(anyNum(rng), i % 2 ? anyDen(rng) : scaleOf(rng));
        const std::int64_t scale = i % 3 ? scaleOf(rng) : anyDen(rng);
        const __int128 product = static_cast<__int128>(t.num) * scale;
        // Adding half the divisor before dividing rounds halves up: for 1/2 at scale 1 this is (1
        // * 2 + 2) / 4 = 1, and for 1/3 it is (1 * 2 + 3) / 6 = 0. Even with both factors at kMax,
        // the doubled product plus the denominator stays below 2^127.
        const __int128 mag = ((product < 0 ? -product : product) * 2 + t.den) / (2 * static_cast<__int128>(t.den));
        const __int128 expected = product < 0 ? -mag : mag;
        // The lower test includes kMin itself: a result must lie between -kMax and kMax, like a
        // Time's numerator.
        if (expected > kMax || expected <= kMin) {
            EXPECT_THROW(rescale(t, scale), std::overflow_error);
            continue;
        }
        ASSERT_EQ(rescale(t, scale), static_cast<std::int64_t>(expected)) << t.fcpx() << " x " << scale;
        ++checked;
    }
    EXPECT_GT(checked, 1000);  // the sample must reach the exact path, not only overflows

    // A scale of zero or less is a caller's error and has its own exception type, apart from
    // results that do not fit.
    EXPECT_EQ(messageOf<std::invalid_argument>([] { rescale(Time(1, 1), 0); }), "time scale");
    EXPECT_EQ(messageOf<std::invalid_argument>([] { rescale(Time(1, 1), -5); }), "time scale");
    EXPECT_EQ(messageOf<std::overflow_error>([] { rescale(Time(kMax, 1), 2); }), "time rescale");
    EXPECT_EQ(messageOf<std::overflow_error>([] { rescale(Time(-kMax, 1), 2); }), "time rescale");
}

TEST(Frames, TicksCountsAndFrameTimes) {
    // Ticks count units of 1/num second, and one frame lasts den ticks. One second at 30000/1001
    // is 30000 ticks, or 30000 / 1001 = 29.97 frames: frame_count cuts this to 29 and
    // nearest_frame rounds it to 30. Frame 30 starts slightly later, at 1001/1000 s.
    EXPECT_EQ(ticks(Time(1, 1), r2997), 30000);
    EXPECT_EQ(frame_count(Time(1, 1), r2997), 29);
    EXPECT_EQ(nearest_frame(Time(1, 1), r2997), 30);
    EXPECT_EQ(frame_time(30, r2997), Time(1001, 1000));
    EXPECT_EQ(frame_time(30, r2997df), Time(1001, 1000));  // drop frame only labels frames
    EXPECT_EQ(frame_time(0, r25), Time());
    EXPECT_EQ(frame_time(-25, r25), Time(-1, 1));
    // kMin is accepted as a frame number because the factor 8 it shares with 24 is removed before
    // the Time is made; Time(kMin, 24) would be refused.
    EXPECT_EQ(frame_time(kMin, r24), Time(kMin / 8, 3));
    EXPECT_EQ(frame_count(Time(-1, 1), r2997), -29);  // truncated toward zero

    // Exactly half a frame rounds away from zero.
    EXPECT_EQ(nearest_frame(Time(1, 50), r25), 1);
    EXPECT_EQ(nearest_frame(Time(-1, 50), r25), -1);
    // A frame at this rate lasts 1001/24000 s, so 1001/48000 s is exactly half of one. 1000/48000
    // s falls just short and gives 0.
    EXPECT_EQ(nearest_frame(Time(1001, 48000), r23976), 1);
    EXPECT_EQ(nearest_frame(Time(-1001, 48000), r23976), -1);
    EXPECT_EQ(nearest_frame(Time(1000, 48000), r23976), 0);

    // Every frame's start maps back to its index at every standard rate.
    for (const auto& row : standard_rates) {
        const Rate rate{row.num, row.den, row.nominal, false};
        // The samples cover both signs, a nominal day and a count far beyond one. A frame's start
        // is an exact multiple of the frame length, so even the truncating frame_count must return
        // the same index.
        for (std::int64_t n : {std::int64_t{-1}, std::int64_t{1}, std::int64_t{86400} * row.nominal,
                               std::int64_t{1} << 40}) {
            EXPECT_EQ(nearest_frame(frame_time(n, rate), rate), n) << row.num << "/" << row.den;
            EXPECT_EQ(frame_count(frame_time(n, rate), rate), n) << row.num << "/" << row.den;
        }
    }
}

TEST(Frames, RejectNonStandardRatesAndOverflow) {
    const Rate dfAt25{25, 1, 25, true};
    const Rate wrongNominal{25, 1, 24, false};
    // The message separates the callers: ticks, frame_count and frame_time report "timecode rate",
    // nearest_frame reports "edit rate".
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { ticks(Time(1, 1), dfAt25); }), "timecode rate");
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { frame_count(Time(1, 1), dfAt25); }), "timecode rate");
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { frame_time(1, wrongNominal); }), "timecode rate");
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { nearest_frame(Time(1, 1), wrongNominal); }), "edit rate");
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { nearest_frame(Time(1, 1), Rate{}); }), "edit rate");

    // The true frame number is 0 here, but the call throws all the same: a denominator of kMax
    // leaves no room for the factor 1001.
    EXPECT_EQ(messageOf<std::overflow_error>([] { nearest_frame(Time(1, kMax), r2997); }),
              "time multiplication");
    // The frame number is multiplied by 1001, which shares no factor with 24000, so nothing can be
    // reduced to make it fit.
    EXPECT_EQ(messageOf<std::overflow_error>([] { frame_time(kMax, r23976); }), "time multiplication");
    EXPECT_EQ(messageOf<std::overflow_error>([] { ticks(Time(kMax, 1), r25); }), "time rescale");
    EXPECT_EQ(messageOf<std::overflow_error>([] { nearest_frame(Time(kMax, 7), r9590); }), "time rescale");
}

// A rate is valid only as a whole row: numerator, denominator and nominal count must agree, and
// drop frame must be allowed for that row. 30/1 with drop frame fails although 30000/1001 with it
// passes.
TEST(Rates, ValidOnlyForTableRowsAndTheirDropFrame) {
    for (const auto& row : standard_rates) {
        EXPECT_TRUE((Rate{row.num, row.den, row.nominal, false}.valid()));
        EXPECT_EQ((Rate{row.num, row.den, row.nominal, true}.valid()), row.dropFrameAllowed);
    }
    EXPECT_TRUE(r5994df.valid());
    EXPECT_FALSE((Rate{30, 1, 30, true}.valid()));
    EXPECT_FALSE((Rate{24000, 1001, 24, true}.valid()));
    EXPECT_FALSE((Rate{30000, 1001, 29, false}.valid()));
    EXPECT_FALSE((Rate{26, 1, 26, false}.valid()));
    EXPECT_FALSE(Rate{}.valid());
}

struct RateTextCase {
    const char* text;
    // The drop-frame request passed to parse_rate. The metadata test reuses this struct and leaves
    // the flag false, since parse_metadata_rate takes it from the text.
    bool isDF;
    std::optional<Rate> expected;
};

// Text is matched against the table, not taken as an arbitrary number. Space around the number or
// the slash is ignored, but not inside a number, and a fraction takes whole numbers only. Known
// short forms such as 23.98 and longer expansions such as 29.970029 find the 1001 rate, while
// 23.977 is near a rate but gives none. Asking for drop frame where the row does not allow it also
// gives none, not the plain rate.
TEST(Rates, ParseRate) {
    const std::optional<Rate> none;
    for (const auto& c : std::vector<RateTextCase>{
             {" 25 ", false, r25},
             {"\t25\r\n", false, r25},
             {"0025", false, r25},
             {"25.0", false, r25},
             {"24000/1001", false, r23976},
             {"48000 / 1001", false, r4795},
             {"48/1.001", false, none},
             {"23.976", false, r23976},
             {"23.98", false, r23976},
             {"23.9760", false, r23976},
             {"47.95", false, r4795},
             {"47.952", false, r4795},
             {"95.9", false, r9590},
             {"29.97", true, r2997df},
             {"29.970", false, r2997},
             {"30000/1001", true, r2997df},
             {"59.94", true, r5994df},
             {"119.88", true, Rate{120000, 1001, 120, true}},
             {"240", false, Rate{240, 1, 240, false}},
             {"239.76", false, Rate{240000, 1001, 240, false}},
             // Rounded or cut expansions of a 1001 rate with three or more places.
             {"29.970029", false, r2997},
             {"29.97003", false, r2997},
             {"23.976024", false, r23976},
             {"23.976023976023976", false, r23976},
             {"59.940", true, r5994df},
             {"23.977", false, none},
             {"29.971", false, none},
             {"29.9700", true, r2997df},
             {"23.976", true, none},
             {"25", true, none},
             {"24/0", false, none},
             {"0/0", false, none},
             {"-24", false, none},
             {"-0", false, none},
             {"+25", false, none},
             {"24.", false, none},
             {".5", false, none},
             {"2 5", false, none},
             {"25fps", false, none},
             {"2.5e1", false, none},
             {"29,97", false, none},
             {"", false, none},
             {"   ", false, none},
             {"/", false, none},
             {"25/", false, none},
             {"99999999999999999999", false, none},
             {"24.0000000000000000000", false, none},  // 19 places
             {"9.000000000000000000", false, none},    // 18 places: read, but no row
             {"24.000000000000000000", false, none},   // 24 x 10^18 does not fit
         }) {
        EXPECT_EQ(parse_rate(c.text, c.isDF), c.expected) << "'" << c.text << "' DF " << c.isDF;
    }
    // Every row by its fraction and by each label.
    for (const auto& row : standard_rates) {
        const Rate rate{row.num, row.den, row.nominal, false};
        EXPECT_EQ(parse_rate(std::to_string(row.num) + "/" + std::to_string(row.den), false), rate);
        for (std::string_view label : {row.label1, row.label2}) {
            // A row may leave a label empty, and empty text is not a rate, so it is passed over.
            if (!label.empty()) EXPECT_EQ(parse_rate(label, false), rate) << label;
        }
    }
}

// A DF, NDF or ND ending, in upper or lower case for the forms tested, is taken off and the rest
// read as a rate. One dash with spaces may stand between them, but two dashes fail. Without an
// ending the rate is not drop frame, and "25DF" gives none because 25 cannot be.
TEST(Rates, ParseMetadataRate) {
    const std::optional<Rate> none;
    for (const auto& c : std::vector<RateTextCase>{
             {"29.97DF", false, r2997df},
             {"29.97 DF", false, r2997df},
             {"29.97df", false, r2997df},
             {"59.94 - DF", false, r5994df},
             {"29.97 ndf", false, r2997},
             {"29.97-NDF", false, r2997},
             {"25ND", false, r25},
             {" 24000/1001 ", false, r23976},
             {"25", false, r25},
             {"5", false, none},
             {"", false, none},
             {"DF", false, none},
             {"NDF", false, none},
             {"-DF", false, none},
             {"25DF", false, none},
             {"29.97 D F", false, none},
             {"29.97--DF", false, none},
         }) {
        EXPECT_EQ(parse_metadata_rate(c.text), c.expected) << "'" << c.text << "'";
    }
}

TEST(Rates, RateFromFloat) {
    const std::optional<Rate> none;
    struct Case {
        float fps;
        bool isDF;
        std::optional<Rate> expected;
    };
    // Floats cannot hold 30000/1001 exactly, so near values are accepted and the exact row is
    // returned. The margin is narrow: 24.004 is still 24, but 24.006 gives none. NaN and infinity
    // give none without throwing.
    for (const auto& c : std::vector<Case>{
             {29.97f, false, r2997},
             {29.97002997f, false, r2997},
             {23.976f, false, r23976},
             {23.98f, false, r23976},
             {23.984f, false, r23976},
             {59.94f, true, r5994df},
             {29.97f, true, r2997df},
             {47.952f, false, r4795},
             {95.904f, false, r9590},
             {25.0f, false, r25},
             {24.004f, false, r24},
             {24.006f, false, none},
             {25.0f, true, none},
             {23.976f, true, none},
             {26.0f, false, none},
             {0.0f, false, none},
             {-25.0f, false, none},
             {std::numeric_limits<float>::quiet_NaN(), false, none},
             {std::numeric_limits<float>::infinity(), false, none},
         }) {
        EXPECT_EQ(rate_from_float(c.fps, c.isDF), c.expected) << c.fps << " DF " << c.isDF;
    }
}

TEST(Rates, RateFromLtcMeasurement) {
    const std::optional<Rate> none;
    struct Case {
        float fps;
        bool isDF;
        std::optional<Rate> fileRate;
        std::optional<Rate> expected;
    };
    // A known file rate widens the margin to nominal/100. At 29.97 that is 0.3, so 29.9 is
    // accepted at 0.07 away and 29.6 is refused at 0.37. Without a file rate the margin is
    // tighter: 25.015 counts as 25, but 25.03 does not. The measured drop-frame flag wins over the
    // file's in the result, and a rate that cannot carry it gives none.
    for (const auto& c : std::vector<Case>{
             {29.97f, true, none, r2997df},
             {29.9f, false, r2997, r2997},
             {29.9f, true, r2997, r2997df},     // the file's rate takes the measured DF flag
             {29.9f, true, r2997df, r2997df},
             {29.6f, false, r2997, none},       // beyond nominal/100 of 29.97
             {29.9f, false, r23976, none},      // rounds to 30, not the file's 24
             {23.9f, true, r23976, none},       // 23.976 cannot be drop frame
             {25.015f, false, none, r25},
             {25.03f, false, none, none},
             {25.015f, true, none, none},       // whole rates never drop frame
             {26.01f, false, none, none},       // 26 is not a table row
             {250.0f, false, none, none},
             {0.0f, false, r25, none},
             {std::numeric_limits<float>::quiet_NaN(), false, r25, none},
         }) {
        EXPECT_EQ(rate_from_ltc_measurement(c.fps, c.isDF, c.fileRate), c.expected)
            << c.fps << " DF " << c.isDF;
    }
}

// Rounds to the nearest whole count, with 0 for input that cannot be used. The upper limit applies
// before rounding: 240.1 would round to 240 but gives 0.
TEST(Rates, NominalFps) {
    struct Case {
        float fps;
        std::int32_t expected;
    };
    for (const auto& c : std::vector<Case>{{23.976f, 24},
                                           {23.5f, 24},
                                           {0.5f, 1},
                                           {0.4f, 0},
                                           {240.0f, 240},
                                           {240.1f, 0},
                                           {0.0f, 0},
                                           {-1.0f, 0},
                                           {std::numeric_limits<float>::quiet_NaN(), 0},
                                           {std::numeric_limits<float>::infinity(), 0}}) {
        EXPECT_EQ(nominal_fps(c.fps), c.expected) << c.fps;
    }
}

TEST(Overlap, SharedFramesBeyondTolerance) {
    const Time zero;
    // Each interval is a start and a length. At 25 fps the first covers frames 0 to 49 and the
    // second starts at frame 49, so they share one frame: more than a tolerance of 0, but not more
    // than 1.
    EXPECT_TRUE(intervals_overlap_beyond_tolerance(zero, Time(2, 1), Time(49, 25), Time(51, 25), r25, 0));
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(zero, Time(2, 1), Time(49, 25), Time(51, 25), r25, 1));
    // The first interval ends where the second begins, so they touch without sharing a frame.
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(zero, Time(1, 1), Time(1, 1), Time(1, 1), r25, 0));
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(zero, Time(-1, 1), zero, Time(1, 1), r25, 0));
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(zero, Time(1, 1), zero, Time(-1, 1), r25, 0));
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(zero, Time(1, 1), zero, Time(1, 1), r25, -1));
    // One second at 25 fps shares 25 frames. The count must be greater than the tolerance, so 24
    // still reports an overlap and 25 does not.
    EXPECT_TRUE(intervals_overlap_beyond_tolerance(zero, Time(1, 1), zero, Time(1, 1), r25, 24));
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(zero, Time(1, 1), zero, Time(1, 1), r25, 25));
    // Order of the two intervals does not matter, nor does B lying inside A.
    EXPECT_TRUE(intervals_overlap_beyond_tolerance(Time(49, 25), Time(51, 25), zero, Time(2, 1), r25, 0));
    EXPECT_TRUE(intervals_overlap_beyond_tolerance(zero, Time(10, 1), Time(1, 1), Time(1, 1), r25, 10));
    // first + tolerance would overflow.
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(Time(kMax / 25 - 1, 1), Time(1, 1),
                                                    Time(kMax / 25 - 1, 1), Time(1, 1), r25,
                                                    std::numeric_limits<std::int32_t>::max()));
    // With Time arguments an invalid rate throws, unlike the overload for seconds below.
    EXPECT_EQ(messageOf<std::invalid_argument>([&] {
                  intervals_overlap_beyond_tolerance(zero, Time(1, 1), zero, Time(1, 1), Rate{}, 0);
              }),
              "edit rate");

    EXPECT_TRUE(intervals_overlap_beyond_tolerance(0.0, 2.0, 1.96, 2.04, 25.0f, 0));
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(0.0, 2.0, 1.96, 2.04, 25.0f, 1));
    // The overload taking seconds and a float rate answers false where the Time version would
    // throw: a rate outside the table, seconds too large for microseconds, or NaN.
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(0.0, 2.0, 1.0, 2.0, 26.0f, 0));
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(0.0, 1e14, 0.0, 2.0, 25.0f, 0));
    EXPECT_FALSE(intervals_overlap_beyond_tolerance(0.0, std::nan(""), 0.0, 2.0, 25.0f, 0));
}

// Mutations of rate texts never throw, and what they recognise is always a standard rate.
TEST(Rates, RecognisersSurviveMutatedText) {
    // The seeds cover the accepted forms: decimals, a fraction, long expansions and drop-frame
    // endings with and without spaces. Starting from valid text keeps many mutations close to what
    // the recognisers accept.
    const std::vector<std::string> seeds = {"23.976", "29.97DF", "24000/1001", " 59.94 - NDF ",
                                            "29.970029", "25", "119.88 df", "95.904"};
    const std::string alphabet = "0123456789./-: \t\nDFNdfn+e,\xff";
    // A fixed seed, so a text that fails can be produced again.
    std::mt19937 rng(4242);
    for (int i = 0; i < 30000; ++i) {
        std::string text = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // One past the last character is allowed, so text can also grow at its end; the erase
            // and overwrite cases check for that position.
            const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 4) {
            case 0: text.insert(at, 1, c); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            case 2: if (at < text.size()) text[at] = c; break;
            // Runs of up to 25 nines go past 64 bits and past the number of decimal places the
            // parser takes.
            default: text.insert(at, std::string(1 + rng() % 25, '9')); break;
            }
        }
        // The same text goes through three paths: plain, with drop frame requested, and as
        // metadata where the text itself may ask for it.
        std::optional<Rate> a, b, m;
        ASSERT_NO_THROW(a = parse_rate(text, false)) << text;
        ASSERT_NO_THROW(b = parse_rate(text, true)) << text;
        ASSERT_NO_THROW(m = parse_metadata_rate(text)) << text;
        for (const auto& r : {a, b, m}) {
            // Rejecting the text is fine; only a result that is not a table rate is a failure.
            if (r) ASSERT_TRUE(r->valid()) << text;
        }
        // A drop-frame request must be met or refused, not quietly answered with the plain rate.
        if (b) ASSERT_TRUE(b->isDF) << text;
    }
}

}  // namespace
