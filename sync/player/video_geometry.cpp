/*
 * Settles whether a video track is decoded in hardware and how its frames must be turned. The
 * policy overloads for engine records pack codec and profile into VideoTrackFields and end in the
 * overload that decides, which gets its number through video_profile() and _positive_int(). On the
 * rotation side each angle first passes through normalize_rotation(), so the other functions
 * compare only quarter turns. Unreadable values become absent, 0 or false; only badly encoded
 * record text throws, and the policy catches that.
 */
#include "player/video_geometry.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSysInfo>

#include <cmath>
#include <limits>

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
    return video_hwdec_policy(video_track, static_cast<const MediaFileInfo*>(nullptr), system_name);
}

int normalize_rotation(const QVariant& value)
{
    const double number = finite_number(value).value_or(0.0);
    // fmod keeps the sign: -90 stays -90 here and becomes 270 below.
    double reduced = std::fmod(number, 360.0);
    if (reduced < 0) {
        reduced += 360.0;
    }
    // 359.5 rounds to 360, which the remainder makes 0; the shorter way round, 0.5, then passes
    // the test. 45 rounds to 90 but lies 45 away, so it gives 0.
    const int snapped = static_cast<int>(std::lround(reduced / 90.0) * 90) % 360;
    const double distance = std::fabs(reduced - snapped);
    return std::min(distance, 360.0 - distance) <= 1.0 ? snapped : 0;
}

int rotation_correction(const QVariant& display_rotation, const QVariant& decoded_rotation)
{
    // Display 0 against decoded 90 gives -90; adding 360 before the second remainder makes it 270.
    return ((normalize_rotation(display_rotation) - normalize_rotation(decoded_rotation)) % 360 + 360) % 360;
}

// Compares landscape, portrait or square, not the sizes: a 1920x1080 display matches a 1080x1920
// output at rotation 90, whose sides are swapped first. A missing or non-positive side is no
// match.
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

// ---- the decision from the records as read ----------------------------------------------------

namespace {

// Multiline mode lets ^ and $ match at each line: "Profile: 100," captures 100, "profile: High"
// nothing.
const QRegularExpression& profile_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^profile:\\s*(-?\\d+)\\s*,?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    return pattern;
}

QString running_system_name()
{
    const QString kernel = QSysInfo::kernelType();
    return kernel == QLatin1String("darwin") ? QStringLiteral("Darwin") : kernel;
}

}  // namespace

// Chooses by the stored type, so a bool is absent instead of being converted to 1.
std::optional<int> _positive_int(const QVariant& value)
{
    std::optional<long long> number;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        number = value.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The bound keeps the cast within long long; beyond it the result would be undefined.
        // Fractions are cut: 100.9 gives 100, and 0.5 gives 0, which is refused below.
        if (std::isfinite(d) && std::abs(d) < 9e18)
            number = static_cast<long long>(std::trunc(d));
        break;
    }
    case QMetaType::QString: {
        static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
        const QString text = value.toString();
        bool ok = false;
        const long long parsed = text.trimmed().toLongLong(&ok);
        if (integer.match(text).hasMatch() && ok)
            number = parsed;
        break;
    }
    default:
        break;
    }
    if (!number || *number <= 0 || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<int> video_profile(const VideoTrackFields* video_track, const std::string* media_text)
{
    const std::optional<QVariant> profile = video_track ? video_track->profile : std::nullopt;
    // A profile field settles the answer even when its value is unusable; the text is read only
    // when the field or the whole track is missing.
    if (profile || !media_text)
        return profile ? _positive_int(*profile) : std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The bytes are converted on assignment to the QString, so hasError() must be asked after this
    // line. Stateless makes a sequence cut off at the end an error.
    const QString text = decoder.decode(QByteArrayView(media_text->data(), static_cast<qsizetype>(media_text->size())));
    if (decoder.hasError())
        throw ProfileTextEncodingError("the record's text is not valid UTF-8");
    const QRegularExpressionMatch match = profile_pattern().match(text);
    return match.hasMatch() ? _positive_int(match.captured(1)) : std::nullopt;
}

HwdecPolicy video_hwdec_policy(const VideoTrackFields* video_track, const std::string* media_text,
                               const QString& system_name)
{
    const QString system = system_name.isEmpty() ? running_system_name() : system_name;
    if (system != QLatin1String("Darwin") || !video_track)
        return {DEFAULT_HWDEC, {}, {}};
    const QString codec = video_track->codecName.value_or(QString()).trimmed().toLower();
    if (codec != QLatin1String("h264") && codec != QLatin1String("avc") && codec != QLatin1String("avc1"))
        return {DEFAULT_HWDEC, {}, {}};
    std::optional<int> profile;
    try {
        profile = video_profile(video_track, media_text);
    } catch (const ProfileTextEncodingError&) {
        // Unreadable text leads to software decoding, whereas a missing or unusable profile keeps
        // the default below.
        return {SOFTWARE_HWDEC, {}, QStringLiteral("SDK_PROFILE_TEXT_ENCODING_ERROR")};
    }
    if (!profile)
        return {DEFAULT_HWDEC, {}, {}};
    // Clears bits 512 and 2048 for the comparison only: 578 is judged as 66 and 2148 as 100, while
    // the returned policy keeps the full number. 110 falls to software.
    switch (*profile & ~2560) {
    case 66:
    case 77:
    case 88:
    case 100:
        return {DEFAULT_HWDEC, profile, {}};
    default:
        return {SOFTWARE_HWDEC, profile, QStringLiteral("VIDEOTOOLBOX_UNSUPPORTED_H264_PROFILE")};
    }
}

HwdecPolicy video_hwdec_policy(const VideoTrack* video_track, const MediaFileInfo* media_info,
                               const QString& system_name)
{
    if (!video_track)
        return video_hwdec_policy(static_cast<const VideoTrackFields*>(nullptr), nullptr, system_name);
    (void)media_info;  // read only for a track without a profile field, which engine tracks never lack
    // A zero or negative engine profile counts as present, then fails _positive_int() and gets
    // default decoding.
    const VideoTrackFields fields{QString::fromStdString(video_track->codecName), QVariant(int(video_track->profile))};
    return video_hwdec_policy(&fields, nullptr, system_name);
}

QString preferred_hwdec(const VideoTrack* video_track, const MediaFileInfo* media_info, const QString& system_name)
{
    return video_hwdec_policy(video_track, media_info, system_name).hwdec;
}
