// The sync groups as shown: eight built-in groups with fixed colours, and a default colour pair
// for every other group number.
#pragma once

#include <QList>
#include <QString>

#include "common/group_model.h"

class GroupManager {
public:
    static GroupManager& instance();

    GroupManager(const GroupManager&) = delete;
    GroupManager& operator=(const GroupManager&) = delete;

    // The stored groups in order; names are in the language active when the manager was made.
    const QList<common::GroupModelPtr>& groups() const { return _groups; }
    // The stored group of that number, else a new default-coloured model named in the
    // current language. Never fails.
    common::GroupModelPtr group(int id) const;
    // Appends a default-coloured group numbered one above the highest stored number.
    void add_group();

    static const QString _default_group_color;
    static const QString _default_text_color;

private:
    GroupManager();
    static QString group_name(int id);

    static GroupManager* _instance;
    QList<common::GroupModelPtr> _groups;
};
