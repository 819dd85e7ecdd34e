// One sync group as shown: number, name and a colour pair. Immutable; a group is one object,
// so models are handed out as shared pointers and compared by identity.
#pragma once

#include <QString>
#include <memory>

namespace common {

class GroupModel {
public:
    GroupModel(int id, const QString& name, const QString& color, const QString& text_color)
        : _id(id), _name(name), _color(color), _text_color(text_color)
    {
    }

    int id() const { return _id; }
    QString name() const { return _name; }
    // "#" and six hexadecimal digits.
    QString color() const { return _color; }
    QString text_color() const { return _text_color; }

private:
    const int _id;
    const QString _name;
    const QString _color;
    const QString _text_color;
};

using GroupModelPtr = std::shared_ptr<const GroupModel>;

}  // namespace common
