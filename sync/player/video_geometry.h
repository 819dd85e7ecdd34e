// Hardware-decoding choice and rotation arithmetic of the video lane. Pure functions.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

#include "common/define.h"

inline const QString DEFAULT_HWDEC = QStringLiteral("auto-safe");
inline const QString SOFTWARE_HWDEC = QStringLiteral("no");

struct HwdecPolicy {
    QString hwdec;
    std::optional<int> profile;
    std::optional<QString> reason;
};

// Software decoding for H.264 profiles VideoToolbox cannot decode (macOS only); the default
// elsewhere. system_name: the running system's when empty.
HwdecPolicy video_hwdec_policy(const VideoTrack* video_track, const QString& system_name = {});

// 0, 90, 180 or 270 when value lies within a degree of that multiple of 90, else 0.
int normalize_rotation(const QVariant& value);
int rotation_correction(const QVariant& display_rotation, const QVariant& decoded_rotation);
bool orientation_matches(const QVariant& display_width, const QVariant& display_height, const QVariant& output_width,
                         const QVariant& output_height, const QVariant& output_rotation);
// The "@sync-rotation" lavfi filter that turns the frames upright; empty for 0.
std::optional<QString> fallback_filter(const QVariant& display_rotation);
