// The LTC side of FfmpegDecoder: which collected audio stream and channel carry LTC at import,
// and the later reading of one track's LTC at a chosen rate and frame offset.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"
#include "MediaFileDecoder/ffmpeg/ltcAudioTC.h"
#include "common/log.h"
#include "common/stringUtils.h"
#include "common/timecodeText.h"

// These lines belong to the FFmpeg decoder and carry its file name.
#define LTC_READ_ERROR(fmt_, ...)                                                                  \
    do {                                                                                           \
        if (const auto& ltcLogger_ = ::Log::g_log) {                                               \
            ltcLogger_->log(::spdlog::level::err, "[{}]({}:{}): " fmt_, __func__, "ffmpegDecoder.cpp", \
                            __LINE__, __VA_ARGS__);                                                \
        }                                                                                          \
        Log::flush();                                                                              \
    } while (0)

namespace {

// The 0-based channels of one collected stream whose LTC was decoded into the record.
std::vector<int32_t> decodeStreamLtc(const FrameData& data, const std::shared_ptr<MediaFileInfo>& info,
                                     float* measuredFps, int32_t channel, const std::string& path) {
    // The effective rate is used for all three sample types, so a caller never has to pick a rate
    // for the stream itself.
    const int32_t rate = data.sampleRateResult.effective;
    // sampleKind says which of the three sample vectors to decode. Any other kind gives an empty
    // channel list, which both callers treat as a stream without LTC.
    switch (data.sampleKind) {
        case 2: return sync_ltc::calculteAudioTC(data.int16Samples, info, rate, measuredFps, channel, path);
        case 3: return sync_ltc::calculteAudioTC(data.int32Samples, info, rate, measuredFps, channel, path);
        case 4: return sync_ltc::calculteAudioTC(data.floatSamples, info, rate, measuredFps, channel, path);
        default: return {};
    }
}

// True when one rate is twice the other (to four decimals): LTC at half the picture rate.
bool isHalfPictureRate(float ltcRate, float pictureRate) {
    // The negated comparisons turn away NaN as well as zero and negative rates, so the division
    // below cannot divide by zero.
    if (!(pictureRate > 0) || !(ltcRate > 0)) {
        return false;
    }
    const double ratio =
        static_cast<double>(std::max(ltcRate, pictureRate)) / static_cast<double>(std::min(ltcRate, pictureRate));
    // Rounding first lets a ratio such as 1.99997 count as 2. For 59.94 and 29.97 the ratio is 2.0
    // and the answer is true; for 60 and 29.97 it is about 2.002, which leaves 0.002 over and
    // gives false.
    const double rounded = std::round(ratio * 10000.0) / 10000.0;
    return std::floor(rounded) == 2.0 && rounded - 2.0 < 0.0001;
}

// Result of parseLabelFields. The values may be used only while error is empty, because parsing
// stops at the first bad field and leaves the later ones at 0.
struct LabelFields {
    int64_t values[4] = {};
    std::string error;  // the field that is not a number
};

// The four fields of a label as numbers; a number beyond 64 bits throws std::out_of_range.
LabelFields parseLabelFields(const std::vector<std::string>& fields) {
    // The loop reads indexes 0 to 3 without checking the size, so the caller must pass at least
    // four fields.
    LabelFields out;
    for (size_t i = 0; i < 4; ++i) {
        const std::string& text = fields[i];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out.values[i]);
        if (error == std::errc::result_out_of_range) {
            throw std::out_of_range("time code field out of range: " + text);
        }
        // The end check rejects text with a number in front, such as "12x". An empty field fails
        // through the error code.
        if (error != std::errc() || end != text.data() + text.size()) {
            out.error = "not a number: \"" + text + "\"";
            return out;
        }
    }
    return out;
}

}  // namespace

// Decodes each stream in frameDataList. The first channel found becomes the record's main LTC
// channel if it has none yet, and each further channel goes to the next audioTCExpand entry. With
// channels {0, 2} in the first stream, the main channel is 1 and the first extra one is 3.
void FfmpegDecoder::recordAudioTimecode(const std::shared_ptr<MediaFileInfo>& info) {
    TimeCode& tc = info->timeCode;
    size_t next = 0;  // the audioTCExpand entry the next extra channel describes
    for (size_t d = 0; d < frameDataList.size(); ++d) {
        // Channel -1 asks for all channels, the value readAudioTC also gets from its channelID 0.
        // The measured rate is not needed here.
        const std::vector<int32_t> channels = decodeStreamLtc(frameDataList[d], info, nullptr, -1, filePath);
        if (channels.empty() || tc.audioTC.empty()) {
            continue;
        }
        // Collected streams and audio tracks are paired by position. A stream beyond the last
        // track still fills the timecode fields but marks no track.
        AudioTrack* track = d < info->audioTracks.size() ? &info->audioTracks[d] : nullptr;
        size_t firstExtra = 0;
        // -1 means that no main channel is recorded. Once one is, firstExtra stays 0 and all
        // channels of later streams count as extra.
        if (tc.audioChannelID == -1) {
            tc.audioTrackID = frameDataList[d].avStreamIndex;
            tc.audioChannelID = channels[0] + 1;
            if (track != nullptr) {
                // Despite its name, channelMuteMask receives a 1-based channel number here, not a
                // set of bits.
                track->channelMuteMask = static_cast<int16_t>(channels[0] + 1);
            }
            firstExtra = 1;
        }
        for (size_t i = firstExtra; i < channels.size(); ++i) {
            if (next < tc.audioTCExpand.size()) {
                tc.audioTCExpand[next].audioTrackID = static_cast<int32_t>(d);
                tc.audioTCExpand[next].audioChannelID = channels[i] + 1;
            }
            if (track != nullptr) {
                track->channelMuteMaskExpand.push_back(static_cast<int16_t>(channels[i] + 1));
            }
            // The counter moves on even when audioTCExpand has no entry left, and the track's own
            // list above still gets the channel.
            ++next;
        }
    }
}

// Reads packets again without a picture, takes the first requested stream that yields LTC,
// rescales the frame field of its label from the measured rate to the wanted one, and then applies
// the offset.
std::string FfmpegDecoder::readAudioTC(const std::shared_ptr<MediaFileInfo>& info, int32_t trackID,
                                       int32_t channelID, int32_t offset) {
    if (!info) {
        return "";
    }
    TimeCode& tc = info->timeCode;
    // A reading that fails leaves the label read before (at import or by an earlier reading).
    struct KeepEarlierLabelOnFailure {
        std::string& label;
        std::string earlier;
        // The destructor runs on every way out, so the early returns need no restoring code. They
        // return "" while the record keeps its earlier label.
        ~KeepEarlierLabelOnFailure() {
            if (label.empty()) {
                label = std::move(earlier);
            }
        }
    } keep{tc.audioTC, tc.audioTC};
    // This must come after keep has copied the old label. From here on, an empty audioTC means
    // that this call has decoded nothing.
    tc.audioTC.clear();
    AVFormatContext* ctx = formatContext.get();
    if (ctx == nullptr) {
        return "";
    }

    // The constructor has already filled this list, so appending without clearing would double its
    // entries.
    audioStreamIndexes.clear();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audioStreamIndexes.push_back(static_cast<int32_t>(i));
        }
    }
    // trackID is 1-based, so a value equal to the list size is still valid. With two audio
    // streams, 0, 1 and 2 pass and 3 is rejected.
    if (trackID < 0 || static_cast<size_t>(trackID) > audioStreamIndexes.size()) {
        return "";
    }
    const std::vector<int32_t> streams =
        trackID == 0 ? audioStreamIndexes : std::vector<int32_t>{audioStreamIndexes[static_cast<size_t>(trackID - 1)]};
    // With readFirstFrame false no video decoder is opened, so the sizes 360 and 200 have no
    // effect.
    const std::vector<FrameData> collected = readAudioTrackDataAndFirstFrame(ctx, streams, false, info, 360, 200);

    float measured = -1;
    for (size_t k = 0; k < collected.size(); ++k) {
        const std::vector<int32_t> channels = decodeStreamLtc(collected[k], info, &measured, channelID - 1, filePath);
        if (channels.empty() || tc.audioTC.empty()) {
            continue;
        }
        // A main channel found at import is kept, even when this reading used another one.
        if (tc.audioChannelID == -1) {
            tc.audioTrackID = collected[k].avStreamIndex;
            tc.audioChannelID = channels[0] + 1;
            const size_t position = trackID == 0 ? k : static_cast<size_t>(trackID - 1);
            if (position < info->audioTracks.size()) {
                info->audioTracks[position].channelMuteMask = static_cast<int16_t>(channels[0] + 1);
            }
        }
        // Stopping at the first stream with LTC keeps the label and the measured rate from the
        // same stream.
        break;
    }
    if (tc.audioTC.empty() || !(measured > 0)) {
        return "";
    }

    const float pictureRate = info->frameRate;
    const float requested = tc.audioTcFPS;
    float labelRate = measured;
    // LTC that runs at half the picture rate is treated as running at the picture rate. With 25
    // measured, a 50 picture and 25 requested, both rates become 50, so the scaling below leaves
    // the frame number as it is.
    if (isHalfPictureRate(labelRate, pictureRate)) {
        if (std::fabs(labelRate - requested) < 0.01f) {
            tc.audioTcFPS = pictureRate;
        }
        labelRate = pictureRate;
    }
    // This follows the half-rate step, so a caller that requested no rate gets the adjusted one.
    if (requested <= 0.01f) {
        tc.audioTcFPS = labelRate;
    }

    const std::vector<std::string> fields = SplitString(tc.audioTC, ":");
    if (fields.size() == 4) {
        const LabelFields parsed = parseLabelFields(fields);
        if (!parsed.error.empty()) {
            std::cerr << "invalid time code" << std::endl;
            LTC_READ_ERROR("invalid time code msg: {}", parsed.error);
            // Emptying the label lets keep put the earlier one back.
            tc.audioTC.clear();
            return "";
        }
        const int64_t* v = parsed.values;
        const float x = tc.audioTcFPS * static_cast<float>(v[3]) / labelRate;
        float whole = 0;
        const float fraction = std::modf(x, &whole);
        // Going from 25 to 24, frame 5 gives 4.8 and becomes 5, while frame 10 gives 9.6 and stays
        // 9. The threshold also catches float results that land just below a whole number.
        const auto frames = static_cast<int64_t>(whole) + (fraction > 0.7f ? 1 : 0);
        const std::string label = fmt::format("{:02}:{:02}:{:02}:{:02}", v[0], v[1], v[2], frames);
        // The offset comes after the conversion, so it counts frames at audioTcFPS. A label
        // without exactly four fields skips this block and is returned as decoded.
        tc.audioTC = TCSetFrameOffet(label, offset, tc.audioTcFPS, 0);
    }
    return tc.audioTC;
}
