/*
 * Turns the packets of the requested audio streams into one sample vector per channel and measures
 * each stream's sample rate on the way. The constructor makes one entry per requested index.
 * addPacket then finds the entry a packet belongs to, drains its decoder through extract and
 * reports the sample count to the rate estimator. finish releases the decoders and hands the
 * entries over, so it has to be the last call. One flag in the state is shared by all entries and
 * turns later packets away once a stream no longer fits its declared format or channels.
 */
#include "MediaFileDecoder/ffmpeg/audioCollector.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"
#include "common/log.h"

// These lines belong to the FFmpeg decoder's pass and carry its file name.
#define PASS_LOG(level_, fmt_, ...)                                                                \
    do {                                                                                           \
        if (const auto& passLogger_ = ::Log::g_log) {                                              \
            passLogger_->log(level_, "[{}]({}:{}): " fmt_, __func__, "ffmpegDecoder.cpp", __LINE__, \
                             __VA_ARGS__);                                                         \
        }                                                                                          \
    } while (0)
#define PASS_WARN(fmt_, ...) PASS_LOG(::spdlog::level::warn, fmt_, __VA_ARGS__)
#define PASS_INFO(fmt_, ...) PASS_LOG(::spdlog::level::info, fmt_, __VA_ARGS__)
#define PASS_ERROR(fmt_, ...)                                       \
    do {                                                            \
        PASS_LOG(::spdlog::level::err, fmt_, __VA_ARGS__);          \
        Log::flush();                                               \
    } while (0)

using ffmpeg_handles::errorText;
using ffmpeg_handles::fourCCText;

namespace {

// Planar and interleaved variants share a kind because the kind only selects the element type;
// appendSamples handles the layout. Formats that give 0, such as 8-bit or double, get no sample
// vectors.
int32_t sampleKindOf(int format) {
    switch (format) {
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P: return 2;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P: return 3;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP: return 4;
        default: return 0;
    }
}

// Gives the name of the decoder FFmpeg picks for the id, which can differ from the codec's name.
// It is empty when FFmpeg has no decoder for it.
std::string codecNameOf(AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    return codec != nullptr && codec->name != nullptr ? codec->name : "";
}

template <class T>
using Channels = std::shared_ptr<std::vector<std::vector<T>>>;

// Room for count more samples. Capacity at least doubles when it runs out, so a stream of
// many small frames costs linear copying, not one reallocation per frame.
template <class T>
void growFor(std::vector<T>& samples, size_t count) {
    // For example, a full vector of 1000 samples that needs 10 more has needed at 1010 and
    // reserves 2000, so the next frames fit without another copy.
    const size_t needed = samples.size() + count;
    if (needed > samples.capacity()) samples.reserve(std::max(needed, samples.capacity() * 2));
}

// Appends the frame's samples to their channel vectors; false when the frame has a channel the
// stream does not (its samples are dropped, the others kept).
template <class T>
bool appendSamples(const AVFrame& frame, std::vector<std::vector<T>>& channels) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // Clamping first keeps a negative count from turning into a huge size_t.
    const auto count = static_cast<size_t>(std::max(frame.nb_samples, 0));
    const int channelCount = frame.ch_layout.nb_channels;
    const int stored = static_cast<int>(channels.size());
    // A frame with fewer channels than the stream fills only the first vectors and still counts as
    // fitting, so channel vectors can differ in length.
    const int kept = std::min(channelCount, stored);
    for (int c = 0; c < kept; ++c) {
        std::vector<T>& samples = channels[static_cast<size_t>(c)];
        growFor(samples, count);
        const size_t at = samples.size();
        samples.resize(at + count);
        if (planar) {
            // Planar frames hold one plane per channel. T must have the size of the frame's
            // samples, which holds because extract has already compared the frame's format with
            // the one that chose T.
            std::memcpy(samples.data() + at, frame.extended_data[c], count * sizeof(T));
            continue;
        }
        // Interleaved frames keep all channels in plane 0. In 16-bit stereo, channel 1 starts at
        // byte 2 and moves on by a stride of 4, reading bytes 2, 6, 10 and so on.
        const uint8_t* source = frame.extended_data[0] + static_cast<size_t>(c) * sizeof(T);
        const size_t stride = static_cast<size_t>(channelCount) * sizeof(T);
        for (size_t s = 0; s < count; ++s, source += stride) std::memcpy(&samples[at + s], source, sizeof(T));
    }
    return channelCount <= stored;
}

}  // namespace

// The vectors frames, streams, contexts and estimators run in parallel: element i of each belongs
// to the i-th requested index. Every path through open must therefore push exactly one element to
// the first three, and the constructor adds the estimator right after it.
struct AudioCollector::State {
    State(FfmpegDecoder& decoder, AVFormatContext* ctx) : decoder(decoder), ctx(ctx) {}

    FfmpegDecoder& decoder;
    AVFormatContext* ctx;
    std::vector<FrameData> frames;
    std::vector<AVStream*> streams;  // null where the requested index does not exist
    std::vector<ffmpeg_handles::CodecContextPtr> contexts;  // null where no decoder opened
    std::vector<EffectiveSampleRateEstimator> estimators;
    ffmpeg_handles::FramePtr frame{av_frame_alloc()};
    // Once false it is not set back, and it stops all entries, not just the one that caused it.
    bool collecting = true;

    void open(int32_t streamIndex);
    // Decoded samples of one received frame into entry i; false stops the collection.
    bool extract(size_t i, const AVFrame& received);
};

// Describes the stream first and opens its decoder last, so a stream whose decoder fails still
// shows up in the result with its declared rate and empty channel vectors.
void AudioCollector::State::open(int32_t streamIndex) {
    FrameData data;
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= ctx->nb_streams) {
        frames.push_back(std::move(data));
        streams.push_back(nullptr);
        contexts.emplace_back();
        return;
    }
    AVStream* stream = ctx->streams[streamIndex];
    const AVCodecParameters* par = stream->codecpar;
    const auto& audioIndexes = decoder.audioStreams();
    const auto position = std::find(audioIndexes.begin(), audioIndexes.end(), streamIndex);
    data.avStreamIndex = streamIndex;
    // With audio streams 1 and 3 in the container, a request for stream 3 finds position 1 and
    // gets ordinal 2. A stream outside that list gets -1.
    data.uiTrackOrdinal = position == audioIndexes.end() ? -1 : static_cast<int32_t>(position - audioIndexes.begin()) + 1;
    // The type check matters because for video the same format field holds a pixel format, whose
    // number could equal that of a sample format.
    data.sampleKind = par->codec_type == AVMEDIA_TYPE_AUDIO ? sampleKindOf(par->format) : 0;
    // The declared channel count fixes the number of vectors for the whole pass; appendSamples
    // measures every frame against it.
    const auto channelCount = static_cast<size_t>(std::max(par->ch_layout.nb_channels, 0));
    switch (data.sampleKind) {
        case 2: data.int16Samples = std::make_shared<std::vector<std::vector<int16_t>>>(channelCount); break;
        case 3: data.int32Samples = std::make_shared<std::vector<std::vector<int32_t>>>(channelCount); break;
        case 4: data.floatSamples = std::make_shared<std::vector<std::vector<float>>>(channelCount); break;
        default: break;
    }
    // The constructor reads declared back from the entry to set up the estimator, so it has to be
    // filled in here although finish later replaces the whole result. For an index that does not
    // exist it stays 0.
    data.sampleRateResult.declared = par->sample_rate;
    data.sampleRateResult.effective = par->sample_rate;
    frames.push_back(std::move(data));
    streams.push_back(stream);

    const std::string codecName = codecNameOf(par->codec_id);
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) {
        PASS_ERROR("AUDIO_DECODER_NOT_FOUND path: {} avStreamIndex: {} uiTrackOrdinal: {} fourCC: {} codecID: {} "
                   "codecName: {}",
                   decoder.path(), streamIndex, frames.back().uiTrackOrdinal, fourCCText(par->codec_tag),
                   static_cast<int>(par->codec_id), codecName);
        // The empty context keeps the vectors aligned and makes addPacket pass over this entry.
        contexts.emplace_back();
        return;
    }
    ffmpeg_handles::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        PASS_ERROR("AUDIO_DECODER_CONTEXT_ALLOC_FAILED path: {} avStreamIndex: {} uiTrackOrdinal: {} codecName: {}",
                   decoder.path(), streamIndex, frames.back().uiTrackOrdinal, codecName);
        contexts.emplace_back();
        return;
    }
    // The stream's parameters have to be in the context before it is opened, because the decoder
    // reads its setup from there while opening.
    int result = avcodec_parameters_to_context(context.get(), par);
    if (result >= 0) {
        result = avcodec_open2(context.get(), codec, nullptr);
    }
    if (result < 0) {
        PASS_ERROR("AUDIO_DECODER_OPEN_FAILED path: {} avStreamIndex: {} uiTrackOrdinal: {} codecName: {} "
                   "errorCode: {} error: {}",
                   decoder.path(), streamIndex, frames.back().uiTrackOrdinal, codecName, result,
                   errorText(result));
        // A context that failed to open is dropped here, so a null pointer is what gets stored
        // below.
        context.reset();
    }
    contexts.push_back(std::move(context));
}

bool AudioCollector::State::extract(size_t i, const AVFrame& received) {
    const AVStream* stream = streams[i];
    // The element type of the vectors came from the stream's declared format. A frame in another
    // format would be copied with the wrong size or meaning, so nothing of it is stored.
    if (received.format != stream->codecpar->format) {
        PASS_ERROR("{} frame->format({}) != streams[index]->codecpar->format({})", decoder.path(), received.format,
                   stream->codecpar->format);
        return false;
    }
    FrameData& data = frames[i];
    bool channelsFit = true;
    switch (data.sampleKind) {
        case 2: channelsFit = appendSamples(received, *data.int16Samples); break;
        case 3: channelsFit = appendSamples(received, *data.int32Samples); break;
        case 4: channelsFit = appendSamples(received, *data.floatSamples); break;
        default: break;  // other sample formats are not collected
    }
    if (!channelsFit) {
        PASS_ERROR("{} stream->codecpar->ch_layout.nb_channels: {}  frame->ch_layout.nb_channels: {}",
                   decoder.path(), stream->codecpar->ch_layout.nb_channels, received.ch_layout.nb_channels);
        collecting = false;  // the rest of this packet is still appended
    }
    return true;
}

AudioCollector::AudioCollector(FfmpegDecoder& decoder, AVFormatContext* ctx, const std::vector<int32_t>& streamIndexes)
    : state_(std::make_unique<State>(decoder, ctx)) {
    for (const int32_t index : streamIndexes) {
        state_->open(index);
        state_->estimators.emplace_back(state_->frames.back().sampleRateResult.declared);
    }
}

AudioCollector::~AudioCollector() = default;

bool AudioCollector::empty() const { return state_->frames.empty(); }

void AudioCollector::addPacket(const AVPacket& packet) {
    State& s = *state_;
    // The frame is null when its allocation failed and again after finish; in both cases packets
    // are ignored.
    if (!s.collecting || !s.frame) {
        return;
    }
    // The last entry of the stream wins when a stream was requested twice.
    size_t entry = s.frames.size();
    // The test runs before the decrement, so entry 0 is still visited and the unsigned index does
    // not wrap within the loop. Streams without an open decoder never match.
    for (size_t i = s.frames.size(); i-- > 0;) {
        if (s.streams[i] != nullptr && s.streams[i]->index == packet.stream_index && s.contexts[i]) {
            entry = i;
            break;
        }
    }
    if (entry == s.frames.size()) {
        return;
    }
    AVCodecContext* context = s.contexts[entry].get();
    // A packet the decoder rejects costs only its own samples; collection goes on with the next
    // one.
    const int sent = avcodec_send_packet(context, &packet);
    if (sent < 0) {
        PASS_WARN("AUDIO_PACKET_SEND_FAILED path: {} avStreamIndex: {} uiTrackOrdinal: {} errorCode: {} error: {}",
                  s.decoder.path(), s.frames[entry].avStreamIndex, s.frames[entry].uiTrackOrdinal, sent,
                  errorText(sent));
        return;
    }
    int64_t decodedSamples = 0;
    // One packet can yield no frame or several. A negative result ends the loop, whether the
    // decoder wants more input or has failed.
    while (avcodec_receive_frame(context, s.frame.get()) >= 0) {
        const bool extracted = s.extract(entry, *s.frame);
        // The count has to be read before the unref, which resets the frame's fields.
        const int count = s.frame->nb_samples;
        av_frame_unref(s.frame.get());
        if (!extracted) {
            // Frames appended earlier stay in the vectors; the rejected frame is left out of the
            // count below.
            s.collecting = false;
            break;
        }
        decodedSamples += count;
    }
    if (decodedSamples > 0 && packet.duration > 0) {
        const AVRational base = s.streams[entry]->time_base;
        // A duration of 1024 in a time base of 1/48000 is about 0.0213 seconds; 1024 decoded
        // samples then mean 48000 per second. A zero denominator gives 0 seconds, which the
        // estimator ignores.
        const double seconds = base.den == 0 ? 0.0 : static_cast<double>(packet.duration) * base.num / base.den;
        s.estimators[entry].addObservation(decodedSamples, seconds);
    }
}

std::vector<FrameData> AudioCollector::finish() {
    State& s = *state_;
    // Releasing the frame also makes a late addPacket return at once, before it could index the
    // cleared contexts.
    s.frame.reset();
    s.contexts.clear();
    for (size_t i = 0; i < s.frames.size(); ++i) {
        FrameData& data = s.frames[i];
        // Replaces the provisional rate from open. An entry that saw too few packets keeps its
        // declared rate and carries the reason.
        data.sampleRateResult = s.estimators[i].result();
        const AVStream* stream = s.streams[i];
        const AVCodecParameters* par = stream != nullptr ? stream->codecpar : nullptr;
        const EffectiveSampleRateResult& rate = data.sampleRateResult;
        PASS_INFO("AUDIO_SAMPLE_RATE path: {} avStreamIndex: {} uiTrackOrdinal: {} fourCC: {} codecID: {} codecName: {} "
                  "channels: {} declared: {} effective: {} observations: {} fallback: {} reason: {}",
                  s.decoder.path(), data.avStreamIndex, data.uiTrackOrdinal,
                  par != nullptr ? fourCCText(par->codec_tag) : std::string(),
                  par != nullptr ? static_cast<int>(par->codec_id) : -1,
                  par != nullptr ? codecNameOf(par->codec_id) : std::string("unknown"),
                  par != nullptr ? par->ch_layout.nb_channels : 0, rate.declared, rate.effective, rate.observations,
                  rate.fallback, rate.reason);
    }
    // The explicit move is needed because frames is a member, not a local variable; a plain return
    // would copy the vector.
    return std::move(s.frames);
}
