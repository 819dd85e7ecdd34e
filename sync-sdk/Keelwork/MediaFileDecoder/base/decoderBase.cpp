/*
 * Supplies the file-system facts of a media record, namely name, path, size and creation time;
 * setFileProperty gathers them through the two lookup functions, which report failure as 0 or an
 * empty string.
 */
#include "MediaFileDecoder/base/decoderBase.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <iostream>

namespace {

// Birth time when the file system keeps one, else the last modification time.
bool fileCreationSeconds(const std::string& path, time_t& seconds) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) {
        return false;
    }
    // statx can succeed without a birth time, so the returned mask decides, not the call's result.
    seconds = (sx.stx_mask & STATX_BTIME) ? static_cast<time_t>(sx.stx_btime.tv_sec)
                                          : static_cast<time_t>(sx.stx_mtime.tv_sec);
    return true;
}

std::string formatTime(const std::tm& tm, const char* format) {
    char text[80] = {};
    // strftime returns 0 when the text does not fit, which gives an empty string.
    const size_t length = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, length);
}

}  // namespace

std::string DecoderBase::readAudioTC(const std::shared_ptr<MediaFileInfo>&, int32_t, int32_t, int32_t) { return ""; }

int32_t DecoderBase::setFileProperty(const std::shared_ptr<MediaFileInfo>& info, const std::string& path) {
    // Either slash counts, on any platform: "D:\day1\a.mov" splits at index 7 and leaves "a.mov".
    const size_t separator = path.find_last_of("/\\");
    info->file = separator == std::string::npos ? path : path.substr(separator + 1);
    info->sourceURL = path;
    info->fileCreationDate = getFileCreationTime(path, info->fileCreationDateUTC);
    info->fileSize = static_cast<uint64_t>(getFileSize(path));
    return 1;
}

int64_t DecoderBase::getFileSize(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return 0;
    }
    return static_cast<int64_t>(st.st_size);
}

std::string getFileCreationTime(const std::string& path, std::string& utc) {
    time_t seconds = 0;
    if (!fileCreationSeconds(path, seconds)) {
        return "";
    }
    std::tm local {};
    // The _r form fills our own tm; localtime's shared buffer could be overwritten by another
    // import worker.
    if (localtime_r(&seconds, &local) == nullptr) {
        return "";
    }
    const std::string text = formatTime(local, "%Y-%m-%d %H:%M:%S");
    std::cout << "create date: " << text << '\n';
    std::tm universal {};
    // If this conversion fails, utc keeps the caller's value and the local text is still returned.
    if (gmtime_r(&seconds, &universal) != nullptr) {
        utc = formatTime(universal, "%Y-%m-%dT%H:%M:%SZ");
    }
    return text;
}
