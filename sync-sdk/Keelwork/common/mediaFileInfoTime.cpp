// Time accessors of MediaFileInfo: which of the file and audio timecodes counts, at which
// exact rate, and the texts and seconds the main program shows.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/define.h"
#include "common/timecodeLabel.h"
#include "common/timecodeText.h"

using sync_timecode::Rate;
using sync_timecode::Time;

namespace {

// Any mode that neither this nor isFileTCMode recognises is handled as Auto by the functions
// below.
bool isAudioTCMode(DoubleTimecodeMode mode) { return mode == DoubleTimecodeMode::AudioTC; }
bool isFileTCMode(DoubleTimecodeMode mode) { return mode == DoubleTimecodeMode::FileTC; }

// Which side exactRate/exactTime read: nullopt when AudioTC is asked of a record without LTC.
enum class Side { File, Audio };

// Auto takes the audio label when it is the only one there or the preferred one. With neither
// label present the answer is still File, and exactRate then returns nullopt because fileTC is
// empty.
std::optional<Side> exactSide(const MediaFileInfo& info, DoubleTimecodeMode mode) {
    const TimeCode& tc = info.timeCode;
    const bool hasAudio = !tc.audioTC.empty();
    if (isFileTCMode(mode)) return Side::File;
    if (isAudioTCMode(mode)) {
        if (hasAudio) return Side::Audio;
        return std::nullopt;
    }
    if (hasAudio && (tc.fileTC.empty() || info.isPreferenceAudioTC)) return Side::Audio;
    return Side::File;
}

// The picture-side rate in fps: the file timecode's own rate when known, else the picture rate.
float fileSideFps(const MediaFileInfo& info) {
    // A fileTcFPS of 0 or below counts as unknown.
    return info.timeCode.fileTcFPS > 0.0f ? info.timeCode.fileTcFPS : info.frameRate;
}

// A time of day (a start, a playback position) wraps at midnight as its timecode does; a
// duration counts on.
enum class Count { TimeOfDay, Duration };

std::string displayTimecode(Time t, Rate rate, Count count) {
    const std::int64_t frames =
        count == Count::TimeOfDay ? sync_timecode::time_of_day_frame(t, rate) : sync_timecode::frame_count(t, rate);
    std::string s = sync_timecode::format(frames, rate);
    // An empty text is handed on unpadded, and below a nominal 100 fps two digits hold every frame
    // number.
    if (s.empty() || rate.nominalFPS < 100) return s;
    // Three-digit frame field at 100 fps and above.
    const size_t sep = s.find_last_of(":;");
    const size_t fieldStart = sep == std::string::npos ? 0 : sep + 1;
    const size_t fieldLength = s.size() - fieldStart;
    // At 120 fps "01:02:03:07" has its last separator at index 8, so the field starts at 9 and is
    // 2 long; one zero goes in there and gives "01:02:03:007".
    if (fieldLength < 3) s.insert(fieldStart, 3 - fieldLength, '0');
    return s;
}

}  // namespace

// Has to choose as exactSide does, or the side reported here would not be the one exactTime reads.
// AudioTC without an audio label is false here and nullopt there.
bool MediaFileInfo::usesAudioTimecode(DoubleTimecodeMode mode) const {
    const bool hasAudio = !timeCode.audioTC.empty();
    if (isFileTCMode(mode)) return false;
    if (isAudioTCMode(mode)) return hasAudio;
    if (!hasAudio) return false;
    if (timeCode.fileTC.empty()) return true;
    return isPreferenceAudioTC;
}

// Gives the rate that goes with the label of the chosen side, and nullopt when that side has no
// label or its fps cannot be turned into a Rate.
std::optional<Rate> MediaFileInfo::exactRate(DoubleTimecodeMode mode) const {
    const std::optional<Side> side = exactSide(*this, mode);
    if (!side) return std::nullopt;
    const sync_timecode::BwfResult& bwf = timeCode.bwf;
    if (*side == Side::File) {
        // Tested before bwf, so even a valid bwf yields no rate while the file label is empty.
        if (timeCode.fileTC.empty()) return std::nullopt;
        if (bwf.valid) return bwf.rate;
        return sync_timecode::rate_from_float(fileSideFps(*this), timeCode.isDF);
    }
    // LTC is measured from the audio, so it is snapped to the file's rate when that is close.
    const std::optional<Rate> reference =
        bwf.valid ? std::optional<Rate>(bwf.rate)
                  : sync_timecode::rate_from_float(fileSideFps(*this), false);
    // A reference made from fileSideFps is non-drop; the drop flag handed over for the audio is
    // isDFAudioTC, never the file's isDF.
    return sync_timecode::rate_from_ltc_measurement(timeCode.audioTcFPS, timeCode.isDFAudioTC,
                                                    reference);
}

// Seconds as a fraction, without the rounding of GetDoubleTimecode. The rate is fetched first
// because a label can only be turned into a frame number at a known rate; a label that does not
// parse at that rate gives nullopt, not zero.
std::optional<Time> MediaFileInfo::exactTime(DoubleTimecodeMode mode, bool offset) const {
    const std::optional<Rate> rate = exactRate(mode);
    if (!rate) return std::nullopt;

    Time t;
    const std::optional<Side> side = exactSide(*this, mode);
    if (side == Side::File && timeCode.bwf.valid) {
        // A valid bwf carries its own time, so the file label is not parsed here; exactRate has
        // only made sure that it is not empty.
        t = timeCode.bwf.time();
    } else {
        const std::string& label = side == Side::Audio ? timeCode.audioTC : timeCode.fileTC;
        const std::optional<int64_t> frames = sync_timecode::parse_label(label, *rate);
        if (!frames) return std::nullopt;
        t = sync_timecode::frame_time(*frames, *rate);
    }
    // offsetTime is in milliseconds: 1500 adds 1500/1000, or one and a half seconds, still as a
    // fraction.
    if (offset) t = t + Time(offsetTime, 1000);
    return t;
}

// The same value as exactTime, split into numerator and denominator for callers that do not use
// Time.
std::optional<std::pair<int64_t, int64_t>> MediaFileInfo::getExactTime(DoubleTimecodeMode mode,
                                                                       bool offset) const {
    const std::optional<Time> t = exactTime(mode, offset);
    if (!t) return std::nullopt;
    return std::make_pair(t->num, t->den);
}

// A record without a usable timecode gives 0, the same as one that starts at midnight with no
// offset; IsNoTimecode tells the two apart.
Time MediaFileInfo::getSyncTime() const {
    return exactTime(DoubleTimecodeMode::Auto, true).value_or(Time(0, 1));
}

// Prefers the sample count of a wave file, which is exact: 96000 samples at 48000 Hz are 2 s. Both
// numbers must be at least 1, which also keeps a zero out of the denominator. Everything else uses
// fileDuration.
Time MediaFileInfo::exactDuration() const {
    const sync_timecode::BwfResult& bwf = timeCode.bwf;
    if (bwf.isWave && bwf.sampleRate >= 1 && bwf.sampleCount >= 1) {
        return Time(bwf.sampleCount, bwf.sampleRate);
    }
    return sync_timecode::from_seconds(fileDuration);
}

double MediaFileInfo::getTimecodeDouble() const {
    return GetDoubleTimecode(this, DoubleTimecodeMode::Auto, false);
}

double MediaFileInfo::getOffsetTimecodeDouble() const {
    return GetDoubleTimecode(this, DoubleTimecodeMode::Auto, true);
}

double MediaFileInfo::getOffsetFileTimecodeDouble() const {
    return GetDoubleTimecode(this, DoubleTimecodeMode::FileTC, true);
}

double MediaFileInfo::getOffsetAudioTimecodeDouble() const {
    return GetDoubleTimecode(this, DoubleTimecodeMode::AudioTC, true);
}

// Includes the offset and is empty when the record has no usable timecode. Unlike displayTimecode
// it leaves the frame field as format writes it, also at 100 fps and above.
std::string MediaFileInfo::getOffsetTimecodeString(DoubleTimecodeMode mode) const {
    const std::optional<Time> t = exactTime(mode, true);
    const std::optional<Rate> rate = exactRate(mode);
    if (!t || !rate) return "";
    return sync_timecode::format(sync_timecode::time_of_day_frame(*t, *rate), *rate);
}

std::string MediaFileInfo::getPlaybackTimecodeString(double positionSeconds,
                                                     float fallbackFps) const {
    const std::optional<Time> start = exactTime(DoubleTimecodeMode::Auto, true);
    // A start time implies that exactRate succeeds, so fallbackFps matters only for records
    // without a timecode whose frameRate gives no Rate.
    std::optional<Rate> rate = start ? exactRate(DoubleTimecodeMode::Auto)
                                     : sync_timecode::rate_from_float(frameRate, false);
    if (!rate) rate = sync_timecode::rate_from_float(fallbackFps, false);
    if (!rate) return "";
    // Without a timecode the position counts from zero.
    const Time t = start.value_or(Time(0, 1)) + sync_timecode::from_seconds(positionSeconds);
    return displayTimecode(t, *rate, Count::TimeOfDay);
}

std::string MediaFileInfo::getDurationTimecodeString(float fallbackFps) const {
    // Counted at the picture rate and non-drop, whatever the timecode's own rate and drop flag
    // are.
    std::optional<Rate> rate = sync_timecode::rate_from_float(frameRate, false);
    if (!rate) rate = sync_timecode::rate_from_float(fallbackFps, false);
    if (!rate) return "";
    return displayTimecode(exactDuration(), *rate, Count::Duration);
}

// Follows the preference only when both labels exist; otherwise the one that is there decides, and
// 0.0 means neither is.
double MediaFileInfo::preferredTimecodeFps() const {
    const bool hasFile = !timeCode.fileTC.empty();
    const bool hasAudio = !timeCode.audioTC.empty();
    if (hasFile && hasAudio) return isPreferenceAudioTC ? timeCode.audioTcFPS : timeCode.fileTcFPS;
    if (hasAudio) return timeCode.audioTcFPS;
    if (hasFile) return timeCode.fileTcFPS;
    return 0.0;
}

// Differs from preferredTimecodeFps for a record with only an audio label: unless audio is
// preferred, this still returns fileTcFPS.
float MediaFileInfo::preferredFps() const {
    if (isPreferenceAudioTC && !timeCode.audioTC.empty()) return timeCode.audioTcFPS;
    return timeCode.fileTcFPS;
}

double MediaFileInfo::getDFDuration() const { return fileDuration; }

// Works from the digits of the label in floating point, so it can differ from exactTime: frame
// numbers are divided by the fps as they stand, with no drop-frame correction, and bwf is not
// consulted. 0.0 stands for a null info, a label that is missing for the mode, and one that
// GetTimeCodeData rejects.
double GetDoubleTimecode(const MediaFileInfo* info, DoubleTimecodeMode mode, bool offset) {
    if (info == nullptr) return 0.0;
    const TimeCode& tc = info->timeCode;
    const bool hasFile = !tc.fileTC.empty();
    const bool hasAudio = !tc.audioTC.empty();

    bool useAudio = false;
    if (hasFile && hasAudio) {
        // With both present AudioTC names the LTC, FileTC the file's own, and Auto follows the
        // preference, as exactTime chooses.
        useAudio = isAudioTCMode(mode) || (!isFileTCMode(mode) && info->isPreferenceAudioTC);
    } else if (hasFile && !isAudioTCMode(mode)) {
        useAudio = false;
    } else if (hasAudio && !isFileTCMode(mode)) {
        useAudio = true;
    } else {
        return 0.0;
    }

    const std::string& label = useAudio ? tc.audioTC : tc.fileTC;
    // The file label is counted at the picture rate, not fileTcFPS.
    const float fps = useAudio ? tc.audioTcFPS : info->frameRate;
    int32_t parts[4] = {0, 0, 0, 0};
    if (!GetTimeCodeData(label, parts)) return 0.0;

    // The guard avoids dividing by a rate of zero; the frames are then left out and whole seconds
    // remain.
    const float fraction = fps <= 0.01f ? 0.0f : static_cast<float>(parts[3]) / fps;
    const double whole = static_cast<double>(parts[0]) * 3600.0 +
                         static_cast<double>(parts[1]) * 60.0 + static_cast<double>(parts[2]);
    const double ms = offset ? static_cast<double>(info->offsetTime) : 0.0;
    // "01:00:00:12" at 24 fps is 12 / 24 + 3600 = 3600.5; with an offset of -500 ms the result is
    // 3600.0.
    return ms / 1000.0 + (static_cast<double>(fraction) + whole);
}

double GetDoubleTimecode(const std::shared_ptr<const MediaFileInfo>& info, DoubleTimecodeMode mode,
                         bool offset) {
    return GetDoubleTimecode(info.get(), mode, offset);
}

// Counts frames from midnight with the offset applied and drops the fraction toward zero: 3600.5 s
// at 24 fps is 86412. The caller's fps sets the scale, not the rate of the label.
int64_t GetInt64Timecode(const std::shared_ptr<const MediaFileInfo>& info, float fps) {
    if (!info || (info->timeCode.fileTC.empty() && info->timeCode.audioTC.empty())) return 0;
    const double frames =
        GetDoubleTimecode(info, DoubleTimecodeMode::Auto, true) * static_cast<double>(fps);
    // Outside the 64-bit range the cast would be undefined; such a value means no usable count.
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(frames) || frames >= limit || frames <= -limit) return 0;
    return static_cast<int64_t>(frames);
}

int64_t GetInt64Timecode(const std::shared_ptr<const MediaFileInfo>& info, int32_t fps) {
    return GetInt64Timecode(info, static_cast<float>(fps));
}

// Asks exactTime and not just whether a label exists, so a label that cannot be parsed at its rate
// also counts as no timecode.
bool IsNoTimecode(const std::shared_ptr<const MediaFileInfo>& info) {
    return !info || !info->exactTime(DoubleTimecodeMode::Auto, false).has_value();
}

// Throws instead of returning a number, because 0 is a valid position and could not signal an
// unsupported rate.
int64_t ExactEditUnits(Time t, float fps) {
    const std::optional<Rate> rate = sync_timecode::rate_from_float(fps, false);
    if (!rate) throw std::invalid_argument("unsupported export edit rate");
    return sync_timecode::nearest_frame(t, *rate);
}

// Uses the running frame count, not the time of day, so t is not wrapped at midnight first. As in
// ExactEditUnits, an unsupported fps throws.
std::string ExactTimecode(Time t, float fps, bool isDF) {
    const std::optional<Rate> rate = sync_timecode::rate_from_float(fps, isDF);
    if (!rate) throw std::invalid_argument("unsupported export timecode rate");
    return sync_timecode::format(sync_timecode::frame_count(t, *rate), *rate);
}
