#include "syncMap.h"

#include <algorithm>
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

bool realOverlap(const Span& a, const Span& b) { return a.start < b.end && b.start < a.end; }

bool singleUntimed(const SyncGroup& g) {
    return g.group.size() == 1 && IsNoTimecode(g.group.front());
}

void extend(SyncGroup& g, const Span& s) {
    if (s.start < g.exactStartTime) g.exactStartTime = s.start;
    if (g.exactEndTime < s.end) g.exactEndTime = s.end;
    g.exactLength = g.exactEndTime - g.exactStartTime;
}

// Timecoded members of one key, by start, for the candidate searches.
using MemberIndex = SpanIndex<FilePtr>;

// Where each file sits: its span, its group in the key's list and its place in the group.
struct Placement {
    Span span;
    size_t group = 0;
    size_t position = 0;
};
using Placements = std::unordered_map<const MediaFileInfo*, Placement>;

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
    for (const FilePtr& m : members) {
        if (!belongsTo(state, gi, m, placed)) continue;
        MediaFileInfo& mf = KW_REF(m);
        gi.group.push_back(m);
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
        for (size_t k = 0; k < gj.group.size(); ++k) placed->at(gj.group[k].get()).position = k;
    }
}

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

void mergeIndexed(SyncState& state, std::vector<std::shared_ptr<SyncGroup>>& list,
                  MemberIndex& index, Placements& placed) {
    const size_t n = list.size();
    std::vector<bool> noted(n, false);
    for (size_t i = 0; i < n; ++i) {
        SyncGroup& gi = KW_REF(list[i]);
        if (singleUntimed(gi)) continue;
        // Later groups with a member that may overlap gi's span, visited in index order;
        // the span only grows, so a growth can only add groups.
        std::set<size_t> pending;
        size_t current = i;
        auto collect = [&] {
            index.overlapping(gi.exactStartTime, gi.exactEndTime, [&](const FilePtr& f) {
                const Placement& p = placed.at(f.get());
                if (p.group > current) pending.insert(p.group);
            });
        };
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
            if (gi.group.size() != before) collect();
        }
    }
    size_t k = 0;
    std::erase_if(list, [&](const auto&) { return noted[k++]; });
}

}  // namespace

std::string getSyncMapKey(int32_t type, const FilePtr& file) {
    try {
        const MediaFileInfo& f = KW_REF(file);
        switch (type) {
            case static_cast<int32_t>(SyncType::TC_Date):
                return "date";
            case static_cast<int32_t>(SyncType::TC_Ubits):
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

void makeSyncMap(SyncState& state, int32_t type) {
    auto& files = state.fileList;
    for (const FilePtr& f : files) KW_REF(f);
    std::stable_sort(files.begin(), files.end(), [](const FilePtr& a, const FilePtr& b) {
        return a->sourceURL < b->sourceURL;
    });
    const bool indexed = state.walk == WalkMode::Indexed;
    std::map<std::string, MemberIndex> indexes;
    std::map<std::string, Placements> placements;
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
        size_t targetIndex = groups.size();
        if (!groups.empty() && !untimed) {
            if (indexed) {
                // The first member in walk order (group, then place) that overlaps.
                std::vector<std::pair<std::pair<size_t, size_t>, FilePtr>> candidates;
                Placements& placed = placements[key];
                indexes[key].overlapping(span.start, span.end, [&](const FilePtr& m) {
                    const Placement& p = placed.at(m.get());
                    candidates.push_back({{p.group, p.position}, m});
                });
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
            placements[key][fp.get()] = {span, targetIndex, KW_REF(groups[targetIndex]).group.size() - 1};
            if (!untimed) indexes[key].add(span.start, span.end, fp);
        }
    }

    for (auto& [key, list] : map) {
        if (indexed) {
            mergeIndexed(state, list, indexes[key], placements[key]);
        } else {
            mergePlain(state, list);
        }
    }
}

}  // namespace keelwork_sync
