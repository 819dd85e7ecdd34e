// The user's per-file corrections: sync group, new group, audio-timecode preference and
// offset, and the resolution of conflicting files into new groups.
#pragma once

#include <functional>

#include "groupIdCeiling.h"
#include "syncState.h"

namespace keelwork_sync {

using FileLookup = std::function<FilePtr(const std::string& path)>;

// Puts file into groupID unless a file of its last sync group already has that ID and
// overlaps it; then answers the conflicting paths followed by path (and sets the ID anyway
// when alwaysSet). file may be empty (not registered).
std::vector<std::string> setGroupID(SyncState& state, const FilePtr& file, const std::string& path,
                                    int16_t groupID, bool alwaysSet);
void setGroupIDOff(const FilePtr& file, const std::string& path);
// Gives the file at path (exact registry key) an ID above every ID in use. False, with the
// file's group and groupCounter unchanged, when an ID in use is already the highest a group
// can have (32767): a further group would wrap to a negative one.
bool createNewSyncGroup(SyncState& state, const std::string& path);
void setPreferenceAudioTC(const FilePtr& file, const std::string& path, bool preferAudio);
bool setOffsetTime(const FilePtr& file, const std::string& path, int64_t offsetMs);

// Moves the listed conflicting files into new groups, sharing one where they do not
// overlap. 0, or -1 when a file stayed where it was because no group ID was left.
int32_t resolveIffy(SyncState& state, const IffyGroups& iffyGroups, const FileLookup& lookup);

}  // namespace keelwork_sync
