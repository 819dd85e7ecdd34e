#pragma once

// Helpers shared by the time and label units; not part of the engine's interface.

#include <cstdint>
#include <optional>
#include <string_view>

namespace sync_timecode::detail {

// The whole text is an optional "-" and one or more decimal digits whose value fits in 64 bits
// and is not negative ("-0" is 0, leading zeros are fine). Locale-free.
std::optional<std::int64_t> parseNonNegativeInteger(std::string_view text) noexcept;

}  // namespace sync_timecode::detail
