// The unit of a file offset and the last offset set on a file, which the Set Offset dialog
// reopens with. The media panel only stores and passes the option on.
#pragma once

#include <QMetaType>
#include <QtGlobal>

namespace OffsetType {
inline constexpr int Seconds = 1;
inline constexpr int Frames = 2;
inline constexpr int Timecode = 3;
}  // namespace OffsetType

struct OffsetOption {
    qint64 msecs = 0;
    int type = OffsetType::Seconds;

    friend bool operator==(const OffsetOption&, const OffsetOption&) = default;
};

Q_DECLARE_METATYPE(OffsetOption)
