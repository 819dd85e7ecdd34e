// Layouts of a sync: by timecode (TC) and by recording date (TC_Date), and the segment
// identity texts.
#pragma once

#include "syncState.h"

namespace keelwork_sync {

// "num/den" of a reduced time: 3600.5 s is "7201/2", zero "0/1".
std::string rationalKey(Time t);
// path|start|in-point|length of a segment.
std::string segmentKey(const SyncFileInfo& segment);

// Places every file of state.fileList on one day-wrapped timeline: start, length, layout
// groups, video and audio tracks of state.result, and each movie's videoTrackNum. A later
// movie of a group cuts what it covers of earlier ones on the group's video track.
void makeTimecodeLayout(SyncState& state);

// Places whole files by recording day and time of day: start, length and layout groups of
// state.result, and state.dateLayoutStarts.
void makeDateLayout(SyncState& state);

}  // namespace keelwork_sync
