#include "player/video_geometry.h"

#include <QSysInfo>

#include <cmath>

namespace {

std::optional<double> finite_number(const QVariant& value)
{
    if (!value.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                                        : value.toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

int sign_of(double w, double h)
{
    return (w > h) - (w < h);
}

}  // namespace

HwdecPolicy video_hwdec_policy(const VideoTrack* video_track, const QString& system_name)
{
    const QString system = system_name.isEmpty() ? (QSysInfo::kernelType() == QLatin1String("darwin")
                                                        ? QStringLiteral("Darwin")
                                                        : QSysInfo::kernelType())
                                                 : system_name;
    if (system != QLatin1String("Darwin") || video_track == nullptr) {
        return {DEFAULT_HWDEC, {}, {}};
    }
    const QString codec = QString::fromStdString(video_track->codecName).trimmed().toLower();
    if (codec != QLatin1String("avc") && codec != QLatin1String("h264") && codec != QLatin1String("avc1")) {
        return {DEFAULT_HWDEC, {}, {}};
    }
    if (video_track->profile <= 0) {
        return {DEFAULT_HWDEC, {}, {}};
    }
    const int profile = video_track->profile;
    switch (profile & ~2560) {
    case 66:
    case 77:
    case 88:
    case 100:
        return {DEFAULT_HWDEC, profile, {}};
    default:
        return {SOFTWARE_HWDEC, profile, QStringLiteral("VIDEOTOOLBOX_UNSUPPORTED_H264_PROFILE")};
    }
}

int normalize_rotation(const QVariant& value)
{
    const double number = finite_number(value).value_or(0.0);
    double reduced = std::fmod(number, 360.0);
    if (reduced < 0) {
        reduced += 360.0;
    }
    const int snapped = static_cast<int>(std::lround(reduced / 90.0) * 90) % 360;
    const double distance = std::fabs(reduced - snapped);
    return std::min(distance, 360.0 - distance) <= 1.0 ? snapped : 0;
}

int rotation_correction(const QVariant& display_rotation, const QVariant& decoded_rotation)
{
    return ((normalize_rotation(display_rotation) - normalize_rotation(decoded_rotation)) % 360 + 360) % 360;
}

bool orientation_matches(const QVariant& display_width, const QVariant& display_height, const QVariant& output_width,
                         const QVariant& output_height, const QVariant& output_rotation)
{
    const auto dw = finite_number(display_width), dh = finite_number(display_height);
    auto ow = finite_number(output_width), oh = finite_number(output_height);
    if (!dw || !dh || !ow || !oh || *dw <= 0 || *dh <= 0 || *ow <= 0 || *oh <= 0) {
        return false;
    }
    const int rotation = normalize_rotation(output_rotation);
    if (rotation == 90 || rotation == 270) {
        std::swap(ow, oh);
    }
    return sign_of(*dw, *dh) == sign_of(*ow, *oh);
}

std::optional<QString> fallback_filter(const QVariant& display_rotation)
{
    switch (normalize_rotation(display_rotation)) {
    case 90:
        return QStringLiteral("@sync-rotation:lavfi=[transpose=clock]");
    case 180:
        return QStringLiteral("@sync-rotation:lavfi=[hflip,vflip]");
    case 270:
        return QStringLiteral("@sync-rotation:lavfi=[transpose=cclock]");
    default:
        return std::nullopt;
    }
}
