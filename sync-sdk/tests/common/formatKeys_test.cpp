// Picture and sound format keys, and the LTC mute test of a channel.
#include <gtest/gtest.h>

#include <memory>

#include "common/formatKeys.h"

namespace {

AudioTrack audioTrack(const char* codec, int32_t sampleRate, int16_t bitDepth, int16_t channels) {
    AudioTrack track;
    track.codecName = codec;
    track.sampleRate = sampleRate;
    track.bitDepth = bitDepth;
    track.channelCount = channels;
    return track;
}

TEST(FormatKeys, VideoKey) {
    auto info = std::make_shared<MediaFileInfo>();
    EXPECT_EQ(GetVideoKey(info), "");

    VideoTrack video;
    video.codecName = "h264";
    video.videoWidth = 1920;
    video.videoHeight = 1080;
    info->videoTracks.push_back(video);
    info->frameRate = 25.0f;
    // A whole rate prints without decimals and the suffix follows timeCode.isDF: 25.0f gives
    // 25NDF, and 29.97f with the flag set gives 29.97DF below.
    EXPECT_EQ(GetVideoKey(info), "h264_1920x1080_25NDF");

    info->videoTracks.front().codecName = "prores";
    info->videoTracks.front().videoWidth = 3840;
    info->videoTracks.front().videoHeight = 2160;
    info->frameRate = 29.97f;
    info->timeCode.isDF = true;
    EXPECT_EQ(GetVideoKey(info), "prores_3840x2160_29.97DF");
}

TEST(FormatKeys, AudioKey) {
    auto info = std::make_shared<MediaFileInfo>();
    info->videoTracks.emplace_back();
    EXPECT_EQ(GetAudioKey(info), "");  // silent movie

    info->audioTracks.push_back(audioTrack("pcm_s24le", 48000, 24, 2));
    // After codec, sample rate and bit depth comes tracks x channels, 1x2 for one stereo track.
    // Without channel names the key still ends in an underscore.
    EXPECT_EQ(GetAudioKey(info), "pcm_s24le_48000_24_1x2_");
    info->channelNames = {"L", "R"};
    EXPECT_EQ(GetAudioKey(info), "pcm_s24le_48000_24_1x2_L_R");

    auto dual = std::make_shared<MediaFileInfo>();
    // Two mono tracks hold as many channels as one stereo track but give 2x1, so the two layouts
    // get different keys.
    dual->audioTracks = {audioTrack("PCM", 48000, 24, 1), audioTrack("PCM", 48000, 24, 1)};
    dual->channelNames = {"A1", "A2"};
    EXPECT_EQ(GetAudioKey(dual), "PCM_48000_24_2x1_A1_A2");
}

TEST(FormatKeys, ChannelIsMute) {
    AudioTrack plain;
    // A track left at its defaults mutes nothing, channel 0 included.
    for (int32_t channel : {0, 1, 2, 8}) EXPECT_FALSE(ChannelIsMute(plain, channel)) << channel;

    AudioTrack ltc;
    // The mask and the list add up: 2 with {4, 6} mutes exactly those three of channels 0 to 7.
    ltc.channelMuteMask = 2;
    ltc.channelMuteMaskExpand = {4, 6};
    for (int32_t channel : {2, 4, 6}) EXPECT_TRUE(ChannelIsMute(ltc, channel)) << channel;
    for (int32_t channel : {0, 1, 3, 5, 7}) EXPECT_FALSE(ChannelIsMute(ltc, channel)) << channel;
}

}  // namespace
