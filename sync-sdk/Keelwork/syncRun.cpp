/*
 * Runs one sync from the registered files to a finished result. The previous result is cleared,
 * files are grouped into the sync map, groups are placed on the timeline, files become track
 * segments, and overlapping audio is separated before seconds, segment IDs and block contents are
 * filled in. The steps share SyncState and build on state.result, so order matters: positions must
 * exist before segments, and segments must be final before they are copied into blocks. TC takes
 * its own path through makeTimecodeLayout, while the other types go through placeKeys, buildTracks
 * and findIffy.
 */
#include "syncRun.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "audioTracks.h"
#include "spanIndex.h"
#include "syncMap.h"
#include "syncOverlap.h"
#include "timecodeLayout.h"

namespace keelwork_sync {

namespace {

bool isType(int32_t type, SyncType t) { return type == static_cast<int32_t>(t); }

bool byStartPos(const SyncFileInfo& a, const SyncFileInfo& b) {
    return a.exactStartPos < b.exactStartPos;
}

// Must run before makeSyncMap, whose overlap tests look up creationDates under TC_Date. An entry
// is stored even when no date could be selected, so a later at() finds the file and sees an empty
// date instead of throwing.
void collectDates(SyncState& state, int32_t type) {
    for (const FilePtr& fp : state.fileList) {
        const MediaFileInfo& f = KW_REF(fp);
        const std::string& first =
            f.localCreationDate.empty() ? f.originalCreationDate : f.localCreationDate;
        const std::string& second =
            f.fileCreationDateUTC.empty() ? f.fileCreationDate : f.fileCreationDateUTC;
        const auto date = sync_date::select(first, second);
        state.creationDates[f.sourceURL] = date;
        if (isType(type, SyncType::TC_Date) && !date) {
            KW_LOG_WARN("No usable creation date: {}", f.sourceURL);
        }
    }
}

void markSynced(SyncState& state) {
    for (const auto& [key, groups] : state.result.syncMap) {
        for (const auto& gp : groups) {
            const SyncGroup& g = KW_REF(gp);
            size_t movies = 0;
            for (const FilePtr& f : g.group) {
                if (KW_REF(f).fileType == MediaFileType::Movie) ++movies;
            }
            // In effect a group is synced when it holds at least two files and at least one is a
            // movie: a movie with one sound file counts, three sound files without a movie do not.
            const bool synced = movies >= 2 || (movies == 1 && g.group.size() >= 2);
            for (const FilePtr& f : g.group) f->isSync = synced;
        }
    }
}

void frameResult(SyncState& state) {
    state.result.syncSetting = state.setting;
    state.result.fileInfoMap = state.fileRegistry;
    state.result.maxGroupID = state.groupCounter;
}

// Groups of each key end to end from 0: timecoded groups by start, then the untimed ones.
void placeKeys(SyncState& state) {
    // The cursor runs on across keys, so no two keys share timeline space: groups of 10 s and 5 s
    // under one key start at 0 and 10, and the next key begins at 15.
    Time cursor;
    std::optional<Time> firstStart;
    for (auto& [key, groups] : state.result.syncMap) {
        std::vector<std::shared_ptr<SyncGroup>> timed;
        std::vector<std::shared_ptr<SyncGroup>> untimed;
        for (const auto& g : groups) {
            // Only a group made of a single file without timecode counts as untimed. KW_REF also
            // checks the pointer here, before the sort below dereferences it unchecked.
            const SyncGroup& sg = KW_REF(g);
            (sg.group.size() == 1 && IsNoTimecode(sg.group.front()) ? untimed : timed).push_back(g);
        }
        std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
            return a->exactStartTime < b->exactStartTime;
        });
        groups = std::move(timed);
        groups.insert(groups.end(), untimed.begin(), untimed.end());
        std::optional<Time> keyStart;
        for (const auto& g : groups) {
            if (!keyStart || g->exactStartTime < *keyStart) keyStart = g->exactStartTime;
        }
        // Only the first key that has groups sets the source time of timeline position 0; later
        // keys don't change it, even when they start earlier.
        if (!firstStart) firstStart = keyStart;
        for (const auto& g : groups) {
            g->exactStartPos = cursor;
            cursor = cursor + g->exactLength;
        }
    }
    frameResult(state);
    state.result.exactStartTime = firstStart.value_or(Time{});
    state.result.exactLength = cursor;
}

void syncGroupLayout(SyncState& state) {
    auto& layout = state.result.layoutGroups;
    for (const auto& [key, groups] : state.result.syncMap) {
        for (const auto& gp : groups) {
            const SyncGroup& g = KW_REF(gp);
            auto l = std::make_shared<LayoutGroup>();
            l->exactStartTime = g.exactStartTime;
            l->exactEndTime = g.exactEndTime;
            l->exactLength = g.exactLength;
            l->exactStartPos = g.exactStartPos;
            l->startTime = l->endTime = l->length = l->startPos = 0.0;
            // The member list is copied, so files that addToGroup later appends to the block do
            // not appear in the sync map's group.
            l->group = g.group;
            layout.push_back(std::move(l));
        }
    }
    // The sort is stable, so blocks at the same position, such as one following a group of zero
    // length, keep their sync-map order.
    std::stable_sort(layout.begin(), layout.end(), [](const auto& a, const auto& b) {
        return a->exactStartPos < b->exactStartPos;
    });
}

// Turns each listed file into one segment covering its whole length. Group positions must already
// be set, or under TC_Date dateLayoutStarts must hold every file, since at() throws on a missing
// one.
void buildTracks(SyncState& state, int32_t type) {
    SyncInfo& result = state.result;
    std::map<int16_t, size_t> videoTracks;
    AudioTrackMap cameraAudio(state);
    AudioTrackMap fileAudio(state);
    const bool date = isType(type, SyncType::TC_Date);
    for (const FilePtr& fp : state.fileList) {
        MediaFileInfo& f = KW_REF(fp);
        SyncFileInfo segment;
        segment.sourceTrackId = 1;
        segment.audioTrackId = 0;
        segment.fileInfo = fp;
        segment.exactLength = f.exactDuration();
        segment.exactStartTime = f.getSyncTime();
        if (date) {
            segment.exactStartPos = state.dateLayoutStarts.at(f.sourceURL);
        } else {
            const SyncGroup& g = KW_REF(f.syncGroup);
            // Keeps the file's offset within its group: a group that starts at source time 100 s
            // and sits at 30 s puts a file starting at 104 s at 34 s.
            segment.exactStartPos = g.exactStartPos + (segment.exactStartTime - g.exactStartTime);
        }
        // Files other than movies produce audio only and never reach the video tracks.
        if (f.fileType != MediaFileType::Movie) {
            fileAudio.configurationAudioTrack(segment);
            continue;
        }
        segment.sourceTrackId = 1;
        // Each groupID owns one video track, in order of first appearance. The current size is
        // taken as the index before the track is appended, so group IDs 7, 3, 7 map to indexes 0,
        // 1, 0 and videoTrackNum 1, 2, 1.
        auto [it, isNew] = videoTracks.try_emplace(f.groupID, result.videoSyncTracks.size());
        if (isNew) result.videoSyncTracks.emplace_back();
        result.videoSyncTracks[it->second].push_back(segment);
        f.videoTrackNum = static_cast<int32_t>(it->second) + 1;
        if (state.setting.keepCameraAudio) cameraAudio.configurationAudioTrack(segment);
    }
    // Camera audio tracks come before those of separate sound files. The lists are moved out, so
    // both maps are spent after this.
    for (auto& [name, list] : cameraAudio.tracks()) result.audioSyncTracks.push_back(std::move(list));
    for (auto& [name, list] : fileAudio.tracks()) result.audioSyncTracks.push_back(std::move(list));
}

// Of two movies of one video track that collide, the one whose path sorts later is iffy.
void findIffy(SyncState& state, int32_t type) {
    const bool date = isType(type, SyncType::TC_Date);
    for (auto& track : state.result.videoSyncTracks) {
        // Checks every pointer up front, because the comparator and the lambdas below dereference
        // fileInfo directly.
        for (const auto& s : track) KW_REF(s.fileInfo);
        std::stable_sort(track.begin(), track.end(), [](const SyncFileInfo& a, const SyncFileInfo& b) {
            return a.fileInfo->sourceURL < b.fileInfo->sourceURL;
        });
        // Outside TC_Date a pair counts only if both files have timecode and belong to the same
        // sync group. The walks call it with i < j in path order, so j is the file to mark.
        auto pairCounts = [&](size_t i, size_t j) {
            const FilePtr& a = track[i].fileInfo;
            const FilePtr& b = track[j].fileInfo;
            if (!date && (IsNoTimecode(a) || IsNoTimecode(b) || !a->syncGroup ||
                          a->syncGroup->group.size() < 2 || a->syncGroup != b->syncGroup)) {
                return false;
            }
            return hasTrackIntersection(state, a, b);
        };
        auto markIffy = [&](size_t j) {
            const MediaFileInfo& b = *track[j].fileInfo;
            state.iffyMap[b.groupID].insert(b.sourceURL);
        };
        if (state.walk == WalkMode::Plain) {
            for (size_t i = 0; i < track.size(); ++i) {
                for (size_t j = i + 1; j < track.size(); ++j) {
                    if (pairCounts(i, j)) markIffy(j);
                }
            }
        } else {
            // Outside TC_Date only files of one sync group can collide: one index per group.
            std::map<const SyncGroup*, SpanIndex<size_t>> indexes;
            auto indexOf = [&](size_t i) -> SpanIndex<size_t>& {
                // Under TC_Date all files of the track share the index under the null key, since
                // there a collision does not depend on the sync group.
                return indexes[date ? nullptr : track[i].fileInfo->syncGroup.get()];
            };
            std::vector<std::optional<std::pair<Time, Time>>> spans(track.size());
            for (size_t i = 0; i < track.size(); ++i) {
                spans[i] = trackSpan(state, track[i].fileInfo);
                if (spans[i]) indexOf(i).add(spans[i]->first, spans[i]->second, i);
            }
            for (size_t j = 0; j < track.size(); ++j) {
                // A file without a span cannot be placed, and the overlap test would answer false
                // for it anyway.
                if (!spans[j]) continue;
                std::vector<size_t> earlier;
                // The index only proposes candidates; pairCounts still decides, because spans that
                // share a single frame or less are not a collision. Keeping i < j leaves the
                // earlier path unmarked, as in the plain walk.
                indexOf(j).overlapping(spans[j]->first, spans[j]->second, [&](size_t i) {
                    if (i < j) earlier.push_back(i);
                });
                std::sort(earlier.begin(), earlier.end());
                for (size_t i : earlier) {
                    if (pairCounts(i, j)) {
                        markIffy(j);
                        // One collision with an earlier path is enough to mark j, so the remaining
                        // candidates need no test.
                        break;
                    }
                }
            }
        }
        // Path order served only to choose the iffy file. Tracks leave here in timeline order,
        // with equal positions still sorted by path.
        std::stable_sort(track.begin(), track.end(), byStartPos);
    }
    state.result.iffyFiles = getIffyGroups(state.iffyMap);
    for (auto& track : state.result.audioSyncTracks) {
        std::stable_sort(track.begin(), track.end(), byStartPos);
    }
}

void fillSeconds(SyncInfo& result) {
    result.startTime = result.exactStartTime.seconds();
    result.length = result.exactLength.seconds();
    auto fill = [](auto& g) {
        g.startTime = g.exactStartTime.seconds();
        g.endTime = g.exactEndTime.seconds();
        g.length = g.exactLength.seconds();
        g.startPos = g.exactStartPos.seconds();
    };
    for (auto& [key, groups] : result.syncMap) {
        for (auto& g : groups) fill(KW_REF(g));
    }
    for (auto& g : result.layoutGroups) fill(KW_REF(g));
}

// The suffix keeps the video and audio segments of one file apart, as both may start from the same
// segment key.
void fillSegment(SyncFileInfo& s, const std::string& suffix) {
    s.sourceIn = s.exactSourceIn.seconds();
    s.segmentId = segmentKey(s) + suffix;
    s.startTime = s.exactStartTime.seconds();
    s.length = s.exactLength.seconds();
    s.startPos = s.exactStartPos.seconds();
}

template <class Fn>
void forEachSegment(SyncInfo& result, Fn&& fn) {
    for (auto& track : result.videoSyncTracks) {
        for (auto& s : track) fn(s);
    }
    for (auto& track : result.audioSyncTracks) {
        for (auto& s : track) fn(s);
    }
}

void addToGroup(LayoutGroup& g, const SyncFileInfo& s,
                std::unordered_set<const MediaFileInfo*>& members) {
    g.segments.push_back(s);
    // The set records which files the group already lists: a movie with one video and two audio
    // segments adds three segments but at most one group entry.
    if (members.insert(s.fileInfo.get()).second) g.group.push_back(s.fileInfo);
}

// Segments of each layout group: for TC those that overlap it on the timeline, otherwise
// those of its files. Walked once over the tracks, so each group gets them in track order.
void fillLayoutSegments(SyncState& state, int32_t type) {
    SyncInfo& result = state.result;
    auto& groups = result.layoutGroups;
    std::vector<std::unordered_set<const MediaFileInfo*>> members(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const FilePtr& f : KW_REF(groups[g]).group) members[g].insert(f.get());
    }
    if (!isType(type, SyncType::TC)) {
        // Inverts the membership so that each segment finds its blocks by file, without searching
        // all blocks.
        std::unordered_map<const MediaFileInfo*, std::vector<size_t>> groupsOf;
        for (size_t g = 0; g < groups.size(); ++g) {
            for (const MediaFileInfo* f : members[g]) groupsOf[f].push_back(g);
        }
        for (auto& [f, list] : groupsOf) std::sort(list.begin(), list.end());
        forEachSegment(result, [&](const SyncFileInfo& s) {
            const auto it = groupsOf.find(s.fileInfo.get());
            if (it == groupsOf.end()) return;
            for (size_t g : it->second) addToGroup(*groups[g], s, members[g]);
        });
        return;
    }
    // Both comparisons are strict, so touching is not overlapping: a block at 10-20 does not take
    // a segment at 20-25.
    auto overlaps = [](const LayoutGroup& g, const SyncFileInfo& s) {
        return s.exactStartPos < g.exactStartPos + g.exactLength &&
               g.exactStartPos < s.exactStartPos + s.exactLength;
    };
    // The timecode layout's blocks follow one another; when they do, a segment's blocks
    // are found by a binary search, else every block is asked.
    bool ordered = state.walk == WalkMode::Indexed;
    for (size_t g = 0; ordered && g + 1 < groups.size(); ++g) {
        const LayoutGroup& a = *groups[g];
        const LayoutGroup& b = *groups[g + 1];
        if (a.exactLength < Time{} || b.exactStartPos < a.exactStartPos + a.exactLength) ordered = false;
    }
    // The loop checks lengths only for blocks that have a successor, so the last one, or a sole
    // block, is checked here. Without ascending block ends the binary search below would be
    // invalid.
    if (!groups.empty() && groups.back()->exactLength < Time{}) ordered = false;
    forEachSegment(result, [&](const SyncFileInfo& s) {
        if (!ordered) {
            for (size_t g = 0; g < groups.size(); ++g) {
                if (overlaps(*groups[g], s)) addToGroup(*groups[g], s, members[g]);
            }
            return;
        }
        // First block that ends after the segment starts.
        auto it = std::partition_point(groups.begin(), groups.end(), [&](const auto& g) {
            return g->exactStartPos + g->exactLength <= s.exactStartPos;
        });
        // With blocks at 0-10, 10-25 and 30-40, a segment at 8-12 starts at the first block, also
        // takes the second and stops at the third, because 30 is not before 12.
        for (; it != groups.end() && (*it)->exactStartPos < s.exactStartPos + s.exactLength; ++it) {
            if (overlaps(**it, s)) {
                const size_t g = static_cast<size_t>(it - groups.begin());
                addToGroup(*groups[g], s, members[g]);
            }
        }
    });
}

}  // namespace

// Splits each track into lanes whose segments of positive length do not overlap. The first lane
// stays in the track's place and the others become new tracks at the end.
void separateOverlappingAudioTracks(std::vector<std::vector<SyncFileInfo>>& tracks) {
    std::vector<std::vector<SyncFileInfo>> extra;
    for (auto& track : tracks) {
        for (const auto& s : track) KW_REF(s.fileInfo);
        std::stable_sort(track.begin(), track.end(), [](const SyncFileInfo& a, const SyncFileInfo& b) {
            // Path and audio track ID break ties, so lane assignment does not depend on the
            // incoming order when these differ.
            if (!(a.exactStartPos == b.exactStartPos)) return a.exactStartPos < b.exactStartPos;
            const std::string& pa = a.fileInfo->sourceURL;
            const std::string& pb = b.fileInfo->sourceURL;
            if (pa == pb) return a.audioTrackId < b.audioTrackId;
            return pa < pb;
        });
        std::vector<std::vector<SyncFileInfo>> lanes(1);
        std::vector<std::optional<Time>> ends(1);
        for (auto& s : track) {
            size_t lane = 0;
            // A segment without positive length occupies no time, so it goes to the first lane and
            // leaves that lane's end unchanged.
            if (Time{} < s.exactLength) {
                lane = ends.size();
                for (size_t k = 0; k < ends.size(); ++k) {
                    // Takes the first lane that is unused or has ended by the segment's start.
                    // Segments at 0-10, 5-8 and 10-12 go to lanes 0, 1 and 0, as an end equal to
                    // the next start is free.
                    if (!ends[k] || *ends[k] <= s.exactStartPos) {
                        lane = k;
                        break;
                    }
                }
                if (lane == ends.size()) {
                    lanes.emplace_back();
                    ends.emplace_back();
                }
                ends[lane] = s.exactStartPos + s.exactLength;
            }
            lanes[lane].push_back(std::move(s));
        }
        track = std::move(lanes.front());
        for (size_t k = 1; k < lanes.size(); ++k) extra.push_back(std::move(lanes[k]));
    }
    // Appended only after the loop, since growing tracks while iterating over it would invalidate
    // the iteration.
    for (auto& lane : extra) tracks.push_back(std::move(lane));
}

SyncInfo sync(SyncState& state, int32_t type) {
    bool failed = false;
    try {
        KW_LOG_INFO("type: {} autoSetGroup: {}", type, state.setting.autoSetGroup);
        // Set before anything else because the overlap tests read the type from the settings, not
        // from the parameter.
        state.setting.syncType = static_cast<SyncType>(type);
        state.result.clear();
        state.iffyMap.clear();
        state.creationDates.clear();
        state.dateLayoutStarts.clear();
        if (isType(type, SyncType::TC) || isType(type, SyncType::TC_Date)) collectDates(state, type);
        makeSyncMap(state, type);
        markSynced(state);
        if (isType(type, SyncType::TC)) {
            // The other types get this snapshot from placeKeys, which the TC path skips.
            frameResult(state);
            makeTimecodeLayout(state);
        } else {
            placeKeys(state);
            if (isType(type, SyncType::TC_Date)) {
                makeDateLayout(state);
            } else {
                syncGroupLayout(state);
            }
            buildTracks(state, type);
            findIffy(state, type);
        }
        separateOverlappingAudioTracks(state.result.audioSyncTracks);
    }
    KW_CATCH_LOG(failed = true)
    if (failed) {
        // A half-built timeline must not pass for a sync: hand out an empty result.
        state.result.clear();
        state.iffyMap.clear();
        KW_LOG_ERROR("sync failed, result dropped");
        Log::flush();
    }
    // Seconds and IDs are derived only now, once lanes and positions are final. After a failure
    // the result is empty, so these steps have nothing to walk.
    fillSeconds(state.result);
    for (auto& track : state.result.videoSyncTracks) {
        for (auto& s : track) fillSegment(s, "|v");
    }
    for (auto& track : state.result.audioSyncTracks) {
        for (auto& s : track) fillSegment(s, "|a" + std::to_string(s.audioTrackId));
    }
    // Must follow fillSegment: the blocks receive copies of the segments, which would otherwise
    // lack their IDs and seconds.
    fillLayoutSegments(state, type);
    KW_LOG_INFO(" finish ");
    return state.result;
}

// Drops the result and restarts group numbering, while the file list, registry and settings stay,
// so sync can be run again on the same files.
void cancelSync(SyncState& state) {
    try {
        state.result.clear();
        state.iffyMap.clear();
        state.groupCounter = 1;
        state.groupKeyIDs.clear();
        for (const FilePtr& f : state.fileList) KW_REF(f).groupID = 0;
    }
    KW_CATCH_LOG(return)
}

}  // namespace keelwork_sync
