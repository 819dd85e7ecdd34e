// The abstract media decoder: turns one file into one MediaFileInfo record.
//
// A decoder is made for one file, used by one thread and dropped after one probe or one
// LTC reading. The engine's import workers each make their own, so several run at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/define.h"

class DecoderBase {
public:
    virtual ~DecoderBase() = default;

    // Fills info from the decoder's file; 0 on success, a non-zero code on failure.
    virtual int32_t getMediaFileInfo(const std::shared_ptr<MediaFileInfo>& info, int32_t firstFrameWidth,
                                     int32_t firstFrameHeight, bool readAudioTC, MXFImportAudioType type) = 0;

    // Why the last getMediaFileInfo failed, in words for a log line; "" when unknown.
    virtual std::string failureReason() const { return {}; }

    // LTC label of one audio track and channel; "" when the decoder reads no LTC.
    virtual std::string readAudioTC(const std::shared_ptr<MediaFileInfo>& info, int32_t trackID,
                                    int32_t channelID, int32_t offset);

    // Sets file, sourceURL, the creation dates and fileSize from the file system; always 1.
    int32_t setFileProperty(const std::shared_ptr<MediaFileInfo>& info, const std::string& path);

    // Byte size of path, 0 when it cannot be read.
    int64_t getFileSize(const std::string& path);
};

// Local creation time of path as "%Y-%m-%d %H:%M:%S"; "" when the file cannot be read, in which
// case utc is left alone. Otherwise utc receives the same instant as "%Y-%m-%dT%H:%M:%SZ".
std::string getFileCreationTime(const std::string& path, std::string& utc);
