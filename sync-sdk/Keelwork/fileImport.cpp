// File import and the registry: single and threaded import, link sets of split recordings,
// removal, registry queries, LTC reading on request and the list forms of the file commands.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "MediaFileDecoder/base/mediaFileDecoder.h"
#include "SyncSDK.h"
#include "common/log.h"
#include "common/stringUtils.h"
#include "engineErrors.h"

using RecordPtr = std::shared_ptr<MediaFileInfo>;

namespace {

// A FIFO, socket or device: reading one may wait for ever (a FIFO's open blocks until a writer
// comes), so the import never probes it. Missing paths and folders fail in the probe as usual.
bool isSpecialFile(const std::string& path) {
    // The error_code form of status reports a missing or unreadable path through its result
    // instead of throwing. exists is false for both, so such a path counts as not special and goes
    // on to the decoder. Links are followed, so a link to a FIFO counts as a FIFO.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

}  // namespace

// Tries the exact registry key first, then, for a path with the extension .r3d, its folder, since
// registerRecord files a clip under its reel ID and not under the path of one segment. key
// receives the entry that matched and stays untouched when nothing does. The registry is read
// without a lock here, so the caller must hold registryMutex.
RecordPtr SyncSDK::getFileInfoByPath(const std::string& path, std::string* key) {
    if (const auto found = fileRegistry.find(path); found != fileRegistry.end()) {
        if (key) *key = path;
        return found->second;
    }
    if (GetFileExtension(path) == ".r3d") {
        const std::string folder = GetParentPath(path);
        if (const auto clip = fileRegistry.find(folder); clip != fileRegistry.end()) {
            if (key) *key = folder;
            return clip->second;
        }
    }
    return nullptr;
}

// Imports on the calling thread through the same steps as a batch worker. The refusal text is not
// asked for, so a null result carries no reason beyond the log.
std::shared_ptr<const MediaFileInfo> SyncSDK::importFile(const std::string& filePath, int32_t firstFrameWidth,
                                                         int32_t firstFrameHeight) {
    return importFileRecord(filePath, firstFrameWidth, firstFrameHeight);
}

// Looks the path up, probes it and registers the result, answering null for a refused file.
// refusal is written only on the failures found here; it stays empty when registerRecord itself
// answers null, and importThreadTask relies on that difference.
RecordPtr SyncSDK::importFileRecord(const std::string& filePath, int32_t firstFrameWidth, int32_t firstFrameHeight,
                                    std::string* refusal) {
    try {
        {
            // The lock covers only the lookup, so slow probing by several workers can run side by
            // side. Two of them may therefore probe the same path at once; registerRecord looks
            // again under the lock and keeps the first record.
            std::lock_guard<std::mutex> lock(registryMutex);
            if (auto known = getFileInfoByPath(filePath)) {
                KW_LOG_INFO("{} is exist", filePath);
                return known;
            }
        }
        if (isSpecialFile(filePath)) {
            KW_LOG_WARN("not a regular file, not imported: {}", filePath);
            if (refusal) *refusal = "not a regular file";
            return nullptr;
        }
        // One copy of the settings serves both the probe and the registration, so a change made
        // meanwhile cannot split a file between two configurations.
        const SyncSetting settings = setting();
        MediaFileDecoder decoder(filePath);
        auto record = std::make_shared<MediaFileInfo>();
        const int32_t ret = decoder.getMediaFileInfo(record, firstFrameWidth, firstFrameHeight,
                                                     settings.autoReadAudioTC, settings.mxfImportAudioType);
        // Later steps identify a file by sourceURL: makeSyncMap sorts by it and createNewSyncGroup
        // searches for it. A decoder that left it empty therefore gets the imported path filled
        // in.
        if (SYNC_SDK_PTR(record)->sourceURL.empty()) record->sourceURL = filePath;
        KW_LOG_INFO("ret: {} path:{}, width:{} height:{}", ret, filePath, firstFrameWidth, firstFrameHeight);
        if (ret != 0) {
            if (refusal) *refusal = decoder.failureReason(ret);
            return nullptr;
        }
        return registerRecord(filePath, std::move(record), settings.autoSetGroup);
    } catch (...) {
        // Caught here, so a failing file costs only itself. The try in importThreadTask surrounds
        // its whole loop, and an exception reaching it would end that worker with paths still
        // queued.
        SYNC_SDK_LOG_CAUGHT();
        if (refusal) *refusal = "an error while reading it";
        return nullptr;
    }
}

// Registers a ready-made record without probing any file, but through the same grouping and
// linking as a real import. A null record or one without sourceURL is turned away, because the
// path becomes the registry key.
std::shared_ptr<const MediaFileInfo> SyncSDK::injectFileInfoForTesting(std::shared_ptr<MediaFileInfo> info) {
    if (!info || info->sourceURL.empty()) return nullptr;
    // Copied before the move: registerRecord takes the path by reference, and info no longer owns
    // the record afterwards.
    const std::string path = info->sourceURL;
    return registerRecord(path, std::move(info), setting().autoSetGroup);
}

RecordPtr SyncSDK::registerRecord(const std::string& filePath, RecordPtr record, bool autoSetGroup) {
    // Callbacks may be reading the records of this link set: never change them under a callback.
    std::lock_guard<std::recursive_mutex> callbacks(callbackMutex);
    // Taken after callbackMutex, in that order: an import callback runs with callbackMutex held
    // and may call getAllFileInfo, which takes registryMutex. The opposite order here could leave
    // the two threads waiting for each other.
    std::lock_guard<std::mutex> lock(registryMutex);

    const std::string reel = SYNC_SDK_PTR(record)->r3dReelIDFull;
    // A record with a reel ID is filed under that ID, so all segments of one clip compete for a
    // single entry; other records use their path.
    const std::string key = reel.empty() ? filePath : reel;
    if (const auto known = fileRegistry.find(key); known != fileRegistry.end()) {
        // Another worker of the batch registered the same path (or clip) while this one probed.
        if (!reel.empty()) return nullptr;
        // A plain path answers with the record that was registered first, and the one just probed
        // is dropped. A further segment of a known clip has already left with null and no refusal
        // text, so its import callback gets null while the refusal callback stays silent.
        KW_LOG_INFO("{} is exist", filePath);
        return known->second;
    }

    if (autoSetGroup) {
        record->groupID = getGroupID(record);
        KW_LOG_INFO("auto set {} groupID: {}", record->sourceURL, record->groupID);
    }
    // A record can arrive with an ID even when autoSetGroup is off, so the kept maximum must hear
    // of it. With a maximum of 4 and a record carrying 9, the next automatic group becomes 10 and
    // not 5.
    groupIdCeiling.noteAssigned(record->groupID);
    fileRegistry[key] = record;
    fileList.push_back(record);
    if (reel.empty()) {
        // An empty link key means the file belongs to no split recording. Otherwise the whole set
        // is linked again, because the newcomer may bring the timecode the earlier members lack or
        // need the one they have.
        if (const std::string linkKey = getLinkKey(record); !linkKey.empty()) {
            auto& linked = linkMap[linkKey];
            linked.insert(record);
            linkFiles(linked);
        }
    }
    return record;
}

// Spreads one member's LTC over a split recording in two passes. The first gives each member the
// full set and picks the source, the last member in set order that has an LTC; the second fills
// the members without one. If only B of A, B and C has 01:00:00:00, A and C receive it with its
// user bits and rate, are marked isLinked and point to B.
void SyncSDK::linkFiles(const std::set<RecordPtr>& linked) {
    RecordPtr source;
    for (const auto& member : linked) {
        auto m = SYNC_SDK_PTR(member);
        m->linkedFiles = linked;
        if (!m->timeCode.audioTC.empty()) {
            m->isLinkSource = true;
            source = member;
        }
    }
    // Without any LTC in the set the members still know each other through linkedFiles, and a
    // later import can supply the source.
    if (!source) return;
    for (const auto& member : linked) {
        auto m = SYNC_SDK_PTR(member);
        if (!m->timeCode.audioTC.empty()) continue;
        m->isLinked = true;
        m->timeCode.audioTC = source->timeCode.audioTC;
        m->timeCode.audioUbits = source->timeCode.audioUbits;
        m->timeCode.audioTcFPS = source->timeCode.audioTcFPS;
        m->linkSource = source;
    }
}

void SyncSDK::importFiles(const std::vector<std::string>& filePaths, ImportCallback callback,
                          FinishCallback finishCallback, int32_t firstFrameWidth, int32_t firstFrameHeight) {
    importFilesAsync(filePaths, firstFrameWidth, firstFrameHeight, callback, finishCallback);
}

// Fills the shared queue and starts the workers that empty it. 3 files on 8 CPUs give 3 workers
// and 20 files give 8. Two counts run side by side: liveWorkers decides who calls the finish
// callback, runningThreads tells stopImportAndWait when no worker uses the engine any more.
void SyncSDK::importFilesAsync(std::vector<std::string> paths, int32_t firstFrameWidth, int32_t firstFrameHeight,
                               const ImportCallback& callback, const FinishCallback& finishCallback) {
    int64_t workers = 0;
    int64_t started = 0;
    RefusalCallback refusal;
    try {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            importQueue = std::move(paths);
            importRunning = true;
            // hardware_concurrency may answer 0 when the count is unknown; the outer max below
            // then still gives one worker.
            const int64_t cpus = std::thread::hardware_concurrency();
            // At least one worker, so that even an empty batch ends with its finish callback on
            // a worker thread.
            workers = std::max<int64_t>(1, std::min<int64_t>(static_cast<int64_t>(importQueue.size()), cpus));
            liveWorkers = workers;
            // Copied for the batch under the lock, so a refusal callback set while it runs takes
            // effect from the next batch on.
            refusal = refusalCallback;
            KW_LOG_INFO("import {} files, cpu count: {}, thread count: {}", importQueue.size(), cpus,
                        liveWorkers.load());
        }
        for (; started < workers; ++started) {
            {
                // Counted before the launch and not by the worker itself, otherwise
                // stopImportAndWait could see 0 and return while a launched worker has yet to
                // begin.
                std::lock_guard<std::mutex> lock(queueMutex);
                ++runningThreads;
            }
            try {
                // Everything is captured by value because a worker can outlive this call and the
                // references passed to it.
                workerLauncher([this, firstFrameWidth, firstFrameHeight, callback, finishCallback, refusal] {
                    importThreadTask(firstFrameWidth, firstFrameHeight, callback, finishCallback, refusal);
                });
            } catch (...) {
                // The launch failed, so its count is taken back and a waiting stopImportAndWait is
                // woken. The rethrow leaves started where it was.
                std::lock_guard<std::mutex> lock(queueMutex);
                --runningThreads;
                workersDone.notify_all();
                throw;
            }
        }
    } catch (...) {
        SYNC_SDK_LOG_CAUGHT();
        if (workers > started) {
            // The workers that never started count themselves out here, so the batch still ends.
            std::lock_guard<std::mutex> lock(queueMutex);
            // The failed launch is part of the difference: with 8 workers planned and the third
            // launch failing, started is 2 and 6 are counted out. The two running workers still
            // empty the queue, and the last of them ends the batch.
            endWorkers(workers - started, finishCallback);
        }
    }
}

// Takes one path at a time until the queue is empty or the import is cancelled, then counts itself
// out. Paths come from the back of the queue, so the last of the list is started first.
void SyncSDK::importThreadTask(int32_t firstFrameWidth, int32_t firstFrameHeight, ImportCallback callback,
                               FinishCallback finishCallback, RefusalCallback refusalCallback) {
    try {
        while (true) {
            std::string path;
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                if (importQueue.empty()) break;
                path = std::move(importQueue.back());
                importQueue.pop_back();
            }
            std::string refusal;
            const RecordPtr record = importFileRecord(path, firstFrameWidth, firstFrameHeight, &refusal);
            {
                // Shared by all workers, so callbacks run one at a time, and a refusal is reported
                // directly before the null record of the same path.
                std::lock_guard<std::recursive_mutex> lock(callbackMutex);
                if (!record && !refusal.empty()) {
                    KW_LOG_INFO("refused {}: {}", path, refusal);
                    if (refusalCallback) refusalCallback(path, refusal);
                }
                // Called for refused files too, with null, so the receiver can count every path
                // that was taken from the queue.
                callback(record);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Tested only after a file is finished: a cancel lets the current file complete and
            // report. The paths left in the queue stay there until the next batch replaces them.
            if (!importRunning) break;
        }
    } catch (...) {
        SYNC_SDK_LOG_CAUGHT();
    }
    // Reached on an empty queue, a cancel and an exception alike, so a worker is counted out
    // however it ends. The finish callback runs with this lock held, so it must not start an
    // import or set the refusal callback itself; both lock queueMutex.
    std::lock_guard<std::mutex> lock(queueMutex);
    endWorkers(1, finishCallback);
    // Last touch of the engine by this thread.
    --runningThreads;
    // Signalled with queueMutex still held: stopImportAndWait cannot return before this thread
    // lets go of it, so the condition variable still exists here.
    workersDone.notify_all();
}

// Takes count workers off and lets whoever brings the total to zero call the finish callback. The
// subtraction stands first in the condition so that it also happens without a callback. Both
// callers hold queueMutex.
void SyncSDK::endWorkers(int64_t count, const FinishCallback& finishCallback) {
    if ((liveWorkers -= count) != 0 || !finishCallback) return;
    importRunning = false;
    try {
        std::lock_guard<std::recursive_mutex> lock(callbackMutex);
        finishCallback();
        KW_LOG_INFO("async import files finish");
    } catch (...) {
        // importThreadTask calls this outside its try, so an exception from the finish callback
        // must stop here; otherwise runningThreads would not be lowered.
        SYNC_SDK_LOG_CAUGHT();
    }
}

void SyncSDK::cancleImportFiles() {
    // Only the flag, without the call lock: an export holds that for its whole write, and a quit
    // cancels from the GUI thread.
    KW_LOG_INFO("cancle async Import files");
    importRunning = false;
}

// Clears the flag and blocks until each worker has finished its current file. It must not be
// called from an import or finish callback on a worker, since that worker is still counted and
// would wait for itself. With no import running it returns at once.
void SyncSDK::stopImportAndWait() {
    importRunning = false;
    std::unique_lock<std::mutex> lock(queueMutex);
    workersDone.wait(lock, [this] { return runningThreads == 0; });
}

void SyncSDK::setImportRefusalCallback(RefusalCallback callback) {
    std::lock_guard<std::mutex> lock(queueMutex);
    refusalCallback = std::move(callback);
}

// Takes a file out of its link set, its sync group, the list and the registry. An unknown path
// changes no record, but the kept maximum ID and the last sync result are dropped all the same.
void SyncSDK::removeFile(const std::string& filePath) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    KW_LOG_INFO("remove {}", filePath);
    std::lock_guard<std::mutex> lock(registryMutex);
    groupIdCeiling.forget();  // the highest ID may leave with the file

    std::string key;
    // key is the entry that really matched, which for an .r3d segment is the folder; erasing by
    // filePath would leave the clip registered.
    if (const RecordPtr record = getFileInfoByPath(filePath, &key)) {
        auto removed = SYNC_SDK_PTR(record);
        if (const auto entry = linkMap.find(getLinkKey(record)); entry != linkMap.end()) {
            auto& linked = entry->second;
            linked.erase(record);
            if (removed->isLinkSource) {
                // Withdraw only what was passed on through the link; a timecode that a member
                // decoded from its own audio stays. Members then take it again from whoever
                // still has one of their own.
                for (const auto& member : linked) {
                    auto m = SYNC_SDK_PTR(member);
                    if (!m->isLinked) continue;
                    m->timeCode.audioTC.clear();
                    m->timeCode.audioUbits.clear();
                    m->isLinked = false;
                    m->isLinkSource = false;
                    m->linkSource.reset();
                }
            }
            // Gives the remaining members the reduced set, so none of them keeps the removed file
            // alive, and passes on the LTC of another member if there is one.
            linkFiles(linked);
            if (linked.empty()) linkMap.erase(entry);
            // linkFiles gave each member a set that includes the member itself, so the record
            // would hold its own reference without this.
            removed->linkedFiles.clear();
        }
        // Its sync group holds it in turn: without this ring cut the record would never be
        // freed. The files that stay keep their group, which setGroupID still reads.
        removed->syncGroup.reset();
        fileList.erase(std::remove(fileList.begin(), fileList.end(), record), fileList.end());
        fileRegistry.erase(key);
    }
    lastSyncInfo.clear();
}

// callMutex is recursive, so the list can hold it across the single calls and no other command
// gets in between two files. The other list forms below do the same.
void SyncSDK::removeFiles(const std::vector<std::string>& filePaths) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    for (const auto& path : filePaths) removeFile(path);
}

// Answers a copy of the map, so the caller can walk it without a lock while imports and removals
// go on.
SyncSDK::FileInfoMap SyncSDK::getAllFileInfo() {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    std::lock_guard<std::mutex> lock(registryMutex);
    return FileInfoMap(fileRegistry.begin(), fileRegistry.end());
}

// Reads the LTC of a registered file again from the chosen track and channel and stores it on
// success. Empty when the file is not registered, has no audio tracks or yields no label. The
// registry lock ends before the slow decoding; the shared pointer keeps the record alive.
std::string SyncSDK::readAudioTC(const std::string& filePath, float fps, int32_t trackID, int32_t channelID,
                                 int32_t offset) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    try {
        RecordPtr record;
        {
            std::lock_guard<std::mutex> lock(registryMutex);
            record = getFileInfoByPath(filePath);
        }
        if (!record || record->audioTracks.empty()) return "";
        MediaFileDecoder decoder(filePath);
        const float previousFps = record->timeCode.audioTcFPS;
        // Set before the read because the decoder is handed the record and no separate rate.
        record->timeCode.audioTcFPS = fps;
        const std::string label = decoder.readAudioTC(record, trackID, channelID, offset);
        if (label.empty()) {
            // A failed re-read keeps the LTC the import found.
            record->timeCode.audioTcFPS = previousFps;
            return label;
        }
        record->timeCode.audioTC = label;
        return label;
    } catch (...) {
        SYNC_SDK_LOG_CAUGHT();
        return "";
    }
}

// Joins the answers of the single calls: for each refused or forced file the paths it conflicts
// with, followed by its own.
VectorString SyncSDK::setGroupIDs(const std::vector<std::string>& filePaths, int16_t groupID, bool alwaysSet) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    VectorString conflicts;
    for (const auto& path : filePaths) {
        VectorString one = setGroupID(path, groupID, alwaysSet);
        conflicts.insert(conflicts.end(), one.begin(), one.end());
    }
    return conflicts;
}

void SyncSDK::setGroupIDOffs(const std::vector<std::string>& filePaths) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    for (const auto& path : filePaths) setGroupIDOff(path);
}

void SyncSDK::setPreferenceAudioTCs(const std::vector<std::string>& filePaths, bool isPreferenceAudioTC) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    for (const auto& path : filePaths) setPreferenceAudioTC(path, isPreferenceAudioTC);
}

bool SyncSDK::setOffsetTimes(const std::vector<std::string>& filePaths, int64_t offsetTime) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    bool result = false;
    for (const auto& path : filePaths) result = setOffsetTime(path, offsetTime);
    return result;
}

// Puts all listed files into one new group, unlike resolveIffy, which opens further groups for
// overlapping files. Paths must be exact registry keys; others are passed over. The answer lists
// the registered files that kept their group because no ID was left.
VectorString SyncSDK::createNewSyncGroups(const std::vector<std::string>& filePaths) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    std::lock_guard<std::mutex> lock(registryMutex);
    // The IDs written below do not pass through noteAssigned, so the kept maximum would be out of
    // date.
    groupIdCeiling.forget();
    // An automatic key keeps its ID after its files are gone; a new user group must not take it.
    const int16_t highest = keelwork_sync::highestGroupID(groupKeyIDs, fileRegistry);
    VectorString refused;
    if (highest == keelwork_sync::kHighestGroupID) {
        for (const auto& path : filePaths) {
            if (fileRegistry.count(path) != 0) refused.push_back(path);
        }
        KW_LOG_WARN("no group ID left above {}: {} keep their groups", keelwork_sync::kHighestGroupID,
                    VectorToString(refused, ","));
        return refused;
    }
    groupCounter = static_cast<int16_t>(highest + 1);
    for (const auto& path : filePaths) {
        if (const auto found = fileRegistry.find(path); found != fileRegistry.end()) {
            found->second->groupID = groupCounter;
        }
    }
    return refused;
}
