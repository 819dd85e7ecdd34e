// The engine's options: one plain record, copied by value. A default-made SyncSetting holds the
// defaults a fresh engine runs with.
#pragma once

#include <string>

#include "common/define.h"

struct SyncSetting {
    SyncType syncType = SyncType::TC;    // written by every sync
    bool autoMuteAudioTCChannel = true;  // the LTC channel is muted in exported timelines
    bool autoReadAudioTC = true;         // read LTC while importing
    bool autoSetGroup = false;           // automatic sync groups on import and sync
    bool isLinearTimeMode = false;       // keep the gaps between materials on the timeline
    bool keepCameraAudio = false;        // movie files keep their own audio in the result
    SyncedClipsNameMode syncedClipsNameMode = SyncedClipsNameMode::Video;
    bool addSyncInfoSuffix = false;
    SyncedClipsMatadataMode syncedClipsMatadataMode = SyncedClipsMatadataMode::Video_only;
    std::string unnamedTrackSubrolePrefix;  // FCPXML subrole prefix of unnamed tracks
    MXFImportAudioType mxfImportAudioType = MXFImportAudioType::All;

    friend bool operator==(const SyncSetting&, const SyncSetting&) = default;
};
