// Picture and sound format keys of a media record, and the LTC mute test of an audio channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/define.h"

// codec_WIDTHxHEIGHT_RATE{DF|NDF} of the first video track; empty without video.
std::string GetVideoKey(const std::shared_ptr<const MediaFileInfo>& info);

// codec_sampleRate_bitDepth_TRACKSxCHANNELS_channelNames of the first audio track;
// empty without audio.
std::string GetAudioKey(const std::shared_ptr<const MediaFileInfo>& info);

// The 1-based channel carries LTC and is muted in exported timelines.
bool ChannelIsMute(const AudioTrack& track, int32_t channel);
