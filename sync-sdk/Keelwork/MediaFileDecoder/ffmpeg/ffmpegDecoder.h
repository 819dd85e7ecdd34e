// The decoder for every file FFmpeg can open: movies, MXF, WAV/BWF and other audio.
//
// The constructor opens the container and reads its stream information; getMediaFileInfo then
// fills a record step by step (file system, ExifTool, streams, BWF chunks, container tags,
// embedded XML, file timecode, first frame and LTC, MediaInfo as a last resort). One thread
// uses a decoder; several decoders run in parallel on different files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaFileDecoder/base/decoderBase.h"
#include "MediaFileDecoder/ffmpeg/audioCollector.h"
#include "MediaFileDecoder/ffmpeg/ffmpegHandles.h"

class FfmpegDecoder : public DecoderBase {
public:
    // Values of probeState.
    static constexpr int32_t kReady = 1;
    static constexpr int32_t kOpened = 0;
    static constexpr int32_t kNoStreamInfo = 2;
    static constexpr int32_t kNotOpened = 3;

    explicit FfmpegDecoder(const char* path);
    ~FfmpegDecoder() override;
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    int32_t getMediaFileInfo(const std::shared_ptr<MediaFileInfo>& info, int32_t firstFrameWidth,
                             int32_t firstFrameHeight, bool readAudioTC, MXFImportAudioType type) override;
    // The LTC of audio track trackID (1-based container audio stream, 0 = all) on channel
    // channelID (1-based, 0 = all), converted to the rate the caller left in
    // info->timeCode.audioTcFPS (0 = the measured one) and moved by offset frames. Returns the
    // label, also stored in audioTC; "" when none was read, in which case the label read before
    // stays in the record. Records the LTC track and channel when the record has none yet.
    std::string readAudioTC(const std::shared_ptr<MediaFileInfo>& info, int32_t trackID, int32_t channelID,
                            int32_t offset) override;
    std::string failureReason() const override { return failure; }

    // Container and streams into the record; returns the container indexes of the audio
    // streams that became audio tracks, in audioTracks order.
    std::vector<int32_t> getFFmpegVideoAudioBaseInfo(const std::shared_ptr<MediaFileInfo>& info);

    // Clockwise display rotation of a video stream (0, 90, 180 or 270) from its display
    // matrix or its "rotate" tag.
    int32_t displayRotationForStream(int32_t streamIndex);

    // The file's duration in seconds from the MediaInfo library; false when it has none.
    bool getFileInfoByMediaInfo(const std::string& path, double& duration);

    // One pass over the opening packets: the thumbnail (two key pictures) when readFirstFrame
    // is set, and the samples of the requested audio streams.
    std::vector<FrameData> readAudioTrackDataAndFirstFrame(AVFormatContext* ctx,
                                                           const std::vector<int32_t>& streamIndexes,
                                                           bool readFirstFrame,
                                                           const std::shared_ptr<MediaFileInfo>& info,
                                                           int32_t firstFrameWidth, int32_t firstFrameHeight);

    // The pass with thumbnail, then the LTC of the collected streams into the record.
    void getAudioTCAndFirstFrame(const std::shared_ptr<MediaFileInfo>& info,
                                 const std::vector<int32_t>& streamIndexes, int32_t firstFrameWidth,
                                 int32_t firstFrameHeight);

    // Which audio track and channel of frameDataList carry LTC, written into the record.
    void recordAudioTimecode(const std::shared_ptr<MediaFileInfo>& info);

    const std::string& path() const { return filePath; }
    AVFormatContext* container() const { return formatContext.get(); }
    int32_t state() const { return probeState; }
    int32_t lastError() const { return errorCode; }
    int32_t videoStream() const { return videoStreamIndex; }
    const std::vector<int32_t>& audioStreams() const { return audioStreamIndexes; }
    const std::vector<int32_t>& otherStreams() const { return otherStreamIndexes; }
    const std::vector<FrameData>& frameData() const { return frameDataList; }

private:
    std::string filePath;
    ffmpeg_handles::InputPtr formatContext;
    int32_t probeState = kNotOpened;
    int32_t errorCode = 0;
    std::string failure;
    int32_t videoStreamIndex = -1;
    std::vector<int32_t> audioStreamIndexes;
    std::vector<int32_t> otherStreamIndexes;
    MXFImportAudioType mxfImportAudioType = MXFImportAudioType::All;
    std::vector<FrameData> frameDataList;
};

// Clockwise rotation from the text of a "rotate" tag: 0 when the text is not a decimal number
// (nothing read, trailing text, out of range); empty when the number is not finite or not
// within one degree of a quarter turn.
std::optional<int32_t> rotationFromTag(const std::string& text);

// Snaps a clockwise angle in [0, 360) to the nearest quarter turn when it lies within one
// degree of it; empty otherwise.
std::optional<int32_t> snapToQuarterTurn(double degrees);
