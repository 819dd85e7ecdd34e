// The four exports of the engine object: each checks the target name and hands the last
// sync result to its timeline writer.
#include "exportDispatch.h"

#include "AAF/aafwriter.h"
#include "SyncSDK.h"
#include "common/log.h"
#include "common/stringUtils.h"
#include "engineErrors.h"

#include "FcpXML/fcpxmlmaker.h"
#include "XML/xmlmaker.h"

namespace keelwork_export {

// Takes the part of the file name before ext as the timeline's name: "/a/show.fcpxml" has begin 3
// and the extension at 7, which gives "show". The match is case-sensitive, and nullopt means ext
// occurs nowhere in the path.
std::optional<std::string> timelineName(const std::string& path, const std::string& ext) {
    if (path.size() < ext.size()) return std::nullopt;
    // Both kinds of slash count as separators, whatever the platform.
    const size_t sep = path.find_last_of("/\\");
    const size_t begin = sep == std::string::npos ? 0 : sep + 1;
    // The file's own name first: a folder such as a ".fcpxml-" staging folder must not decide.
    const size_t own = path.find(ext, begin);
    // The first match decides and need not be at the end: "show.xml.bak" with ".xml" also gives
    // "show".
    if (own != std::string::npos) return path.substr(begin, own - begin);
    if (path.find(ext) == std::string::npos) return std::nullopt;
    // Reached when ext occurs only before the file name, as in "/x.fcpxml-tmp/show"; the file name
    // is then kept whole.
    return path.substr(begin);
}

}  // namespace keelwork_export

namespace {

void tell(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}

// What an exception that ended an export says; the engine's own log has the details.
void tellCaught(std::string* reason) {
    // Rethrows the current exception to learn its type, so this may be called only from inside a
    // catch block.
    try {
        throw;
    } catch (const std::exception& error) {
        tell(reason, error.what());
    } catch (...) {
        tell(reason, "internal error");
    }
}

// FCPXML and DaVinci share every step but the log line and the version.
int32_t saveFcp(const SyncInfo& info, const SyncSetting& setting, const std::string& filePath, float fps,
                int32_t width, int32_t height, int32_t audioRate, bool isDF, bool isInterlacedScanning,
                int32_t version, bool includeSyncedClips, std::string* reason) {
    // Checked before the maker exists, so a refused name returns -1 with nothing written.
    const auto name = keelwork_export::timelineName(filePath, ".fcpxml");
    if (!name) {
        KW_LOG_WARN("not fcpxml");
        tell(reason, "the file name does not end in .fcpxml");
        return -1;
    }
    // The number is cast as given, without a range check here; saveAsDaVinci's constant takes the
    // same way.
    FcpXMLMaker maker(static_cast<FcpXMLVersion>(version));
    const int32_t result = keelwork_export::writeFcpXML(maker, info, filePath, *name, fps, width, height, audioRate,
                                                        isDF, isInterlacedScanning, setting.isLinearTimeMode,
                                                        setting.syncType != SyncType::TC, includeSyncedClips);
    // The maker is destroyed on return, so its reason has to be copied out now.
    if (result != 0) tell(reason, maker.failureReason());
    return result;
}

}  // namespace

int32_t SyncSDK::saveAsAAF(const std::string& filePath, float compositionRate, bool isDF, int32_t type,
                           std::string* reason) {
    // Held until the return, so exports sharing callMutex cannot overlap while they read
    // lastSyncInfo. Being recursive, it lets a thread that already holds it enter again.
    std::lock_guard<std::recursive_mutex> call(callMutex);
    try {
        KW_LOG_INFO("path: {} fps: {} isDF: {} type: {}", filePath, compositionRate, isDF, type);
        const auto name = keelwork_export::timelineName(filePath, ".aaf");
        if (!name) {
            KW_LOG_WARN("isn't aaf file");
            tell(reason, "the file name does not end in .aaf");
            return -1;
        }
        // A missing aafWriterInstance is passed on as a null pointer; the choice of reason below
        // allows for that case.
        const int32_t result = keelwork_export::writeAAF(aafWriterInstance.get(), lastSyncInfo, filePath, *name,
                                                         compositionRate, setting().isLinearTimeMode, isDF, type);
        KW_LOG_INFO("finish error_code: {}", result);
        // Only negative codes count as failure here, while the other exports treat every nonzero
        // result as one. A positive code is returned without a reason.
        if (result < 0) {
            // The reason falls back in steps: the writer's own text, then the message for the
            // code, then the bare number, as in "AAF error -5". The caller therefore never gets an
            // empty reason for a negative result.
            std::string why = aafWriterInstance ? aafWriterInstance->getErrorReason() : "the AAF library is not loaded";
            if (why.empty()) why = getErrorCodeMessage(result);
            if (why.empty()) why = "AAF error " + std::to_string(result);
            KW_LOG_ERROR("aaf export failed: {}", why);
            tell(reason, why);
        }
        return result;
    } catch (...) {
        // Logging and tellCaught can both rethrow the same exception, because it stays current
        // until this handler ends. The caller sees -1, as for a refused name, and only the reason
        // tells the two apart.
        SYNC_SDK_LOG_CAUGHT();
        tellCaught(reason);
        return -1;
    }
}

int32_t SyncSDK::saveAsFcpXML(const std::string& filePath, float fps, int32_t width, int32_t height,
                              int32_t audioRate, bool isDF, bool isInterlacedScanning, int32_t version,
                              bool includeSyncedClips, std::string* reason) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    try {
        KW_LOG_INFO(
            "path: {} fps: {} width: {} height: {} audioRate: {} isDF: {} isInterlacedScanning: {} vesion: {} "
            "includeSyncedClips: {}",
            filePath, fps, width, height, audioRate, isDF, isInterlacedScanning, version, includeSyncedClips);
        // The lock taken above also covers this call, so lastSyncInfo can be passed on without a
        // copy being made here.
        return saveFcp(lastSyncInfo, setting(), filePath, fps, width, height, audioRate, isDF, isInterlacedScanning,
                       version, includeSyncedClips, reason);
    } catch (...) {
        SYNC_SDK_LOG_CAUGHT();
        tellCaught(reason);
        return -1;
    }
}

int32_t SyncSDK::saveAsDaVinci(const std::string& filePath, float fps, int32_t width, int32_t height,
                               int32_t audioRate, bool isDF, bool isInterlacedScanning, bool includeSyncedClips,
                               std::string* reason) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    try {
        KW_LOG_INFO(
            "path: {} fps: {} width: {} height: {} audioRate: {} isDF: {} isInterlacedScanning: {} vesion: Davinci "
            "includeSyncedClips: {}",
            filePath, fps, width, height, audioRate, isDF, isInterlacedScanning, includeSyncedClips);
        // Passed in place of a caller's version, and turned into an FcpXMLVersion by saveFcp.
        constexpr int32_t kDaVinci = 100;
        return saveFcp(lastSyncInfo, setting(), filePath, fps, width, height, audioRate, isDF, isInterlacedScanning,
                       kDaVinci, includeSyncedClips, reason);
    } catch (...) {
        SYNC_SDK_LOG_CAUGHT();
        tellCaught(reason);
        return -1;
    }
}

int32_t SyncSDK::saveAsXML(const std::string& filePath, float fps, int32_t width, int32_t height, int32_t audioRate,
                           bool isDF, int32_t type, bool includeSyncedClips, std::string* reason) {
    std::lock_guard<std::recursive_mutex> call(callMutex);
    try {
        // The converted path is used for the log and for writing, while the timeline name below is
        // cut from the original filePath and so keeps its encoding. Converting inside the try
        // turns an exception from it into -1.
        const std::string localPath = Utf8StringToLocalString(filePath);
        KW_LOG_INFO("path: {} fps: {} width: {} height: {} audioRate: {} isDF: {} type: {} includeSyncedClips: {}",
                    localPath, fps, width, height, audioRate, isDF, type, includeSyncedClips);
        const auto name = keelwork_export::timelineName(filePath, ".xml");
        if (!name) {
            tell(reason, "the file name does not end in .xml");
            return -1;
        }
        // Created only once the name is accepted; type is cast without a range check here.
        XmlMaker maker(static_cast<XMLType>(type));
        const int32_t result = keelwork_export::writeXmeml(maker, lastSyncInfo, localPath, *name, fps, width, height,
                                                           audioRate, isDF, includeSyncedClips,
                                                           setting().isLinearTimeMode);
        // Read while the maker still exists; a result of 0 leaves the caller's reason as it was.
        if (result != 0) tell(reason, maker.failureReason());
        return result;
    } catch (...) {
        SYNC_SDK_LOG_CAUGHT();
        tellCaught(reason);
        return -1;
    }
}
