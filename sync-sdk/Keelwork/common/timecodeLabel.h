#pragma once

// Timecode labels HH:MM:SS:FF for frame indexes at a standard rate, with SMPTE drop-frame
// numbering at 30000/1001, 60000/1001 and 120000/1001 (last separator ";"). Hours do not wrap
// at 24. Pure functions, safe on any thread.

#include "common/timecodeMath.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sync_timecode {

// Label of a real frame index (negative: "-" and the label of its magnitude). Empty for a rate
// that is not standard and for INT64_MIN. Throws overflow_error "time multiplication" or
// "time addition" only when the drop-frame renumbering overflows 64 bits.
std::string format(std::int64_t frames, Rate rate);

// Frames of one timecode day at a standard rate (2,589,408 at 30000/1001 drop frame); 0 for a
// rate that is not standard.
std::int64_t frames_per_day(Rate rate) noexcept;

// Frame index of a time of day for its label: a time before midnight whose count reaches the
// next day's first frame (the last half frame before midnight, the end of a drop-frame day)
// counts from 0 again, as a timecode clock does. Times outside [0, 24 h) count as frame_count
// does. Throws as frame_count does.
std::int64_t time_of_day_frame(Time t, Rate rate);

// Frame index of a label at rate. Separators may be ':', ';' or '.', mixed; drop frame is
// decided by the rate, not the separator. Malformed, out-of-range, skipped drop-frame or
// overflowing labels and non-standard rates give empty. Never throws.
std::optional<std::int64_t> parse_label(std::string_view text, Rate rate);

// Label (never drop frame) of a BWF sample position at the standard rate nearest to fps:
// counted at the whole nominal rate unless fractional, then at the exact 1001 rate. Empty when
// it cannot be made. Never throws.
std::string time_reference_to_timecode(std::int64_t samples, std::int32_t sampleRate, float fps,
                                       bool fractional);

}  // namespace sync_timecode
