// Automatic sync groups from a file's device and format, and the link key of split recordings.
#include <string>

#include "SyncSDK.h"
#include "common/formatKeys.h"
#include "common/log.h"
#include "common/timecodeText.h"
#include "engineErrors.h"
#include "groupCommands.h"

int16_t SyncSDK::getGroupID(const std::shared_ptr<MediaFileInfo>& file) {
    try {
        const auto info = SYNC_SDK_PTR(file);
        if (info->groupID != 0) return info->groupID;

        std::string key = info->uniqueDeviceID;
        if (info->fileType == MediaFileType::Movie) {
            // A movie without a picture stream is keyed like one with an empty codec.
            const VideoTrack video = info->videoTracks.empty() ? VideoTrack{} : info->videoTracks.front();
            key += "-" + video.codecName + "-" + FpsToString(info->frameRate) + "-" + std::to_string(video.profile) +
                   "-" + std::to_string(video.level);
        }
        if (key.empty()) key = GetAudioKey(file);
        if (key.empty()) key = info->sourceURL;

        auto entry = groupKeyIDs.find(key);
        if (entry == groupKeyIDs.end()) {
            // Never an ID that a file carries by the user's hand.
            const std::optional<int16_t> id = groupIdCeiling.nextAutomatic(groupKeyIDs, fileRegistry);
            if (!id) {
                // A further group would wrap to a negative ID: the file stays without one.
                KW_LOG_WARN("no group ID left above {}: {} gets no group", keelwork_sync::kHighestGroupID,
                            info->sourceURL);
                return 0;
            }
            entry = groupKeyIDs.emplace(key, *id).first;
            ++groupCounter;
        }
        return entry->second;
    } catch (...) {
        SYNC_SDK_LOG_CAUGHT();
        return 0;
    }
}

std::string SyncSDK::getLinkKey(const std::shared_ptr<MediaFileInfo>& file) {
    const auto info = SYNC_SDK_PTR(file);
    // Movies are never linked; a sound record without a sound stream has nothing to link by.
    if (info->fileType == MediaFileType::Movie || info->audioTracks.empty()) return {};
    const AudioTrack& audio = info->audioTracks.front();
    const std::string& date = info->originalCreationDate.empty() ? info->fileCreationDate : info->originalCreationDate;
    return info->uniqueDeviceID + "_" + date + audio.codecName + "_" + std::to_string(audio.sampleRate) + "_" +
           std::to_string(audio.bitDepth);
}
