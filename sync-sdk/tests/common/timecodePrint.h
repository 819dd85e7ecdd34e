// Readable gtest output for the time value types.
#pragma once

#include "common/timecodeMath.h"

#include <ostream>

namespace sync_timecode {

inline void PrintTo(const Time& t, std::ostream* os) { *os << t.fcpx(); }

inline void PrintTo(const Rate& r, std::ostream* os) {
    *os << r.num << "/" << r.den << " nominal " << r.nominalFPS << (r.isDF ? " DF" : "");
}

}  // namespace sync_timecode
