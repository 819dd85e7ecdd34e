// The day of takes both export benches run on: every take pairs a camera file and a
// recorder file (eight audio channels each), one take after the other, one group per take,
// synced by date.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "fcpxml/shootFixture.h"

namespace bench_shoot {

using namespace fcpxml_test;

// Builds a finished sync result directly, take by take, with no sync run. Takes start 25 s apart
// from 36000 s; in each, the recorder starts 1 s before the camera's 20 s and stops 1 s after
// them. The group, the file map and the tracks share the same two records, and track positions
// count from 35999 s. An odd count rounds down: 5 files give 2 takes.
inline SyncInfo day(int files) {
    SyncInfo info;
    info.syncSetting.syncType = SyncType::TC_Date;
    info.videoSyncTracks.resize(1);
    info.audioSyncTracks.resize(1);
    const Time takeLength(20, 1);
    const Time first(36000, 1);
    for (int take = 0; take < files / 2; ++take) {
        const Time at = first + Time(25LL * take, 1);
        const int seconds = 36000 + 25 * take;
        char tc[16];
        std::snprintf(tc, sizeof tc, "%02d:%02d:%02d:00", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
        auto cam = camera("/shoot/day/A" + std::to_string(take) + ".mov", tc, 25, 20.0, {8});
        // The cast comes before the multiplication because the sample count passes the 32-bit
        // range from take 350 on (44749 * 48000).
        auto rec = recorder("/shoot/day/T" + std::to_string(take) + ".wav",
                            (static_cast<std::int64_t>(seconds) - 1) * 48000, 22.0, {8});
        auto group = std::make_shared<SyncGroup>();
        group->exactStartTime = at - Time(1, 1);
        group->exactLength = Time(22, 1);
        group->exactEndTime = group->exactStartTime + group->exactLength;
        group->group = {cam, rec};
        auto twin = std::make_shared<SyncGroup>(*group);  // no reference cycle
        twin->group.clear();
        cam->syncGroup = twin;
        rec->syncGroup = twin;
        // The offset keeps the keys equally long, so take 2 sorts before take 10 as text.
        info.syncMap["take" + std::to_string(100000 + take)] = {group};
        info.fileInfoMap[cam->sourceURL] = cam;
        info.fileInfoMap[rec->sourceURL] = rec;
        SyncFileInfo video;
        video.fileInfo = cam;
        video.exactStartPos = at - first + Time(1, 1);
        video.exactLength = takeLength;
        info.videoSyncTracks[0].push_back(video);
        SyncFileInfo audio;
        audio.fileInfo = rec;
        audio.exactStartPos = at - first;
        audio.exactLength = Time(22, 1);
        audio.audioTrackId = 1;
        info.audioSyncTracks[0].push_back(audio);
    }
    info.exactStartTime = first - Time(1, 1);
    // Counts a full 25 s slot per take, including the 3 s gap after the last recording.
    info.exactLength = Time(25LL * (files / 2), 1);
    return info;
}

}  // namespace bench_shoot
