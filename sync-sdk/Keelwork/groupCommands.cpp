#include "groupCommands.h"

#include <set>

#include "common/stringUtils.h"
#include "syncOverlap.h"

namespace keelwork_sync {

namespace {

void assignGroup(MediaFileInfo& f, int16_t groupID, int16_t& groupCounter) {
    f.groupID = groupID;
    if (groupCounter < groupID) groupCounter = groupID;
}

// Highest ID in use: by a registered file or by an automatic key (whose files may have
// been removed, but whose next import would land in that ID again).
int16_t highestGroupID(const SyncState& state) {
    int16_t highest = 0;
    for (const auto& [key, file] : state.fileRegistry) {
        highest = std::max(highest, KW_REF(file).groupID);
    }
    for (const auto& [key, id] : state.groupKeyIDs) highest = std::max(highest, id);
    return highest;
}

}  // namespace

std::vector<std::string> setGroupID(SyncState& state, const FilePtr& file, const std::string& path,
                                    int16_t groupID, bool alwaysSet) {
    std::vector<std::string> result;
    try {
        if (file) {
            MediaFileInfo& f = *file;
            const auto& group = f.syncGroup;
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

void createNewSyncGroup(SyncState& state, const std::string& path) {
    try {
        FilePtr match;
        for (const auto& [key, file] : state.fileRegistry) {
            if (KW_REF(file).sourceURL == path) match = file;
        }
        state.groupCounter = static_cast<int16_t>(highestGroupID(state) + 1);
        KW_LOG_INFO("path: {} groupID: {} fileIsImport: {}", path, state.groupCounter,
                    match != nullptr);
        if (match) match->groupID = state.groupCounter;
    }
    KW_CATCH_LOG(return)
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
    for (const auto& [key, paths] : iffyGroups) {
        std::vector<int16_t> fresh;
        for (const std::string& path : paths) {
            const FilePtr f = lookup(path);
            if (!f) continue;
            if (fresh.empty()) {
                createNewSyncGroup(state, path);
                fresh.push_back(f->groupID);
                continue;
            }
            const std::vector<int16_t> tried = fresh;
            for (int16_t id : tried) {
                if (setGroupID(state, f, path, id, false).empty()) break;
                createNewSyncGroup(state, path);
                fresh.push_back(f->groupID);
            }
        }
    }
    return 0;
}

int16_t nextAutomaticGroupID(const std::map<std::string, int16_t>& groupKeyIDs,
                             const std::map<std::string, FilePtr>& registry) {
    int16_t highest = 0;
    for (const auto& [key, id] : groupKeyIDs) highest = std::max(highest, id);
    for (const auto& [key, file] : registry) {
        if (file) highest = std::max(highest, file->groupID);
    }
    return static_cast<int16_t>(highest + 1);
}

}  // namespace keelwork_sync
