// LTC test signals made with libltc's encoder, libltc's own decoder as the reference, and
// degraded variants (low level, noise, inverted polarity, leading silence) plus non-LTC audio.
// Shared by the decoder tests and the decoder benchmark.
#pragma once

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace ltc_signal {

struct Timecode {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
};

struct Spec {
    double sampleRate = 48000;
    double fps = 25;            // 29.97 sets the drop-frame flag
    Timecode start{10, 0, 0, 0};
    unsigned long userBits = 0; // group n = nibble n-1 from the bottom
    int frameCount = 50;
    double peakDbfs = -3;
    bool invert = false;
    double noiseDbBelow = 0;    // 0: no noise; otherwise white noise this many dB below the LTC
    double leadSilenceSeconds = 0;
    bool clearDropFrame = false;  // send 29.97 without the drop-frame flag
    bool still = false;           // repeat the start frame instead of counting up
    unsigned seed = 1;
};

struct Signal {
    std::vector<float> samples;
    std::vector<std::uint64_t> frames;       // data bits 0-63 of each encoded frame, in order
    std::vector<std::size_t> frameStarts;    // sample at which each frame starts
};

inline std::uint64_t frameData(const LTCFrame& frame) {
    std::uint64_t data = 0;
    std::memcpy(&data, &frame, sizeof data);  // little-endian bit fields: frame bit i = value bit i
    return data;
}

inline LTC_TV_STANDARD standardFor(double fps) {
    if (std::fabs(fps - 25) < 0.01 || std::fabs(fps - 50) < 0.01) return LTC_TV_625_50;
    if (fps < 24.5) return LTC_TV_FILM_24;
    return LTC_TV_525_60;
}

inline Signal make(const Spec& spec) {
    Signal out;
    const auto lead = static_cast<std::size_t>(spec.leadSilenceSeconds * spec.sampleRate);
    out.samples.assign(lead, 0.0f);

    LTCEncoder* encoder = ltc_encoder_create(spec.sampleRate, spec.fps, standardFor(spec.fps), 0);
    ltc_encoder_set_volume(encoder, 0.0);
    SMPTETimecode tc{};
    std::strcpy(tc.timezone, "+0000");
    tc.years = 0;
    tc.months = 1;
    tc.days = 1;
    tc.hours = static_cast<unsigned char>(spec.start.hours);
    tc.mins = static_cast<unsigned char>(spec.start.minutes);
    tc.secs = static_cast<unsigned char>(spec.start.seconds);
    tc.frame = static_cast<unsigned char>(spec.start.frames);
    ltc_encoder_set_timecode(encoder, &tc);
    ltc_encoder_set_user_bits(encoder, spec.userBits);

    const float gain = static_cast<float>(std::pow(10.0, spec.peakDbfs / 20)) * (spec.invert ? -1 : 1);
    for (int i = 0; i < spec.frameCount; ++i) {
        LTCFrame frame;
        ltc_encoder_get_frame(encoder, &frame);
        if (spec.clearDropFrame && frame.dfbit) {
            frame.dfbit = 0;
            ltc_encoder_set_frame(encoder, &frame);
        }
        out.frames.push_back(frameData(frame));
        out.frameStarts.push_back(out.samples.size());
        ltc_encoder_encode_frame(encoder);
        ltcsnd_sample_t* buffer = nullptr;
        const int size = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
        for (int k = 0; k < size; ++k)
            out.samples.push_back((static_cast<float>(buffer[k]) - 128.0f) / 127.0f * gain);
        if (!spec.still) ltc_encoder_inc_timecode(encoder);
        ltc_encoder_set_user_bits(encoder, spec.userBits);
    }
    ltc_encoder_free(encoder);

    if (spec.noiseDbBelow > 0) {
        std::mt19937 rng(spec.seed);
        std::normal_distribution<float> noise(
            0.0f, static_cast<float>(std::pow(10.0, (spec.peakDbfs - spec.noiseDbBelow) / 20)));
        for (float& s : out.samples) s += noise(rng);
    }
    return out;
}

inline std::vector<std::int16_t> toInt16(std::span<const float> samples) {
    std::vector<std::int16_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](float s) {
        return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    return out;
}

struct ReferenceFrame {
    std::uint64_t data;
    long long startSample;
};

// libltc's decoder over a whole buffer, fed in blocks as a player would. Its write functions
// take non-const pointers but only read the samples.
template <class T>
std::vector<ReferenceFrame> libltcDecode(std::span<const T> samples, double sampleRate, double fps) {
    std::vector<ReferenceFrame> frames;
    LTCDecoder* decoder = ltc_decoder_create(static_cast<int>(sampleRate / fps), 32);
    constexpr std::size_t kBlock = 4096;
    for (std::size_t pos = 0; pos < samples.size(); pos += kBlock) {
        const std::size_t n = std::min(kBlock, samples.size() - pos);
        T* block = const_cast<T*>(samples.data() + pos);
        if constexpr (std::is_same_v<T, float>)
            ltc_decoder_write_float(decoder, block, n, static_cast<ltc_off_t>(pos));
        else
            ltc_decoder_write_s16(decoder, block, n, static_cast<ltc_off_t>(pos));
        LTCFrameExt frame;
        while (ltc_decoder_read(decoder, &frame)) frames.push_back({frameData(frame.ltc), frame.off_start});
    }
    ltc_decoder_free(decoder);
    return frames;
}

// The timecode libltc reads at the buffer's first sample (its first frame's timecode less the
// frames before it), plus extraFrames, as "HH:MM:SS:FF" at a whole frame rate; empty when
// libltc finds no frame.
inline std::string libltcStartTimecode(std::span<const std::int16_t> samples, double sampleRate, int fps,
                                       int extraFrames = 0) {
    const auto frames = libltcDecode<std::int16_t>(samples, sampleRate, fps);
    if (frames.empty()) return {};
    LTCFrame frame;
    std::memcpy(&frame, &frames.front().data, sizeof frame);
    SMPTETimecode t;
    ltc_frame_to_time(&t, &frame, 0);
    const long before = std::lround(static_cast<double>(frames.front().startSample) * fps / sampleRate);
    const long total = ((t.hours * 60L + t.mins) * 60 + t.secs) * fps + t.frame - before + extraFrames;
    char text[24];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld:%02ld", total / fps / 3600, total / fps / 60 % 60,
                  total / fps % 60, total % fps);
    return text;
}

// Music-like: chords of harmonic tones whose notes change every quarter second, with decay.
inline std::vector<float> music(double sampleRate, double seconds, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> note(40, 80);
    const auto n = static_cast<std::size_t>(sampleRate * seconds);
    const auto noteLength = static_cast<std::size_t>(sampleRate / 4);
    std::vector<float> out(n);
    double freqs[3] = {220, 277, 330};
    for (std::size_t i = 0; i < n; ++i) {
        if (i % noteLength == 0)
            for (double& f : freqs) f = 440.0 * std::pow(2.0, (note(rng) - 69) / 12.0);
        const double t = static_cast<double>(i) / sampleRate;
        const double env = std::exp(-3.0 * static_cast<double>(i % noteLength) / sampleRate);
        double v = 0;
        for (double f : freqs)
            for (int h = 1; h <= 4; ++h) v += std::sin(2 * std::numbers::pi * f * h * t) / (h * 6.0);
        out[i] = static_cast<float>(0.5 * env * v);
    }
    return out;
}

// Speech-like: band-limited noise (about 200 Hz to 3 kHz) with a syllable-rate envelope.
inline std::vector<float> speechNoise(double sampleRate, double seconds, unsigned seed = 11) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> white(0.0f, 1.0f);
    const auto n = static_cast<std::size_t>(sampleRate * seconds);
    const double aLow = std::exp(-2 * std::numbers::pi * 3000 / sampleRate);
    const double aHigh = std::exp(-2 * std::numbers::pi * 200 / sampleRate);
    std::vector<float> out(n);
    double low = 0, slow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        low = aLow * low + (1 - aLow) * white(rng);  // low-pass at 3 kHz
        slow = aHigh * slow + (1 - aHigh) * low;     // minus its content below 200 Hz
        const double t = static_cast<double>(i) / sampleRate;
        const double env = std::max(0.0, std::sin(2 * std::numbers::pi * 4 * t));
        out[i] = static_cast<float>(2.0 * env * (low - slow));
    }
    return out;
}

inline std::vector<float> tone(double sampleRate, double seconds, double freq = 1000) {
    std::vector<float> out(static_cast<std::size_t>(sampleRate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / sampleRate));
    return out;
}

// A 16-bit PCM WAV file with the given channels interleaved (all of the same length).
inline void writeWav(const std::filesystem::path& file, const std::vector<std::vector<std::int16_t>>& channels,
                     int sampleRate) {
    const auto channelCount = static_cast<std::uint16_t>(channels.size());
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    const auto dataBytes = static_cast<std::uint32_t>(frames * channelCount * 2);
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channelCount);
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate) * channelCount * 2);
    u16(static_cast<std::uint16_t>(channelCount * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (std::size_t i = 0; i < frames; ++i)
        for (const auto& channel : channels) u16(static_cast<std::uint16_t>(channel[i]));
}

}  // namespace ltc_signal
