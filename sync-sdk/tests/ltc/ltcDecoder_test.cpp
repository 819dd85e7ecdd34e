#include "MediaFileDecoder/ffmpeg/ltcDecoder.h"

#include "ltcSignal.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

using namespace sync_ltc;

namespace {

// Biphase-mark square wave of a bit text, bitPeriod samples per bit, starting high.
std::vector<std::int16_t> biphase(const std::string& bits, int bitPeriod, std::int16_t level = 1000) {
    std::vector<std::int16_t> out;
    std::int16_t v = level;
    for (char bit : bits) {
        v = static_cast<std::int16_t>(-v);  // every bit starts with a transition
        for (int i = 0; i < bitPeriod; ++i) {
            if (bit == '1' && i == bitPeriod / 2) v = static_cast<std::int16_t>(-v);
            out.push_back(v);
        }
    }
    out.push_back(static_cast<std::int16_t>(-v));  // closes the last bit
    return out;
}

struct Fields {
    unsigned hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool dropFrame = false;
    std::array<unsigned, 8> groups{};  // user-bit groups 1..8
};

// The 64 data bits of a frame as text, fields written as raw tens/units digits.
std::string frameBits(const Fields& f, unsigned frameTensOverride = 99, unsigned frameUnitsOverride = 99) {
    FrameData d = 0;
    auto put = [&d](int first, int count, unsigned value) {
        d |= (static_cast<FrameData>(value) & ((FrameData{1} << count) - 1)) << first;
    };
    put(0, 4, frameUnitsOverride != 99 ? frameUnitsOverride : f.frames % 10);
    put(8, 2, frameTensOverride != 99 ? frameTensOverride : f.frames / 10);
    put(10, 1, f.dropFrame);
    put(16, 4, f.seconds % 10);
    put(24, 3, f.seconds / 10);
    put(32, 4, f.minutes % 10);
    put(40, 3, f.minutes / 10);
    put(48, 4, f.hours % 10);
    put(56, 2, f.hours / 10);
    static constexpr int kGroupBit[8] = {4, 12, 20, 28, 36, 44, 52, 60};
    for (int g = 0; g < 8; ++g) put(kGroupBit[g], 4, f.groups[static_cast<std::size_t>(g)]);
    std::string text;
    for (int i = 0; i < 64; ++i) text.push_back(((d >> i) & 1) ? '1' : '0');
    return text;
}

std::string label(FrameData d) {
    std::string tc, ubits;
    bool df = false;
    getAudioTCAndAudioUbits(d, tc, ubits, df);
    return tc;
}

std::span<const float> view(const std::vector<float>& v) { return {v.data(), v.size()}; }

}  // namespace

// 25 fps at 48 kHz: 24 samples per bit; a "0" is one 24-sample interval, a "1" two of 12.
TEST(LtcSlicer, BitsAndTheirEndSamples) {
    const SliceLimits limits = sliceLimits(48000, 25);
    EXPECT_EQ(limits.bitPeriod, 24.0f);
    EXPECT_EQ(limits.longRun, 16);
    EXPECT_EQ(limits.shortRun, 8);

    const auto wave = biphase("0110", 24);
    BitPositions positions;
    const std::string bits = audioDataToByte<std::int16_t>(wave, limits.longRun, limits.shortRun, positions);
    // Sample 0 sets the level; the bits end at the crossings 24, 48, 72 and 96.
    EXPECT_EQ(bits, "0110");
    EXPECT_EQ(positions, (BitPositions{24, 48, 72, 96}));

    // A glitch right after a crossing (as noise makes on a slow edge) restarts the count but is
    // no half bit.
    std::vector<std::int16_t> glitchy = biphase("11", 24);
    glitchy[25] = static_cast<std::int16_t>(-glitchy[25]);
    EXPECT_EQ(audioDataToByte<std::int16_t>(glitchy, 16, 8, positions), "11");

    // Zero samples cross in both directions: a run of zeros gives no bits.
    const std::vector<float> zeros(1000, 0.0f);
    EXPECT_EQ(audioDataToByte<float>(zeros, 16, 8, positions), "");
    EXPECT_TRUE(positions.empty());
    EXPECT_EQ(audioDataToByte<float>({}, 16, 8, positions), "");
}

TEST(LtcSlicer, GuessedRateFromPictureRate) {
    const std::pair<float, float> cases[] = {{0, 25}, {12, 25}, {23, 23}, {24, 24}, {29.97f, 29.97f},
                                             {30, 30}, {50, 25}, {59.94f, 29.97f}, {120, 30}, {240, 60}};
    for (auto [file, ltc] : cases) EXPECT_FLOAT_EQ(guessLtcFrameRate(file), ltc) << file;
}

TEST(LtcFrameFields, LabelsUserBitsAndRangeChecks) {
    std::string tc, ubits;
    bool df = false;

    Fields f{1, 2, 3, 4, true, {8, 7, 6, 5, 4, 3, 2, 1}};
    ASSERT_TRUE(getAudioTCAndAudioUbits(frameBits(f), tc, ubits, df));
    EXPECT_EQ(tc, "01:02:03:04");
    EXPECT_EQ(ubits, "12:34:56:78");
    EXPECT_TRUE(df);

    ASSERT_TRUE(getAudioTCAndAudioUbits(frameBits({23, 59, 59, 29, false, {}}), tc, ubits, df));
    EXPECT_EQ(tc, "23:59:59:29");
    EXPECT_EQ(ubits, "00:00:00:00");
    EXPECT_FALSE(df);

    Fields wide{};
    wide.groups[7] = 1;
    wide.groups[6] = 2;
    wide.groups[0] = 12;  // a group above 9 takes two characters
    ASSERT_TRUE(getAudioTCAndAudioUbits(frameBits(wide), tc, ubits, df));
    EXPECT_EQ(ubits, "12:00:00:012");

    struct Bad {
        std::string bits;
        FieldError error;
        std::string text;
    };
    const Bad bad[] = {
        {frameBits({0, 0, 0, 30}), FieldError::Frames, "30"},
        {frameBits({0, 0, 0, 0}, 0, 12), FieldError::Frames, "012"},
        {frameBits({0, 0, 60, 0}), FieldError::Seconds, "60"},
        {frameBits({0, 60, 0, 0}), FieldError::Minutes, "60"},
        {frameBits({24, 0, 0, 0}), FieldError::Hours, "24"},
        {frameBits({24, 60, 0, 30}), FieldError::Frames, "30"},  // frames are checked first
    };
    for (const Bad& b : bad) {
        std::string keptTc = "keep", keptUbits = "keep";
        bool keptDf = true;
        const FrameCheck check = getAudioTCAndAudioUbits(b.bits, keptTc, keptUbits, keptDf);
        EXPECT_EQ(check.error, b.error) << b.text;
        EXPECT_EQ(check.fieldText, b.text);
        EXPECT_EQ(keptTc, "keep");
        EXPECT_EQ(keptUbits, "keep");
        EXPECT_TRUE(keptDf);
    }
}

// Clean LTC at every rate and sample rate: every framed frame decodes exactly as encoded, and
// every frame libltc's decoder finds on the same buffer is found too, with the same bits.
TEST(LtcFrames, MatchEncoderAndLibltcAtAllRates) {
    for (double fps : {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94}) {
        for (double rate : {44100.0, 48000.0, 96000.0}) {
            ltc_signal::Spec spec;
            spec.fps = fps;
            spec.sampleRate = rate;
            spec.frameCount = 30;
            spec.userBits = 0x87654321;
            const auto signal = ltc_signal::make(spec);
            const auto ours = decodeLtcFrames(view(signal.samples), static_cast<int>(rate), static_cast<float>(fps));
            SCOPED_TRACE(testing::Message() << fps << " fps at " << rate);

            // The first frame has no sync word before it; the last one lacks the crossing that
            // would end its last bit unless the buffer happens to hold it.
            ASSERT_GE(ours.size(), signal.frames.size() - 2);
            ASSERT_LE(ours.size(), signal.frames.size() - 1);
            std::set<FrameData> decoded;
            for (std::size_t i = 0; i < ours.size(); ++i) {
                EXPECT_EQ(ours[i].data, signal.frames[i + 1]);
                EXPECT_NEAR(static_cast<double>(ours[i].startSample), static_cast<double>(signal.frameStarts[i + 1]),
                            rate / fps / 80 * 1.5);
                decoded.insert(ours[i].data);
            }
            const auto reference = ltc_signal::libltcDecode(view(signal.samples), rate, fps);
            EXPECT_GE(reference.size(), signal.frames.size() - 2);
            for (const auto& frame : reference)
                if (frame.data != signal.frames.front()) EXPECT_TRUE(decoded.count(frame.data)) << label(frame.data);

            const auto ours16 = decodeLtcFrames<std::int16_t>(ltc_signal::toInt16(signal.samples),
                                                              static_cast<int>(rate), static_cast<float>(fps));
            EXPECT_EQ(ours16.size(), ours.size());
        }
    }
}

// The probe's view of one channel of an audio file (no picture rate, slicer tuned for 25 fps).
TEST(LtcChannel, DecodesLabelRateAndOffsetInAudioFiles) {
    struct Case {
        double fps;
        double rate;
        bool clearDf;
        std::string tc;
        float measured;
        bool df;
    };
    const Case cases[] = {
        {23.976, 48000, false, "10:00:00:01", 23.976f, false},
        {24, 44100, false, "10:00:00:01", 24, false},
        {25, 48000, false, "10:00:00:01", 25, false},
        {25, 96000, false, "10:00:00:01", 25, false},
        {29.97, 48000, false, "10:00:00:01", 29.97f, true},  // snapped exactly
        {29.97, 48000, true, "10:00:00:01", 29.97003f, false},
        {30, 96000, false, "10:00:00:01", 30, false},
    };
    for (const Case& c : cases) {
        ltc_signal::Spec spec;
        spec.fps = c.fps;
        spec.sampleRate = c.rate;
        spec.clearDropFrame = c.clearDf;
        spec.userBits = 0x00000021;
        const auto signal = ltc_signal::make(spec);
        const ChannelDecode result = decodeLtcChannel(view(signal.samples), static_cast<int>(c.rate), 0);
        SCOPED_TRACE(testing::Message() << c.fps << " fps at " << c.rate);
        ASSERT_EQ(result.status, ChannelStatus::Decoded);
        EXPECT_EQ(result.tc, c.tc);
        EXPECT_EQ(result.ubits, "00:00:00:21");
        EXPECT_EQ(result.isDF, c.df);
        EXPECT_NEAR(result.measuredFps, c.measured, c.df ? 0 : 0.002);
        EXPECT_EQ(result.offsetFrame, -1);  // the decoded frame is the second one
    }

    // 1920 samples per frame at 48 kHz measure 25 up to float rounding.
    ltc_signal::Spec spec;
    const auto signal = ltc_signal::make(spec);
    EXPECT_NEAR(decodeLtcChannel(view(signal.samples), 48000, 0).measuredFps, 25.0f, 1e-5);
    // Offsets are counted with the guessed rate: a 50 fps movie still slices its 25 fps LTC.
    EXPECT_EQ(decodeLtcChannel(view(signal.samples), 48000, 50).status, ChannelStatus::Decoded);
}

// Degraded copies of the same LTC decode to the same frame; the frame decoder keeps nearly all
// frames.
TEST(LtcChannel, RobustToLevelNoisePolarityAndLeadingSilence) {
    struct Case {
        const char* name;
        double peakDbfs;
        double noiseDb;
        bool invert;
        double leadFrames;
    };
    const Case cases[] = {
        {"-30 dBFS", -30, 0, false, 0},
        {"noise 20 dB below", -10, 20, false, 0},
        {"noise at -30 dBFS", -30, 20, false, 0},
        {"inverted", -3, 0, true, 0},
        {"after silence", -3, 0, false, 37.5},
        {"everything", -30, 20, true, 37.5},
    };
    for (const Case& c : cases) {
        for (double rate : {44100.0, 48000.0}) {
            ltc_signal::Spec spec;
            spec.sampleRate = rate;
            spec.peakDbfs = c.peakDbfs;
            spec.noiseDbBelow = c.noiseDb;
            spec.invert = c.invert;
            spec.leadSilenceSeconds = c.leadFrames / 25;
            spec.frameCount = 100;
            spec.userBits = 0x12345678;
            const auto signal = ltc_signal::make(spec);
            SCOPED_TRACE(testing::Message() << c.name << " at " << rate);

            for (bool int16 : {false, true}) {
                const ChannelDecode r =
                    int16 ? decodeLtcChannel<std::int16_t>(ltc_signal::toInt16(signal.samples), static_cast<int>(rate), 0)
                          : decodeLtcChannel(view(signal.samples), static_cast<int>(rate), 0);
                ASSERT_EQ(r.status, ChannelStatus::Decoded) << int16;
                // Second frame after the silence; the offset reaches back over the silence.
                EXPECT_EQ(r.tc, "10:00:00:01");
                EXPECT_EQ(r.ubits, "12:34:56:78");
                EXPECT_EQ(r.offsetFrame, -static_cast<int>(c.leadFrames + 1));
                EXPECT_NEAR(r.measuredFps, 25, 0.01);
            }
            const auto frames = decodeLtcFrames(view(signal.samples), static_cast<int>(rate), 25);
            std::set<FrameData> expected(signal.frames.begin(), signal.frames.end()), correct;
            for (const auto& f : frames)
                if (expected.count(f.data)) correct.insert(f.data);
            EXPECT_GE(correct.size(), signal.frames.size() - 3);
            EXPECT_EQ(correct.size(), frames.size());  // nothing decoded wrongly
        }
    }
}

TEST(LtcChannel, NoFalsePositivesOnOtherAudio) {
    const double rate = 48000;
    const std::pair<const char*, std::vector<float>> signals[] = {
        {"music", ltc_signal::music(rate, 10)},
        {"speech-like noise", ltc_signal::speechNoise(rate, 10)},
        {"1 kHz tone", ltc_signal::tone(rate, 5)},
        {"silence", std::vector<float>(48000, 0.0f)},
    };
    for (const auto& [name, samples] : signals) {
        for (float fileRate : {0.0f, 23.976f, 29.97f}) {
            const ChannelDecode r = decodeLtcChannel(view(samples), static_cast<int>(rate), fileRate);
            EXPECT_NE(r.status, ChannelStatus::Decoded) << name << " " << fileRate << " " << r.tc;
        }
        for (float fps : {24.0f, 25.0f, 30.0f}) EXPECT_TRUE(decodeLtcFrames(view(samples), 48000, fps).empty()) << name;
    }
}

// Channels that give no result, in the order the checks run.
TEST(LtcChannel, FailuresPerCheck) {
    const std::string sync(g_kSyncKey);
    const std::string good = frameBits({1, 2, 3, 4});
    const std::string noise = "0101101000110110";
    struct Case {
        const char* name;
        std::string bits;
        int sampleRate;
        ChannelStatus status;
    };
    const Case cases[] = {
        {"no sample rate", sync + good + sync, 0, ChannelStatus::InvalidSampleRate},
        {"no sync word", good + good, 48000, ChannelStatus::NoSyncWord},
        {"lone sync word, short frame", noise + sync + good.substr(0, 40), 48000, ChannelStatus::TooFewBits},
        {"lone sync word", noise + sync + good + "0101", 48000, ChannelStatus::NoSpacing},
        {"bad field", sync + frameBits({0, 0, 0, 30}) + sync + good, 48000, ChannelStatus::FieldOutOfRange},
        {"sync words never framing", sync + good.substr(0, 50) + sync + good + "010101" + sync, 48000,
         ChannelStatus::NoSyncWord},
        {"rate below 23", sync + good + sync + "00", 40000, ChannelStatus::RateTooLow},
        {"framed", noise + sync + good + sync + "0", 48000, ChannelStatus::Decoded},
    };
    for (const Case& c : cases) {
        // 24 samples per bit: 25 fps at 48 kHz, or 20.8 fps at 40 kHz (still sliced as 25 fps LTC).
        const auto wave = biphase(c.bits, 24);
        const ChannelDecode r = decodeLtcChannel<std::int16_t>(wave, c.sampleRate, 0);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status == ChannelStatus::FieldOutOfRange) EXPECT_EQ(r.fieldError.error, FieldError::Frames);
        if (c.status == ChannelStatus::Decoded) {
            EXPECT_EQ(r.tc, "01:02:03:04");
            EXPECT_EQ(r.frameBit, 32u);
            EXPECT_EQ(r.frameSample, 33u * 24);  // the bit's end, one sample after the cell
        }
    }
}

// LTC on the second channel of a 16-bit WAV file, read back through the ffmpeg command line.
TEST(LtcChannel, WavFileReadBackThroughFfmpeg) {
    keelwork_test::TempDir dir;
    ltc_signal::Spec spec;
    spec.fps = 29.97;
    spec.start = {1, 2, 3, 4};
    spec.leadSilenceSeconds = 0.5;
    const auto ltc = ltc_signal::toInt16(ltc_signal::make(spec).samples);
    const std::vector<std::int16_t> silent(ltc.size(), 0);
    ltc_signal::writeWav(dir / "ltc.wav", {silent, ltc}, 48000);
    ASSERT_TRUE(keelwork_test::ffmpeg({"-i", (dir / "ltc.wav").string(), "-f", "s16le", "-ac", "2",
                                       (dir / "ltc.raw").string()}));
    const std::string raw = keelwork_test::readFile(dir / "ltc.raw");
    ASSERT_EQ(raw.size(), ltc.size() * 4);
    std::vector<std::int16_t> channels[2];
    for (std::size_t i = 0; i < ltc.size(); ++i)
        for (int ch = 0; ch < 2; ++ch) {
            std::int16_t v;
            std::memcpy(&v, raw.data() + i * 4 + static_cast<std::size_t>(ch) * 2, 2);
            channels[ch].push_back(v);
        }
    EXPECT_EQ(decodeLtcChannel<std::int16_t>(channels[0], 48000, 0).status, ChannelStatus::NoSyncWord);
    const ChannelDecode r = decodeLtcChannel<std::int16_t>(channels[1], 48000, 29.97f);
    ASSERT_EQ(r.status, ChannelStatus::Decoded);
    EXPECT_EQ(r.tc, "01:02:03:05");
    EXPECT_TRUE(r.isDF);
    EXPECT_EQ(r.measuredFps, 29.97f);
    EXPECT_EQ(r.offsetFrame, -15);  // 0.5 s of silence is 14.985 frames, plus the first frame
}
