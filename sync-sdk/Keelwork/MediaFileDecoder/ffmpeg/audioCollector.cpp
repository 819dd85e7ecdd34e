// Placeholder for the audio side of the packet pass and for LTC reading: collects no samples,
// so a probe finds no LTC and readAudioTC answers "". The LTC reader replaces this file.
#include "MediaFileDecoder/ffmpeg/audioCollector.h"

#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"

struct AudioCollector::State {
    std::vector<int32_t> streamIndexes;
};

AudioCollector::AudioCollector(FfmpegDecoder&, AVFormatContext*, const std::vector<int32_t>& streamIndexes)
    : state_(std::make_unique<State>(State{streamIndexes})) {}

AudioCollector::~AudioCollector() = default;

bool AudioCollector::empty() const { return state_->streamIndexes.empty(); }

void AudioCollector::addPacket(const AVPacket&) {}

std::vector<FrameData> AudioCollector::finish() { return {}; }

void FfmpegDecoder::recordAudioTimecode(const std::shared_ptr<MediaFileInfo>&) {}

std::string FfmpegDecoder::readAudioTC(const std::shared_ptr<MediaFileInfo>&, int32_t, int32_t, int32_t) {
    return "";
}
