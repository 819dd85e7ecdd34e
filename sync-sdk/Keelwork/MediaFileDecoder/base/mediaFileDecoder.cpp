/*
 * Routes probing and timecode reads to one decoder, fixed at construction from the path text
 * alone. RED clips get the R3D decoder and other paths the FFmpeg one. The forwarding methods log
 * and return -1 or an empty string when no decoder is held.
 */
#include "MediaFileDecoder/base/mediaFileDecoder.h"

#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"
#include "MediaFileDecoder/r3d/r3dDecoder.h"
#include "common/log.h"

bool isRedClipPath(const std::string& path) {
    // The match is case sensitive and may sit anywhere in the extension: "a.R3D" and "a.r3dx"
    // count as RED clips, while the mixed form "a.r3D" does not.
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    return extension.find("R3D") != std::string::npos || extension.find("r3d") != std::string::npos;
}

MediaFileDecoder::MediaFileDecoder(const std::string& path) {
    if (isRedClipPath(path)) {
        decoder = std::make_shared<R3dDecoder>(path);
    } else {
        decoder = std::make_shared<FfmpegDecoder>(path.c_str());
    }
}

int32_t MediaFileDecoder::getMediaFileInfo(const std::shared_ptr<MediaFileInfo>& info, int32_t firstFrameWidth,
                                           int32_t firstFrameHeight, bool readAudioTC, MXFImportAudioType type) {
    if (!decoder) {
        KW_LOG_WARN("not init or init fail. fileUrl: {}, width: {} height: {} readAudioTC: {}, type: {}",
                    info ? info->sourceURL : std::string(), firstFrameWidth, firstFrameHeight, readAudioTC,
                    static_cast<int32_t>(type));
        return -1;
    }
    return decoder->getMediaFileInfo(info, firstFrameWidth, firstFrameHeight, readAudioTC, type);
}

std::string MediaFileDecoder::readAudioTC(const std::shared_ptr<MediaFileInfo>& info, int32_t trackID,
                                          int32_t channelID, int32_t offset) {
    if (!decoder) {
        KW_LOG_WARN("not init or init fail. fileUrl: {}, trackID: {} channelID: {} offset: {}",
                    info ? info->sourceURL : std::string(), trackID, channelID, offset);
        return "";
    }
    return decoder->readAudioTC(info, trackID, channelID, offset);
}

std::string MediaFileDecoder::failureReason(int32_t code) const {
    // The decoder's own explanation wins. Only when it is empty does the code appear, so -1 reads
    // "not readable as media (code -1)".
    std::string reason = decoder ? decoder->failureReason() : std::string();
    return reason.empty() ? "not readable as media (code " + std::to_string(code) + ")" : reason;
}
