// Hardware-decoding choice and rotation arithmetic of the video lane. Pure functions.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>
#include <string>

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

// ---- the decision from the records as read ----------------------------------------------------

// A video track as read from elsewhere than the engine: either field may be missing.
struct VideoTrackFields {
    std::optional<QString> codecName;
    std::optional<QVariant> profile;
};

// The record's text is not valid UTF-8, so its profile line cannot be read.
struct ProfileTextEncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A whole number above 0 from a number or decimal text; absent for anything else.
std::optional<int> _positive_int(const QVariant& value);
// The track's profile; without a profile field, the first "profile: <n>," line of the record's
// text. Throws ProfileTextEncodingError when that text is not valid UTF-8.
std::optional<int> video_profile(const VideoTrackFields* video_track, const std::string* media_text = nullptr);
// media_text: the engine's text form of the file's record (MediaFileInfo::toString), or null.
HwdecPolicy video_hwdec_policy(const VideoTrackFields* video_track, const std::string* media_text,
                               const QString& system_name = {});
// From the engine's records. An engine track always has its profile, so the record's text is
// never needed for it.
HwdecPolicy video_hwdec_policy(const VideoTrack* video_track, const MediaFileInfo* media_info,
                               const QString& system_name = {});
QString preferred_hwdec(const VideoTrack* video_track, const MediaFileInfo* media_info = nullptr,
                        const QString& system_name = {});

// 0, 90, 180 or 270 when value lies within a degree of that multiple of 90, else 0.
int normalize_rotation(const QVariant& value);
int rotation_correction(const QVariant& display_rotation, const QVariant& decoded_rotation);
bool orientation_matches(const QVariant& display_width, const QVariant& display_height, const QVariant& output_width,
                         const QVariant& output_height, const QVariant& output_rotation);
// The "@sync-rotation" lavfi filter that turns the frames upright; empty for 0.
std::optional<QString> fallback_filter(const QVariant& display_rotation);
