// Frame sizes of the XML-family export: the preset sizes, the sizes of the imported video, the
// automatic size (the smallest source), a custom entry, and the check of a chosen size. Value
// types and pure functions only.
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

#include "common/media_info_map.h"

// What an entry of the video-format list stands for.
enum class ResolutionMode {
    Auto,    // the automatic size
    Source,  // the size of one imported video source
    Preset,  // a row of PRESET_RESOLUTIONS
    Custom,  // a size the user types in
};

// "auto", "source", "preset", "custom".
QString to_text(ResolutionMode mode);

enum class ResolutionValidationError {
    Invalid,        // width or height not greater than 0
    PremiereLimit,  // the Premiere target larger than 10240x8192
};

// "invalid", "premiere_limit": the words written into the export dialog's log line.
QString to_text(ResolutionValidationError error);

// One entry of the video-format list; never changes after construction.
class ResolutionOption {
public:
    ResolutionOption(ResolutionMode mode, const QString& label, int width, int height)
        : _mode(mode), _label(label), _width(width), _height(height)
    {
    }
    // An empty preset entry, only for Qt's containers and item data.
    ResolutionOption() = default;

    ResolutionMode mode() const { return _mode; }
    QString label() const { return _label; }
    int width() const { return _width; }
    int height() const { return _height; }

    friend bool operator==(const ResolutionOption&, const ResolutionOption&) = default;

private:
    ResolutionMode _mode = ResolutionMode::Preset;
    QString _label;
    int _width = 0;
    int _height = 0;
};

size_t qHash(const ResolutionOption& option, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(ResolutionOption)

inline const QString PREMIERE_TARGET = QStringLiteral("premiere");
inline constexpr int PREMIERE_MAX_WIDTH = 10240;
inline constexpr int PREMIERE_MAX_HEIGHT = 8192;

// The automatic size when no source has a usable one.
inline const ResolutionOption FALLBACK_RESOLUTION{ResolutionMode::Auto, QStringLiteral("Auto"), 1920, 1080};

// The 22 preset sizes, in list order.
extern const QList<ResolutionOption> PRESET_RESOLUTIONS;

// value when it is greater than 0, otherwise 0.
int _positive_dimension(long long value);

// The records of the bridge's imported-file map, in the map's order.
QList<MediaInfoMap::Record> _media_info_values(const std::vector<MediaInfoMap::Entry>& media_infos);

// The distinct picture sizes of every video track, in import order, as Source entries labelled
// with the size alone ("1920x1080"). A display size counts when both its sides are positive,
// otherwise the coded size; unusable sizes and null records are skipped.
QList<ResolutionOption> collect_source_resolutions(const QList<MediaInfoMap::Record>& media_infos = {});
QList<ResolutionOption> collect_source_resolutions(const std::vector<MediaInfoMap::Entry>& media_infos);

// The smallest usable option by area (earliest on a tie) as an Auto entry labelled "Auto";
// FALLBACK_RESOLUTION when none is usable.
ResolutionOption choose_auto_resolution(const QList<ResolutionOption>& resolutions);

// Auto entry, one Source entry per element, the presets, then Custom starting at the
// automatic size.
QList<ResolutionOption> build_resolution_options(const ResolutionOption& auto_resolution,
                                                 const QList<ResolutionOption>& source_resolutions,
                                                 const QString& auto_label = QStringLiteral("Auto"),
                                                 const QString& source_label = QStringLiteral("Source"),
                                                 const QString& custom_label = QStringLiteral("Custom"));

// No value when the size may be used. Only the target "premiere" (any letter case, no
// trimming) has an upper limit; Invalid is checked first.
std::optional<ResolutionValidationError> validate_resolution(const QString& xml_target, int width, int height);
