/*
 * Checks the conversion between frame counts and timecode labels in both directions, with and
 * without drop frame. Tables fix single labels and refusals, a parameterised test sends a whole
 * day of frames through format and parse_label at each rate built from standard_rates, and a
 * seeded mutation test feeds damaged labels to the parser. Other tests cover the wrap at midnight
 * and the step from an audio sample count to a label. The rates r25 to r11988df are shared
 * constants, so the tests do not depend on their order.
 */
#include "common/timecodeLabel.h"
#include "timecodePrint.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace sync_timecode;

// Frame counts are usable from -kMax to kMax. kMin has no positive counterpart in 64 bits, so its
// magnitude cannot be written as a label.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The fields are numerator, denominator, nominal frames per second and the drop-frame flag.
// 30000/1001 is about 29.97 real frames per second, but its labels count 30 to the second.
const Rate r25{25, 1, 25, false};
const Rate r2997{30000, 1001, 30, false};
const Rate r2997df{30000, 1001, 30, true};
const Rate r5994df{60000, 1001, 60, true};
const Rate r11988df{120000, 1001, 120, true};

// Drop frame skips label numbers, not frames: two per 30 nominal fps at the start of each minute,
// except every tenth. Minute 0 holds 1800 labels, so frame 1800 is 00:01:00;02; the next minute
// holds 1798, so frame 3598 is 00:02:00;02. Ten minutes hold 1800 + 9 * 1798 = 17982 frames, and
// an hour six times that, 107892. Hours run on past 24 and past two digits.
TEST(Labels, Format) {
    struct Case {
        std::int64_t frames;
        Rate rate;
        const char* label;
    };
    for (const auto& c : std::vector<Case>{
             {0, r25, "00:00:00:00"},
             {25 * 3600 - 1, r25, "00:59:59:24"},
             {-1, r25, "-00:00:00:01"},
             {25 * 3600 * 24, r25, "24:00:00:00"},
             {25 * 3600 * 100, r25, "100:00:00:00"},
             {1800, r2997, "00:01:00:00"},
             {1799, r2997df, "00:00:59;29"},
             {1800, r2997df, "00:01:00;02"},
             {3597, r2997df, "00:01:59;29"},
             {3598, r2997df, "00:02:00;02"},
             {17982, r2997df, "00:10:00;00"},
             {17981, r2997df, "00:09:59;29"},
             {107892, r2997df, "01:00:00;00"},
             {2589408, r2997df, "24:00:00;00"},
             {-1800, r2997df, "-00:01:00;02"},
             {3600, r5994df, "00:01:00;04"},
             {7200, r11988df, "00:01:00;08"},
             {431568, r11988df, "01:00:00;00"},
             {kMax, r25, "102481911520608:37:12:07"},
             {-kMax, r25, "-102481911520608:37:12:07"},
         }) {
        EXPECT_EQ(format(c.frames, c.rate), c.label) << c.frames << " at " << c.rate.num << "/" << c.rate.den;
    }
}

TEST(Labels, FormatRefusesWhatItCannotLabel) {
    // An empty label means refusal: drop frame at a whole rate, a nominal count that does not fit
    // the fraction, and a rate outside the table.
    EXPECT_EQ(format(1, Rate{25, 1, 25, true}), "");
    EXPECT_EQ(format(1, Rate{25, 1, 24, false}), "");
    EXPECT_EQ(format(1, Rate{26, 1, 26, false}), "");
    EXPECT_EQ(format(kMin, r25), "");
    EXPECT_EQ(format(kMin, r2997df), "");
    // A try block lets the test check the message as well as the type. kMax has a label at 25 fps,
    // but drop frame must add the skipped numbers to the count first, which overflows.
    try {
        format(kMax, r2997df);  // the renumbered label lies beyond 64 bits
        ADD_FAILURE() << "no overflow";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "time addition");
    }
}

// Fields need no fixed width, but there must be four, with minutes and seconds below 60 and frames
// below the nominal rate. Only a leading minus is taken as a sign. A number that drop frame skips,
// such as 00:01:00;01, names no frame and gives none. The last rows sit on the 64-bit edge: frame
// field 07 gives exactly kMax, and 08 gives none instead of wrapping.
TEST(Labels, ParseLabel) {
    const std::optional<std::int64_t> none;
    struct Case {
        const char* text;
        Rate rate;
        std::optional<std::int64_t> frames;
    };
    for (const auto& c : std::vector<Case>{
             {"00:01:00;02", r2997df, 1800},
             {"00:01:00:02", r2997df, 1800},  // the rate decides drop frame, not the separator
             {"00:01:00;00", r2997df, none},
             {"00:01:00;01", r2997df, none},
             {"00:01:00;03", r5994df, none},
             {"00:01:00;07", r11988df, none},
             {"00:01:00;08", r11988df, 7200},
             {"00:10:00;00", r2997df, 17982},
             {"00:10:00;01", r2997df, 17983},
             {"01:00:00;00", r2997df, 107892},
             {"00:01:00;00", r2997, 1800},
             {"01.00.00.00", r25, 90000},
             {"01:00:00;00", r25, 90000},
             {"01.00:00;00", r25, 90000},
             {"1:0:0:0", r25, 90000},
             {"100:00:00:00", r25, 9000000},
             {"00:00:00:24", r25, 24},
             {"-00:00:01:00", r25, -25},
             {"-00:01:00;02", r2997df, -1800},
             {"00:00:60:00", r25, none},
             {"00:60:00:00", r25, none},
             {"00:00:00:25", r25, none},
             {"00:00:00", r25, none},
             {"00:00:00:00:00", r25, none},
             {"00:00:00:00:", r25, none},
             {"00::00:00", r25, none},
             {":00:00:00", r25, none},
             {"00:-1:00:00", r25, none},
             {"+00:00:00:00", r25, none},
             {" 00:00:00:00", r25, none},
             {"00:00:00:0a", r25, none},
             {"00:00:00,00", r25, none},
             {"-", r25, none},
             {"", r25, none},
             {"00:00:00:00", Rate{25, 1, 25, true}, none},
             {"00:00:00:00", Rate{26, 1, 26, false}, none},
             {"99999999999999999999:00:00:00", r25, none},
             {"153722867280912930:00:00:00", r25, none},
             {"102481911520608:37:12:07", r25, kMax},
             {"-102481911520608:37:12:07", r25, -kMax},
             {"102481911520608:37:12:08", r25, none},
         }) {
        EXPECT_EQ(parse_label(c.text, c.rate), c.frames) << "'" << c.text << "' at " << c.rate.num << "/"
                                                        << c.rate.den << (c.rate.isDF ? " DF" : "");
    }
}

// Every frame of a day, and some around zero, survives format and parse at one rate.
class LabelRoundTrip : public testing::TestWithParam<Rate> {};

TEST_P(LabelRoundTrip, EveryFrameOfADay) {
    const Rate rate = GetParam();
    // Drop frame removes nominalFPS / 15 labels in 9 of every 10 minutes, over 6 * 24 ten-minute
    // blocks. At 30 nominal this is 2592000 - 24 * 6 * 9 * 2 = 2589408 frames.
    const std::int64_t perDay = rate.isDF ? (86400 * rate.nominalFPS) - 24 * 6 * 9 * (rate.nominalFPS / 15)
                                          : 86400 * rate.nominalFPS;
    // Failures are counted and only the first is described, because one assertion per frame would
    // flood the output: a day at 240 fps has 20736000 frames.
    std::int64_t failures = 0;
    std::string first;
    auto check = [&](std::int64_t n) {
        const std::string label = format(n, rate);
        const auto back = parse_label(label, rate);
        // A failed parse is an empty optional, which compares unequal to n and so counts as a
        // failure. The counter goes up only on a mismatch.
        if (back != n && failures++ == 0) first = std::to_string(n) + " -> '" + label + "'";
    };
    for (std::int64_t n = -100000; n < 0; ++n) check(n);
    // The upper bound is included so that the first frame past the day, labelled with hour 24,
    // makes the trip too.
    for (std::int64_t n = 0; n <= perDay; ++n) check(n);
    EXPECT_EQ(failures, 0) << "first: " << first;
    EXPECT_EQ(format(perDay, rate), rate.isDF ? "24:00:00;00" : "24:00:00:00");
    EXPECT_EQ(frames_per_day(rate), perDay);
}

// A time before midnight that counts to the next day's first frame counts from 0 again; a
// time of one day or more, or before 0, counts on.
TEST(Labels, TimeOfDayFrame) {
    const Rate r25{25, 1, 25, false};
    const Rate r2997df{30000, 1001, 30, true};
    // The wrap depends on the time, not only on the frame. 4319999/50 s is frame 2159999.5, which
    // rounds to 2160000, a full day, and becomes 0; 86400 s gives the same 2160000 but is not
    // before midnight, so it stays. 2591997408/30000 s is under 86400 s yet is exactly frame
    // 2589408, the drop-frame day's length, so it wraps.
    const struct {
        Time t;
        Rate rate;
        std::int64_t frame;
    } cases[] = {
        {Time(4319999, 50), r25, 0},               // 86399.98 s: half a frame before midnight
        {Time(2159999, 25), r25, 2159999},         // the day's last frame
        {Time(86400, 1), r25, 2160000},            // midnight itself is the next day
        {Time(-1, 50), r25, -1},                   // before midnight of the day before: counts on
        {Time(2591997408LL, 30000), r2997df, 0},   // beyond the drop-frame day's end
        {Time(2591996000LL, 30000), r2997df, 2589406},
    };
    for (const auto& c : cases) EXPECT_EQ(time_of_day_frame(c.t, c.rate), c.frame) << c.t.num << "/" << c.t.den;
    EXPECT_EQ(frames_per_day(Rate{25, 1, 24, false}), 0);  // not a standard rate
}

// Built from the table, so a row added to standard_rates is tested without a change here. Rows
// that allow drop frame give two rates.
std::vector<Rate> labelRates() {
    std::vector<Rate> rates;
    for (const auto& row : standard_rates) {
        rates.push_back(Rate{row.num, row.den, row.nominal, false});
        if (row.dropFrameAllowed) rates.push_back(Rate{row.num, row.den, row.nominal, true});
    }
    return rates;
}

INSTANTIATE_TEST_SUITE_P(AllRates, LabelRoundTrip, testing::ValuesIn(labelRates()),
                         [](const testing::TestParamInfo<Rate>& info) {
                             const Rate& r = info.param;
                             // Test names must be unique and may hold only letters, digits and
                             // underscores; without "_DF" the two variants of a row would collide.
                             return std::to_string(r.num) + "_" + std::to_string(r.den) + (r.isDF ? "_DF" : "");
                         });

TEST(Labels, TimeReferenceToTimecode) {
    struct Case {
        std::int64_t samples;
        std::int32_t sampleRate;
        float fps;
        bool fractional;
        const char* label;
    };
    // One hour of samples. Without the fractional flag, 29.97 labels it 01:00:00:00, as if 30
    // frames passed each second. With it, the hour holds 107892 real frames, and 107892 / 30 is
    // 3596 s and 12 frames: 00:59:56:12, without drop-frame numbering.
    const std::int64_t hour = 48000LL * 3600;
    for (const auto& c : std::vector<Case>{
             {hour, 48000, 25.0f, false, "01:00:00:00"},
             {hour, 48000, 29.97f, false, "01:00:00:00"},
             {hour, 48000, 29.97f, true, "00:59:56:12"},
             {hour, 48000, 23.976f, true, "00:59:56:09"},
             {hour + 959, 48000, 25.0f, false, "01:00:00:00"},
             {hour + 960, 48000, 25.0f, false, "01:00:00:01"},  // half a frame rounds up
             {0, 44100, 24.0f, false, "00:00:00:00"},
             {-1, 48000, 25.0f, false, ""},
             {0, 0, 25.0f, false, ""},
             {0, -48000, 25.0f, false, ""},
             {0, 48000, 26.0f, false, ""},
             {kMax, 1, 25.0f, false, ""},  // ticks overflow
         }) {
        EXPECT_EQ(time_reference_to_timecode(c.samples, c.sampleRate, c.fps, c.fractional), c.label)
            << c.samples << " @ " << c.sampleRate << " " << c.fps << " fractional " << c.fractional;
    }
}

// Mutated labels never throw; whatever parses is a real frame whose own label parses back to it.
TEST(Labels, ParseLabelSurvivesMutatedText) {
    // The last two rates are not valid, so the parser must refuse every text at them without
    // throwing.
    const std::vector<Rate> rates = {r25, r2997df, r2997, r5994df, r11988df, Rate{240, 1, 240, false},
                                     Rate{25, 1, 25, true}, Rate{}};
    const std::vector<std::string> seeds = {"00:01:00;02", "-01:00:00:00", "23.59.59.29", "00:09:59;29",
                                            "100:00:00:00", "00:00:00:00"};
    std::string alphabet = "0123456789:;.-+ \t/,x\xff";
    // Added separately because a NUL inside the literal would end the string there.
    alphabet.push_back('\0');
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 rng(1102);
    std::int64_t parsed = 0;
    for (int i = 0; i < 50000; ++i) {
        const Rate rate = rates[rng() % rates.size()];
        std::string text = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length, which is valid for an insert but not for an erase
            // or an overwrite; those cases check it first.
            const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 5) {
            case 0: text.insert(at, 1, c); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            case 2: if (at < text.size()) text[at] = c; break;
            case 3: if (at < text.size()) text[at] = static_cast<char>('0' + rng() % 10); break;
            // Up to 22 nines in a row, more digits than 64 bits can hold, to reach the overflow
            // checks.
            default: text.insert(at, std::string(1 + rng() % 22, '9')); break;
            }
        }
        std::optional<std::int64_t> frames;
        ASSERT_NO_THROW(frames = parse_label(text, rate)) << text;
        if (!frames) continue;
        ++parsed;
        std::string again;
        ASSERT_NO_THROW(again = format(*frames, rate)) << text;
        // Frames are compared, not texts, since format pads and normalises: "1:0:0:0" comes back
        // as "01:00:00:00".
        ASSERT_EQ(parse_label(again, rate), frames) << text << " -> " << again;
    }
    EXPECT_GT(parsed, 1000);  // the mutations must also reach the accepting path
}

}  // namespace
