// The track view's units: engine seconds become whole milliseconds, and pixels computed from
// reals are whole too; both round to the nearest integer with ties to even.
#pragma once

#include <QtGlobal>

#include <cmath>

namespace track_units {

inline qint64 round_even(double value)
{
    return static_cast<qint64>(std::nearbyint(value));
}

inline qint64 to_ms(double seconds)
{
    return round_even(seconds * 1000);
}

}  // namespace track_units
