// The one way the engine reaches media probing: picks the decoder for a path and forwards to it.
//
// Made on the caller's stack for one getMediaFileInfo or one readAudioTC; the open file goes
// with it. Not shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MediaFileDecoder/base/decoderBase.h"

class MediaFileDecoder {
public:
    explicit MediaFileDecoder(const std::string& path);

    int32_t getMediaFileInfo(const std::shared_ptr<MediaFileInfo>& info, int32_t firstFrameWidth,
                             int32_t firstFrameHeight, bool readAudioTC, MXFImportAudioType type);
    std::string readAudioTC(const std::shared_ptr<MediaFileInfo>& info, int32_t trackID, int32_t channelID,
                            int32_t offset);
    // Why getMediaFileInfo failed; never empty.
    std::string failureReason(int32_t code) const;

    std::shared_ptr<DecoderBase> decoder;
};

// True when the extension (the text after the last ".", or the whole path without one)
// contains "R3D" or "r3d"; such paths are RED clips.
bool isRedClipPath(const std::string& path);
