/*
 * Checks how date texts become an instant plus a local day and time of day, and how recordings
 * with such instants are laid out on a timeline. Parse tests set the process time zone for a scope
 * and compare with fixed numbers, so the machine's own zone doesn't matter. Times are exact
 * fractions, which is why the tests compare them with plain equality and no tolerance. Wrapping
 * and layout tests work on plain seconds or frame counts and check boundary values such as exactly
 * one day.
 */
#include "common/dateLayout.h"

#include "support/scopedTimeZone.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using keelwork_test::ScopedTimeZone;
using sync_timecode::Rate;
using sync_timecode::Time;

// The order is shared by the three-element arrays below, which are indexed with the same z, so
// reordering the zones means reordering those too. The set covers no daylight saving, a zone ahead
// of UTC and one behind it.
const char* const kZones[] = {"UTC", "Europe/Berlin", "America/New_York"};

Time sec(std::int64_t s) { return Time(s, 1); }

constexpr std::int64_t k20230501 = 19478;       // day number of 2023-05-01
// 19478 * 86400 + 45296, where 45296 is 12:34:56 in seconds.
constexpr std::int64_t k20230501Noon = 1682944496;  // 2023-05-01T12:34:56Z

// ---------------------------------------------------------------- parse

struct ZonedCase {
    const char* text;
    Time instant;                       // the same in every zone
    std::int64_t day[3];                // UTC, Berlin, New York
    std::int64_t timeOfDaySeconds[3];   // whole seconds of the local time of day
    // Kept apart from the whole seconds because a zone shift changes those but leaves the fraction
    // alone, so one value serves the three zones.
    Time fraction;
};

TEST(DateParse, TextWithZoneIsTheSameInstantEverywhere) {
    // In the +02:00 case, 12:34:56.5 is 10:34:56.5 UTC, or 38096 s plus a half. Berlin adds 7200
    // and gives 45296, New York takes off 14400 and gives 23696. The year 1 row expects local mean
    // time, from before standard zones: Berlin is 3208 s ahead and New York 17762 s behind. In the
    // last row Berlin's local day already lies in the year 10000.
    const ZonedCase cases[] = {
        {"2023-05-01T12:34:56Z", sec(k20230501Noon), {k20230501, k20230501, k20230501},
         {45296, 52496, 30896}, Time()},
        {"2023-05-01T12:34:56.5+02:00", sec(k20230501Noon - 7200) + Time(1, 2),
         {k20230501, k20230501, k20230501}, {38096, 45296, 23696}, Time(1, 2)},
        {"2023-05-01T12:34:56+0200", sec(k20230501Noon - 7200), {k20230501, k20230501, k20230501},
         {38096, 45296, 23696}, Time()},
        // Local date differs from the UTC date on either side.
        {"2023-05-01T23:30:00Z", sec(1682983800), {k20230501, k20230501 + 1, k20230501},
         {84600, 5400, 70200}, Time()},
        {"2023-05-01 01:00:00 -05:30", sec(1682922600), {k20230501, k20230501, k20230501},
         {23400, 30600, 9000}, Time()},
        // Zoned texts never fall into a gap: 01:30 UTC on the Berlin spring-forward day is 03:30 CEST.
        {"2023-03-26T01:30:00Z", sec(1679794200), {19442, 19442, 19441}, {5400, 12600, 77400}, Time()},
        {"2023-05-01T12:34:56.123456789Z", sec(k20230501Noon) + Time(123456789, 1000000000),
         {k20230501, k20230501, k20230501}, {45296, 52496, 30896}, Time(123456789, 1000000000)},
        // Proleptic Gregorian calendar at both ends of the four-digit years.
        {"0001-01-01T12:00:00Z", sec(-62135596800 + 43200), {-719162, -719162, -719162},
         {43200, 46408, 25438}, Time()},
        {"9999-12-31T23:59:59Z", sec(253402300799), {2932896, 2932897, 2932896},
         {86399, 3599, 68399}, Time()},
    };
    for (int z = 0; z < 3; ++z) {
        ScopedTimeZone zone(kZones[z]);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kZones[z]) + " " + c.text);
            const auto date = sync_date::parse(c.text);
            ASSERT_TRUE(date.has_value());
            EXPECT_EQ(date->instant, c.instant);
            EXPECT_EQ(date->day, c.day[z]);
            EXPECT_EQ(date->timeOfDay, sec(c.timeOfDaySeconds[z]) + c.fraction);
        }
    }
}

TEST(DateParse, TextWithoutZoneIsLocalTimeInEveryZone) {
    struct Case {
        const char* text;
        std::int64_t day;
        std::int64_t timeOfDaySeconds;
        Time fraction;
        std::int64_t utcReading;  // the instant when the zone is UTC, whole seconds
    };
    // Covers colons in the date, a fraction without a zone, a date alone, which means local
    // midnight, and white space around the text.
    const Case cases[] = {
        {"2023:05:01 12:34:56", k20230501, 45296, Time(), k20230501Noon},
        {"2023-05-01T12:34:56.25", k20230501, 45296, Time(1, 4), k20230501Noon},
        {"2023-05-01", k20230501, 0, Time(), k20230501 * 86400},
        {"  2023-05-01 12:34:56 \t\n", k20230501, 45296, Time(), k20230501Noon},
    };
    // Summer time offsets from UTC in seconds. They hold only because the cases above all fall in
    // May, so a winter date would need its own offsets.
    const std::int64_t zoneOffsetInMay[] = {0, 7200, -14400};
    for (int z = 0; z < 3; ++z) {
        ScopedTimeZone zone(kZones[z]);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kZones[z]) + " " + c.text);
            const auto date = sync_date::parse(c.text);
            ASSERT_TRUE(date.has_value());
            EXPECT_EQ(date->day, c.day);
            EXPECT_EQ(date->timeOfDay, sec(c.timeOfDaySeconds) + c.fraction);
            // A zone ahead of UTC reaches the same clock reading earlier, so its offset is
            // subtracted: noon reading 1682944496 in Berlin is instant 1682937296.
            EXPECT_EQ(date->instant, sec(c.utcReading - zoneOffsetInMay[z]) + c.fraction);
        }
    }
}

TEST(DateParse, LocalTimeSkippedByDaylightSavingIsNoDate) {
    // 2023-03-26 02:30 does not exist in Berlin, 2023-03-12 02:30 not in New York.
    struct Case {
        const char* text;
        bool exists[3];  // UTC, Berlin, New York
    };
    // The last two rows sit right at the edges of the Berlin gap: 01:59:59 is the last second
    // before it and 03:00:00 the first after it.
    const Case cases[] = {
        {"2023-03-26 02:30:00", {true, false, true}},
        {"2023-03-12 02:30:00", {true, true, false}},
        {"2023-03-26 03:00:00", {true, true, true}},
        {"2023-03-26 01:59:59", {true, true, true}},
    };
    for (int z = 0; z < 3; ++z) {
        ScopedTimeZone zone(kZones[z]);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kZones[z]) + " " + c.text);
            EXPECT_EQ(sync_date::parse(c.text).has_value(), c.exists[z]);
        }
    }
}

TEST(DateParse, RepeatedLocalHourIsOneOfItsTwoInstants) {
    ScopedTimeZone zone("Europe/Berlin");
    const auto date = sync_date::parse("2023-10-29 02:30:00");
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->timeOfDay, sec(9000));
    EXPECT_EQ(date->day, 19659);
    // Clocks go back from 03:00 to 02:00 that night, so 02:30 happens at 00:30 UTC and again at
    // 01:30 UTC. The test accepts either, while day and time of day are the same for both.
    const Time summer = sec(1698539400);  // 00:30 UTC
    EXPECT_TRUE(date->instant == summer || date->instant == summer + sec(3600));
}

TEST(DateParse, RejectsImpossibleOrMalformedTexts) {
    // Century years are leap years only when divisible by 400, so 1900-02-29 fails here and
    // 2000-02-29 passes below. Ten fraction digits are too many, although nine are accepted in an
    // earlier test. A zone needs a time before it, and the last text has full-width digits, which
    // are not ASCII.
    const char* const invalid[] = {
        "", "   ", "2023-02-29", "1900-02-29", "2023-13-01", "2023-00-10", "2023-04-31",
        "2023-05-00", "0000-01-01", "2023-05-01T24:00:00", "2023-05-01T12:60:00",
        "2023-05-01T12:34:60", "2023-05-01T12:34:56+24:00", "2023-05-01T12:34:56+23:60",
        "23-05-01", "2023-5-01", "2023/05/01", "2023-05-01T12:34", "2023-05-01T12:34:56.",
        "2023-05-01T12:34:56.1234567890", "2023-05-01X12:34:56", "2023-05-01T12:34:56 Y",
        "2023-05-01Z", "x2023-05-01", "2023-05-01T12:34:56+2:00", "２０２３-05-01",
    };
    // Shows the leniency callers may rely on: a space before the zone, a zone without a colon, and
    // mixed date separators.
    const char* const valid[] = {"2024-02-29", "2000-02-29", "2023-05-01T12:34:56 Z",
                                 "2023-05-01 12:34:56-0000", "2023:05-01"};
    for (const char* zoneName : kZones) {
        ScopedTimeZone zone(zoneName);
        for (const char* text : invalid) EXPECT_FALSE(sync_date::parse(text).has_value()) << zoneName << " " << text;
        for (const char* text : valid) EXPECT_TRUE(sync_date::parse(text).has_value()) << zoneName << " " << text;
    }
}

TEST(DateParse, LongPaddingIsTrimmedAndLongTextsAreNoDate) {
    ScopedTimeZone zone("UTC");
    const std::string padding(200000, ' ');
    EXPECT_EQ(sync_date::parse(padding + "2023-05-01T12:34:56Z" + padding)->instant, sec(k20230501Noon));
    // Inner spaces before the zone are tolerated at 100 but not at 200000 in the next check; the
    // exact limit between them is left open.
    EXPECT_EQ(sync_date::parse("2023-05-01T12:34:56" + std::string(100, ' ') + "Z")->instant, sec(k20230501Noon));
    EXPECT_FALSE(sync_date::parse("2023-05-01T12:34:56" + padding + "Z").has_value());
    EXPECT_FALSE(sync_date::parse(std::string(200000, '1')).has_value());
}

TEST(DateParse, SurvivesRandomMutations) {
    ScopedTimeZone zone("UTC");
    const std::vector<std::string> seeds = {
        "2023-05-01T12:34:56.5+02:00", "2023:05:01 12:34:56", "2024-02-29", " 2023-05-01 12:34:56Z ",
        "9999-12-31T23:59:59.999999999-2359", "0001-01-01T00:00:00+23:59",
    };
    // The fixed seed makes a failing text come up again on the next run with the same standard
    // library.
    std::mt19937 rng(20230501);
    // n must be at least 1, since n - 1 would wrap around for 0. Callers add 1 to sizes that may
    // be zero.
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // The standard doesn't allow char as the distribution's type, so the value is drawn as int and
    // then cast.
    auto byte = [&rng] { return static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng)); };
    const std::string alphabet = "0123456789-:T .Z+\t";

    for (int i = 0; i < 6000; ++i) {
        std::string text = seeds[pick(seeds.size())];
        const int edits = 1 + static_cast<int>(pick(4));
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which is valid for an insert at the end. The edits
            // that overwrite or erase therefore check it first.
            const std::size_t at = text.empty() ? 0 : pick(text.size() + 1);
            switch (pick(6)) {
            case 0: if (at < text.size()) text[at] = byte(); break;
            case 1: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
            case 2: if (at < text.size()) text.erase(at, 1 + pick(3)); break;
            // Repeats a prefix of the text, which can double its length.
            case 3: text.insert(at, text.substr(0, pick(text.size() + 1))); break;
            case 4: if (at < text.size()) text[at] = alphabet[pick(alphabet.size())]; break;
            default: text.insert(at, std::string(pick(3000), alphabet[pick(alphabet.size())])); break;
            }
        }
        std::optional<sync_date::CreationDate> date;
        ASSERT_NO_THROW(date = sync_date::parse(text)) << text;
        // Rejecting a damaged text is a fine outcome; only texts that still parse must satisfy the
        // checks below.
        if (date) {
            // In UTC the local reading and the instant are the same moment.
            EXPECT_EQ(sec(date->day * 86400) + date->timeOfDay, date->instant) << text;
            // The time of day lies in the half-open range from 0 to 86400, so midnight belongs to
            // the next day.
            EXPECT_FALSE(date->timeOfDay < Time());
            EXPECT_TRUE(date->timeOfDay < sec(86400));
        }
    }
}

TEST(DateSelect, PrefersTheFirstUsableText) {
    ScopedTimeZone zone("UTC");
    // Both texts are valid here, and the first wins although the second is the earlier date.
    EXPECT_EQ(sync_date::select("2023-05-01T12:34:56Z", "2020-01-01")->instant, sec(k20230501Noon));
    EXPECT_EQ(sync_date::select("garbage", "2023-05-01T12:34:56Z")->instant, sec(k20230501Noon));
    EXPECT_EQ(sync_date::select("", "2023-05-01T12:34:56Z")->instant, sec(k20230501Noon));
    EXPECT_FALSE(sync_date::select("", "2023-02-29").has_value());
}

TEST(DateCorresponds, AtMostTwoHoursApart) {
    // Day and time of day are the same dummy values on both sides, so only the instants can decide
    // the result.
    auto at = [](Time instant) { return std::optional<sync_date::CreationDate>({0, instant, Time()}); };
    const Time base = sec(k20230501Noon);
    EXPECT_TRUE(sync_date::corresponds(at(base), at(base + sec(7200))));
    EXPECT_TRUE(sync_date::corresponds(at(base + sec(7200)), at(base)));
    EXPECT_FALSE(sync_date::corresponds(at(base), at(base + sec(7201))));
    // One microsecond over two hours is already too far, so the difference must not be rounded to
    // whole seconds.
    EXPECT_FALSE(sync_date::corresponds(at(base + sec(7200) + Time(1, 1000000)), at(base)));
    EXPECT_FALSE(sync_date::corresponds(at(base), std::nullopt));
    // Two missing dates do not count as matching.
    EXPECT_FALSE(sync_date::corresponds(std::nullopt, std::nullopt));
}

// ---------------------------------------------------------------- day wrapping

TEST(DateWrap, WrapDayKeepsTheTimeOfDayExactly) {
    // The remainder is floored, not truncated towards zero: -86401 gains two days and becomes
    // 86399. Whole multiples of a day give 0, never 86400. Thirds and 1001/30000 would show any
    // rounding.
    const std::pair<Time, Time> cases[] = {
        {sec(-1), sec(86399)},
        {sec(86400), sec(0)},
        {Time(180001, 2), Time(7201, 2)},  // 90000.5 -> 3600.5
        {sec(-86401), sec(86399)},
        {sec(-86400), sec(0)},
        {Time(-1, 3), Time(259199, 3)},
        {Time(1001, 30000), Time(1001, 30000)},
        {sec(86400LL * 1000000 + 5), sec(5)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sync_date::wrapDay(in), out) << in.num << "/" << in.den;
}

TEST(DateWrap, WrapFramesCountsTheFramesOfOneDay) {
    // At 25 frames a day has 25 * 86400 = 2160000 frames. Drop-frame counting at 30 skips 2
    // numbers a minute except in every tenth minute, 108 an hour, so 2592000 - 2592 = 2589408. At
    // 60 it skips twice as many, leaving 5178816.
    const Rate r25{25, 1, 25, false};
    const Rate df2997{30000, 1001, 30, true};
    const Rate ndf2997{30000, 1001, 30, false};
    const Rate df5994{60000, 1001, 60, true};
    EXPECT_EQ(sync_date::wrapFrames(2160000, r25), 0);
    EXPECT_EQ(sync_date::wrapFrames(-1, r25), 2159999);
    EXPECT_EQ(sync_date::wrapFrames(2160000 * 3 + 7, r25), 7);
    EXPECT_EQ(sync_date::wrapFrames(2589408, df2997), 0);
    EXPECT_EQ(sync_date::wrapFrames(-1, df2997), 2589407);
    EXPECT_EQ(sync_date::wrapFrames(2592000, ndf2997), 0);
    EXPECT_EQ(sync_date::wrapFrames(5178816, df5994), 0);
    // The three bad rates are drop-frame at 25, a nominal count of 24 that doesn't fit 25/1, and a
    // zero rate.
    for (const Rate bad : {Rate{25, 1, 25, true}, Rate{25, 1, 24, false}, Rate{0, 1, 0, false}}) {
        try {
            sync_date::wrapFrames(10, bad);
            ADD_FAILURE() << "accepted " << bad.num << "/" << bad.den;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid daily timecode rate");
        }
    }
}

// ---------------------------------------------------------------- arrange

sync_date::Input dated(std::int64_t start, std::int64_t duration) { return {sec(start), sec(duration), true}; }

std::vector<Time> secs(std::initializer_list<std::int64_t> values) {
    std::vector<Time> out;
    for (auto v : values) out.push_back(sec(v));
    return out;
}

TEST(DateArrange, JoinsOverlappingAndTouchingRecordingsIntoSpans) {
    // Given out of order: D, B, A, C.
    const std::vector<sync_date::Input> inputs = {dated(200, 10), dated(50, 70), dated(0, 100), dated(120, 10)};
    for (const char* zoneName : kZones) {  // the layout must not depend on the zone
        ScopedTimeZone zone(zoneName);
        // By start time the recordings cover 0-100, 50-120, 120-130 and 200-210. The third only
        // touches the second at 120 and still joins, giving one span of 130 s. Packing closes the
        // gap, so the last lands at 130. Positions follow input order, while span members are
        // input indexes in start order.
        const auto packed = sync_date::arrange(inputs, false);
        EXPECT_EQ(packed.start, sec(0));
        EXPECT_EQ(packed.length, sec(140));
        EXPECT_EQ(packed.positions, secs({130, 50, 0, 120}));
        ASSERT_EQ(packed.spans.size(), 2u);
        EXPECT_EQ(packed.spans[0].members, (std::vector<std::uint64_t>{2, 1, 3}));
        EXPECT_EQ(packed.spans[0].length, sec(130));
        EXPECT_EQ(packed.spans[1].members, (std::vector<std::uint64_t>{0}));
        EXPECT_EQ(packed.spans[1].start, sec(200));
        EXPECT_EQ(packed.spans[1].position, sec(130));

        // Linear mode keeps the 70 s gap, so the last recording stays at 200 and the length is
        // 210.
        const auto linear = sync_date::arrange(inputs, true);
        EXPECT_EQ(linear.length, sec(210));
        EXPECT_EQ(linear.positions, secs({200, 50, 0, 120}));
        EXPECT_EQ(linear.spans[1].position, sec(200));
    }
}

TEST(DateArrange, LinearKeepsDistancesFromTheFirstStartWithinOneDay) {
    const std::vector<sync_date::Input> inputs = {dated(1000, 100), dated(1000 + 86300, 100)};
    const auto oneDay = sync_date::arrange(inputs, true);  // extent exactly 86400
    EXPECT_EQ(oneDay.start, sec(1000));
    EXPECT_EQ(oneDay.positions, secs({0, 86300}));
    EXPECT_EQ(oneDay.length, sec(86400));

    // One second more makes the extent 86401. The linear request then falls back to the packed
    // layout, with the second recording right behind the first at 100.
    const std::vector<sync_date::Input> longer = {dated(1000, 100), dated(1000 + 86301, 100)};
    const auto packed = sync_date::arrange(longer, true);
    EXPECT_EQ(packed.positions, secs({0, 100}));
    EXPECT_EQ(packed.length, sec(200));
}

TEST(DateArrange, UndatedRecordingsFollowInInputOrder) {
    std::vector<sync_date::Input> inputs = {{sec(999), sec(5), false}, dated(10, 20), dated(40, 10),
                                            {sec(0), sec(7), false}};
    const auto result = sync_date::arrange(inputs, true);
    // The 999 of the first, undated input is ignored. The dated ones span 10 to 50 and take
    // positions 0 and 30, gap kept, ending at 40. The undated ones follow at 40 and 45, ending at
    // 52.
    EXPECT_EQ(result.start, sec(10));
    EXPECT_EQ(result.positions, secs({40, 0, 30, 45}));
    EXPECT_EQ(result.length, sec(52));
    ASSERT_EQ(result.spans.size(), 4u);
    EXPECT_EQ(result.spans[2].start, sec(0));
    EXPECT_EQ(result.spans[2].position, sec(40));
    EXPECT_EQ(result.spans[2].members, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(result.spans[3].members, (std::vector<std::uint64_t>{3}));

    // With no dated recording at all the layout starts at 0, even though the first input carries a
    // start of 50.
    const auto none = sync_date::arrange({{sec(50), sec(3), false}, {sec(0), sec(4), false}}, true);
    EXPECT_EQ(none.start, sec(0));
    EXPECT_EQ(none.positions, secs({0, 3}));
    EXPECT_EQ(none.length, sec(7));

    const auto empty = sync_date::arrange({}, true);
    EXPECT_EQ(empty.length, sec(0));
    EXPECT_TRUE(empty.spans.empty());
}

TEST(DateArrange, EqualStartsKeepInputOrderAndContainedRecordingsKeepTheSpanLength) {
    // The second and third recordings end at 15 and 25, well inside the first, which ends at 105.
    // The length must come from the latest end, not from the last member.
    const auto result = sync_date::arrange({dated(5, 100), dated(5, 10), dated(20, 5)}, false);
    ASSERT_EQ(result.spans.size(), 1u);
    EXPECT_EQ(result.spans[0].members, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(result.spans[0].length, sec(100));
    EXPECT_EQ(result.positions, secs({0, 0, 15}));
}

TEST(DateArrange, NegativeDurationIsRejected) {
    try {
        // The negative duration sits on an undated input, so the check has to cover those as well
        // as the dated ones.
        sync_date::arrange({dated(0, 10), {sec(0), sec(-1), false}}, false);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "negative media duration");
    }
}

}  // namespace
