/*
 * Builds the numbered groups and hands them out as shared models. The constructor stores the
 * built-in ones, add_group extends the list, and group searches it by number, making a
 * default-coloured model when nothing matches. Names come from group_name, which translates at the
 * moment of the call, so a stored model keeps its name after a language change.
 */
#include "common/group_manager.h"

#include <algorithm>
#include <memory>

#include "common/i18n_extensions.h"

namespace {

struct ColorPair {
    const char* color;
    const char* text_color;
};

// Position + 1 is the group number.
constexpr ColorPair kBuiltInColors[] = {
    {"#FFBF00", "#1A1A1A"}, {"#FF0200", "#FFFFFF"}, {"#FF6A00", "#FFFFFF"},
    {"#4BCF5F", "#1A1A1A"}, {"#01FFFF", "#1A1A1A"}, {"#338CF6", "#FFFFFF"},
    {"#8000FF", "#FFFFFF"}, {"#FF00BF", "#FFFFFF"},
};

}  // namespace

const QString GroupManager::_default_group_color = QStringLiteral("#01FB49");
const QString GroupManager::_default_text_color = QStringLiteral("#1A1A1A");
GroupManager* GroupManager::_instance = nullptr;

GroupManager& GroupManager::instance()
{
    if (!_instance) {
        _instance = new GroupManager();
    }
    return *_instance;
}

GroupManager::GroupManager()
{
    int number = 1;
    for (const ColorPair& pair : kBuiltInColors) {
        _groups.append(std::make_shared<const common::GroupModel>(
            number, group_name(number), QString::fromLatin1(pair.color),
            QString::fromLatin1(pair.text_color)));
        ++number;
    }
}

QString GroupManager::group_name(int id)
{
    return I18nMixin::translate("home_import_exception_group") + QLatin1Char(' ') +
           QString::number(id);
}

common::GroupModelPtr GroupManager::group(int id) const
{
    const auto found = std::find_if(_groups.cbegin(), _groups.cend(),
                                    [id](const common::GroupModelPtr& g) { return g->id() == id; });
    if (found != _groups.cend()) {
        return *found;
    }
    // This model is not stored, so two calls for the same unknown number return different objects,
    // which do not match by identity.
    return std::make_shared<const common::GroupModel>(id, group_name(id), _default_group_color,
                                                      _default_text_color);
}

void GroupManager::add_group()
{
    // Starting from 0 makes an empty list yield group 1; after the eight built-in groups the next
    // number is 9.
    int highest = 0;
    for (const common::GroupModelPtr& g : _groups) {
        highest = std::max(highest, g->id());
    }
    const int number = highest + 1;
    _groups.append(std::make_shared<const common::GroupModel>(
        number, group_name(number), _default_group_color, _default_text_color));
}
