#pragma once

// Helpers shared by the time and label units; not part of the engine's interface.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "common/timecodeMath.h"

namespace sync_timecode::detail {

// 64-bit arithmetic that throws std::overflow_error instead of wrapping.
inline std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error(errors::timeMultiplication);
    return r;
}

inline std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error(errors::timeAddition);
    return r;
}

inline std::int64_t checkedSub(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) throw std::overflow_error(errors::timeAddition);
    return r;
}

// The table row of rate (by num, den, nominal); null when there is none or when drop frame
// is asked of a row that does not allow it.
const StandardRate* validRow(const Rate& rate) noexcept;

// The whole text is an optional "-" and one or more decimal digits whose value fits in 64 bits
// and is not negative ("-0" is 0, leading zeros are fine). Locale-free.
std::optional<std::int64_t> parseNonNegativeInteger(std::string_view text) noexcept;

}  // namespace sync_timecode::detail
