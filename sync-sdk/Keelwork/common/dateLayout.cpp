/*
 * Turns date texts into exact instants and lays recordings out on one timeline. parse runs
 * parseOrThrow and turns its exceptions into an empty result; select and corresponds work on what
 * parse gives. arrange stands apart: it takes starts already on a continuous axis, merges the
 * dated recordings in start order, places the resulting spans, then appends the undated ones. Time
 * arithmetic is exact and can throw on overflow: parse and corresponds catch that, while wrapDay
 * and arrange pass it on to the caller.
 */
#include "common/dateLayout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <exception>
#include <regex>
#include <stdexcept>
#include <string_view>

namespace sync_date {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kCorrespondLimit = 7200;

// Dates are at most ~40 characters; a longer text is not a date. The bound also keeps the
// backtracking regex engine far away from deep recursion on hostile input.
constexpr std::size_t kMaxDateText = 256;

const char* const kDailyRateError = "invalid daily timecode rate";
const char* const kNegativeDurationError = "negative media duration";

// February has its common-year length; parseOrThrow adds the leap day.
constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Groups 1 to 3 hold the date, 4 to 6 the time, 7 the fraction digits and 8 the zone. parseOrThrow
// reads them by number, so a new group would shift its indexes. A zone matches only after a time.
const std::regex& datePattern() {
    static const std::regex pattern(
        R"(^\s*(\d{4})[-:](\d{2})[-:](\d{2})(?:[T ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:\s*(Z|[+-]\d{2}:?\d{2}))?)?\s*$)",
        std::regex::ECMAScript | std::regex::optimize);
    return pattern;
}

// The characters \s matches in the classic locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::int64_t number(std::string_view digits) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument("date number");  // cannot happen for \d{1,9}
    }
    return value;
}

bool isLeapYear(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Proleptic Gregorian day count from 1970-01-01.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years are counted from March, which puts the leap day last and keeps it out of the month
    // formula. 1970-01-01 becomes year 1969, day of year 306, day of era 135080; with era 4 that
    // is 584388 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Leaves out tm_isdst and the weekday fields, which the wanted time does not fill with real
// values.
bool sameLocalTime(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

std::optional<CreationDate> parseOrThrow(const std::string& text) {
    const std::string_view core = trimmed(text);
    if (core.size() > kMaxDateText) return std::nullopt;

    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(core.begin(), core.end(), m, datePattern())) return std::nullopt;

    // Call it only for a group that matched: it dereferences the group's start, which for an
    // unmatched group is the end of the text.
    auto group = [&m](int i) { return std::string_view(&*m[i].first, m[i].length()); };
    const std::int64_t year = number(group(1));
    const std::int64_t month = number(group(2));
    const std::int64_t day = number(group(3));
    const bool hasTime = m[4].matched;
    const std::int64_t hour = hasTime ? number(group(4)) : 0;
    const std::int64_t minute = hasTime ? number(group(5)) : 0;
    const std::int64_t second = hasTime ? number(group(6)) : 0;

    // The month must be known to be in range before it indexes days below.
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    const std::int64_t monthDays = days[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    if (day > monthDays || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    Time fraction;
    if (m[7].matched) {
        std::int64_t scale = 1;
        for (std::size_t i = 0; i < group(7).size(); ++i) scale *= 10;
        // ".250" becomes 250/1000, so the fraction is never rounded through a double.
        fraction = Time(number(group(7)), scale);
    }

    std::time_t seconds = 0;
    std::tm local{};
    if (m[8].matched) {
        const std::string_view zone = group(8);
        // "+02:00" gives 7200, which is subtracted below, so 12:34:56 becomes 10:34:56 UTC. The
        // minutes are read from the end because the colon is optional.
        std::int64_t offset = 0;
        if (zone != "Z") {
            const std::int64_t hh = number(zone.substr(1, 2));
            const std::int64_t mm = number(zone.substr(zone.size() - 2));
            if (hh > 23 || mm > 59) return std::nullopt;
            offset = (zone[0] == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
        }
        seconds = static_cast<std::time_t>(daysFromCivil(year, month, day) * kSecondsPerDay +
                                           hour * 3600 + minute * 60 + second - offset);
        if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    } else {
        std::tm wanted{};
        wanted.tm_year = static_cast<int>(year - 1900);
        wanted.tm_mon = static_cast<int>(month - 1);
        wanted.tm_mday = static_cast<int>(day);
        wanted.tm_hour = static_cast<int>(hour);
        wanted.tm_min = static_cast<int>(minute);
        wanted.tm_sec = static_cast<int>(second);
        wanted.tm_isdst = -1;  // the zone rules decide
        // mktime normalises its argument in place, so it gets a copy and wanted stays intact for
        // the comparison.
        std::tm request = wanted;
        seconds = std::mktime(&request);
        // mktime moves a time inside a daylight-saving gap; the round trip catches that
        // (and tells a real 1969-12-31 23:59:59 UTC from mktime's error value).
        if (localtime_r(&seconds, &local) == nullptr || !sameLocalTime(local, wanted)) {
            return std::nullopt;
        }
    }

    CreationDate date;
    // The day comes from the computer's local time, not from the text: "2023-05-01T23:30:00Z" read
    // at UTC+2 gives 2 May and a time of day of 5400 seconds.
    date.day = daysFromCivil(std::int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday);
    date.instant = Time(static_cast<std::int64_t>(seconds), 1) + fraction;
    date.timeOfDay =
        Time(std::int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec, 1) + fraction;
    return date;
}

}  // namespace

std::optional<CreationDate> parse(const std::string& text) {
    try {
        return parseOrThrow(text);
    } catch (const std::exception&) {
        return std::nullopt;  // overflow in the time arithmetic, or the regex engine giving up
    }
}

std::optional<CreationDate> select(const std::string& preferred, const std::string& fallback) {
    if (auto date = parse(preferred)) return date;
    return parse(fallback);
}

bool corresponds(const std::optional<CreationDate>& a, const std::optional<CreationDate>& b) {
    if (!a || !b) return false;
    try {
        const bool aFirst = a->instant < b->instant;
        const Time distance = aFirst ? b->instant - a->instant : a->instant - b->instant;
        // Written as "not more than", so a distance of exactly 7200 seconds still corresponds.
        return !(Time(kCorrespondLimit, 1) < distance);
    } catch (const std::exception&) {
        return false;  // instants too far apart to even subtract
    }
}

Time wrapDay(Time t) {
    // Whole days contained in t, in seconds. Division truncates towards zero: 90000.5 gives 86400
    // and leaves 3600.5, while -10 gives 0 and leaves -10.
    const std::int64_t k = (t.num / t.den) / kSecondsPerDay * kSecondsPerDay;
    Time r = t - Time(k, 1);
    // Lifts the remainder of a negative time into the day: -10 becomes 86390.
    if (r < Time()) r = r + Time(kSecondsPerDay, 1);
    return r;
}

std::int64_t wrapFrames(std::int64_t frames, Rate rate) {
    if (!rate.valid()) throw std::invalid_argument(kDailyRateError);
    std::int64_t perDay = std::int64_t{rate.nominalFPS} * kSecondsPerDay;
    // Drop frame skips labels in 54 minutes of each hour, 1296 a day. At a nominal 30 that is 2 *
    // 1296 = 2592, leaving 2589408 frames a day.
    if (rate.isDF) perDay -= std::int64_t{rate.nominalFPS / 15} * 1296;
    std::int64_t r = frames % perDay;
    // The remainder keeps the sign of frames, so -1 has to be moved to the last frame of the day.
    if (r < 0) r += perDay;
    return r;
}

Arrangement arrange(const std::vector<Input>& inputs, bool linear) {
    Arrangement result;
    result.positions.assign(inputs.size(), Time());

    std::vector<std::uint64_t> dated;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].duration < Time()) throw std::invalid_argument(kNegativeDurationError);
        if (inputs[i].dated) dated.push_back(i);
    }
    // Stable, so recordings with equal starts keep their input order in the members list.
    std::stable_sort(dated.begin(), dated.end(), [&inputs](std::uint64_t a, std::uint64_t b) {
        return inputs[a].start < inputs[b].start;
    });

    for (std::uint64_t i : dated) {
        const Input& in = inputs[i];
        if (!result.spans.empty()) {
            // Starts are ascending, so a recording can only join the newest span; the earlier ones
            // are finished.
            Span& last = result.spans.back();
            if (!(last.start + last.length < in.start)) {  // touching still joins
                // A recording that lies wholly inside the span must not shorten it: 0 to 100
                // followed by 20 to 30 stays 100 long.
                last.length = std::max(last.length, in.start + in.duration - last.start);
                last.members.push_back(i);
                continue;
            }
        }
        result.spans.push_back(Span{in.start, Time(), in.duration, {i}});
    }

    if (!result.spans.empty()) {
        result.start = result.spans.front().start;
        const Span& last = result.spans.back();
        // Spans are sorted and apart, so the last one holds the latest end. An extent of exactly
        // one day is still placed linearly.
        const bool placeLinear =
            linear && !(Time(kSecondsPerDay, 1) < last.start + last.length - result.start);
        for (Span& span : result.spans) {
            // Spans starting at 1000 (length 100) and 2000 (length 50) go to 0 and 1000 when
            // linear, total 1050, or to 0 and 100 when packed, total 150. The packed case needs
            // result.length from the previous round.
            span.position = placeLinear ? span.start - result.start : result.length;
            for (std::uint64_t i : span.members) {
                result.positions[i] = span.position + inputs[i].start - span.start;
            }
            result.length = span.position + span.length;
        }
    }

    // Runs last because undated recordings begin where the dated ones end. With no dated
    // recording, the first starts at 0.
    for (std::size_t j = 0; j < inputs.size(); ++j) {
        if (inputs[j].dated) continue;
        result.positions[j] = result.length;
        result.spans.push_back(Span{Time(), result.length, inputs[j].duration, {j}});
        result.length = result.length + inputs[j].duration;
    }
    return result;
}

}  // namespace sync_date
