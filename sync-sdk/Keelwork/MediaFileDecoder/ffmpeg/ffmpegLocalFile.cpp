/*
 * Both open functions turn the path into a URL with fileUrl, put the protocol whitelist into an
 * options dictionary and pass the two to FFmpeg. An unusable path therefore fails before any
 * dictionary is allocated. Errors come back as negative FFmpeg codes.
 */
#include "MediaFileDecoder/ffmpeg/ffmpegLocalFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "common/log.h"

namespace ffmpeg_local {

namespace {

constexpr const char* kWhitelistKey = "protocol_whitelist";
constexpr const char* kFileProtocol = "file";

bool setWhitelist(AVDictionary** options) { return av_dict_set(options, kWhitelistKey, kFileProtocol, 0) >= 0; }

// "file:" and the absolute form of path; "" for an empty path or when the working folder is
// unknown.
std::string fileUrl(const std::string& path) {
    if (path.empty()) return "";
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return "";
    return std::string(kFileProtocol) + ":" + absolute.string();
}

}  // namespace

int openInput(ffmpeg_handles::InputPtr& input, const std::string& path, AVDictionary** options) {
    const std::string url = fileUrl(path);
    if (url.empty()) return AVERROR(ENOENT);
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // status() follows symbolic links, so a link to a regular file passes. A path that is missing
    // or can't be examined also passes, which leaves FFmpeg to report the error.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        KW_LOG_WARN("not a regular file, not opened: {}", path);
        return AVERROR(EINVAL);
    }

    AVDictionary* own = nullptr;
    // A caller's dictionary gains the whitelist entry and stays the caller's to free. Only own is
    // freed here, and it is still null when the caller passed options.
    AVDictionary** passed = options != nullptr ? options : &own;
    if (!setWhitelist(passed)) {
        av_dict_free(&own);
        return AVERROR(ENOMEM);
    }
    AVFormatContext* raw = nullptr;
    const int result = avformat_open_input(&raw, url.c_str(), nullptr, passed);
    av_dict_free(&own);
    // FFmpeg frees the context itself when opening fails, so input changes only on success.
    if (result >= 0) input.reset(raw);
    return result;
}

int openOutput(AVIOContext** io, const std::string& path) {
    const std::string url = fileUrl(path);
    if (url.empty()) return AVERROR(ENOENT);
    AVDictionary* options = nullptr;
    if (!setWhitelist(&options)) return AVERROR(ENOMEM);
    const int result = avio_open2(io, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    return result;
}

}  // namespace ffmpeg_local
