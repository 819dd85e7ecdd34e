// Small immutable records: a Finder colour tag offered by the export dialogs, and the answer
// of the update check.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <optional>

namespace common {

class Tag {
public:
    // id: Finder colour number (0 none, 1 grey, 2 green, 3 purple, 4 blue, 5 yellow, 6 red,
    // 7 orange); color: the chip's colour, fully transparent for the no-tag entry.
    Tag(int id, const QString& name, const QColor& color) : _id(id), _name(name), _color(color) {}
    // An empty tag, only for Qt's containers and item data.
    Tag() = default;

    int id() const { return _id; }
    QString name() const { return _name; }
    QColor color() const { return _color; }

    friend bool operator==(const Tag&, const Tag&) = default;

private:
    int _id = 0;
    QString _name;
    QColor _color;
};

class UpdateInformation {
public:
    // checksum: the package's MD5 digest; none when there is no update.
    UpdateInformation(const QString& version, const QString& uri,
                      const std::optional<QString>& checksum = std::nullopt)
        : _version(version), _uri(uri), _checksum(checksum)
    {
    }

    QString version() const { return _version; }
    QString uri() const { return _uri; }
    std::optional<QString> checksum() const { return _checksum; }

private:
    QString _version;
    QString _uri;
    std::optional<QString> _checksum;
};

}  // namespace common

Q_DECLARE_METATYPE(common::Tag)
