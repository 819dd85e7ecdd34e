// Engine object: construction, destruction and the settings.
#include "SyncSDK.h"

#include <exception>
#include <thread>
#include <utility>

#include "AAF/aafwriter.h"
#include "MediaFileDecoder/base/exifToolReader.h"
#include "MediaFileDecoder/r3d/r3dDecoder.h"
#include "common/crashHandler.h"
#include "common/libraryPath.h"
#include "common/log.h"

namespace {

constexpr const char* kInitBanner = "************************ SDK Init ************************";

}  // namespace

// Logging starts first because the later steps report through it. Neither a failed AAF writer nor
// a failed RED library stops the construction.
SyncSDK::SyncSDK(const std::string& aafSDKPath) : aafSDKPath(aafSDKPath) {
    // Nothing joins a detached worker, so the destructor relies on stopImportAndWait instead.
    // std::thread throws when the system cannot start one.
    workerLauncher = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };

    Log::init();
    if (const auto& logger = Log::g_log) logger->info(kInitBanner);
    InitializeCrashpad();

    const std::string libraryPath = ResolveLibraryPath(aafSDKPath);
    if (libraryPath.empty() && !aafSDKPath.empty()) {
        KW_LOG_WARN("aaf sdk path {} is relative and the executable's folder is unknown, not loaded", aafSDKPath);
    }
    aafWriterInstance = std::make_shared<AAFWriter>(libraryPath);
    const int32_t aafCode = aafWriterInstance->getErrorCode();
    KW_LOG_INFO("aaf sdk init : {}", aafCode);
    // A negative code drops the writer, leaving the pointer null for the rest of the engine's
    // life.
    if (aafCode < 0) aafWriterInstance.reset();
    // The status is not needed here, as R3dDecoder keeps it in _status for the decoders made
    // later.
    R3dDecoder::Init();
}

SyncSDK::~SyncSDK() {
    // Workers hold a pointer to the engine: stop the batch and let them count themselves out.
    stopImportAndWait();

    // Link sets and sync groups refer to each other through their records; cut those rings so
    // the records go with their last outside holder.
    for (const auto& record : fileList) {
        record->linkedFiles.clear();
        record->linkSource.reset();
        record->syncGroup.reset();
    }
    fileRegistry.clear();
    lastSyncInfo.clear();
    fileList.clear();
    linkMap.clear();
    groupKeyIDs.clear();
    iffyMap.clear();

    // Comes after the wait for the workers, whose decoders may still be using the RED library.
    R3dDecoder::UnInit();
    shutdownExifTool();
    KW_LOG_INFO("{}", __func__);
    Log::flush();
}

SyncSetting SyncSDK::setSetting(const SyncSetting& settings) {
    // Held until the return, so a second setSetting cannot slip in between the store and the copy
    // handed back. The inner scope must end before setting() is called: that locks settingMutex
    // again, and a std::mutex is not recursive.
    std::lock_guard<std::recursive_mutex> call(callMutex);
    {
        std::lock_guard<std::mutex> lock(settingMutex);
        currentSetting = settings;
    }
    KW_LOG_INFO(
        "syncType: {} autoReadAudioTC: {} autoSetGroup: {} isLinearTimeMode: {} keepCameraAudio: {} "
        "syncedClipsNameMode: {} addSyncInfoSuffix: {} syncedClipsMatadataMode: {} unnamedTrackSubrolePrefix: {} "
        "mxfImportAudioType: {}",
        static_cast<int32_t>(settings.syncType), settings.autoReadAudioTC, settings.autoSetGroup,
        settings.isLinearTimeMode, settings.keepCameraAudio, static_cast<int32_t>(settings.syncedClipsNameMode),
        settings.addSyncInfoSuffix, static_cast<int32_t>(settings.syncedClipsMatadataMode),
        settings.unnamedTrackSubrolePrefix, static_cast<int32_t>(settings.mxfImportAudioType));
    return setting();
}

// Takes settingMutex alone, so reading the settings does not wait for a long call that holds
// callMutex.
SyncSetting SyncSDK::setting() {
    std::lock_guard<std::mutex> lock(settingMutex);
    return currentSetting;
}
