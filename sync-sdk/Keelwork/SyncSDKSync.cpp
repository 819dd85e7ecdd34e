// Group, offset and preference commands, the sync run and the timeline exports.
// Not built yet: every call fails with an error line "<method> not available" and returns its
// failure value, so that the engine links and the file commands above them can be used.
#include "SyncSDK.h"
#include "common/log.h"

#define KW_NOT_AVAILABLE() KW_LOG_ERROR("{} not available", __func__)

VectorString SyncSDK::setGroupID(const std::string&, int16_t, bool) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
    return {};
}

void SyncSDK::setGroupIDOff(const std::string&) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
}

void SyncSDK::createNewSyncGroup(const std::string&) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
}

void SyncSDK::setPreferenceAudioTC(const std::string&, bool) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
}

bool SyncSDK::setOffsetTime(const std::string&, int64_t) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
    return false;
}

SyncInfo SyncSDK::sync(int32_t) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
    SyncInfo empty;
    empty.syncSetting = setting();
    return empty;
}

void SyncSDK::cancelSync() {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
}

int32_t SyncSDK::resolveIffy(const MapIffyGroups&) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
    return -1;
}

int32_t SyncSDK::saveAsAAF(const std::string&, float, bool, int32_t) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
    return -1;
}

int32_t SyncSDK::saveAsFcpXML(const std::string&, float, int32_t, int32_t, int32_t, bool, bool, int32_t, bool) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
    return -1;
}

int32_t SyncSDK::saveAsDaVinci(const std::string&, float, int32_t, int32_t, int32_t, bool, bool, bool) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
    return -1;
}

int32_t SyncSDK::saveAsXML(const std::string&, float, int32_t, int32_t, int32_t, bool, int32_t, bool) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_NOT_AVAILABLE();
    return -1;
}
