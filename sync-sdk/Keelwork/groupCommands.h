// The user's per-file corrections: sync group, new group, audio-timecode preference and
// offset, and the resolution of conflicting files into new groups.
#pragma once

#include <functional>

#include "syncState.h"

namespace keelwork_sync {

using FileLookup = std::function<FilePtr(const std::string& path)>;

// Puts file into groupID unless a file of its last sync group already has that ID and
// overlaps it; then answers the conflicting paths followed by path (and sets the ID anyway
// when alwaysSet). file may be empty (not registered).
std::vector<std::string> setGroupID(SyncState& state, const FilePtr& file, const std::string& path,
                                    int16_t groupID, bool alwaysSet);
void setGroupIDOff(const FilePtr& file, const std::string& path);
// Gives the file at path (exact registry key) an ID above every ID in use.
void createNewSyncGroup(SyncState& state, const std::string& path);
void setPreferenceAudioTC(const FilePtr& file, const std::string& path, bool preferAudio);
bool setOffsetTime(const FilePtr& file, const std::string& path, int64_t offsetMs);

// Moves the listed conflicting files into new groups, sharing one where they do not
// overlap. Always 0.
int32_t resolveIffy(SyncState& state, const IffyGroups& iffyGroups, const FileLookup& lookup);

// ID for a device-and-format key met for the first time: above every automatic ID and
// above every ID that a registered file carries by the user's hand.
int16_t nextAutomaticGroupID(const std::map<std::string, int16_t>& groupKeyIDs,
                             const std::map<std::string, FilePtr>& registry);

}  // namespace keelwork_sync
