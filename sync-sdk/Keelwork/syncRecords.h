// The result of a sync: placed segments, the blocks of the layout, the groups of the sync map,
// a snapshot of the registry and the conflicting files.
//
// Every time exists twice: exactly (sync_timecode::Time, authoritative, used by the engine and
// the timeline writers) and as seconds in a double (filled from the exact twin at the end of a
// sync, for the main program). The source axis is a file's own timecode time; the timeline axis
// counts seconds from the timeline's first instant.
//
// SyncInfo and SyncFileInfo are values; SyncGroup, LayoutGroup and MediaFileInfo are shared.
// Copying a SyncInfo copies its lists and maps and shares the groups and records, so a copy
// handed out stays as it was when the engine syncs again (apart from the shared records).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/define.h"
#include "syncSetting.h"

// Containers under the names the main program knows them by.
using VectorString = std::vector<std::string>;
using VectorInfo = std::vector<std::shared_ptr<MediaFileInfo>>;
using MapSyncAndGroupInfo = std::map<std::string, std::shared_ptr<MediaFileInfo>>;
using MapIffyGroups = std::map<int32_t, std::vector<std::string>>;
using MapString = std::map<std::string, std::string>;

// One placed segment of one file on one track.
struct SyncFileInfo {
    // Segment key + "|v" on a video track, + "|a" and audioTrackId on an audio track; unique
    // within one result.
    std::string segmentId;
    sync_timecode::Time exactSourceIn;  // offset into the file where the segment starts
    double sourceIn = 0.0;
    sync_timecode::Time exactStartTime;  // source axis
    sync_timecode::Time exactLength;
    sync_timecode::Time exactStartPos;  // timeline axis
    // Source slot the segment stands for (the AAF writer's master-mob slot): 1 for video.
    int16_t sourceTrackId = 1;
    int16_t audioTrackId = 0;  // sourceTrackID of the carried audio track; 0 for video
    double startTime = 0.0;
    double length = 0.0;
    double startPos = 0.0;
    std::shared_ptr<MediaFileInfo> fileInfo;
};

using VectorSyncFileInfo = std::vector<SyncFileInfo>;
using VectorSyncFileInfos = std::vector<VectorSyncFileInfo>;

// Time-overlapping files under one sync-map key. Each member's syncGroup points back here.
struct SyncGroup {
    sync_timecode::Time exactStartTime;  // earliest member start, source axis
    sync_timecode::Time exactEndTime;
    sync_timecode::Time exactLength;    // exactEndTime - exactStartTime
    sync_timecode::Time exactStartPos;  // timeline axis
    double startTime = -1.0;
    double endTime = -1.0;
    double length = -1.0;
    double startPos = 0.0;
    VectorInfo group;
};

using VectorSyncGroup = std::vector<std::shared_ptr<SyncGroup>>;
using MapSyncInfo = std::map<std::string, VectorSyncGroup>;

// One laid-out block of the timeline: a SyncGroup's fields plus the block's segments (video
// tracks first, track by track, then audio tracks).
struct LayoutGroup : SyncGroup {
    VectorSyncFileInfo segments;
};

using VectorLayoutGroup = std::vector<std::shared_ptr<LayoutGroup>>;

struct SyncInfo {
    sync_timecode::Time exactStartTime;  // source time of timeline position 0
    sync_timecode::Time exactLength;
    SyncSetting syncSetting;  // the settings the result was built with
    int32_t maxGroupID = 0;   // the engine's group counter at the time of the sync
    double startTime = 0.0;
    double length = 0.0;
    VectorSyncFileInfos videoSyncTracks;
    VectorSyncFileInfos audioSyncTracks;
    MapSyncAndGroupInfo fileInfoMap;  // registry snapshot: every registered file
    VectorLayoutGroup layoutGroups;   // ordered by exactStartPos
    MapSyncInfo syncMap;
    MapIffyGroups iffyFiles;  // group ID -> conflicting paths, both ascending

    // Back to an empty result; syncSetting is kept.
    void clear();
};
