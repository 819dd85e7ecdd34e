// Start timecode of Broadcast Wave (RIFF and RF64) files: bext time reference plus
// the timecode rate from bext SPEED lines or the iXML chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/timecodeMath.h"

namespace sync_timecode {

// Version of the tick rule below (time reference x rate.num / sample rate, nearest).
inline constexpr std::string_view algorithm_version = "bwf-ticks-v1";

// Outcome of read_bwf. `status` holds one word per outcome ("valid", "not_wave",
// "missing_bext", "invalid_or_missing_rate", "io_error", "truncated_chunk",
// "invalid_riff_size", "truncated_chunk_header", "chunk_out_of_range", "missing_ds64",
// "missing_ds64_entry", "invalid_ds64", "invalid_ds64_size", "invalid_ds64_table",
// "invalid_fmt", "invalid_sample_rate", "invalid_bext", "duplicate_ixml",
// "ixml_too_large", "duplicate_data", "missing_fmt", "invalid_data_size", "overflow");
// `warning` holds notes joined by "; ".
struct BwfResult {
    bool isWave = false;
    bool valid = false;           // ticks, frameCount and label are filled
    bool structureValid = false;  // chunk walk, fmt and data are sound
    std::uint64_t timeReference = 0;  // samples since midnight
    std::int32_t sampleRate = 0;
    std::int64_t sampleCount = 0;
    Rate rate{0, 1, 0, false};
    std::int64_t ticks = 0;  // time reference in units of 1/rate.num second
    std::int64_t frameCount = 0;
    std::string label;
    std::string source;  // "bext SPEED", "iXML" or empty
    std::string status = "not_wave";
    std::string warning;
    std::string bextSpeed;
    std::string ixmlRate;
    std::string ixmlFlag;
    bool conflict = false;  // two sources named different rates
    std::string ixmlText;   // raw iXML chunk

    // Time reference / sample rate; throws std::runtime_error unless `valid`.
    Time time() const;
    // The same whenever the time reference itself is usable, even without a rate; nothing
    // for a time reference of one day or more.
    std::optional<Time> source_time() const;
};

// Reads only headers and the small metadata chunks; never throws, never logs.
BwfResult read_bwf(const std::string& path);

}  // namespace sync_timecode
