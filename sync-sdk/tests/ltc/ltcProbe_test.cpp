// LTC read through the FFmpeg probe and FfmpegDecoder::readAudioTC from WAV and MOV files, checked
// against libltc's own decoder on the same file.
#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"
#include "ltcSignal.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

namespace fs = std::filesystem;
using keelwork_test::ffmpeg;
using keelwork_test::TempDir;

std::vector<std::int16_t> ltcSamples(const ltc_signal::Spec& spec) { return ltc_signal::toInt16(ltc_signal::make(spec).samples); }

// LTC on channel `at` of a WAV file of `count` channels; the other channels carry a 1 kHz tone.
void writeLtcWav(const fs::path& file, const ltc_signal::Spec& spec, int count, int at) {
    const auto ltc = ltcSamples(spec);
    // The tone is made a second longer than the LTC and then cut, so rounding of the duration
    // cannot leave it short and all channels end at the same sample.
    auto tone = ltc_signal::toInt16(ltc_signal::tone(spec.sampleRate, static_cast<double>(ltc.size()) / spec.sampleRate + 1));
    tone.resize(ltc.size());
    std::vector<std::vector<std::int16_t>> channels(static_cast<std::size_t>(count), tone);
    // The index counts from zero and must be below count. The record reports the same channel
    // counted from one.
    channels[static_cast<std::size_t>(at)] = ltc;
    ltc_signal::writeWav(file, channels, static_cast<int>(spec.sampleRate));
}

// The state is checked with a non-fatal EXPECT, since ASSERT cannot be used in a function that
// returns a value. The decoder is handed back even when the check fails.
std::unique_ptr<FfmpegDecoder> openFile(const fs::path& file) {
    auto decoder = std::make_unique<FfmpegDecoder>(file.c_str());
    EXPECT_EQ(decoder->state(), FfmpegDecoder::kReady) << file;
    return decoder;
}

// The decoder is a temporary that is gone when this returns. Tests that also look at frameData()
// must open the file themselves and keep the decoder.
std::shared_ptr<MediaFileInfo> probe(const fs::path& file, bool readAudioTC = true) {
    auto info = std::make_shared<MediaFileInfo>();
    EXPECT_EQ(openFile(file)->getMediaFileInfo(info, 64, 36, readAudioTC, MXFImportAudioType::All), 0) << file;
    return info;
}

// What libltc's decoder reads on one channel of one audio stream of a file, turned into what the
// record should hold: the label at the file's first sample (the first decoded frame moved back by
// the whole frames before it), user bits and drop-frame flag.
struct Expected {
    // Stays empty, like the user bits, when the reference decoder finds nothing to compare with.
    std::string tc;
    std::string ubits;
    bool df = false;
};

// Expects a value that is not negative: 7 gives "07", 12 gives "12".
std::string twoDigits(long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Extracts one channel with ffmpeg, decodes it with libltc and works the label back to sample 0,
// independently of the code under test. Stream and channel count from zero, and fps is the rate of
// the LTC, not of the picture. A pictureRate of twice fps doubles the frame number, as the record
// does.
Expected libltcReading(const fs::path& file, int stream, int channel, double sampleRate, double fps,
                       float pictureRate = 0) {
    TempDir dir;
    const fs::path raw = dir / "channel.raw";
    // "0:a:N" counts audio streams alone, so a video stream in front does not shift it. The pan
    // filter picks the one channel instead of mixing all of them down.
    EXPECT_TRUE(ffmpeg({"-i", file.string(), "-map", "0:a:" + std::to_string(stream), "-af",
                        "pan=mono|c0=c" + std::to_string(channel), "-f", "s16le", "-c:a", "pcm_s16le", raw.string()}));
    const std::string bytes = keelwork_test::readFile(raw);
    // The raw file is 16-bit little-endian, two bytes per sample, and is copied as it stands,
    // which assumes a little-endian host.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    const auto frames = ltc_signal::libltcDecode<std::int16_t>(samples, sampleRate, fps);
    // The first frame that the next one continues (libltc may misread a frame cut by a codec).
    const long perSecond = std::lround(fps);
    // Turns a label into a running frame number at the rounded rate and leaves the raw frame in
    // its second argument. At 25 fps 10:20:30:10 is 37230 * 25 + 10 = 930760. Labels skipped by
    // drop-frame are not allowed for, hence the check further down.
    auto count = [perSecond](const ltc_signal::ReferenceFrame& f, LTCFrame& frame) {
        std::memcpy(&frame, &f.data, sizeof frame);
        SMPTETimecode t;
        ltc_frame_to_time(&t, &frame, 0);
        return ((t.hours * 60L + t.mins) * 60 + t.secs) * perSecond + t.frame;
    };
    LTCFrame frame, next;
    std::optional<std::size_t> first;
    // Writing the bound as i + 1 < size keeps the loop from running on an empty or one-frame
    // result, where size - 1 could wrap around.
    for (std::size_t i = 0; i + 1 < frames.size() && !first; ++i) {
        if (count(frames[i + 1], next) == count(frames[i], frame) + 1) first = i;
    }
    // Reports the failure and returns an empty expectation, so the test goes on to its remaining
    // comparisons instead of dereferencing an empty optional.
    if (!first) {
        ADD_FAILURE() << "libltc finds no LTC in " << file;
        return {};
    }
    // The call also fills frame with the chosen frame again. The drop-frame flag and the user bits
    // below are read from it.
    long total = count(frames[*first], frame);
    // Counts the whole frames ahead of the decoded one. The 0.1 absorbs a start found slightly
    // early: at 25 fps and 48 kHz a start at sample 1915 is 0.997 frames, which still counts as 1.
    // A true half frame is still cut off, so 38.5 gives 38.
    const auto before =
        static_cast<long>(std::floor(static_cast<double>(frames[*first].startSample) * fps / sampleRate + 0.1));
    // Drop-frame leaves out labels 00 and 01 at nine of ten minute starts, so the plain
    // subtraction below holds only while it does not cross such a minute. Staying inside one
    // second guarantees that.
    if (frame.dfbit) EXPECT_GE(total % perSecond, before) << "keep drop-frame starts inside one second";
    total -= before;
    Expected e;
    // The frame number has to be taken before total is reduced to whole seconds.
    long frames0 = total % perSecond;
    // LTC at half the picture rate is labelled in picture frames, so frame 10 at 25 fps becomes 20
    // in a 50 fps movie. The tolerance covers 59.94 held as a float, and the default pictureRate
    // of 0 does not match.
    if (std::fabs(pictureRate - 2 * fps) < 0.01) frames0 *= 2;
    total /= perSecond;
    e.tc = twoDigits(total / 3600) + ":" + twoDigits(total / 60 % 60) + ":" + twoDigits(total % 60) + ":" +
           twoDigits(frames0);
    const unsigned groups[8] = {frame.user1, frame.user2, frame.user3, frame.user4,
                                frame.user5, frame.user6, frame.user7, frame.user8};
    // Pairs run from group 8 down to group 1, so user bits 0x87654321 read "87:65:43:21". The
    // colon is left out after the last pair, where g is 1. A group above 9 would print as two
    // decimal digits, as the decoder under test does.
    for (int g = 7; g >= 0; g -= 2) {
        e.ubits += std::to_string(groups[g]) + std::to_string(groups[g - 1]) + (g > 1 ? ":" : "");
    }
    e.df = frame.dfbit != 0;
    return e;
}

// Makes about 1.5 s of LTC at any rate, rounded up to whole frames: 36 at 23.976, 38 at 25 and 45
// at 29.97.
ltc_signal::Spec spec(double fps, double rate, ltc_signal::Timecode start, unsigned long userBits) {
    ltc_signal::Spec s;
    s.fps = fps;
    s.sampleRate = rate;
    s.start = start;
    s.userBits = userBits;
    s.frameCount = static_cast<int>(std::ceil(fps * 1.5));
    return s;
}

// Every rate, sample rate, channel position, channel count, sample format and container the probe
// meets: the record agrees with libltc on the same file.
TEST(LtcProbe, RecordAgreesWithLibltc) {
    struct Case {
        const char* name;
        double fps;
        double rate;
        int channels;
        // Position of the LTC channel, counted from zero.
        int at;
        // How the WAV becomes the probed file: "" probes the WAV itself.
        std::vector<std::string> convert;
        const char* extension;
        float expectedRate;  // the stored rate
        // Stays 0 for files without video. Otherwise it tells the reference to double the frame
        // number, and the test to expect the audio stream behind the video stream.
        float pictureRate;
    };
    const std::vector<std::string> noVideo;
    // In the two movie cases the generated picture is input 1 and the LTC file input 0. Mapping
    // "1:v" first makes the video container stream 0 and the audio stream 1. The picture lasts one
    // second and -shortest cuts the LTC to fit. The AAC case sends the signal through a lossy
    // codec.
    const Case cases[] = {
        {"23.976 / 48 kHz WAV 2 ch", 23.976, 48000, 2, 1, {}, ".wav", 23.976f, 0},
        {"24 / 44.1 kHz WAV mono", 24, 44100, 1, 0, {}, ".wav", 24, 0},
        {"25 / 96 kHz WAV 8 ch", 25, 96000, 8, 7, {}, ".wav", 25, 0},
        {"29.97 DF / 48 kHz MOV 24-bit 4 ch", 29.97, 48000, 4, 2, {"-c:a", "pcm_s24le"}, ".mov", 29.97f, 0},
        {"30 / 44.1 kHz MOV float 3 ch", 30, 44100, 3, 0, {"-c:a", "pcm_f32le"}, ".mov", 30, 0},
        {"25 / 48 kHz AAC MP4 2 ch", 25, 48000, 2, 1, {"-c:a", "aac", "-b:a", "192k"}, ".mp4", 25, 0},
        {"25 in a 50 fps movie", 25, 48000, 2, 1,
         {"-f", "lavfi", "-i", "testsrc=s=64x36:r=50:d=1", "-map", "1:v", "-map", "0:a", "-c:v", "mpeg4",
          "-c:a", "pcm_s16le", "-shortest"},
         ".mov", 50, 50},
        {"29.97 DF in a 59.94 fps movie", 29.97, 48000, 1, 0,
         {"-f", "lavfi", "-i", "testsrc=s=64x36:r=60000/1001:d=1", "-map", "1:v", "-map", "0:a", "-c:v", "mpeg4",
          "-c:a", "pcm_s24le", "-shortest"},
         ".mov", 59.94f, 59.94f},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at frame 10 leaves room to move the label back without leaving the second,
        // which the drop-frame cases need. Eight different user-bit digits would show swapped
        // groups or a wrong order.
        const auto s = spec(c.fps, c.rate, {10, 20, 30, 10}, 0x87654321);
        const fs::path wav = dir / "ltc.wav";
        writeLtcWav(wav, s, c.channels, c.at);
        fs::path file = wav;
        // An empty argument list probes the WAV itself. Otherwise the WAV is input 0 and the
        // case's arguments may add further inputs after it.
        if (!c.convert.empty()) {
            file = dir / (std::string("converted") + c.extension);
            std::vector<std::string> args{"-i", wav.string()};
            args.insert(args.end(), c.convert.begin(), c.convert.end());
            args.push_back(file.string());
            ASSERT_TRUE(ffmpeg(args));
        }
        const auto info = probe(file);
        // The reference reads the converted file, not the WAV, so both decoders face the same
        // codec delay and cutting.
        const Expected e = libltcReading(file, 0, c.at, c.rate, c.fps, c.pictureRate);
        const TimeCode& tc = info->timeCode;
        EXPECT_EQ(tc.audioTC, e.tc);
        EXPECT_EQ(tc.audioUbits, e.ubits);
        // Compared with the encoded value as well, because two readers that agree could still
        // share a mistake.
        EXPECT_EQ(tc.audioUbits, "87:65:43:21");
        EXPECT_EQ(tc.isDFAudioTC, e.df);
        // The tolerance is far smaller than the gap between neighbouring rates, 0.024 from 23.976
        // to 24 and 0.03 from 29.97 to 30, so a mix-up would fail.
        EXPECT_NEAR(tc.audioTcFPS, c.expectedRate, 0.003);
        ASSERT_EQ(info->audioTracks.size(), 1u);
        // Despite its name the field holds a channel number counted from one, not a bit mask:
        // index 2 gives 3, where a mask would give 4.
        EXPECT_EQ(info->audioTracks[0].channelMuteMask, c.at + 1);
        EXPECT_TRUE(info->audioTracks[0].channelMuteMaskExpand.empty());
        EXPECT_EQ(tc.audioTrackID, c.pictureRate > 0 ? 1 : 0);  // container index of the audio stream
        EXPECT_EQ(tc.audioChannelID, c.at + 1);
        EXPECT_TRUE(tc.audioTCExpand.empty());
        // The reel name is the user-bit text without its colons.
        EXPECT_EQ(info->reelOrTape, "87654321");
    }
}

// A channel merged into a multichannel file by ffmpeg, and the stream's measured sample rate.
TEST(LtcProbe, ChannelJoinedByFfmpeg) {
    TempDir dir;
    const auto s = spec(25, 48000, {1, 0, 0, 0}, 0);
    ltc_signal::writeWav(dir / "ltc.wav", {ltcSamples(s)}, 48000);
    // The sine goes in twice, then the LTC, then noise, which puts the LTC at index 2 of four. It
    // has loud neighbours on both sides, so reading a wrong channel finds no label.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=f=1000:r=48000:d=2", "-i", (dir / "ltc.wav").string(), "-f", "lavfi",
                        "-i", "anoisesrc=r=48000:d=2:a=0.3", "-filter_complex", "[0:a][0:a][1:a][2:a]amerge=inputs=4",
                        "-c:a", "pcm_s16le", (dir / "joined.wav").string()}));
    // The decoder is kept here, unlike in probe(), because the samples it collected are examined
    // below.
    const auto decoder = openFile(dir / "joined.wav");
    auto info = std::make_shared<MediaFileInfo>();
    ASSERT_EQ(decoder->getMediaFileInfo(info, 64, 36, true, MXFImportAudioType::All), 0);
    EXPECT_EQ(info->timeCode.audioTC, libltcReading(dir / "joined.wav", 0, 2, 48000, 25).tc);
    EXPECT_EQ(info->timeCode.audioTC, "01:00:00:00");
    EXPECT_EQ(info->timeCode.audioChannelID, 3);
    EXPECT_EQ(info->audioTracks.at(0).channelMuteMask, 3);

    ASSERT_EQ(decoder->frameData().size(), 1u);
    const FrameData& data = decoder->frameData()[0];
    // The kind tells which sample buffer is filled: 2 is int16Samples, 3 int32Samples and 4
    // floatSamples. 0 marks a stream that was not collected.
    EXPECT_EQ(data.sampleKind, 2);
    EXPECT_EQ(data.avStreamIndex, 0);
    // This ordinal counts from one, while avStreamIndex just above counts from zero.
    EXPECT_EQ(data.uiTrackOrdinal, 1);
    ASSERT_EQ(data.int16Samples->size(), 4u);
    EXPECT_EQ((*data.int16Samples)[2].size(), (*data.int16Samples)[0].size());
    // The declared rate is confirmed by at least three observations, not reached through the
    // fallback.
    EXPECT_EQ(data.sampleRateResult.effective, 48000);
    EXPECT_EQ(data.sampleRateResult.reason, "matches-declared");
    EXPECT_FALSE(data.sampleRateResult.fallback);
    EXPECT_GE(data.sampleRateResult.observations, 3u);
}

// Level, noise, polarity and leading silence do not change the label of the first sample.
TEST(LtcProbe, DegradedSignalsGiveTheSameLabel) {
    struct Case {
        const char* name;
        double peakDbfs;
        double noiseDb;
        bool invert;
        double leadSeconds;
        const char* label;
        // False where libltc cannot decode the signal. Calling the reference there would itself
        // report a failure.
        bool libltcReads;
    };
    // With 1.5 s of silence the first LTC frame starts 37.5 frames in. The second, 10:00:00:06,
    // starts at 38.5 and is moved back 38 frames, which gives 09:59:58:18.
    const Case cases[] = {
        {"clean", -3, 0, false, 0, "10:00:00:05", true},
        {"-30 dBFS", -30, 0, false, 0, "10:00:00:05", true},
        {"noise 20 dB below", -10, 20, false, 0, "10:00:00:05", true},
        {"polarity flipped", -3, 0, true, 0, "10:00:00:05", true},
        {"after 1.5 s of silence", -3, 0, false, 1.5, "09:59:58:18", true},  // 37 whole frames back
        {"all at once", -30, 20, true, 1.5, "09:59:58:18", false},  // beyond libltc's reach
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = spec(25, 48000, {10, 0, 0, 5}, 0x00000099);
        s.peakDbfs = c.peakDbfs;
        s.noiseDbBelow = c.noiseDb;
        s.invert = c.invert;
        s.leadSilenceSeconds = c.leadSeconds;
        const fs::path file = dir / "degraded.wav";
        // The first channel is silence of the same length, so the LTC is always reported as
        // channel 2.
        ltc_signal::writeWav(file, {std::vector<std::int16_t>(ltcSamples(s).size()), ltcSamples(s)}, 48000);
        const auto info = probe(file);
        EXPECT_EQ(info->timeCode.audioTC, c.label);
        if (c.libltcReads) EXPECT_EQ(info->timeCode.audioTC, libltcReading(file, 0, 1, 48000, 25).tc);
        EXPECT_EQ(info->timeCode.audioUbits, "00:00:00:99");
        EXPECT_EQ(info->timeCode.audioChannelID, 2);
    }
}

TEST(LtcProbe, NoLtcNoLabel) {
    TempDir dir;
    const double rate = 48000;
    const std::pair<const char*, std::vector<float>> signals[] = {
        {"1 kHz tone", ltc_signal::tone(rate, 2)},
        {"speech-like noise", ltc_signal::speechNoise(rate, 2)},
        {"music", ltc_signal::music(rate, 2)},
    };
    for (const auto& [name, samples] : signals) {
        ltc_signal::writeWav(dir / "plain.wav", {ltc_signal::toInt16(samples)}, 48000);
        const auto info = probe(dir / "plain.wav");
        EXPECT_EQ(info->timeCode.audioTC, "") << name;
        // -1 means that no LTC channel is known, while the track's channelMuteMask says the same
        // with 0, since its channel numbers start at one.
        EXPECT_EQ(info->timeCode.audioChannelID, -1) << name;
        EXPECT_EQ(info->audioTracks.at(0).channelMuteMask, 0) << name;
    }
    // Without readAudioTC nothing is decoded, LTC or not.
    auto s = spec(25, 48000, {1, 0, 0, 0}, 0);
    ltc_signal::writeWav(dir / "ltc.wav", {ltcSamples(s)}, 48000);
    // The file does hold LTC, so the empty label comes from the flag and not from the signal.
    EXPECT_EQ(probe(dir / "ltc.wav", false)->timeCode.audioTC, "");
}

// Two channels of one track and two more of a second track: the first sets the record's LTC, the
// others become audioTCExpand entries naming their track position and channel.
TEST(LtcProbe, FurtherLtcChannelsAreListed) {
    TempDir dir;
    // Each signal has its own hour and user bits, so an entry in the wrong place can be told from
    // its values alone.
    auto a = spec(25, 48000, {1, 0, 0, 0}, 0x11);
    auto b = spec(25, 48000, {2, 0, 0, 0}, 0x22);
    auto c = spec(25, 48000, {3, 0, 0, 0}, 0x33);
    const auto silence = std::vector<std::int16_t>(ltcSamples(a).size());
    ltc_signal::writeWav(dir / "first.wav", {ltcSamples(a), ltcSamples(b)}, 48000);
    // LTC sits on channels 1 and 3 with silence between and after. Signal b is used a second time
    // to show that an equal label on another channel is listed again and not merged.
    ltc_signal::writeWav(dir / "second.wav", {ltcSamples(c), silence, ltcSamples(b), silence}, 48000);
    ASSERT_TRUE(ffmpeg({"-i", (dir / "first.wav").string(), "-i", (dir / "second.wav").string(), "-map", "0:a", "-map",
                        "1:a", "-c:a", "pcm_s16le", (dir / "two.mov").string()}));

    const auto info = probe(dir / "two.mov");
    const TimeCode& tc = info->timeCode;
    EXPECT_EQ(tc.audioTC, "01:00:00:00");
    EXPECT_EQ(tc.audioUbits, "00:00:00:11");
    EXPECT_EQ(tc.audioTrackID, 0);
    EXPECT_EQ(tc.audioChannelID, 1);
    ASSERT_EQ(info->audioTracks.size(), 2u);
    EXPECT_EQ(info->audioTracks[0].channelMuteMask, 1);
    EXPECT_EQ(info->audioTracks[0].channelMuteMaskExpand, (std::vector<std::int16_t>{2}));
    // The second track carries LTC too, but the plain field is set just for the channel that gave
    // the record its label. Further channels go into the expand list of their own track.
    EXPECT_EQ(info->audioTracks[1].channelMuteMask, 0);
    EXPECT_EQ(info->audioTracks[1].channelMuteMaskExpand, (std::vector<std::int16_t>{1, 3}));

    const struct {
        int track, channel;
        const char* label;
        const char* ubits;
    } expanded[] = {{0, 2, "02:00:00:00", "00:00:00:22"}, {1, 1, "03:00:00:00", "00:00:00:33"},
                    {1, 3, "02:00:00:00", "00:00:00:22"}};
    ASSERT_EQ(tc.audioTCExpand.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tc.audioTCExpand[i].audioTrackID, expanded[i].track) << i;
        EXPECT_EQ(tc.audioTCExpand[i].audioChannelID, expanded[i].channel) << i;
        EXPECT_EQ(tc.audioTCExpand[i].audioTC, expanded[i].label) << i;
        EXPECT_EQ(tc.audioTCExpand[i].audioUbits, expanded[i].ubits) << i;
        EXPECT_NEAR(tc.audioTCExpand[i].audioTcFPS, 25, 0.003) << i;
    }
}

// A 64-bit float stream is not collected; the next stream is still searched.
TEST(LtcProbe, UncollectedSampleFormatIsSkipped) {
    TempDir dir;
    auto a = spec(25, 48000, {4, 0, 0, 0}, 0);
    auto b = spec(25, 48000, {5, 0, 0, 0}, 0);
    ltc_signal::writeWav(dir / "a.wav", {ltcSamples(a)}, 48000);
    ltc_signal::writeWav(dir / "b.wav", {ltcSamples(b)}, 48000);
    // Only the first audio stream is stored as 64-bit float, the second stays 16-bit.
    ASSERT_TRUE(ffmpeg({"-i", (dir / "a.wav").string(), "-i", (dir / "b.wav").string(), "-map", "0:a", "-map", "1:a",
                        "-c:a:0", "pcm_f64le", "-c:a:1", "pcm_s16le", (dir / "mixed.mov").string()}));
    const auto decoder = openFile(dir / "mixed.mov");
    auto info = std::make_shared<MediaFileInfo>();
    ASSERT_EQ(decoder->getMediaFileInfo(info, 64, 36, true, MXFImportAudioType::All), 0);
    // The label comes from the second stream and becomes the record's main one, as if the first
    // stream held no LTC.
    EXPECT_EQ(info->timeCode.audioTC, "05:00:00:00");
    EXPECT_EQ(info->timeCode.audioTrackID, 1);
    // The skipped stream still has an entry, so positions in frameData() keep matching the audio
    // streams.
    ASSERT_EQ(decoder->frameData().size(), 2u);
    EXPECT_EQ(decoder->frameData()[0].sampleKind, 0);
    EXPECT_EQ(decoder->frameData()[1].sampleKind, 2);
}

// The samples kept for the LTC reader are exactly those FFmpeg decodes, channel by channel, for
// every collected sample format, interleaved and planar.
template <class T>
void expectChannels(const std::vector<std::vector<T>>& channels, const std::string& raw, const char* name) {
    const std::size_t count = channels.size();
    // Has to stop here on an empty list, because count is a divisor in the next check.
    ASSERT_GT(count, 0u) << name;
    ASSERT_EQ(raw.size() % (count * sizeof(T)), 0u) << name;
    const std::size_t frames = raw.size() / (count * sizeof(T));
    for (std::size_t c = 0; c < count; ++c) {
        std::vector<T> expected(frames);
        // The raw file is interleaved: sample i of channel c is at (i * count + c) * sizeof(T).
        // For 16-bit stereo, sample 3 of channel 1 starts at byte 14.
        for (std::size_t i = 0; i < frames; ++i) std::memcpy(&expected[i], raw.data() + (i * count + c) * sizeof(T), sizeof(T));
        // Compared as a whole with ==, so a different length fails too. The message gives just the
        // two lengths rather than printing some 96000 samples.
        EXPECT_TRUE(channels[c] == expected) << name << " channel " << c << ": " << channels[c].size() << " of " << frames;
    }
}

TEST(AudioCollection, SamplesEqualFfmpegsOwnDecode) {
    struct Case {
        const char* name;
        const char* codec;
        const char* file;
        int channels;
        // The 24-bit codecs are expected as kind 3, since FFmpeg decodes them to 32-bit samples.
        // Their raw format is s32le for the same reason.
        int kind;  // the collected sample kind
        const char* raw;
    };
    const Case cases[] = {
        {"s16", "pcm_s16le", "s16.wav", 2, 2, "s16le"},         {"s32 8ch", "pcm_s24le", "s24.wav", 8, 3, "s32le"},
        {"flt", "pcm_f32le", "f32.wav", 2, 4, "f32le"},         {"s16p", "pcm_s16le_planar", "s16p.nut", 2, 2, "s16le"},
        {"s32p", "pcm_s24le_planar", "s32p.nut", 2, 3, "s32le"}, {"fltp", "aac", "fltp.m4a", 2, 4, "f32le"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string expressions;
        // Each channel gets its own pitch, 300 Hz, 470 Hz and so on in steps of 170 Hz, so swapped
        // or repeated channels cannot compare equal.
        for (int ch = 0; ch < c.channels; ++ch)
            expressions += (ch ? "|" : "") + std::string("0.8*sin(") + std::to_string(300 + 170 * ch) + "*2*PI*t)";
        const fs::path file = dir / c.file;
        // Longer than many decoder frames, so the sample buffers grow many times.
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "aevalsrc=" + expressions + ":s=48000:d=2", "-c:a", c.codec,
                            file.string()}));
        const fs::path raw = dir / (std::string(c.file) + ".raw");
        // The expected samples are decoded from the encoded file, not taken from the source
        // signal, so the lossy AAC case can be compared exactly too.
        ASSERT_TRUE(ffmpeg({"-i", file.string(), "-f", c.raw, "-c:a", std::string("pcm_") + c.raw, raw.string()}));
        const std::string bytes = keelwork_test::readFile(raw);

        const auto decoder = openFile(file);
        auto info = std::make_shared<MediaFileInfo>();
        ASSERT_EQ(decoder->getMediaFileInfo(info, 64, 36, true, MXFImportAudioType::All), 0) << c.name;
        ASSERT_EQ(decoder->frameData().size(), 1u) << c.name;
        const FrameData& data = decoder->frameData()[0];
        ASSERT_EQ(data.sampleKind, c.kind) << c.name;
        // The kind selects the member and with it the sample type of the comparison. The default
        // is not reached, as the kind was just checked against a table holding 2, 3 and 4.
        switch (data.sampleKind) {
            case 2: expectChannels(*data.int16Samples, bytes, c.name); break;
            case 3: expectChannels(*data.int32Samples, bytes, c.name); break;
            case 4: expectChannels(*data.floatSamples, bytes, c.name); break;
            default: break;
        }
    }
}

// Reading one track's LTC again: track and channel choice, rate conversion and frame offset.
class LtcReRead : public ::testing::Test {
protected:
    // Track 1: stereo tone. Track 2: stereo, LTC on channel 2 starting at `start`.
    static fs::path twoTrackFile(const TempDir& dir, ltc_signal::Timecode start) {
        const auto s = spec(25, 48000, start, 0x4321);
        const auto ltc = ltcSamples(s);
        writeLtcWav(dir / "ltc.wav", s, 2, 1);
        ltc_signal::writeWav(dir / "tone.wav", {ltc_signal::toInt16(ltc_signal::tone(48000, 2))}, 48000);
        const fs::path out = dir / "tracks.mov";
        // The tone file is mono, and "-ac:a:0" widens it to two channels so that both tracks are
        // stereo. -shortest cuts it to the length of the LTC.
        EXPECT_TRUE(ffmpeg({"-i", (dir / "tone.wav").string(), "-i", (dir / "ltc.wav").string(), "-map", "0:a",
                            "-map", "1:a", "-ac:a:0", "2", "-c:a", "pcm_s16le", "-shortest", out.string()}));
        return out;
    }

    // Like the engine: a record probed without LTC, the requested rate set, then the reading.
    static std::string read(const fs::path& file, std::shared_ptr<MediaFileInfo>& info, float fps, int track,
                            int channel, int offset) {
        // An empty pointer is filled by a probe without LTC. A record passed in is used again,
        // which lets a test read twice into the same one.
        if (!info) info = probe(file, false);
        // Set before each reading and overwritten by a successful one. 0 asks for the measured
        // rate.
        info->timeCode.audioTcFPS = fps;
        return openFile(file)->readAudioTC(info, track, channel, offset);
    }
};

TEST_F(LtcReRead, TrackChannelRateAndOffset) {
    TempDir dir;
    const fs::path file = twoTrackFile(dir, {10, 0, 0, 24});
    // Track and channel count from one here, and 0 searches all of them. The offset is in frames:
    // 24 + 3 = 27 at 25 fps is one second and 2 frames. The backward case takes 900025 from frame
    // count 900024, and the resulting -1 wraps to the last frame of the day.
    const struct Case {
        const char* name;
        float fps;
        int track, channel, offset;
        const char* label;
        float storedRate;
    } cases[] = {
        {"measured rate", 0, 2, 2, 0, "10:00:00:24", 25},
        {"all tracks, all channels", 0, 0, 0, 0, "10:00:00:24", 25},
        {"last track, all channels", 0, 2, 0, 0, "10:00:00:24", 25},
        {"at 30: 24 frames become 28.8, kept as 29", 30, 2, 2, 0, "10:00:00:29", 30},
        {"offset forwards", 0, 2, 2, 3, "10:00:01:02", 25},
        {"offset backwards over midnight", 25, 2, 2, -(10 * 3600 * 25 + 25), "23:59:59:24", 25},
        {"track without LTC", 0, 1, 0, 0, "", 0},
        {"channel without LTC", 0, 2, 1, 0, "", 0},
        {"channel beyond the track", 0, 2, 3, 0, "", 0},
        {"track beyond the file", 0, 3, 0, 0, "", 0},
        {"negative track", 0, -1, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty for each case, because a failed reading would otherwise leave the label of
        // the case before it.
        std::shared_ptr<MediaFileInfo> info;
        EXPECT_EQ(read(file, info, c.fps, c.track, c.channel, c.offset), c.label);
        EXPECT_EQ(info->timeCode.audioTC, c.label);
        // An empty label marks the cases that must find nothing. The checks after this one apply
        // to successful readings.
        if (*c.label == '\0') {
            EXPECT_EQ(info->timeCode.audioChannelID, -1);
            continue;
        }
        EXPECT_NEAR(info->timeCode.audioTcFPS, c.storedRate, 0.003);
        EXPECT_EQ(info->timeCode.audioUbits, "00:00:43:21");
        EXPECT_EQ(info->timeCode.audioTrackID, 1);  // the container index of the second stream
        EXPECT_EQ(info->timeCode.audioChannelID, 2);
        EXPECT_EQ(info->audioTracks.at(1).channelMuteMask, 2);
        EXPECT_EQ(info->audioTracks.at(0).channelMuteMask, 0);
    }

    // Frames 12 at 25 become 14.4 at 30, kept as 14.
    TempDir other;
    std::shared_ptr<MediaFileInfo> info;
    EXPECT_EQ(read(twoTrackFile(other, {10, 0, 0, 12}), info, 30, 2, 2, 0), "10:00:00:14");
}

// A reading that finds no LTC keeps the label, track and channel read at import.
TEST_F(LtcReRead, FailedReadingKeepsTheEarlierLabel) {
    TempDir dir;
    const fs::path file = twoTrackFile(dir, {10, 0, 0, 24});
    auto info = probe(file);
    ASSERT_EQ(info->timeCode.audioTC, "10:00:00:24");
    // Track 1 holds just the tone. The returned text is empty although the record still has its
    // label, so a caller learns of the failure from the return value alone.
    EXPECT_EQ(read(file, info, 25, 1, 0, 0), "");
    EXPECT_EQ(info->timeCode.audioTC, "10:00:00:24");
    EXPECT_EQ(info->timeCode.audioUbits, "00:00:43:21");
    EXPECT_EQ(info->timeCode.audioChannelID, 2);

    // A successful reading replaces the label but keeps the LTC channel found at import.
    info->timeCode.audioChannelID = 1;
    // Searching all tracks finds the LTC on channel 2 again, and 5 frames after 10:00:00:24 is
    // 10:00:01:04. The channel was set to 1 beforehand to show that this reading does not
    // overwrite it.
    EXPECT_EQ(read(file, info, 0, 0, 0, 5), "10:00:01:04");
    EXPECT_EQ(info->timeCode.audioTC, "10:00:01:04");
    EXPECT_EQ(info->timeCode.audioChannelID, 1);
    EXPECT_EQ(info->timeCode.audioTrackID, 1);

    // A file that cannot be opened reads nothing and changes nothing.
    FfmpegDecoder missing((dir / "missing.mov").c_str());
    // Built directly instead of with openFile(), which would report a decoder that is not ready as
    // a failure.
    EXPECT_EQ(missing.readAudioTC(info, 0, 0, 0), "");
    EXPECT_EQ(info->timeCode.audioTC, "10:00:01:04");
}

// LTC at half the picture rate is read at the picture rate, as at import.
TEST_F(LtcReRead, HalfPictureRateLtcTakesThePictureRate) {
    TempDir dir;
    const auto s = spec(25, 48000, {10, 0, 0, 12}, 0);
    writeLtcWav(dir / "ltc.wav", s, 1, 0);
    const fs::path file = dir / "movie50.mov";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=50:d=1", "-i", (dir / "ltc.wav").string(), "-c:v",
                        "mpeg4", "-c:a", "pcm_s16le", "-shortest", file.string()}));
    auto imported = probe(file);
    // Frame 12 at 25 fps is frame 24 at the picture rate of 50.
    EXPECT_EQ(imported->timeCode.audioTC, "10:00:00:24");
    EXPECT_NEAR(imported->timeCode.audioTcFPS, 50, 0.003);
    // Asking for the LTC's own rate or for the measured one ends at 50 fps either way.
    for (const float requested : {25.0f, 0.0f}) {
        std::shared_ptr<MediaFileInfo> info;
        // Track 1 is the first audio track, as the video stream is not counted.
        EXPECT_EQ(read(file, info, requested, 1, 1, 0), "10:00:00:24") << requested;
        EXPECT_NEAR(info->timeCode.audioTcFPS, 50, 0.003) << requested;
    }
}

}  // namespace
