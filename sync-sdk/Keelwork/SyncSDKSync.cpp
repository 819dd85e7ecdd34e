// Group, offset and preference commands and the sync run of the engine object. The work is
// done by the sync steps over the engine's state (syncState.h); these methods take the
// engine-call lock, find the file and hand over.
#include "SyncSDK.h"

#include "common/log.h"
#include "groupCommands.h"
#include "syncRun.h"

namespace {

// Gathers the engine's fields into the one state object that the sync steps take. The braced list
// is positional, so its order has to match what SyncState expects.
keelwork_sync::SyncState stateOf(SyncSetting& setting, std::vector<std::shared_ptr<MediaFileInfo>>& fileList,
                                 const std::map<std::string, std::shared_ptr<MediaFileInfo>>& registry,
                                 int16_t& groupCounter, std::map<std::string, int16_t>& groupKeyIDs,
                                 keelwork_sync::CreationDates& creationDates,
                                 keelwork_sync::LayoutStarts& dateLayoutStarts, keelwork_sync::IffyMap& iffyMap,
                                 SyncInfo& result) {
    return {setting, fileList, registry, groupCounter, groupKeyIDs, creationDates, dateLayoutStarts, iffyMap, result};
}

}  // namespace

// Names the engine's fields unqualified, so it works only inside a member function. A field added
// to the state must be added here and in stateOf.
#define KW_SYNC_STATE()                                                                                   \
    stateOf(currentSetting, fileList, fileRegistry, groupCounter, groupKeyIDs, creationDates, dateLayoutStarts, \
            iffyMap, lastSyncInfo)

// The registry lock covers just the forget and the lookup and ends before the step runs. callMutex
// stays held to the end, so another thread's engine call that takes it has to wait.
VectorString SyncSDK::setGroupID(const std::string& filePath, int16_t groupID, bool alwaysSet) {
    // callMutex comes before registryMutex wherever both are taken here. Keep that order, since
    // taking them the other way round could deadlock two threads.
    std::lock_guard<std::recursive_mutex> call(callMutex);
    std::shared_ptr<MediaFileInfo> file;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        groupIdCeiling.forget();
        file = getFileInfoByPath(filePath);
    }
    auto state = KW_SYNC_STATE();
    return keelwork_sync::setGroupID(state, file, filePath, groupID, alwaysSet);
}

void SyncSDK::setGroupIDOff(const std::string& filePath) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    std::lock_guard<std::mutex> lock(registryMutex);
    groupIdCeiling.forget();
    keelwork_sync::setGroupIDOff(getFileInfoByPath(filePath), filePath);
}

// Returns an empty list when the step succeeds and a list holding filePath when it reports false.
// Unlike setGroupID, it keeps registryMutex for the whole step.
VectorString SyncSDK::createNewSyncGroup(const std::string& filePath) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    std::lock_guard<std::mutex> lock(registryMutex);
    groupIdCeiling.forget();
    auto state = KW_SYNC_STATE();
    if (keelwork_sync::createNewSyncGroup(state, filePath)) return {};
    return {filePath};
}

void SyncSDK::setPreferenceAudioTC(const std::string& filePath, bool isPreferenceAudioTC) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    std::lock_guard<std::mutex> lock(registryMutex);
    keelwork_sync::setPreferenceAudioTC(getFileInfoByPath(filePath), filePath, isPreferenceAudioTC);
}

bool SyncSDK::setOffsetTime(const std::string& filePath, int64_t offsetTime) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    std::lock_guard<std::mutex> lock(registryMutex);
    return keelwork_sync::setOffsetTime(getFileInfoByPath(filePath), filePath, offsetTime);
}

// Holds settingMutex for the entire run because the state is built from currentSetting, so a
// thread that wants that mutex waits until sync returns.
SyncInfo SyncSDK::sync(int32_t type) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    std::lock_guard<std::mutex> settings(settingMutex);
    auto state = KW_SYNC_STATE();
    return keelwork_sync::sync(state, type);
}

void SyncSDK::cancelSync() {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        groupIdCeiling.forget();
    }
    auto state = KW_SYNC_STATE();
    keelwork_sync::cancelSync(state);
}

int32_t SyncSDK::resolveIffy(const MapIffyGroups& iffyGroups) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        groupIdCeiling.forget();
    }
    auto state = KW_SYNC_STATE();
    // The lookup takes registryMutex itself, which is why the scope above releases it first. It is
    // a plain std::mutex, and locking it twice on one thread is undefined behaviour, typically a
    // deadlock.
    return keelwork_sync::resolveIffy(state, iffyGroups, [this](const std::string& path) {
        std::lock_guard<std::mutex> lock(registryMutex);
        return getFileInfoByPath(path);
    });
}
