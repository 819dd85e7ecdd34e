// Candidate search over time spans: which stored spans may overlap a query span. Used to
// narrow the engine's pairwise overlap walks; the exact tests still decide.
#pragma once

#include <algorithm>
#include <map>

#include "common/timecodeMath.h"

namespace keelwork_sync {

template <class Id>
class SpanIndex {
public:
    SpanIndex() = default;
    SpanIndex(const SpanIndex& other) : byStart_(other.byStart_), maxLength_(other.maxLength_) {}
    SpanIndex(SpanIndex&& other) noexcept
        : byStart_(std::move(other.byStart_)), maxLength_(other.maxLength_) {
        other.finger_ = other.byStart_.end();
    }
    SpanIndex& operator=(SpanIndex other) noexcept {
        byStart_.swap(other.byStart_);
        maxLength_ = other.maxLength_;
        finger_ = byStart_.end();
        return *this;
    }

    void add(sync_timecode::Time start, sync_timecode::Time end, Id id) {
        const double s = start.seconds();
        byStart_.emplace(s, Item{start, end, id});
        maxLength_ = std::max(maxLength_, end.seconds() - s);
    }
    // Calls fn(id) for every stored span that overlaps [start, end) by a positive length.
    template <class Fn>
    void overlapping(sync_timecode::Time start, sync_timecode::Time end, Fn&& fn) const {
        // A frame of snapping is far below the slack; double rounding too.
        constexpr double kSlack = 1.0;
        auto it = firstFrom(start.seconds() - maxLength_ - kSlack);
        finger_ = it;
        const double hi = end.seconds() + kSlack;
        for (; it != byStart_.end() && it->first < hi; ++it) {
            const Item& item = it->second;
            if (item.start < end && start < item.end) fn(item.id);
        }
    }

private:
    struct Item {
        sync_timecode::Time start;
        sync_timecode::Time end;
        Id id;
    };
    using Map = std::multimap<double, Item>;

    // byStart_.lower_bound(lo), looked for first near the last query's start: walks that ask
    // in time order (the usual order of files) find it there in a step or two.
    typename Map::const_iterator firstFrom(double lo) const {
        auto it = finger_;
        if (it == byStart_.end() || !(it->first < lo)) {
            if (it == byStart_.begin() || std::prev(it)->first < lo) return it;
            return byStart_.lower_bound(lo);
        }
        for (int step = 0; step < 4; ++step) {
            if (++it == byStart_.end() || !(it->first < lo)) return it;
        }
        return byStart_.lower_bound(lo);
    }

    Map byStart_;
    double maxLength_ = 0.0;
    // Where the last query started; iterators of a multimap outlive insertions.
    mutable typename Map::const_iterator finger_ = byStart_.end();
};

}  // namespace keelwork_sync
