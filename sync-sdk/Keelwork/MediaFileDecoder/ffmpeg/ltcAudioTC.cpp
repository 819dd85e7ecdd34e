/*
 * Reads LTC timecode from decoded audio channels and stores it in the shared MediaFileInfo. Each
 * chosen channel goes through decodeLtcChannel; a failure is skipped, in some cases with a log
 * line, and a success has its label shifted by the frame offset before it is stored. The
 * measuredFps pointer selects how results are stored: with it the main audio timecode is replaced
 * and the rate goes to the caller, without it further channels are added to a list.
 */
#include "MediaFileDecoder/ffmpeg/ltcAudioTC.h"

#include "MediaFileDecoder/ffmpeg/ltcDecoder.h"
#include "common/log.h"
#include "common/timecodeText.h"

#include <algorithm>
#include <cmath>
#include <span>

// These lines belong to the FFmpeg decoder's LTC reading and carry its file name.
#define LTC_LOG(level_, fmt_, ...)                                                                 \
    do {                                                                                           \
        if (const auto& ltcLogger_ = ::Log::g_log) {                                               \
            ltcLogger_->log(level_, "[{}]({}:{}): " fmt_, __func__, "ffmpegDecoder.cpp", __LINE__, \
                            __VA_ARGS__);                                                          \
        }                                                                                          \
    } while (0)
// Both macros need at least one argument after the format, because LTC_LOG puts a comma before
// __VA_ARGS__.
#define LTC_WARN(fmt_, ...) LTC_LOG(::spdlog::level::warn, fmt_, __VA_ARGS__)
#define LTC_INFO(fmt_, ...) LTC_LOG(::spdlog::level::info, fmt_, __VA_ARGS__)

namespace sync_ltc {

namespace {

void logFieldError(const FrameCheck& check, const std::string& filePath) {
    switch (check.error) {
        case FieldError::Frames:
            LTC_WARN("{} error frame({}) >= {}", filePath, check.fieldText, LTC_MAX_FPS);
            break;
        case FieldError::Seconds:
            LTC_WARN("{} error secs({}) >= 60", filePath, check.fieldText);
            break;
        case FieldError::Minutes:
            LTC_WARN("{} error min({}) >= 60", filePath, check.fieldText);
            break;
        case FieldError::Hours:
            LTC_WARN("{} error hour({}) >= 24", filePath, check.fieldText);
            break;
        case FieldError::None:
            break;
    }
}

// LTC at half the picture rate (25 in a 50 fps movie) is stored with the picture rate.
float storedRate(float measured, float pictureRate) {
    // Without a picture rate, or with nothing measured, there is no ratio to form and the measured
    // rate is returned.
    if (pictureRate > 0 && measured > 0) {
        // The larger rate is divided by the smaller, so a ratio of two counts in either direction.
        // Measured 25 with picture rate 50 gives 2 and returns 50; measured 24 with 25 gives about
        // 1.04 and returns 24.
        const double ratio = static_cast<double>(std::max(measured, pictureRate)) /
                             static_cast<double>(std::min(measured, pictureRate));
        // Rounding to four decimals absorbs small measuring errors: 1.99996 becomes 2.0, which
        // floor would otherwise turn into 1.
        const double rounded = std::round(ratio * 10000.0) / 10000.0;
        if (std::floor(rounded) == 2.0 && rounded - 2.0 < 0.0001) return pictureRate;
    }
    return measured;
}

}  // namespace

template <class T>
std::vector<std::int32_t> calculteAudioTC(const std::shared_ptr<std::vector<std::vector<T>>>& channelSamples,
                                          const std::shared_ptr<MediaFileInfo>& info, std::int32_t sampleRate,
                                          float* measuredFps, std::int32_t channel,
                                          const std::string& filePath) {
    std::vector<std::int32_t> decoded;
    // Nothing can be timed without a positive rate, so the record stays untouched and the list is
    // empty.
    if (sampleRate < 1) {
        LTC_WARN("AUDIO_LTC_INVALID_SAMPLE_RATE path: {} effectiveSampleRate: {}", filePath, sampleRate);
        return decoded;
    }
    if (!channelSamples || channelSamples->empty() || !info) return decoded;

    const auto count = static_cast<std::int32_t>(channelSamples->size());
    const std::int32_t first = channel < 0 ? 0 : channel;
    // A negative channel means all of them. With 4 channels, -1 runs 0 to 3 and 2 runs only 2; 5
    // gives last = -1, so the loop doesn't run and no index is out of range.
    const std::int32_t last = channel < 0 ? count - 1 : (channel < count ? channel : -1);
    for (std::int32_t ch = first; ch <= last; ++ch) {
        const std::vector<T>& samples = (*channelSamples)[static_cast<std::size_t>(ch)];
        // The span views the samples without copying them, and channelSamples keeps them alive
        // during the call.
        const ChannelDecode r = decodeLtcChannel(std::span<const T>(samples), sampleRate, info->frameRate);
        switch (r.status) {
            case ChannelStatus::Decoded:
                break;
            case ChannelStatus::FieldOutOfRange:
                // Here continue goes on to the next channel of the loop, so one unreadable channel
                // doesn't stop the others.
                logFieldError(r.fieldError, filePath);
                continue;
            case ChannelStatus::NoSpacing:
                LTC_WARN("{} has not 2 audioTC frame, calcute error!", filePath);
                continue;
            case ChannelStatus::RateTooLow:
                LTC_WARN("caculte audio fps({}) is < 23 !", r.measuredFps);
                continue;
            default:
                continue;
        }

        LTC_INFO("str: {}, index, {} originIndex: {} tmp: {}", r.bitText, r.frameBit, r.frameSample,
                 r.limits.bitPeriod);
        const float m = r.measuredFps;
        // The stored label is this shifted one, not r.tc as decoded. Both the measured rate and
        // the picture rate go into the shift.
        const std::string afterTC = TCSetFrameOffet(r.tc, r.offsetFrame, m, info->frameRate);
        LTC_INFO("{}, offsetFrame: {} beforeTC: {} afterTC: {} audioFPS: {} fileFPS: {}", info->sourceURL,
                 r.offsetFrame, r.tc, afterTC, m, info->frameRate);

        TimeCode& tc = info->timeCode;
        // Each decoded channel overwrites the one before, so with several the last one stays. The
        // caller gets the measured rate without the storedRate adjustment, and audioTcFPS isn't
        // changed.
        if (measuredFps) {
            *measuredFps = m;
            tc.audioTC = afterTC;
            tc.audioUbits = r.ubits;
            tc.isDFAudioTC = r.isDF;
        } else {
            const float v = storedRate(m, info->frameRate);
            // The first label found fills the main fields and later ones go to the list. A label
            // left in the record by an earlier call counts as the first, so repeated calls add to
            // the list.
            if (!tc.audioTC.empty()) {
                tc.audioTCExpand.push_back(AudioTCInfo{r.isDF, -1, -1, v, afterTC, r.ubits});
            } else {
                tc.audioTC = afterTC;
                tc.audioUbits = r.ubits;
                tc.isDFAudioTC = r.isDF;
                tc.audioTcFPS = v;
            }
        }
        // Indexes are collected in ascending order; an empty list means that no channel gave a
        // timecode.
        decoded.push_back(ch);
    }
    return decoded;
}

// The template's body is in a .cpp file, so other translation units can link only to the sample
// types instantiated here. A new sample type needs its own line below.
#define SYNC_LTC_INSTANTIATE(T)                                                                          \
    template std::vector<std::int32_t> calculteAudioTC<T>(                                                \
        const std::shared_ptr<std::vector<std::vector<T>>>&, const std::shared_ptr<MediaFileInfo>&,      \
        std::int32_t, float*, std::int32_t, const std::string&);

SYNC_LTC_INSTANTIATE(std::int16_t)
SYNC_LTC_INSTANTIATE(std::int32_t)
SYNC_LTC_INSTANTIATE(float)

#undef SYNC_LTC_INSTANTIATE

}  // namespace sync_ltc
