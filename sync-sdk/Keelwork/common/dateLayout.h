// Recording dates of media files and their arrangement on one timeline.
//
// Dates are read from the texts cameras and recorders write (ISO 8601 or EXIF style) and
// turned into absolute instants plus the local calendar day and time of day in the
// computer's time zone. All functions may run on any thread: parse compiles its pattern
// once under a thread-safe static and uses only the reentrant local-time conversions.
#pragma once

#include "common/timecodeMath.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sync_date {

using sync_timecode::Rate;
using sync_timecode::Time;

struct CreationDate {
    std::int64_t day = 0;  // local calendar date, days since 1970-01-01
    Time instant;          // seconds since 1970-01-01 00:00:00 UTC, with the fraction
    Time timeOfDay;        // local time of day in seconds, with the fraction
};

// One recording handed to arrange.
struct Input {
    Time start;          // on a continuous axis (day * 86400 + time of day)
    Time duration;       // must not be negative
    bool dated = false;  // undated recordings are appended at the end, whatever their start
};

// Recordings that overlap or touch, laid out as one block.
struct Span {
    Time start;                          // start of the first member on the input axis (0 when undated)
    Time position;                       // where the block begins on the timeline
    Time length;                         // from start to the latest end of its members
    std::vector<std::uint64_t> members;  // input indexes, in joining order
};

struct Arrangement {
    Time start;                   // start of the earliest dated recording, 0 when none is dated
    Time length;                  // total length of the timeline
    std::vector<Time> positions;  // one per input, in input order
    std::vector<Span> spans;      // dated spans in time order, then one per undated input
};

// "2023-05-01T12:34:56.5+02:00", "2023:05:01 12:34:56", "2023-05-01" (local midnight), ...
// Empty for anything unreadable, an impossible date, a local time skipped by daylight
// saving, or an overflow. Never raises.
std::optional<CreationDate> parse(const std::string& text);

// parse(preferred) when that gives a date, else parse(fallback).
std::optional<CreationDate> select(const std::string& preferred, const std::string& fallback);

// Both dates present and their instants at most two hours apart.
bool corresponds(const std::optional<CreationDate>& a, const std::optional<CreationDate>& b);

// t modulo one day, in [0, 86400) seconds, exactly.
Time wrapDay(Time t);

// frames modulo the frames of one day at rate (drop frame counts 1296 dropped minutes).
// Throws std::invalid_argument "invalid daily timecode rate" for a non-standard rate.
std::int64_t wrapFrames(std::int64_t frames, Rate rate);

// Joins overlapping or touching dated recordings into spans and places the spans at their
// real distance (linear, when they fit in one day) or packed end to end; undated
// recordings follow one after another. Throws std::invalid_argument
// "negative media duration" when any duration is negative.
Arrangement arrange(const std::vector<Input>& inputs, bool linear);

}  // namespace sync_date
