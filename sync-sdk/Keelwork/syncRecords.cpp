/*
 * Empties a result in place, releasing only its own shares of the groups and file records.
 */
#include "syncRecords.h"

void SyncInfo::clear() {
    maxGroupID = 0;
    exactStartTime = sync_timecode::Time();
    exactLength = sync_timecode::Time();
    startTime = 0.0;
    length = 0.0;
    videoSyncTracks.clear();
    audioSyncTracks.clear();
    fileInfoMap.clear();
    syncMap.clear();
    layoutGroups.clear();
    iffyFiles.clear();
}
