/*
 * Feeds synthetic LTC straight to calculteAudioTC as in-memory float channels and compares what it
 * writes into the media record's timeCode. Small helpers generate one channel, pad several to a
 * common length and build a bare record. The record is changed in place, so a second call on it
 * builds on the first result. The rate pointer picks the mode: with null the rate is stored and
 * further channels are appended, with a pointer the measured rate goes there and the stored one
 * stays. The last test also reads the log captured during the calls.
 */
#include "MediaFileDecoder/ffmpeg/ltcAudioTC.h"

#include "ltcSignal.h"
#include "support/logCapture.h"

#include <gtest/gtest.h>

using keelwork_test::LogCapture;
using sync_ltc::calculteAudioTC;

namespace {

using Channels = std::shared_ptr<std::vector<std::vector<float>>>;

// Forty frames are 1.6 s at 25 fps, after any leading silence. The sample rate stays at the
// default of Spec, which the tests pair with 48000.
std::vector<float> ltc(ltc_signal::Timecode start, double fps = 25, double leadSeconds = 0, unsigned long ubits = 0) {
    ltc_signal::Spec spec;
    spec.fps = fps;
    spec.start = start;
    spec.leadSilenceSeconds = leadSeconds;
    spec.userBits = ubits;
    spec.frameCount = 40;
    return ltc_signal::make(spec).samples;
}

// Shorter channels are filled with zeros to the longest one, so an empty vector becomes a silent
// channel. The list is taken by value because it is resized and then moved into the shared block.
Channels channels(std::vector<std::vector<float>> list) {
    std::size_t length = 0;
    for (const auto& c : list) length = std::max(length, c.size());
    for (auto& c : list) c.resize(length, 0.0f);
    return std::make_shared<std::vector<std::vector<float>>>(std::move(list));
}

// A frame rate of 0 stands for an audio file without a picture. The fixed sourceURL is what the
// success line in the log names, whatever path the call was given.
std::shared_ptr<MediaFileInfo> record(float frameRate) {
    auto info = std::make_shared<MediaFileInfo>();
    info->frameRate = frameRate;
    info->sourceURL = "/media/take.wav";
    return info;
}

}  // namespace

TEST(LtcAudioTC, ImportStoresFirstChannelAndAppendsTheOthers) {
    auto info = record(0);
    const auto samples = channels({ltc({10, 0, 0, 0}, 25, 0, 0x21), ltc({11, 0, 0, 0}, 25, 0, 0x12345678), {}});
    // The result lists the zero-based channels that decoded. The third one is padded silence and
    // is therefore missing from it.
    EXPECT_EQ(calculteAudioTC(samples, info, 48000, nullptr, -1, "/media/take.wav"), (std::vector<int32_t>{0, 1}));

    const TimeCode& tc = info->timeCode;
    EXPECT_EQ(tc.audioTC, "10:00:00:00");  // the second frame, moved back to the first sample
    EXPECT_EQ(tc.audioUbits, "00:00:00:21");
    EXPECT_FALSE(tc.isDFAudioTC);
    EXPECT_NEAR(tc.audioTcFPS, 25, 1e-4);
    ASSERT_EQ(tc.audioTCExpand.size(), 1u);
    const AudioTCInfo& extra = tc.audioTCExpand[0];
    EXPECT_EQ(extra.audioTC, "11:00:00:00");
    EXPECT_EQ(extra.audioUbits, "12:34:56:78");
    // Both ids are still -1 after this call, so an entry cannot yet be traced to a track or
    // channel from the record alone.
    EXPECT_EQ(extra.audioTrackID, -1);
    EXPECT_EQ(extra.audioChannelID, -1);
    EXPECT_NEAR(extra.audioTcFPS, 25, 1e-4);

    // A further stream of the same record only appends.
    EXPECT_EQ(calculteAudioTC(channels({ltc({12, 0, 0, 0})}), info, 48000, nullptr, -1, ""),
              (std::vector<int32_t>{0}));
    EXPECT_EQ(tc.audioTC, "10:00:00:00");
    ASSERT_EQ(tc.audioTCExpand.size(), 2u);
    EXPECT_EQ(tc.audioTCExpand[1].audioTC, "12:00:00:00");
}

TEST(LtcAudioTC, LabelAndRateByPictureRate) {
    struct Case {
        const char* name;
        double ltcFps;
        float pictureRate;
        double leadSeconds;
        ltc_signal::Timecode start;
        std::string label;
        float storedFps;
        bool df;
    };
    // In the fourth-frame silence case the decoded label is 10:00:00:01 and starts 4.5 frames in,
    // so 4 frames back gives 09:59:59:22. In the 30 fps case it starts 301 frames in, and 301 back
    // from 10:00:00:01 gives 09:59:50:00.
    const Case cases[] = {
        {"25 in a 25 fps movie", 25, 25, 0, {10, 0, 0, 5}, "10:00:00:05", 25, false},
        {"25 in a 50 fps movie", 25, 50, 0, {10, 0, 0, 5}, "10:00:00:10", 50, false},
        {"29.97 DF in a 59.94 fps movie", 29.97, 59.94f, 0, {10, 0, 0, 5}, "10:00:00:10", 59.94f, true},
        {"29.97 DF in an audio file", 29.97, 0, 0, {1, 2, 3, 4}, "01:02:03:04", 29.97f, true},
        // First decodable frame 4.5 frames in: the label moves back 4 whole frames.
        {"after 3.5 frames of silence", 25, 0, 3.5 / 25, {10, 0, 0, 0}, "09:59:59:22", 25, false},
        // Offsets count frames at the measured rate, not at the 25 fps guess of an audio file.
        {"30 after 10 s of silence", 30, 0, 10, {10, 0, 0, 0}, "09:59:50:00", 30, false},
    };
    // A new record for each case, because a record that already holds a label would get the next
    // one appended instead.
    for (const Case& c : cases) {
        auto info = record(c.pictureRate);
        const auto samples = channels({ltc(c.start, c.ltcFps, c.leadSeconds)});
        ASSERT_EQ(calculteAudioTC(samples, info, 48000, nullptr, -1, "f").size(), 1u) << c.name;
        EXPECT_EQ(info->timeCode.audioTC, c.label) << c.name;
        EXPECT_NEAR(info->timeCode.audioTcFPS, c.storedFps, 1e-3) << c.name;
        EXPECT_EQ(info->timeCode.isDFAudioTC, c.df) << c.name;
    }
}

TEST(LtcAudioTC, SingleReadGivesMeasuredRateAndLeavesStoredRate) {
    const auto samples = channels({ltc({10, 0, 0, 0}), ltc({11, 0, 0, 0}, 30)});
    auto info = record(0);
    // 24 matches neither channel, so any write to the stored rate would show.
    info->timeCode.audioTcFPS = 24;
    float measured = -1;
    EXPECT_EQ(calculteAudioTC(samples, info, 48000, &measured, 1, ""), (std::vector<int32_t>{1}));
    EXPECT_EQ(info->timeCode.audioTC, "11:00:00:00");
    EXPECT_NEAR(measured, 30, 1e-3);
    EXPECT_EQ(info->timeCode.audioTcFPS, 24);

    // All channels: the last decoded one wins.
    EXPECT_EQ(calculteAudioTC(samples, info, 48000, &measured, -1, ""), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(info->timeCode.audioTC, "11:00:00:00");
    // With a rate pointer the second channel replaces the first one's label, and no further entry
    // is made.
    EXPECT_TRUE(info->timeCode.audioTCExpand.empty());

    EXPECT_TRUE(calculteAudioTC(samples, info, 48000, &measured, 2, "").empty());  // no such channel
}

TEST(LtcAudioTC, ChannelsWithoutResultLeaveTheRecordAndSayWhy) {
    LogCapture log;
    auto info = record(0);
    const auto good = channels({ltc({10, 0, 0, 0})});
    EXPECT_TRUE(calculteAudioTC(good, info, 0, nullptr, -1, "/x.wav").empty());
    // The template argument is spelled out because it cannot be deduced from nullptr.
    EXPECT_TRUE(calculteAudioTC<float>(nullptr, info, 48000, nullptr, -1, "/x.wav").empty());

    ltc_signal::Spec badFrames;
    badFrames.start = {1, 0, 0, 30};
    badFrames.still = true;
    ltc_signal::Spec oneSync;
    oneSync.frameCount = 2;
    // Four channels fail in different ways: frame number 30 is out of range, two frames are too
    // few to measure a spacing, and music and silence hold no LTC.
    const auto bad = channels({ltc_signal::make(badFrames).samples, ltc_signal::make(oneSync).samples,
                               ltc_signal::music(48000, 2), std::vector<float>(48000, 0.0f)});
    EXPECT_TRUE(calculteAudioTC(bad, info, 48000, nullptr, -1, "/x.wav").empty());
    EXPECT_TRUE(info->timeCode.audioTC.empty());
    EXPECT_EQ(info->timeCode.audioTcFPS, 0);

    const std::string text = log.text();
    // The leading "): " matches the end of the source location in the log line, so the test does
    // not depend on its line number.
    EXPECT_NE(text.find("): AUDIO_LTC_INVALID_SAMPLE_RATE path: /x.wav effectiveSampleRate: 0"), std::string::npos);
    EXPECT_NE(text.find("): /x.wav error frame(30) >= 30"), std::string::npos);
    EXPECT_NE(text.find("): /x.wav has not 2 audioTC frame, calcute error!"), std::string::npos);
    EXPECT_EQ(text.find("str:"), std::string::npos);  // silence and music say nothing

    calculteAudioTC(good, info, 48000, nullptr, -1, "/x.wav");
    // The log is read again because text is a copy taken before this successful call.
    EXPECT_NE(log.text().find("[calculteAudioTC](ffmpegDecoder.cpp:"), std::string::npos);
    EXPECT_NE(log.text().find("/media/take.wav, offsetFrame: -1 beforeTC: 10:00:00:01 afterTC: 10:00:00:00 audioFPS: 25"),
              std::string::npos);
}
