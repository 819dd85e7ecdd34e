/*
 * Decides whether recordings overlap, either straight from the files or from timings computed
 * beforehand. The file-based tests read sync time, length and rate on each call and hand them to
 * one tolerance test. A caller that asks about a file repeatedly can take its TrackTiming from
 * syncTiming once and pass it to timingsOverlap, which usually needs only integer comparisons.
 * SyncState supplies the sync type and, under TC_Date, the creation dates and layout starts, so
 * those maps must be filled first.
 */
#include "syncOverlap.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

namespace keelwork_sync {

void throwNullPointer(int line, const char* func) {
    throw SyncException(fmt::format("Error!!! ptr is null, line: {} func: {}", line, func));
}

namespace {
constexpr Rate kDefaultRate{24, 1, 24, false};
}  // namespace

Rate rateOrDefault(const MediaFileInfo& file) {
    const auto rate = file.exactRate(DoubleTimecodeMode::Auto);
    return rate ? *rate : kDefaultRate;
}

// Compares the length of one frame, not the nominal number: 25/1 beats 24/1 because 1/25 s is
// shorter than 1/24 s.
Rate fasterRate(Rate a, Rate b) {
    if (a == b) return b;
    return sync_timecode::frame_time(1, a) < sync_timecode::frame_time(1, b) ? a : b;
}

Rate pairRate(const MediaFileInfo& a, const MediaFileInfo& b) { return fasterRate(rateOrDefault(a), rateOrDefault(b)); }

bool hasIntersection(const SyncState& state, const FilePtr& a, const FilePtr& b) {
    try {
        const MediaFileInfo& fa = KW_REF(a);
        const MediaFileInfo& fb = KW_REF(b);
        // Clock times can coincide on different days, so under TC_Date the dates are compared
        // before the times. A file missing from creationDates makes at() throw, which ends as
        // false.
        if (state.setting.syncType == SyncType::TC_Date &&
            !sync_date::corresponds(state.creationDates.at(fa.sourceURL),
                                    state.creationDates.at(fb.sourceURL))) {
            return false;
        }
        return sync_timecode::intervals_overlap_beyond_tolerance(
            fa.getSyncTime(), fa.exactDuration(), fb.getSyncTime(), fb.exactDuration(),
            pairRate(fa, fb), 1);
    }
    KW_CATCH_LOG(return false)
}

bool hasIntersection(Time start, Time length, const FilePtr& file) {
    try {
        const MediaFileInfo& f = KW_REF(file);
        return sync_timecode::intervals_overlap_beyond_tolerance(
            start, length, f.getSyncTime(), f.exactDuration(), rateOrDefault(f), 1);
    }
    KW_CATCH_LOG(return false)
}

bool hasTrackIntersection(const SyncState& state, const FilePtr& a, const FilePtr& b) {
    if (state.setting.syncType != SyncType::TC_Date) return hasIntersection(state, a, b);
    const MediaFileInfo& fa = KW_REF(a);
    const MediaFileInfo& fb = KW_REF(b);
    // Layout starts replace the sync times here, and the creation dates are not consulted.
    const Rate rate = pairRate(fa, fb);
    return sync_timecode::intervals_overlap_beyond_tolerance(
        state.dateLayoutStarts.at(fa.sourceURL), fa.exactDuration(),
        state.dateLayoutStarts.at(fb.sourceURL), fb.exactDuration(), rate, 1);
}

std::optional<std::pair<Time, Time>> trackSpan(const SyncState& state, const FilePtr& file) {
    const MediaFileInfo& f = KW_REF(file);
    if (state.setting.syncType == SyncType::TC_Date) {
        const Time start = state.dateLayoutStarts.at(f.sourceURL);
        return std::pair{start, start + f.exactDuration()};
    }
    try {
        const Time start = f.getSyncTime();
        return std::pair{start, start + f.exactDuration()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<TrackTiming> syncTiming(const MediaFileInfo& file) {
    std::optional<TrackTiming> timing;
    try {
        const Time start = file.getSyncTime();
        const Time length = file.exactDuration();
        timing = TrackTiming{start, length, start + length, rateOrDefault(file), std::nullopt};
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Frames are only a shortcut, so a failure here keeps the timing and leaves frames empty,
    // which sends timingsOverlap to the full test.
    try {
        timing->frames = std::pair{sync_timecode::nearest_frame(timing->start, timing->rate),
                                   sync_timecode::nearest_frame(timing->end, timing->rate)};
    } catch (const std::exception&) {
        // The full test below meets the same error.
    }
    return timing;
}

bool timingsOverlap(const TrackTiming& a, const TrackTiming& b) {
    const Rate rate = fasterRate(a.rate, b.rate);
    // Files of one rate (the common case) compare their frames, computed once.
    if (a.frames && b.frames && a.rate == rate && b.rate == rate && !(a.length.num < 0) && !(b.length.num < 0)) {
        const int64_t first = std::max(a.frames->first, b.frames->first);
        const int64_t last = std::min(a.frames->second, b.frames->second);
        // More than one shared frame is required: frames 0-10 and 9-20 give first 9, last 10 and
        // no overlap, while 0-10 and 8-20 give 8 + 1 < 10. The check against max keeps first + 1
        // from overflowing.
        return first < last && first < std::numeric_limits<int64_t>::max() && first + 1 < last;
    }
    return sync_timecode::intervals_overlap_beyond_tolerance(a.start, a.length, b.start, b.length, rate, 1);
}

}  // namespace keelwork_sync
