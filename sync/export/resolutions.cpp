/*
 * Turns the video tracks of imported media into the entries of a video-format list and checks a
 * size before use. Media records are reduced to distinct source sizes, the smallest of these
 * becomes the automatic size, and both are then joined with the fixed presets and a custom entry.
 * The functions share no changing state; each takes the previous one's result as an argument, so
 * the caller sets the order: collect, choose, build. A side of 0 means unusable throughout.
 */
#include "export/resolutions.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <limits>
#include <utility>

#include "SyncSDK.h"

namespace {

QString size_text(int width, int height)
{
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

ResolutionOption preset(const char* label, int width, int height)
{
    return ResolutionOption(ResolutionMode::Preset, QString::fromLatin1(label), width, height);
}

}  // namespace

QString to_text(ResolutionMode mode)
{
    switch (mode) {
    case ResolutionMode::Auto:
        return QStringLiteral("auto");
    case ResolutionMode::Source:
        return QStringLiteral("source");
    case ResolutionMode::Preset:
        return QStringLiteral("preset");
    case ResolutionMode::Custom:
        return QStringLiteral("custom");
    }
    // Reached only by a value outside the enumerators, which gives a null string. With no default
    // case, the compiler can warn when a new mode is left out above.
    return {};
}

QString to_text(ResolutionValidationError error)
{
    switch (error) {
    case ResolutionValidationError::Invalid:
        return QStringLiteral("invalid");
    case ResolutionValidationError::PremiereLimit:
        return QStringLiteral("premiere_limit");
    }
    return {};
}

// Hashes the same four fields that the defaulted operator== compares, so equal options get equal
// hashes. A field added to the class belongs here too.
size_t qHash(const ResolutionOption& option, size_t seed) noexcept
{
    return qHashMulti(seed, int(option.mode()), option.label(), option.width(), option.height());
}

// The size in each label is typed by hand and must match the numbers beside it. Size alone does
// not identify a row: 1080p and 1080i are both 1920x1080 and differ only in label.
const QList<ResolutionOption> PRESET_RESOLUTIONS = {
    preset("PAL (720x576)", 720, 576),
    preset("NTSC (720x480)", 720, 480),
    preset("720p (1280x720)", 1280, 720),
    preset("1080p (1920x1080)", 1920, 1080),
    preset("1080i (1920x1080)", 1920, 1080),
    preset("2K (2048x1024)", 2048, 1024),
    preset("2K (2048x1080)", 2048, 1080),
    preset("2K (2048x1152)", 2048, 1152),
    preset("2K (2048x1536)", 2048, 1536),
    preset("2K (2048x1556)", 2048, 1556),
    preset("UHD (3840x2160)", 3840, 2160),
    preset("4K (4096x2048)", 4096, 2048),
    preset("4K (4096x2160)", 4096, 2160),
    preset("4K (4096x2304)", 4096, 2304),
    preset("4K (4096x3112)", 4096, 3112),
    preset("5K (5120x2560)", 5120, 2560),
    preset("5K (5120x2700)", 5120, 2700),
    preset("5.7K (5760x3240)", 5760, 3240),
    preset("6K (6144x3240)", 6144, 3240),
    preset("6K (6144x3456)", 6144, 3456),
    preset("8K UHD (7680x4320)", 7680, 4320),
    preset("8K (8192x4320)", 8192, 4320),
};

// The range is tested before the cast, so a value too big for int, such as 2147483648, becomes 0
// instead of a wrapped number.
int _positive_dimension(long long value)
{
    return value > 0 && value <= std::numeric_limits<int>::max() ? int(value) : 0;
}

// Drops the keys and keeps null records, which the list overload of collect_source_resolutions
// skips.
QList<MediaInfoMap::Record> _media_info_values(const std::vector<MediaInfoMap::Entry>& media_infos)
{
    QList<MediaInfoMap::Record> records;
    records.reserve(qsizetype(media_infos.size()));
    for (const auto& entry : media_infos) {
        records.append(entry.second);
    }
    return records;
}

QList<ResolutionOption> collect_source_resolutions(const std::vector<MediaInfoMap::Entry>& media_infos)
{
    return collect_source_resolutions(_media_info_values(media_infos));
}

QList<ResolutionOption> collect_source_resolutions(const QList<MediaInfoMap::Record>& media_infos)
{
    QList<ResolutionOption> result;
    QSet<std::pair<int, int>> seen;
    for (const auto& record : media_infos) {
        if (!record) {
            continue;
        }
        for (const VideoTrack& track : record->videoTracks) {
            int width = _positive_dimension(track.displayWidth);
            int height = _positive_dimension(track.displayHeight);
            // Both sides come from the same pair: the rotated display size, else the coded one.
            if (width <= 0 || height <= 0) {
                // Both sides are replaced together, so a display size of 1080x0 with a coded size
                // of 1920x1080 gives 1920x1080, never a mix.
                width = _positive_dimension(track.videoWidth);
                height = _positive_dimension(track.videoHeight);
            }
            // Orientation counts: 1920x1080 and 1080x1920 are two entries.
            if (width <= 0 || height <= 0 || seen.contains({width, height})) {
                continue;
            }
            seen.insert({width, height});
            result.append(ResolutionOption(ResolutionMode::Source, size_text(width, height), width, height));
        }
    }
    return result;
}

ResolutionOption choose_auto_resolution(const QList<ResolutionOption>& resolutions)
{
    const ResolutionOption* smallest = nullptr;
    long long smallest_area = 0;
    for (const ResolutionOption& option : resolutions) {
        if (option.width() <= 0 || option.height() <= 0) {
            continue;
        }
        // Widened before multiplying, as 65536x65536 would overflow int.
        const long long area = static_cast<long long>(option.width()) * option.height();
        // The strict comparison keeps the earlier of two equal areas. Given 1920x1080 (2073600)
        // and 1280x720 (921600), the second wins.
        if (!smallest || area < smallest_area) {
            smallest = &option;
            smallest_area = area;
        }
    }
    if (!smallest) {
        return FALLBACK_RESOLUTION;
    }
    return ResolutionOption(ResolutionMode::Auto, QStringLiteral("Auto"), smallest->width(), smallest->height());
}

QList<ResolutionOption> build_resolution_options(const ResolutionOption& auto_resolution,
                                                 const QList<ResolutionOption>& source_resolutions,
                                                 const QString& auto_label, const QString& source_label,
                                                 const QString& custom_label)
{
    QList<ResolutionOption> options;
    options.reserve(source_resolutions.size() + PRESET_RESOLUTIONS.size() + 2);
    // Both texts go into one arg call, so a percent sequence inside a translated label is not
    // taken for a placeholder.
    options.append(ResolutionOption(
        ResolutionMode::Auto,
        QStringLiteral("%1 (%2)").arg(auto_label, size_text(auto_resolution.width(), auto_resolution.height())),
        auto_resolution.width(), auto_resolution.height()));
    for (const ResolutionOption& source : source_resolutions) {
        // The incoming label is replaced: "1920x1080" becomes "Source (1920x1080)" with the
        // default label.
        options.append(ResolutionOption(
            ResolutionMode::Source,
            QStringLiteral("%1 (%2)").arg(source_label, size_text(source.width(), source.height())),
            source.width(), source.height()));
    }
    options.append(PRESET_RESOLUTIONS);
    options.append(
        ResolutionOption(ResolutionMode::Custom, custom_label, auto_resolution.width(), auto_resolution.height()));
    return options;
}

std::optional<ResolutionValidationError> validate_resolution(const QString& xml_target, int width, int height)
{
    if (width <= 0 || height <= 0) {
        return ResolutionValidationError::Invalid;
    }
    // Each side has its own limit and the limits themselves pass: 10240x8192 is accepted, while
    // the upright 8192x10240 fails on height. Only the argument is lowercased, so PREMIERE_TARGET
    // must stay in lower case.
    if (xml_target.toLower() == PREMIERE_TARGET && (width > PREMIERE_MAX_WIDTH || height > PREMIERE_MAX_HEIGHT)) {
        return ResolutionValidationError::PremiereLimit;
    }
    return std::nullopt;
}
