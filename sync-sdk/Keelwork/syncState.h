// Engine state that the sync steps read and write, and the small helpers they share.
//
// The sync steps (sync map, layouts, audio tracks, conflicts, group commands) are free
// functions over a SyncState: references into the engine object, so that they can be run
// and tested without probing files. Everything here runs on the caller's thread without
// locks; the engine calls it only while no import batch runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/dateLayout.h"
#include "common/define.h"
#include "common/log.h"
#include "common/timecodeMath.h"
#include "engineErrors.h"
#include "syncRecords.h"

namespace keelwork_sync {

using sync_timecode::Rate;
using sync_timecode::Time;
using FilePtr = std::shared_ptr<MediaFileInfo>;
using CreationDates = std::map<std::string, std::optional<sync_date::CreationDate>>;
using LayoutStarts = std::map<std::string, Time>;
using SyncMap = std::map<std::string, std::vector<std::shared_ptr<SyncGroup>>>;
using TrackMap = std::map<std::string, std::vector<SyncFileInfo>>;
using IffyMap = std::map<int32_t, std::set<std::string>>;
using IffyGroups = std::map<int32_t, std::vector<std::string>>;

// How the quadratic walks are run. Indexed narrows each walk to the candidates whose times
// can overlap; Plain visits every pair. Both give the same result; Plain is kept so that
// tests can hold the indexed walks to it.
enum class WalkMode { Indexed, Plain };

struct SyncState {
    SyncSetting& setting;
    std::vector<FilePtr>& fileList;
    const std::map<std::string, FilePtr>& fileRegistry;
    int16_t& groupCounter;
    std::map<std::string, int16_t>& groupKeyIDs;
    CreationDates& creationDates;
    LayoutStarts& dateLayoutStarts;
    IffyMap& iffyMap;
    SyncInfo& result;
    WalkMode walk = WalkMode::Indexed;
};

// Null record or group pointer met by a sync step.
[[noreturn]] void throwNullPointer(int line, const char* func);

template <class T>
T& checkedRef(const std::shared_ptr<T>& p, int line, const char* func) {
    if (!p) throwNullPointer(line, func);
    return *p;
}

}  // namespace keelwork_sync

// Dereferences a shared record or group, raising the engine's null-pointer error.
#define KW_REF(p) ::keelwork_sync::checkedRef((p), __LINE__, __func__)

// Catch-log-return: the engine's handler (Exception!!!! line, flush, call stack, flush), then
// the statements given (usually a return).
#define KW_CATCH_LOG(...)          \
    catch (...) {                  \
        SYNC_SDK_LOG_CAUGHT();     \
        __VA_ARGS__;               \
    }
