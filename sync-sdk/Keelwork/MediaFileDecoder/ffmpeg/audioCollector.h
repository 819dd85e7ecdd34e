// The audio side of the decoder's packet pass: decodes the requested audio streams and keeps
// their samples channel by channel, for the LTC reader.
//
// The pass (FfmpegDecoder::readAudioTrackDataAndFirstFrame) owns the packet loop and the
// thumbnail; it hands every packet it reads to the collector and takes the samples at the end.
// Samples are kept exactly as decoded (16-bit, 32-bit or float, by the stream's sample format)
// together with each stream's effective sample rate. A sample-format or channel-count change
// inside a stream stops the collection of all streams; what was gathered stays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include "MediaFileDecoder/ffmpeg/effectiveSampleRate.h"

class FfmpegDecoder;

// Samples of one requested audio stream. Copies share the sample vectors.
struct FrameData {
    // 0 nothing collected, 2 int16, 3 int32, 4 float.
    int32_t sampleKind = 0;
    std::shared_ptr<std::vector<std::vector<int16_t>>> int16Samples;
    std::shared_ptr<std::vector<std::vector<int32_t>>> int32Samples;
    std::shared_ptr<std::vector<std::vector<float>>> floatSamples;
    int32_t avStreamIndex = -1;   // -1 when the requested index does not exist
    int32_t uiTrackOrdinal = -1;  // 1-based position among the container's audio streams
    EffectiveSampleRateResult sampleRateResult;
};

class AudioCollector {
public:
    // Opens the decoders of the requested streams of ctx, the decoder's container.
    AudioCollector(FfmpegDecoder& decoder, AVFormatContext* ctx, const std::vector<int32_t>& streamIndexes);
    ~AudioCollector();
    AudioCollector(const AudioCollector&) = delete;
    AudioCollector& operator=(const AudioCollector&) = delete;

    // No stream was requested: the pass may stop once the thumbnail is made.
    bool empty() const;

    // Every packet the pass reads, of any stream.
    void addPacket(const AVPacket& packet);

    // After the last packet: one entry per requested stream, in request order.
    std::vector<FrameData> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};
