/*
 * Decides the final timecode label, rate, drop-frame flag and time reference of a record from what
 * earlier steps left in it. getFileTC takes one of two ways: WAVE files follow the BWF result and
 * may fall back to the label from the tags, while other files keep their label or get one computed
 * from the time reference. For that computation calculateFileTcFPS may first search the file for a
 * rate, which calculateFileTC2 then reads from the record.
 */
#include "MediaFileDecoder/ffmpeg/fileTimecode.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "MediaFileDecoder/base/lineReader.h"
#include "common/log.h"
#include "common/timecodeLabel.h"
#include "common/timecodeMath.h"
#include "common/timecodeText.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kRateSearchLines = 100;
// Binary media can run on for long without a line break, so a count of lines alone would not bound
// the search.
constexpr std::size_t kRateSearchBytes = 16u << 20;
constexpr const char* kMidnight = "00:00:00:00";

// Samples since midnight that lie beyond one day at a known rate are no time of day.
bool beyondOneDay(std::uint64_t samples, std::int64_t sampleRate) {
    // An unknown rate (0 or less) gives false, since the day's length in samples can't be told. At
    // 48000 the first value beyond the day is 4147200000.
    return sampleRate > 0 && samples >= static_cast<std::uint64_t>(sampleRate * kSecondsPerDay);
}

float rateFps(const sync_timecode::Rate& rate) {
    return static_cast<float>(rate.num) / static_cast<float>(rate.den);
}

// Integer of a trimmed text; 0 when it is not one.
std::int64_t integerOrZero(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    // Only blanks are trimmed. Parsing stops at the first character that isn't a digit, so "25.5"
    // gives 25.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0;
}

void settleWaveTimecode(MediaFileInfo& info) {
    TimeCode& tc = info.timeCode;
    sync_timecode::BwfResult& bwf = tc.bwf;
    // Taken before valid is changed, because the time reference at the end needs the same answer.
    const bool beyondDay = beyondOneDay(bwf.timeReference, bwf.sampleRate);
    if (bwf.valid && beyondDay) {
        // Such a reading is no time of day: it must neither label nor place the file, so the
        // time accessors go by the label kept below (or find none).
        bwf.valid = false;
        bwf.status = "time_reference_beyond_one_day";
    }
    const bool bwfTimed = bwf.valid;

    bool keptFileTimecode = false;
    // Built from the rate and flag that the tags left. The result is empty when they make no
    // usable rate, and then there is no fallback.
    const auto rate = sync_timecode::rate_from_float(tc.fileTcFPS, tc.isDF);
    if (bwf.structureValid && rate && !bwfTimed) {
        if (auto frames = sync_timecode::parse_label(tc.fileTC, *rate)) {
            bool representable = true;
            // A trial run whose result is dropped: a label can parse and still lie too far out for
            // the tick arithmetic, which then throws.
            try {
                (void)sync_timecode::ticks(sync_timecode::frame_time(*frames, *rate), *rate);
            } catch (const std::overflow_error&) {
                representable = false;
            }
            if (representable) {
                if (!bwf.warning.empty()) bwf.warning += "; ";
                // The old status must be copied before it is overwritten below. A reference beyond
                // the day thus leaves "file_tc_fallback: time_reference_beyond_one_day" in the
                // warning.
                bwf.warning += "file_tc_fallback: " + bwf.status;
                bwf.source = "File-TC";
                bwf.status = "valid_file_tc";
                bwf.rate = *rate;
                bwf.label = tc.fileTC;
                // Stores the exact fraction's value in place of the float read from the tags. The
                // flag needs no update, as the rate was made from it.
                tc.fileTcFPS = rateFps(*rate);
                keptFileTimecode = true;
            }
        }
    }
    if (!keptFileTimecode) {
        if (bwfTimed) {
            tc.fileTC = bwf.label;
            tc.fileTcFPS = rateFps(bwf.rate);
            tc.isDF = bwf.rate.isDF;
        } else {
            // Neither source gave a time, so label, rate and flag are cleared together and no
            // leftover from the tags remains.
            tc.fileTC.clear();
            tc.fileTcFPS = 0.0f;
            tc.isDF = false;
        }
    }

    // The BWF value is unsigned 64-bit and the record's is signed. This test is needed besides
    // beyondDay, which is false for any value when the sample rate is unknown.
    const bool fits = bwf.timeReference <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    tc.timeReference = (fits && !beyondDay) ? static_cast<std::int64_t>(bwf.timeReference) : -1;
    if (info.videoTracks.empty()) info.frameRate = tc.fileTcFPS;

    KW_LOG_INFO(
        "BWF_TIMECODE algorithm={} source={} status={} samples={} sample_rate={} rate={}/{} df={} tick={} "
        "frames={} bext_speed={} ixml_rate={} ixml_flag={} conflict={} warning={}",
        sync_timecode::algorithm_version, bwf.source, bwf.status, bwf.timeReference, bwf.sampleRate, bwf.rate.num,
        bwf.rate.den, bwf.rate.isDF, bwf.ticks, bwf.frameCount, bwf.bextSpeed, bwf.ixmlRate, bwf.ixmlFlag,
        bwf.conflict, bwf.warning);
}

void settleOtherTimecode(MediaFileInfo& info, const std::string& filePath) {
    TimeCode& tc = info.timeCode;
    if (tc.timeReference >= 0 && !info.audioTracks.empty() &&
        beyondOneDay(static_cast<std::uint64_t>(tc.timeReference), info.audioTracks.front().sampleRate))
        tc.timeReference = -1;
    if (tc.fileTC.empty() && tc.timeReference >= 0) {
        // The rate must be settled before the label, because calculateFileTC2 reads it from the
        // record. The file is searched only when no rate is known.
        if (tc.fileTcFPS == 0.0f) tc.fileTcFPS = calculateFileTcFPS(filePath);
        // Zero is a real time, midnight, but calculateFileTC2 returns "" for it, so its label is
        // set here.
        tc.fileTC = tc.timeReference != 0 ? calculateFileTC2(info) : kMidnight;
    }
    if (info.frameRate == 0.0f) info.frameRate = tc.fileTcFPS;
}

}  // namespace

void getFileTC(MediaFileInfo& info, const std::string& filePath) {
    if (info.timeCode.bwf.isWave)
        settleWaveTimecode(info);
    else
        settleOtherTimecode(info, filePath);
}

float calculateFileTcFPS(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0.0f;
    static constexpr std::string_view open = "<TIMECODE_RATE>";
    static constexpr std::string_view close = "</TIMECODE_RATE>";
    LineReader lines(in, kRateSearchBytes);
    std::string line;
    for (int count = 0; count < kRateSearchLines && lines.next(line); ++count) {
        const auto start = line.find(open);
        if (start == std::string::npos) continue;
        std::string_view value = std::string_view(line).substr(start + open.size());
        // Without a closing tag on the line, find gives npos and the rest of the line is the
        // value. "30000/1001" gives about 29.97.
        value = value.substr(0, value.find(close));
        const auto slash = value.find('/');
        // The first opening tag decides: a value that isn't a fraction ends the search with 0.
        if (slash == std::string_view::npos) return 0.0f;
        const std::int64_t numerator = integerOrZero(value.substr(0, slash));
        const std::int64_t denominator = integerOrZero(value.substr(slash + 1));
        if (denominator == 0) return 0.0f;
        return static_cast<float>(numerator) / static_cast<float>(denominator);
    }
    return 0.0f;
}

std::string calculateFileTC2(const MediaFileInfo& info) {
    const TimeCode& tc = info.timeCode;
    if (tc.timeReference <= 0 || info.audioTracks.empty() || info.audioTracks.front().sampleRate <= 0) return "";
    const std::int32_t sampleRate = info.audioTracks.front().sampleRate;
    // Set only for an NTSC rate counted without drop frame; a drop-frame label passes false.
    const bool fractional = IsNTSCFPS(tc.fileTcFPS) && !tc.isDF;
    std::string result = sync_timecode::time_reference_to_timecode(tc.timeReference, sampleRate, tc.fileTcFPS, fractional);
    KW_LOG_INFO("BWF_TIMECODE timeReference: {} sampleRate: {} fps: {} isDF: {} result: {}", tc.timeReference,
                sampleRate, tc.fileTcFPS, tc.isDF, result);
    return result;
}
