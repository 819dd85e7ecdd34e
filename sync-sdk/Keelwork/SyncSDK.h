// The sync engine: one SyncSDK per process, kept for the life of the main program. It owns the
// registry of imported files, automatic groups and link sets, the settings, the last sync result
// and the AAF writer.
//
// Before constructing it, call SetAppSupportPath (common/appPaths.h) once: the engine log
// "logs/sync_sdk.log" and the crash reports "dump" lie below that folder.
//
// Threads and locks:
// - Every method except importFile and importFiles holds the engine-call lock for its whole
//   run, so calls from different threads (an export on a worker, a sync on the GUI thread) are
//   serialised. importFile and importFiles run without it and probe outside every engine lock.
// - importFiles starts min(files, hardware threads) detached workers (at least one) and returns
//   at once. The per-file callback and the finish callback run on those workers, never on the
//   caller's thread (unless no worker could be started at all); callbacks of one engine never
//   run at the same time. Each callback gets the record, or nullptr for a file that was not
//   imported. The finish callback comes exactly once per batch, after its last per-file callback,
//   also for an empty batch and after cancleImportFiles.
// - While a batch runs, call no per-file or group command, createNewSyncGroups, readAudioTC,
//   sync, export or getAllFileInfo, and start the next batch only after the finish callback.
//   A callback must not start an import or destroy the engine.
// - The link step of a later file may still change the audio timecode and link fields of
//   records handed to earlier callbacks of the same batch; it never overlaps a callback, so
//   read those fields inside the callbacks or after the finish callback.
// - The destructor stops a running batch and waits for its workers to finish the files they
//   are probing.
//
// Records are handed out as std::shared_ptr<const MediaFileInfo>: shared with the engine,
// read-only outside it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/appPaths.h"
#include "common/dateLayout.h"
#include "common/define.h"
#include "groupIdCeiling.h"
#include "syncRecords.h"
#include "syncSetting.h"

class AAFWriter;

class SyncSDK {
public:
    using ImportCallback = std::function<void(std::shared_ptr<const MediaFileInfo>)>;
    using FinishCallback = std::function<void()>;
    using FileInfoMap = std::map<std::string, std::shared_ptr<const MediaFileInfo>>;

    // init sdk, with aafSDKPath , aafSDKPath: default is "" auto select url
    // A relative aafSDKPath is taken below the application executable's folder, never below
    // the working directory. Without a loadable AAF library the engine works without AAF export.
    explicit SyncSDK(const std::string& aafSDKPath = "");
    ~SyncSDK();
    SyncSDK(const SyncSDK&) = delete;
    SyncSDK& operator=(const SyncSDK&) = delete;

    // import file, return fileInfo
    // Probes one file and registers it; a known path gives its existing record. nullptr when
    // the file cannot be probed.
    std::shared_ptr<const MediaFileInfo> importFile(const std::string& filePath, int32_t firstFrameWidth = 360,
                                                    int32_t firstFrameHeight = 200);

    // import files, return fileInfos
    // Starts a threaded import of the paths and returns at once (see the thread notes above).
    // Files are taken from the end of the list; a path listed twice is registered once.
    void importFiles(const std::vector<std::string>& filePaths, ImportCallback callback,
                     FinishCallback finishCallback = nullptr, int32_t firstFrameWidth = 360,
                     int32_t firstFrameHeight = 200);

    // stop import files
    // Each worker stops after the file under way; the finish callback still comes once. Never
    // waits, not even for a call under way on another thread (an export).
    void cancleImportFiles();

    // Stops a running batch like cancleImportFiles and returns once all its workers have ended
    // (after its finish callback); at once when none runs. For the end of the program, so that
    // no worker logs or calls back while the program tears down.
    void stopImportAndWait();

    // Why a file of a batch was not imported ("not a regular file", FFmpeg's reason, ...).
    using RefusalCallback = std::function<void(const std::string& path, const std::string& reason)>;
    // Called on the worker, just before the per-file callback that gets nullptr, for each file
    // the engine refused; never for a path that was already imported. Applies to the batches
    // started afterwards.
    void setImportRefusalCallback(RefusalCallback callback);

    // remove file
    // Drops the file from the registry and its link set; clears the last sync result.
    void removeFile(const std::string& filePath);

    // remove files
    void removeFiles(const std::vector<std::string>& filePaths);

    // get all file info
    // A copy of the registry: registry key (path, or a RED clip's folder) -> record.
    FileInfoMap getAllFileInfo();

    // read Audio TC
    // Reads the LTC of one audio track (0 = all) and channel at fps, adds offset frames, and
    // stores it as the file's audio timecode. "" when the file is unknown or has no LTC.
    std::string readAudioTC(const std::string& filePath, float fps = 0.0f, int32_t trackID = 0,
                            int32_t channelID = 0, int32_t offset = 0);

    // set group ID
    // Puts the file into sync group groupID; returns the paths that conflict.
    VectorString setGroupID(const std::string& filePath, int16_t groupID, bool alwaysSet = false);

    // set group IDs
    // setGroupID for each path, results joined in list order.
    VectorString setGroupIDs(const std::vector<std::string>& filePaths, int16_t groupID, bool alwaysSet = false);

    // set group ID off
    void setGroupIDOff(const std::string& filePath);

    // set group IDs off
    void setGroupIDOffs(const std::vector<std::string>& filePaths);

    // create new group ID
    // Refused, like a group change that would conflict, when a group ID in use is already the
    // highest a group can have (32767): answers the path then, and the file keeps its group;
    // empty otherwise.
    VectorString createNewSyncGroup(const std::string& filePath);

    // create new group IDs
    // All listed registered files join one new group: the highest groupID in the registry + 1.
    // Answers the registered paths it refused, for the reason above.
    VectorString createNewSyncGroups(const std::vector<std::string>& filePaths);

    // set use preference AudioTC
    void setPreferenceAudioTC(const std::string& filePath, bool isPreferenceAudioTC);

    // set use preference AudioTCs
    void setPreferenceAudioTCs(const std::vector<std::string>& filePaths, bool isPreferenceAudioTC);

    // set offset
    // offsetTime in milliseconds.
    bool setOffsetTime(const std::string& filePath, int64_t offsetTime);

    // set offsets
    // The last path's result; false for an empty list.
    bool setOffsetTimes(const std::vector<std::string>& filePaths, int64_t offsetTime);

    // set setting
    // Stores the settings and returns a copy of them.
    SyncSetting setSetting(const SyncSetting& settings);

    // A copy of the settings in force.
    SyncSetting setting();

    // sync info.
    // type = 0: timecode
    // type = 1: timecode+dateTime
    // type = 2: timecode+ubits
    // type = 3: timecode+soundroll
    // syncFps is sync use fps
    // autoSetGroup auto set groupID
    SyncInfo sync(int32_t type);

    // Drops the last sync result and its conflict state.
    void cancelSync();

    // Moves conflicting files into new sync groups. 0, or -1 when a file stayed in its group
    // because no group ID was left for it.
    int32_t resolveIffy(const MapIffyGroups& iffyGroups);

    // Every save method below takes an optional reason: on failure it receives why no file was
    // written, in words: the system's text for the destination ("No space left on device",
    // "Read-only file system", "No such file or directory", with the failing step before it where
    // the writer knows it) or the writer's own. It is left untouched on success.

    // save as aaf
    // The AAF result code of the last writer step (>= 0 success), or -1.
    int32_t saveAsAAF(const std::string& filePath, float compositionRate = 25.0f, bool isDF = false,
                      int32_t type = 0, std::string* reason = nullptr);

    // save as fcpxml
    // 0 when the file was written, -1 otherwise.
    int32_t saveAsFcpXML(const std::string& filePath, float fps = 25.0f, int32_t width = 1920, int32_t height = 1080,
                         int32_t audioRate = 48000, bool isDF = false, bool isInterlacedScanning = false,
                         int32_t version = 2, bool includeSyncedClips = true, std::string* reason = nullptr);

    // save as davinci fcpxml
    // 0 when the file was written, -1 otherwise.
    int32_t saveAsDaVinci(const std::string& filePath, float fps = 25.0f, int32_t width = 1920,
                          int32_t height = 1080, int32_t audioRate = 48000, bool isDF = false,
                          bool isInterlacedScanning = false, bool includeSyncedClips = true,
                          std::string* reason = nullptr);

    // save as xml
    // 0 when the file was written, -1 otherwise.
    int32_t saveAsXML(const std::string& filePath, float fps = 25.0f, int32_t width = 1920, int32_t height = 1080,
                      int32_t audioRate = 48000, bool isDF = false, int32_t type = 0, bool includeSyncedClips = false,
                      std::string* reason = nullptr);

    // For tests and benchmarks: registers a hand-made record (sourceURL must be set) as an
    // import would after probing: automatic group, registry, file list and link set. Returns
    // the registered record (an earlier one when the path is already known), nullptr without a
    // sourceURL.
    std::shared_ptr<const MediaFileInfo> injectFileInfoForTesting(std::shared_ptr<MediaFileInfo> info);

private:
    friend struct SyncSDKTestAccess;

    // Registry lookup; a further file of a registered RED clip folder finds the clip's record.
    // key receives the registry key when found. Call with registryMutex held.
    std::shared_ptr<MediaFileInfo> getFileInfoByPath(const std::string& path, std::string* key = nullptr);

    // refusal, when given, receives why the file was refused (nullptr returned); it stays empty
    // when nullptr stands for a file of a RED clip already registered.
    std::shared_ptr<MediaFileInfo> importFileRecord(const std::string& filePath, int32_t firstFrameWidth,
                                                    int32_t firstFrameHeight, std::string* refusal = nullptr);
    // Steps after a successful probe: group, register, link. Returns the record now registered
    // for the path, or nullptr when the record was dropped.
    std::shared_ptr<MediaFileInfo> registerRecord(const std::string& filePath, std::shared_ptr<MediaFileInfo> record,
                                                  bool autoSetGroup);
    // Spreads the LTC of the set's members with their own timecode to those without.
    void linkFiles(const std::set<std::shared_ptr<MediaFileInfo>>& linked);

    void importFilesAsync(std::vector<std::string> paths, int32_t firstFrameWidth, int32_t firstFrameHeight,
                          const ImportCallback& callback, const FinishCallback& finishCallback);
    void importThreadTask(int32_t firstFrameWidth, int32_t firstFrameHeight, ImportCallback callback,
                          FinishCallback finishCallback, RefusalCallback refusalCallback);
    // count workers (one that ends, or those that could not start) leave the batch; the last
    // to leave calls the finish callback. Call with queueMutex held.
    void endWorkers(int64_t count, const FinishCallback& finishCallback);

    // Automatic sync group of a file from its device and format; registryMutex held.
    int16_t getGroupID(const std::shared_ptr<MediaFileInfo>& file);
    // Key shared by the split recordings of one take; empty for movies.
    std::string getLinkKey(const std::shared_ptr<MediaFileInfo>& file);

    // Engine state.
    std::map<std::string, std::optional<sync_date::CreationDate>> creationDates;
    std::map<std::string, sync_timecode::Time> dateLayoutStarts;
    std::string aafSDKPath;
    std::map<std::string, std::shared_ptr<MediaFileInfo>> fileRegistry;
    std::map<std::string, int16_t> groupKeyIDs;
    int16_t groupCounter = 1;
    // The highest group ID in use, kept for the automatic groups of an import; every other
    // change of a file's group forgets it. registryMutex held.
    keelwork_sync::GroupIdCeiling groupIdCeiling;
    std::map<int32_t, std::set<std::string>> iffyMap;
    std::vector<std::shared_ptr<MediaFileInfo>> fileList;
    std::map<std::string, std::set<std::shared_ptr<MediaFileInfo>>> linkMap;
    SyncInfo lastSyncInfo;
    SyncSetting currentSetting;
    std::shared_ptr<AAFWriter> aafWriterInstance;
    std::mutex registryMutex;
    std::atomic<bool> importRunning{false};
    std::atomic<int64_t> liveWorkers{0};
    std::vector<std::string> importQueue;
    std::mutex queueMutex;
    RefusalCallback refusalCallback;  // guarded by queueMutex

    // Serialises every engine method but the imports.
    std::recursive_mutex callMutex;
    // Guards currentSetting against import workers; writers also hold callMutex.
    std::mutex settingMutex;
    // Held while a callback runs and while an import registers and links a record, so that
    // callbacks never overlap each other or a link step. Taken before registryMutex.
    std::recursive_mutex callbackMutex;
    // Worker threads that may still touch the engine; guarded by queueMutex.
    int64_t runningThreads = 0;
    std::condition_variable workersDone;
    // Starts one detached worker; throws when the thread cannot be made.
    std::function<void(std::function<void()>)> workerLauncher;
};
