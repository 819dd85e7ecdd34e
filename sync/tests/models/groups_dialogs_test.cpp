#include <gtest/gtest.h>

#include <QDialog>
#include <memory>

#include "common/dialog_manager.h"
#include "common/group_manager.h"
#include "common/language_manager.h"
#include "common/records.h"

using common::GroupModelPtr;

TEST(GroupManager, BuiltInGroupsAreStoredObjectsOthersAreNew)
{
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    GroupManager& manager = GroupManager::instance();
    const char* const colors[][2] = {
        {"#FFBF00", "#1A1A1A"}, {"#FF0200", "#FFFFFF"}, {"#FF6A00", "#FFFFFF"},
        {"#4BCF5F", "#1A1A1A"}, {"#01FFFF", "#1A1A1A"}, {"#338CF6", "#FFFFFF"},
        {"#8000FF", "#FFFFFF"}, {"#FF00BF", "#FFFFFF"},
    };
    ASSERT_EQ(manager.groups().size(), 8);
    for (int i = 0; i < 8; ++i) {
        const GroupModelPtr& group = manager.groups()[i];
        EXPECT_EQ(group->id(), i + 1);
        EXPECT_EQ(group->name(), QStringLiteral("Group %1").arg(i + 1));
        EXPECT_EQ(group->color(), colors[i][0]);
        EXPECT_EQ(group->text_color(), colors[i][1]);
    }
    EXPECT_EQ(manager.group(1), manager.group(1));
    EXPECT_EQ(manager.group(1), manager.groups()[0]);

    const GroupModelPtr nine = manager.group(9);
    EXPECT_NE(nine, manager.group(9));
    for (const int id : {9, 0, -3}) {
        const GroupModelPtr group = manager.group(id);
        EXPECT_EQ(group->id(), id);
        EXPECT_EQ(group->name(), QStringLiteral("Group %1").arg(id));
        EXPECT_EQ(group->color(), "#01FB49");
        EXPECT_EQ(group->text_color(), "#1A1A1A");
    }

    // Stored names keep the language of their making; made ones follow the current language.
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    EXPECT_EQ(manager.group(2)->name(), "Group 2");
    EXPECT_EQ(manager.group(12)->name(), QStringLiteral("分组 12"));
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
}

TEST(GroupManager, AddedGroupIsStored)
{
    GroupManager& manager = GroupManager::instance();
    const int count = int(manager.groups().size());
    const int next = manager.groups().last()->id() + 1;
    manager.add_group();
    ASSERT_EQ(manager.groups().size(), count + 1);
    const GroupModelPtr added = manager.groups().last();
    EXPECT_EQ(added->id(), next);
    EXPECT_EQ(added->color(), "#01FB49");
    EXPECT_EQ(manager.group(next), added);
}

TEST(DialogManager, EveryDialogHasAnEntryOfItsOwn)
{
    DialogManager& dialogs = DialogManager::instance();
    EXPECT_FALSE(dialogs.has_dialog_show());
    dialogs.unregister("Nothing");
    EXPECT_FALSE(dialogs.has_dialog_show());

    QDialog about;
    QDialog settings;
    dialogs.register_dialog("About", &about);
    dialogs.register_dialog("SettingsDialog", &settings);
    dialogs.unregister("About", &about);
    EXPECT_TRUE(dialogs.has_dialog_show());
    dialogs.unregister("SettingsDialog", &settings);
    EXPECT_FALSE(dialogs.has_dialog_show());

    // Two overlays of one class: the first to close leaves the other registered.
    QDialog first;
    QDialog second;
    dialogs.register_dialog("MessageBox", &first);
    dialogs.register_dialog("MessageBox", &second);
    dialogs.register_dialog("MessageBox", &first);  // shown again
    dialogs.unregister("MessageBox", &first);
    EXPECT_TRUE(dialogs.has_dialog_show());
    dialogs.unregister("MessageBox", &second);
    EXPECT_FALSE(dialogs.has_dialog_show());

    // A dialog destroyed while registered counts no more.
    auto gone = std::make_unique<QDialog>();
    dialogs.register_dialog("Toast", gone.get());
    EXPECT_TRUE(dialogs.has_dialog_show());
    gone.reset();
    EXPECT_FALSE(dialogs.has_dialog_show());

    // A native file dialog has no object: its key stands for it until unregistered.
    dialogs.register_dialog("ImportDialog", nullptr);
    EXPECT_TRUE(dialogs.has_dialog_show());
    dialogs.unregister("ImportDialog");
    EXPECT_FALSE(dialogs.has_dialog_show());
}

TEST(Records, UpdateWithoutPackageHasNoChecksum)
{
    const common::UpdateInformation none(QStringLiteral("1.9"), QString());
    EXPECT_FALSE(none.checksum().has_value());
    const common::UpdateInformation update("2.0", "https://example.invalid/p.zip", QString("ab12"));
    EXPECT_EQ(update.checksum(), QString("ab12"));
    const common::Tag no_tag(0, QStringLiteral("No Tags"), QColor(0, 0, 0, 0));
    EXPECT_EQ(no_tag.id(), 0);
    EXPECT_EQ(no_tag.color().alpha(), 0);
}
