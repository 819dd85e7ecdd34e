// mpv's loadfile command in the argument layout of the running mpv: url/flags/options, or
// url/flags/index/options. Pure functions.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// True for url/flags/index/options, false for url/flags/options, empty when "command-list"
// holds no loadfile entry or the first one has another argument list.
std::optional<bool> loadfile_supports_playlist_index(const QVariant& command_list);

// ["loadfile", path] or ["loadfile", path, "replace", (-1,) {options as text}].
QVariantList loadfile_command(const QString& filepath, std::optional<double> start = std::nullopt,
                              const QVariantMap& file_options = {}, bool supports_playlist_index = false);
