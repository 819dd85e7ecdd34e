#include "syncOverlap.h"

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

Rate pairRate(const MediaFileInfo& a, const MediaFileInfo& b) {
    const Rate ra = rateOrDefault(a);
    const Rate rb = rateOrDefault(b);
    return sync_timecode::frame_time(1, ra) < sync_timecode::frame_time(1, rb) ? ra : rb;
}

bool hasIntersection(const SyncState& state, const FilePtr& a, const FilePtr& b) {
    try {
        const MediaFileInfo& fa = KW_REF(a);
        const MediaFileInfo& fb = KW_REF(b);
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

}  // namespace keelwork_sync
