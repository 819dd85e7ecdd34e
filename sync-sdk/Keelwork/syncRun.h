// The sync run: from the registered files and the settings to one timeline (SyncInfo).
#pragma once

#include "syncState.h"

namespace keelwork_sync {

// Runs a sync of type (a SyncType value) over state and returns a copy of state.result.
// When a main step fails, the error is logged and the result is dropped: the run returns an
// empty result (no tracks, no groups) rather than a half-built timeline.
SyncInfo sync(SyncState& state, int32_t type);

// Drops the last result and its conflicts, ungroups every file and restarts automatic
// grouping from 1.
void cancelSync(SyncState& state);

// Splits every audio track into lanes in which no two segments of positive length overlap;
// the first lane stays, the others are appended as new tracks.
void separateOverlappingAudioTracks(std::vector<std::vector<SyncFileInfo>>& tracks);

}  // namespace keelwork_sync
