#include "AAF/aafwriter.h"

#include "common/appPaths.h"
#include "common/log.h"
#include "common/timecodeMath.h"

namespace {

constexpr int32_t kLibraryUnavailable = -1;
constexpr const char* kLibraryUnavailableText = "AAF library not available in this build";
constexpr const char* kFallbackLibrary = "libcom-api.dylib";

}  // namespace

AAFWriter::AAFWriter(const std::string& aafSDKPath) : errorCode_(kLibraryUnavailable) {
    KW_LOG_INFO("aaf load path: {}", aafSDKPath);
    KW_LOG_INFO("aaf load path: {}", GetBoundleExecutablePath() + kFallbackLibrary);
    KW_LOG_WARN("aafwriter line: {} error_code: {} message: {}", __LINE__, errorCode_, kLibraryUnavailableText);
}

AAFWriter::~AAFWriter() = default;

int32_t AAFWriter::getErrorCode() const { return errorCode_; }

int32_t AAFWriter::newFile(const std::string& filePath, const char* productVersion, const char* productName,
                           const char* companyName) {
    KW_LOG_INFO("begine filePath: {} productVersion: {} pruductName: {} companyName: {}", filePath,
                productVersion ? productVersion : "", productName ? productName : "",
                companyName ? companyName : "");
    KW_LOG_INFO("error_code: {}", errorCode_);
    return errorCode_;
}

int32_t AAFWriter::writeData(const SyncInfo&, const std::string&, float fps, bool, bool isDF, AAFType) {
    if (!sync_timecode::rate_from_float(fps, isDF)) {
        errorCode_ = -1;
        return -1;
    }
    return errorCode_;
}

int32_t AAFWriter::closeFile() { return errorCode_; }
