/*
 * Sorts the files into sync groups in two passes: each file joins the first group under its key
 * that it overlaps or opens a new one, then later groups are drawn into earlier ones they overlap.
 * The plain walk compares members one by one; the indexed walk asks a span index for candidates
 * and tests only those in the same order. hasIntersection has the final word in both. The indexed
 * walk depends on Placements, which must follow every change of a group's member list.
 */
#include "syncMap.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "common/timecodeText.h"
#include "spanIndex.h"
#include "syncOverlap.h"

namespace keelwork_sync {

namespace {

struct Span {
    Time start;
    Time end;
};

// Both comparisons are strict, so spans that only touch do not overlap: 0 to 10 and 10 to 20 stay
// apart.
bool realOverlap(const Span& a, const Span& b) { return a.start < b.end && b.start < a.end; }

// Such a group takes no part in merging, neither taking members nor giving its own away.
bool singleUntimed(const SyncGroup& g) {
    return g.group.size() == 1 && IsNoTimecode(g.group.front());
}

// The span only ever grows: 10 to 20 extended by 15 to 30 becomes 10 to 30 with length 20. Gaps
// between members count as covered.
void extend(SyncGroup& g, const Span& s) {
    if (s.start < g.exactStartTime) g.exactStartTime = s.start;
    if (g.exactEndTime < s.end) g.exactEndTime = s.end;
    g.exactLength = g.exactEndTime - g.exactStartTime;
}

// Under TC_Date two files meet only when their creation instants are at most a couple of
// hours apart, while their times of day repeat every shooting day. The candidate searches
// therefore keep the members by day of creation and ask only the day of the query and its
// neighbours: a day is far wider than that window, so no pair that can meet is missed.
// Files without a date meet nothing under TC_Date and are left out. The other types keep
// every member in one day.
constexpr double kDateBucketSeconds = 86400.0;
using Bucket = int64_t;

// floor rather than truncation keeps the days equally wide on both sides of zero: 90000 s falls in
// day 1, -1 s in day -1. Under TC_Date creationDates must have an entry for every file, even an
// empty one, because at throws otherwise.
std::optional<Bucket> bucketOf(const SyncState& state, const MediaFileInfo& f) {
    if (state.setting.syncType != SyncType::TC_Date) return Bucket{0};
    const auto& date = state.creationDates.at(f.sourceURL);
    if (!date) return std::nullopt;
    return static_cast<Bucket>(std::floor(date->instant.seconds() / kDateBucketSeconds));
}

// Timecoded members of one key, by bucket and start, for the candidate searches.
class MemberIndex {
public:
    void add(const Span& span, const FilePtr& f, Bucket bucket) {
        byBucket_[bucket].add(span.start, span.end, f);
    }
    // Calls fn(member) for every member of the buckets next to one of buckets (each once)
    // that may overlap span.
    template <class Fn>
    void overlapping(const Span& span, const std::set<Bucket>& buckets, Fn&& fn) const {
        // A set, so that neighbouring days are asked once: days 3 and 4 give 2, 3, 4 and 5.
        std::set<Bucket> near;
        for (const Bucket b : buckets) near.insert({b - 1, b, b + 1});
        for (const Bucket b : near) {
            const auto it = byBucket_.find(b);
            if (it != byBucket_.end()) it->second.overlapping(span.start, span.end, fn);
        }
    }

private:
    std::map<Bucket, SpanIndex<FilePtr>> byBucket_;
};

// Where each file sits: its span, its group in the key's list, its place in the group and
// its bucket (none when it meets nothing).
struct Placement {
    Span span;
    size_t group = 0;
    size_t position = 0;
    std::optional<Bucket> bucket;
};
using Placements = std::unordered_map<const MediaFileInfo*, Placement>;

// Under TC_Date the file must meet a single member, since the group's overall span says nothing
// about the date; the other types test against the whole span. placed is null in the plain walk.
// When given, it only rules out pairs whose stored spans do not overlap, before the costlier test.
bool belongsTo(SyncState& state, const SyncGroup& gi, const FilePtr& m, const Placements* placed) {
    if (state.setting.syncType == SyncType::TC_Date) {
        const Span* ms = placed ? &placed->at(m.get()).span : nullptr;
        for (size_t k = 0; k < gi.group.size(); ++k) {
            const FilePtr& n = gi.group[k];
            if (ms && !realOverlap(placed->at(n.get()).span, *ms)) continue;
            if (hasIntersection(state, n, m)) return true;
        }
        return false;
    }
    if (placed && !realOverlap({gi.exactStartTime, gi.exactEndTime}, placed->at(m.get()).span)) {
        return false;
    }
    return hasIntersection(gi.exactStartTime, gi.exactLength, m);
}

// Moves the members of gj that belong to gi, in gj's order.
void moveMembers(SyncState& state, const std::shared_ptr<SyncGroup>& giPtr, SyncGroup& gj,
                 Placements* placed, size_t giIndex) {
    SyncGroup& gi = KW_REF(giPtr);
    const std::vector<FilePtr> members = gj.group;
    std::set<const MediaFileInfo*> moved;
    // gi grows while the members are tested, so one move can open the way for the next: with gi at
    // 10 to 20, a member at 18 to 30 moves and stretches it to 30, and a following one at 25 to 40
    // then fits as well.
    for (const FilePtr& m : members) {
        if (!belongsTo(state, gi, m, placed)) continue;
        MediaFileInfo& mf = KW_REF(m);
        gi.group.push_back(m);
        // The list entry and the back pointer change together; setGroupID later finds a file's
        // neighbours through this pointer.
        mf.syncGroup = giPtr;
        const Span s{mf.getSyncTime(), mf.getSyncTime() + mf.exactDuration()};
        extend(gi, s);
        moved.insert(m.get());
        if (placed) {
            Placement& p = placed->at(m.get());
            p.group = giIndex;
            p.position = gi.group.size() - 1;
        }
    }
    if (moved.empty()) return;
    std::erase_if(gj.group, [&](const FilePtr& f) { return moved.count(f.get()) > 0; });
    if (placed) {
        // The members left behind close up, so their stored positions are numbered afresh.
        for (size_t k = 0; k < gj.group.size(); ++k) placed->at(gj.group[k].get()).position = k;
    }
}

// Each group visits every later one once and takes over what fits. Emptied groups stay in the list
// until the end, because removing them during the walk would shift the indexes.
void mergePlain(SyncState& state, std::vector<std::shared_ptr<SyncGroup>>& list) {
    const size_t n = list.size();
    std::vector<bool> noted(n, false);
    for (size_t i = 0; i < n; ++i) {
        if (singleUntimed(KW_REF(list[i]))) continue;
        for (size_t j = i + 1; j < n; ++j) {
            SyncGroup& gj = KW_REF(list[j]);
            if (singleUntimed(gj)) continue;
            moveMembers(state, list[i], gj, nullptr, i);
            if (gj.group.empty()) noted[j] = true;
        }
    }
    size_t k = 0;
    std::erase_if(list, [&](const auto&) { return noted[k++]; });
}

// Gives the walk of mergePlain without visiting groups that cannot overlap. pending holds the
// later groups still to visit, lowest index first.
void mergeIndexed(SyncState& state, std::vector<std::shared_ptr<SyncGroup>>& list,
                  MemberIndex& index, Placements& placed) {
    const size_t n = list.size();
    std::vector<bool> noted(n, false);
    for (size_t i = 0; i < n; ++i) {
        SyncGroup& gi = KW_REF(list[i]);
        if (singleUntimed(gi)) continue;
        // Later groups with a member that may overlap gi's span, visited in index order;
        // the span and the members' buckets only grow, so a growth can only add groups.
        std::set<size_t> pending;
        std::set<Bucket> buckets;
        // The last group visited. The plain walk never turns back, so growth must not either:
        // after group 4 is absorbed, group 6 may be added but not group 2.
        size_t current = i;
        auto addBuckets = [&](size_t from) {
            for (size_t k = from; k < gi.group.size(); ++k) {
                if (const auto& b = placed.at(gi.group[k].get()).bucket) buckets.insert(*b);
            }
        };
        auto collect = [&] {
            index.overlapping({gi.exactStartTime, gi.exactEndTime}, buckets, [&](const FilePtr& f) {
                // The index stores files, not groups. Their group is read from placed, which
                // moveMembers updates, so a file that has already moved counts under gi and is not
                // asked for again.
                const Placement& p = placed.at(f.get());
                if (p.group > current) pending.insert(p.group);
            });
        };
        addBuckets(0);
        collect();
        while (!pending.empty()) {
            const size_t j = *pending.begin();
            pending.erase(pending.begin());
            current = j;
            SyncGroup& gj = KW_REF(list[j]);
            if (singleUntimed(gj)) continue;
            const size_t before = gi.group.size();
            moveMembers(state, list[i], gj, &placed, i);
            if (gj.group.empty()) noted[j] = true;
            // Only new members can widen the span or add days, so the search is repeated only
            // after a move and only their buckets are added.
            if (gi.group.size() != before) {
                addBuckets(before);
                collect();
            }
        }
    }
    size_t k = 0;
    std::erase_if(list, [&](const auto&) { return noted[k++]; });
}

}  // namespace

// Files with different keys never share a group. An unknown type and an exception both give the
// common key "default".
std::string getSyncMapKey(int32_t type, const FilePtr& file) {
    try {
        const MediaFileInfo& f = KW_REF(file);
        switch (type) {
            case static_cast<int32_t>(SyncType::TC_Date):
                return "date";
            case static_cast<int32_t>(SyncType::TC_Ubits):
                // The audio user bits count only when the file prefers its audio timecode and that
                // timecode can be parsed; otherwise the file's own bits are used.
                if (f.isPreferenceAudioTC && GetTimeCodeData(f.timeCode.audioTC, nullptr)) {
                    return GetUbits(f.timeCode.audioUbits);
                }
                return GetUbits(f.timeCode.fileUbits);
            case static_cast<int32_t>(SyncType::TC_Soundroll):
                return f.reelOrTape;
            default:
                return "default";
        }
    }
    KW_CATCH_LOG(return "default")
}

// Builds the groups of each key in state.result.syncMap and sets every file's syncGroup to the
// group that holds it.
void makeSyncMap(SyncState& state, int32_t type) {
    auto& files = state.fileList;
    // Each pointer goes through KW_REF before the sort, whose comparator dereferences without a
    // check.
    for (const FilePtr& f : files) KW_REF(f);
    // The order decides which group a file meets first. Sorting by path makes the result
    // independent of the order in which the import threads registered the files.
    std::stable_sort(files.begin(), files.end(), [](const FilePtr& a, const FilePtr& b) {
        return a->sourceURL < b->sourceURL;
    });
    const bool indexed = state.walk == WalkMode::Indexed;
    std::map<std::string, MemberIndex> indexes;
    std::map<std::string, Placements> placements;
    // Expected to be empty: for timecoded members left from an earlier run there would be no
    // placement, and the lookup in mergeIndexed would throw.
    SyncMap& map = state.result.syncMap;

    for (const FilePtr& fp : files) {
        MediaFileInfo& f = KW_REF(fp);
        f.isSync = false;
        const std::string key = getSyncMapKey(type, fp);
        KW_LOG_INFO("{} key: {}", f.sourceURL, key);
        const Time t = f.getSyncTime();
        const Time d = f.exactDuration();
        const Span span{t, t + d};
        auto& groups = map[key];
        const bool untimed = IsNoTimecode(fp);
        std::shared_ptr<SyncGroup> target;
        // The index a new group will get from push_back below, so it is right for the placement
        // whether or not a target is found.
        size_t targetIndex = groups.size();
        const std::optional<Bucket> bucket = indexed ? bucketOf(state, f) : std::nullopt;
        if (!groups.empty() && !untimed) {
            if (indexed) {
                // The first member in walk order (group, then place) that overlaps.
                std::vector<std::pair<std::pair<size_t, size_t>, FilePtr>> candidates;
                Placements& placed = placements[key];
                std::set<Bucket> buckets;
                if (bucket) buckets.insert(*bucket);
                // Without a bucket the set is empty and the search yields nothing, so a file
                // without a date opens its own group under TC_Date.
                indexes[key].overlapping(span, buckets, [&](const FilePtr& m) {
                    const Placement& p = placed.at(m.get());
                    candidates.push_back({{p.group, p.position}, m});
                });
                // The index answers by day and start time, while the plain walk takes the first
                // match by group and place. Sorting restores that order: a candidate at group 0,
                // place 3 is tested before one at group 2, place 0.
                std::sort(candidates.begin(), candidates.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
                for (const auto& [where, m] : candidates) {
                    if (hasIntersection(state, fp, m)) {
                        targetIndex = where.first;
                        target = groups[targetIndex];
                        break;
                    }
                }
            } else {
                for (size_t gi = 0; gi < groups.size() && !target; ++gi) {
                    for (const FilePtr& m : KW_REF(groups[gi]).group) {
                        if (IsNoTimecode(m)) continue;
                        if (hasIntersection(state, fp, m)) {
                            target = groups[gi];
                            targetIndex = gi;
                            break;
                        }
                    }
                }
            }
        }
        if (target) {
            SyncGroup& g = KW_REF(target);
            g.group.push_back(fp);
            f.syncGroup = target;
            extend(g, span);
        } else {
            auto g = std::make_shared<SyncGroup>();
            g->exactStartTime = t;
            g->exactEndTime = span.end;
            g->exactLength = d;
            g->exactStartPos = Time{};
            g->startTime = g->endTime = g->length = -1.0;
            g->startPos = 0.0;
            g->group.push_back(fp);
            f.syncGroup = g;
            groups.push_back(g);
        }
        if (indexed) {
            // Recorded after the file was added, so its place is the last one. Untimed files get a
            // placement too, but are kept out of the index below.
            placements[key][fp.get()] = {span, targetIndex, KW_REF(groups[targetIndex]).group.size() - 1,
                                         bucket};
            if (!untimed && bucket) indexes[key].add(span, fp, *bucket);
        }
    }

    // A file that bridges two groups joins only the first: with A at 10 to 20 and B at 25 to 35 in
    // groups of their own, C at 15 to 30 goes to A. This pass then draws B into the group, which
    // now reaches from 10 to 35.
    for (auto& [key, list] : map) {
        if (indexed) {
            mergeIndexed(state, list, indexes[key], placements[key]);
        } else {
            mergePlain(state, list);
        }
    }
}

}  // namespace keelwork_sync
