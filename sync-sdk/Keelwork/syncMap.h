// The sync map: the registered files split by a key of the sync type and, within one key,
// joined into groups of recordings that overlap one another.
#pragma once

#include "syncState.h"

namespace keelwork_sync {

// "default" (TC and unknown types), "date", the user bits without separators (TC_Ubits) or
// the reel (TC_Soundroll). Catches every error, logs it and answers "default".
std::string getSyncMapKey(int32_t type, const FilePtr& file);

// Sorts state.fileList by path and fills state.result.syncMap. The overlap tests read
// state.setting.syncType, which the caller has set to type.
void makeSyncMap(SyncState& state, int32_t type);

}  // namespace keelwork_sync
