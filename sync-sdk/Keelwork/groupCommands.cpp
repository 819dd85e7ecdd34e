/*
 * Changes the group, timecode preference and offset of single files and spreads conflicting files
 * over new groups. setGroupID tests a wanted ID against the file's last sync group and answers the
 * conflicts, createNewSyncGroup takes the next number above all in use, and resolveIffy alternates
 * between the two. The functions take no lock themselves and share the registry and groupCounter
 * through SyncState. Exceptions are logged and turned into an ordinary return value.
 */
#include "groupCommands.h"

#include <set>

#include "common/stringUtils.h"
#include "syncOverlap.h"

namespace keelwork_sync {

namespace {

// Keeps groupCounter from falling below an ID given by hand: with the counter at 3, ID 7 raises it
// to 7, and ID 2 afterwards leaves it there.
void assignGroup(MediaFileInfo& f, int16_t groupID, int16_t& groupCounter) {
    f.groupID = groupID;
    if (groupCounter < groupID) groupCounter = groupID;
}

}  // namespace

std::vector<std::string> setGroupID(SyncState& state, const FilePtr& file, const std::string& path,
                                    int16_t groupID, bool alwaysSet) {
    std::vector<std::string> result;
    try {
        if (file) {
            MediaFileInfo& f = *file;
            const auto& group = f.syncGroup;
            // Without another file in its last sync group there is nothing to conflict with, so
            // the ID is set unchecked. This also covers a file that was never synced.
            if (!group || group->group.size() < 2) {
                assignGroup(f, groupID, state.groupCounter);
            } else {
                for (const FilePtr& m : group->group) {
                    const MediaFileInfo& mf = KW_REF(m);
                    if (mf.sourceURL == f.sourceURL) continue;
                    if (mf.groupID == groupID && hasIntersection(state, m, file)) {
                        result.push_back(mf.sourceURL);
                    }
                }
                if (result.empty() || alwaysSet) assignGroup(f, groupID, state.groupCounter);
                // Added only when there are conflicts, so an empty answer for a registered file
                // means the ID was set; resolveIffy relies on that.
                if (!result.empty()) result.push_back(path);
            }
        }
        KW_LOG_INFO("path: {} groupID: {} alwaysSet: {} finish iffyGroup: {}", path, groupID,
                    alwaysSet, VectorToString(result, ","));
        return result;
    }
    KW_CATCH_LOG(return result)
}

void setGroupIDOff(const FilePtr& file, const std::string& path) {
    try {
        KW_LOG_INFO("begin path: {}", path);
        if (file) file->groupID = 0;
    }
    KW_CATCH_LOG(return)
}

// Finds the file by its sourceURL in a walk over the registry. When none matches, the counter
// still moves on and the answer is true.
bool createNewSyncGroup(SyncState& state, const std::string& path) {
    try {
        FilePtr match;
        for (const auto& [key, file] : state.fileRegistry) {
            if (KW_REF(file).sourceURL == path) match = file;
        }
        const int16_t highest = highestGroupID(state.groupKeyIDs, state.fileRegistry);
        if (highest == kHighestGroupID) {
            KW_LOG_WARN("no group ID left above {}: {} keeps group {}", kHighestGroupID, path,
                        match ? match->groupID : 0);
            return false;
        }
        state.groupCounter = static_cast<int16_t>(highest + 1);
        KW_LOG_INFO("path: {} groupID: {} fileIsImport: {}", path, state.groupCounter,
                    match != nullptr);
        if (match) match->groupID = state.groupCounter;
        return true;
    }
    KW_CATCH_LOG(return false)
}

void setPreferenceAudioTC(const FilePtr& file, const std::string& path, bool preferAudio) {
    try {
        KW_LOG_INFO("path: {} isPreferenceAudioTC: {} fileIsImport: {}", path, preferAudio,
                    file != nullptr);
        if (file) file->isPreferenceAudioTC = preferAudio;
    }
    KW_CATCH_LOG(return)
}

bool setOffsetTime(const FilePtr& file, const std::string& path, int64_t offsetMs) {
    try {
        KW_LOG_INFO("path: {} offsetTime: {} fileIsImport: {}", path, offsetMs, file != nullptr);
        if (!file) return false;
        const auto start = file->exactTime(DoubleTimecodeMode::Auto, false);
        const auto rate = file->exactRate(DoubleTimecodeMode::Auto);
        // A trial run of the shifted start: an offset of 1500 ms adds 1500/1000 s, and if the sum
        // cannot be expressed as a frame count the old offset stays. A file without a start time
        // or rate has nothing to test and takes any offset.
        if (start && rate) {
            try {
                (void)sync_timecode::frame_count(*start + Time{offsetMs, 1000}, *rate);
            } catch (const std::exception& e) {
                KW_LOG_WARN("Invalid timecode offset: {}", e.what());
                return false;
            }
        }
        file->offsetTime = offsetMs;
        return true;
    }
    KW_CATCH_LOG(return false)
}

int32_t resolveIffy(SyncState& state, const IffyGroups& iffyGroups, const FileLookup& lookup) {
    bool refused = false;
    for (const auto& [key, paths] : iffyGroups) {
        // IDs opened for this entry only; files of different entries do not share a new group.
        std::vector<int16_t> fresh;
        for (const std::string& path : paths) {
            const FilePtr f = lookup(path);
            if (!f) continue;
            if (fresh.empty()) {
                if (createNewSyncGroup(state, path)) {
                    fresh.push_back(f->groupID);
                } else {
                    refused = true;
                }
                continue;
            }
            // A copy, because fresh grows inside the loop, which would invalidate the iteration.
            const std::vector<int16_t> tried = fresh;
            for (int16_t id : tried) {
                // Suppose A got 5 and B got 6, and C overlaps A but not B. C fails on 5 and is
                // given 7, then fits into 6 and ends there. If it failed on 6 as well, it would
                // move on to a further new group.
                if (setGroupID(state, f, path, id, false).empty()) break;
                if (!createNewSyncGroup(state, path)) {
                    // The file keeps the ID it has now and the remaining files are still tried;
                    // only the final answer becomes -1.
                    refused = true;
                    break;
                }
                fresh.push_back(f->groupID);
            }
        }
    }
    return refused ? -1 : 0;
}

}  // namespace keelwork_sync
