/*
 * Builds mpv's loadfile command and finds out which argument layout the running mpv expects.
 * loadfile_supports_playlist_index() reads the layout from mpv's command list, and its answer,
 * when there is one, fits the last parameter of loadfile_command().
 */
#include "player/mpv_commands.h"

#include <QStringList>

#include "player/audio_filters.h"

namespace {

// Reals go through real_text(), so 5.0 is written "5.0" with its decimal point.
QString option_text(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
        return real_text(value.toDouble());
    }
    return value.toString();
}

}  // namespace

std::optional<bool> loadfile_supports_playlist_index(const QVariant& command_list)
{
    for (const QVariant& entry : command_list.toList()) {
        if (entry.metaType().id() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap command = entry.toMap();
        if (command.value(QStringLiteral("name")).toString() != QLatin1String("loadfile")) {
            continue;
        }
        QStringList names;
        for (const QVariant& argument : command.value(QStringLiteral("args")).toList()) {
            if (argument.metaType().id() == QMetaType::QVariantMap) {
                const QVariant name = argument.toMap().value(QStringLiteral("name"));
                // A nameless argument holds its place with a text that equals no expected name, so
                // the list cannot match by accident.
                names.append(name.isValid() ? name.toString() : QStringLiteral("\x01"));
            }
        }
        if (names == QStringList{"url", "flags", "index", "options"}) {
            return true;
        }
        if (names == QStringList{"url", "flags", "options"}) {
            return false;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QVariantList loadfile_command(const QString& filepath, std::optional<double> start, const QVariantMap& file_options,
                              bool supports_playlist_index)
{
    QVariantList command{QStringLiteral("loadfile"), filepath};
    QVariantMap options;
    for (auto it = file_options.constBegin(); it != file_options.constEnd(); ++it) {
        options.insert(it.key(), option_text(it.value()));
    }
    // Inserted last, so it replaces a "start" given in file_options.
    if (start) {
        options.insert(QStringLiteral("start"), real_text(*start));
    }
    // Arguments are positional, so the flag is needed only when options follow it.
    if (!options.isEmpty()) {
        command.append(QStringLiteral("replace"));
        if (supports_playlist_index) {
            // Fills the index place so that the options land in the fourth argument; "replace"
            // makes no use of it. A start of 12.5 gives "replace", -1, {"start": "12.5"}.
            command.append(-1);
        }
        command.append(options);
    }
    return command;
}
