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
        auto it = byStart_.lower_bound(start.seconds() - maxLength_ - kSlack);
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
    std::multimap<double, Item> byStart_;
    double maxLength_ = 0.0;
};

}  // namespace keelwork_sync
