// Whether two recordings overlap in time: they must share more than one frame at the faster
// of their rates (24/1 for a file without a rate); under TC_Date their recording dates must
// also correspond.
#pragma once

#include "syncState.h"

namespace keelwork_sync {

// The file's rate in the Auto mode, 24/1 when it has none.
Rate rateOrDefault(const MediaFileInfo& file);
// The faster of the two rates; on equal frame durations the second file's.
Rate pairRate(const MediaFileInfo& a, const MediaFileInfo& b);
Rate fasterRate(Rate a, Rate b);

// The two files overlap. Catches every error, logs it and answers false.
bool hasIntersection(const SyncState& state, const FilePtr& a, const FilePtr& b);
// The span [start, start + length) overlaps the file, at the file's own rate. Catches like
// the two-file form.
bool hasIntersection(Time start, Time length, const FilePtr& file);
// The two files collide on one track: under TC_Date by their date-layout starts, otherwise
// as hasIntersection. Errors propagate.
bool hasTrackIntersection(const SyncState& state, const FilePtr& a, const FilePtr& b);

// The file's span on the axis of the collision test: its date-layout start under TC_Date
// (a missing entry raises std::out_of_range), else its sync time; empty when the time
// cannot be computed (the overlap test then answers false).
std::optional<std::pair<Time, Time>> trackSpan(const SyncState& state, const FilePtr& file);

// What the collision test outside TC_Date reads of one file, for walks that ask about the
// same file many times: its sync time, length and rate. Empty when they cannot be computed.
struct TrackTiming {
    Time start;
    Time length;
    Time end;  // start + length
    Rate rate;
    // Nearest frames of start and end at rate, when they could be computed.
    std::optional<std::pair<int64_t, int64_t>> frames;
};
std::optional<TrackTiming> syncTiming(const MediaFileInfo& file);
// hasIntersection's answer for two files of known timing; errors propagate.
bool timingsOverlap(const TrackTiming& a, const TrackTiming& b);

}  // namespace keelwork_sync
