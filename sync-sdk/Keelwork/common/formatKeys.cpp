/*
 * Turns a media record into short text keys for its picture and sound formats, and tells whether a
 * channel number is among the muted ones of a track.
 */
#include "common/formatKeys.h"

#include <algorithm>

#include "common/stringUtils.h"
#include "common/timecodeText.h"

std::string GetVideoKey(const std::shared_ptr<const MediaFileInfo>& info) {
    if (!info || info->videoTracks.empty()) return "";
    const VideoTrack& v = info->videoTracks.front();
    // The rate and the drop-frame flag belong to the record, not to the track, and no separator
    // stands between them.
    return v.codecName + "_" + std::to_string(v.videoWidth) + "x" + std::to_string(v.videoHeight) +
           "_" + FpsToString(info->frameRate) + (info->timeCode.isDF ? "DF" : "NDF");
}

std::string GetAudioKey(const std::shared_ptr<const MediaFileInfo>& info) {
    if (!info || info->audioTracks.empty()) return "";
    const AudioTrack& a = info->audioTracks.front();
    // The track count covers the whole record, the channel count only the first track: two mono
    // tracks give "2x1".
    return a.codecName + "_" + std::to_string(a.sampleRate) + "_" + std::to_string(a.bitDepth) +
           "_" + std::to_string(info->audioTracks.size()) + "x" +
           std::to_string(a.channelCount) + "_" + VectorToString(info->channelNames, "_");
}

bool ChannelIsMute(const AudioTrack& track, int32_t channel) {
    // Channel numbers start at 1; a mask of 0 means the track carries no LTC.
    if (channel < 1) return false;
    // Despite its name the mask is compared as a channel number, not bit by bit: 3 mutes channel
    // 3, not channels 1 and 2.
    if (channel == track.channelMuteMask) return true;
    return std::find(track.channelMuteMaskExpand.begin(), track.channelMuteMaskExpand.end(),
                     channel) != track.channelMuteMaskExpand.end();
}
