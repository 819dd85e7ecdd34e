// The LTC of one decoded audio stream, written into its file's record. Builds on the pure
// decoder (ltcDecoder.h) and adds the engine's log lines, the move of the label back to the
// first sample, and the rules for where a reading is stored. Runs on the thread that probes
// the file; touches nothing but the given record and the engine log.
#pragma once

#include "common/define.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sync_ltc {

// Decodes the channels of one stream (all when channel < 0, else that channel alone) and returns,
// ascending, the 0-based channels whose LTC was decoded and stored.
//
// Import mode (measuredFps null): the first reading of the record sets timeCode.audioTC,
// audioUbits, isDFAudioTC and audioTcFPS (LTC at half the picture rate takes the picture rate);
// each later one is appended to timeCode.audioTCExpand with track and channel -1, for the caller
// to fill in. Single-read mode: *measuredFps gets the measured rate and audioTC, audioUbits and
// isDFAudioTC are overwritten by every decoded channel; audioTcFPS is left to the caller.
// filePath only names the file in log lines. Never throws on bad samples.
template <class T>
std::vector<std::int32_t> calculteAudioTC(const std::shared_ptr<std::vector<std::vector<T>>>& channelSamples,
                                          const std::shared_ptr<MediaFileInfo>& info, std::int32_t sampleRate,
                                          float* measuredFps, std::int32_t channel,
                                          const std::string& filePath);

}  // namespace sync_ltc
