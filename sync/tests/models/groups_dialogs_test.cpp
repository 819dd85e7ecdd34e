/*
 * Checks the group registry, the register of open dialogs and two plain record types. Both
 * managers are process-wide singletons, so the tests share their state: the group one test appends
 * stays, which is why the others look at the first eight groups or at an id far above the stored
 * ones. The dialog test ends with the register as empty as it found it. Group names depend on when
 * the registry was made, so they are checked in a child process.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <cstdlib>
#include <memory>

#include "common/dialog_manager.h"
#include "common/group_manager.h"
#include "common/language_manager.h"
#include "common/records.h"

using common::GroupModelPtr;

TEST(GroupManager, BuiltInGroupsAreStoredObjectsOthersAreNew)
{
    GroupManager& manager = GroupManager::instance();
    const char* const colors[][2] = {
        {"#FFBF00", "#1A1A1A"}, {"#FF0200", "#FFFFFF"}, {"#FF6A00", "#FFFFFF"},
        {"#4BCF5F", "#1A1A1A"}, {"#01FFFF", "#1A1A1A"}, {"#338CF6", "#FFFFFF"},
        {"#8000FF", "#FFFFFF"}, {"#FF00BF", "#FFFFFF"},
    };
    // At least eight, not exactly eight: AddedGroupIsStored appends to this same singleton, so the
    // count depends on which tests ran before. The assertion stops the test before the loop could
    // index past the end.
    ASSERT_GE(manager.groups().size(), 8);
    for (int i = 0; i < 8; ++i) {
        const GroupModelPtr& group = manager.groups()[i];
        EXPECT_EQ(group->id(), i + 1);
        EXPECT_EQ(group->color(), colors[i][0]);
        EXPECT_EQ(group->text_color(), colors[i][1]);
    }
    // A stored id gives back the very object in the list, so the pointers are equal and not just
    // the contents.
    EXPECT_EQ(manager.group(1), manager.group(1));
    EXPECT_EQ(manager.group(1), manager.groups()[0]);

    // A number above the stored ones (groups may have been added by another test).
    EXPECT_NE(manager.group(1000), manager.group(1000));
    // Ids without a stored group, zero and negative ones included, still give a group: it carries
    // the id asked for and the fallback colours.
    for (const int id : {1000, 0, -3}) {
        const GroupModelPtr group = manager.group(id);
        EXPECT_EQ(group->id(), id);
        EXPECT_EQ(group->color(), "#01FB49");
        EXPECT_EQ(group->text_color(), "#1A1A1A");
    }
}

// Names depend on the language installed when the registry is made: a fresh process, as at
// start-up, where the language comes first.
TEST(GroupManager, StoredNamesKeepTheLanguageOfTheirMaking)
{
    // The threadsafe style runs the test program again for the child, so the child makes its own
    // registry. A plain fork would inherit one that already has its names.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LanguageManager::instance().set_language(LanguageManager::Language::English, false);
            GroupManager& manager = GroupManager::instance();
            EXPECT_EQ(manager.groups().size(), 8);
            for (const GroupModelPtr& group : manager.groups()) {
                // A failed expectation in the child does not fail the parent's test by itself; the
                // exit code at the end of the block, 1 after any failure, carries it over.
                EXPECT_EQ(group->name(), QStringLiteral("Group %1").arg(group->id()));
            }
            EXPECT_EQ(manager.group(0)->name(), "Group 0");
            EXPECT_EQ(manager.group(9)->name(), "Group 9");
            EXPECT_NE(manager.group(9), manager.group(9));  // not stored: new per call
            LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
            EXPECT_EQ(manager.group(2)->name(), "Group 2");
            EXPECT_EQ(manager.group(12)->name(), QStringLiteral("分组 12"));
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GroupManager, AddedGroupIsStored)
{
    GroupManager& manager = GroupManager::instance();
    const int count = int(manager.groups().size());
    // The next id follows the last group's id: with the eight built-in groups it is 9, and the
    // rule still holds after earlier additions.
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
    // Removing a key that was never registered must change nothing.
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
    // Registering the same dialog again must not add a second entry: one unregister would then
    // leave the other behind, and the last check would still find a dialog.
    dialogs.register_dialog("MessageBox", &first);  // shown again
    dialogs.unregister("MessageBox", &first);
    EXPECT_TRUE(dialogs.has_dialog_show());
    dialogs.unregister("MessageBox", &second);
    EXPECT_FALSE(dialogs.has_dialog_show());

    // A dialog destroyed while registered counts no more.
    auto gone = std::make_unique<QDialog>();
    // No unregister follows, so the register has to notice by itself that the object is gone.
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
    // The alpha has to survive storage: a colour kept as bare RGB would come back opaque, with
    // alpha 255.
    const common::Tag no_tag(0, QStringLiteral("No Tags"), QColor(0, 0, 0, 0));
    EXPECT_EQ(no_tag.id(), 0);
    EXPECT_EQ(no_tag.color().alpha(), 0);
}
