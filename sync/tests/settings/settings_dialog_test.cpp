// The settings dialog and its manager: one dialog at a time, its tabs, the menu events that
// reach it, and every way out.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "app_menu_bar.h"
#include "common/dialog_manager.h"
#include "settings/app_settings.h"
#include "settings/option_groups.h"
#include "settings/settings_dialog.h"
#include "settings/sync_settings.h"
#include "settingsFixture.h"
#include "support/grabSupport.h"
#include "utils.h"

namespace settings_test {
namespace {

// The current row of the system page's left list: the tests expect 0 after show_system and 1 once
// Feedback has been asked for.
int shown_feedback_row(SettingsDialog* dialog)
{
    return dialog->system_settings->left_tab_container->currentRow();
}

// Samples one pixel in the middle, one row above the last: a 100 x 40 grab is read at (50, 38).
// The colour must match exactly, so a blended pixel counts as no bar.
bool bar_at_bottom(const QImage& tab)
{
    const QColor bar = tab.pixelColor(tab.width() / 2, tab.height() - 2);
    return bar == QColor(255, 191, 0);
}

using Dialog = SettingsTest;

TEST_F(Dialog, OpensCentredOnSyncSettingWithTheBarOnTheCheckedTabOnly)
{
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        // The dialog covers its parent completely; its geometry is in the parent's coordinates, so
        // it equals the window's own rectangle.
        EXPECT_EQ(dialog->geometry(), window->rect());
        EXPECT_GE(dialog->content->width(), 940);
        EXPECT_GE(dialog->content->height(), 702);
        EXPECT_EQ(dialog->content->geometry().center(), dialog->rect().center());
        EXPECT_EQ(dialog->content_stack->currentIndex(), 0);
        EXPECT_TRUE(dialog->sync_button->isChecked());
        EXPECT_EQ(dialog->sync_button->text(), "Sync Setting");
        // Qt shows a doubled ampersand as a single one, and text() returns the raw string with
        // both.
        EXPECT_EQ(dialog->system_button->text(), "Personal && System");
        // The offset is taken from the right edge: with a content width of 940 the button starts
        // at x = 872.
        EXPECT_EQ(dialog->close_button->pos(), QPoint(dialog->content->width() - 68, 18));
        EXPECT_TRUE(DialogManager::instance().has_dialog_show());

        const QImage sync_tab = dialog->sync_button->grab().toImage();
        const QImage system_tab = dialog->system_button->grab().toImage();
        EXPECT_TRUE(bar_at_bottom(sync_tab));
        EXPECT_FALSE(bar_at_bottom(system_tab));
        EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(dialog, QStringLiteral("settings_dialog_sync"))));

        // Clicking the tab already chosen changes nothing; the other one switches.
        QTest::mouseClick(dialog->sync_button, Qt::LeftButton);
        EXPECT_EQ(dialog->content_stack->currentIndex(), 0);
        QTest::mouseClick(dialog->system_button, Qt::LeftButton);
        EXPECT_EQ(dialog->content_stack->currentIndex(), 1);
        EXPECT_FALSE(bar_at_bottom(dialog->sync_button->grab().toImage()));
        EXPECT_TRUE(bar_at_bottom(dialog->system_button->grab().toImage()));
    });
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());

    // On macOS the close button sits in the left corner.
    utils::override_system_name(QStringLiteral("Darwin"));
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        EXPECT_EQ(dialog->close_button->pos(), QPoint(20, 18));
    });
    utils::override_system_name(QString());

    // Without a window to cover nothing opens, and nothing breaks.
    SettingDialogManager::instance()->show_dialog(nullptr);
    EXPECT_EQ(SettingDialogManager::instance()->dialog(), nullptr);
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
}

TEST_F(Dialog, MenuEventsOpenOrTurnTheOneDialog)
{
    // The tool column's handlers, over this window.
    QObject context;
    SettingDialogManager* manager = SettingDialogManager::instance();
    AppMenuBar* bus = AppMenuBar::instance();
    // These handlers capture locals of the test by reference, so they may run only while the test
    // body does.
    bus->add_event(AppMenuBar::SyncSettings, &context, [&] { manager->show_dialog(window.get()); });
    bus->add_event(AppMenuBar::SystemSettings, &context, [&] { manager->show_system(window.get()); });
    bus->add_event(AppMenuBar::Feedback, &context, [&] { manager->show_feedback(window.get()); });

    int dialogs_built = 0;
    while_open([&] { bus->_triggered(AppMenuBar::SystemSettings); }, [&](SettingsDialog* dialog) {
        ++dialogs_built;
        EXPECT_EQ(dialog->content_stack->currentIndex(), 1);
        EXPECT_TRUE(dialog->system_button->isChecked());
        EXPECT_EQ(shown_feedback_row(dialog), 0);
        // Guarded events are held back while the dialog shows; Feedback reaches it.
        bus->_triggered(AppMenuBar::SyncSettings);
        bus->_triggered(AppMenuBar::SystemSettings);
        EXPECT_EQ(manager->dialog(), dialog);
        // SyncSettings would have turned the dialog to page 0, so staying on page 1 shows that the
        // event did not get through.
        EXPECT_EQ(dialog->content_stack->currentIndex(), 1);
        // Goes back to page 0 first, so that the turn to page 1 below can only come from the
        // Feedback event.
        dialog->go_to_sync();
        bus->emit_event(AppMenuBar::Feedback);  // returns at once
        EXPECT_EQ(dialog->content_stack->currentIndex(), 1);
        EXPECT_EQ(shown_feedback_row(dialog), 1);
        EXPECT_EQ(dialog->system_settings->findChild<QStackedWidget*>()->currentWidget(),
                  dialog->system_settings->findChild<Feedback*>());
        // A direct call while open only turns the tab, whatever its parent.
        QWidget elsewhere;
        // The other parent dies at the end of this body, so a dialog moved onto it would be
        // destroyed with it. The same pointer and a turned page are what is expected.
        manager->show_dialog(&elsewhere);
        EXPECT_EQ(dialog->content_stack->currentIndex(), 0);
        EXPECT_EQ(manager->dialog(), dialog);
    });
    // while_open runs its body at most once, so 1 also proves that the checks above were reached.
    EXPECT_EQ(dialogs_built, 1);
    EXPECT_EQ(manager->dialog(), nullptr);
    // Event 5 opens a new dialog once the last is gone.
    EXPECT_TRUE(while_open([&] { bus->_triggered(AppMenuBar::SyncSettings); }, [&](SettingsDialog* dialog) {
        EXPECT_EQ(dialog->content_stack->currentIndex(), 0);
    }));
    // A new dialog straight on the feedback form.
    EXPECT_TRUE(while_open([&] { bus->emit_event(AppMenuBar::Feedback); }, [&](SettingsDialog* dialog) {
        EXPECT_EQ(dialog->content_stack->currentIndex(), 1);
        EXPECT_EQ(shown_feedback_row(dialog), 1);
    }));
}

// Takes the way out from cycle % 3 and the opening page from cycle % 2, so all six pairs come
// round every six cycles. Cycle 5, for example, opens the system page and leaves by Escape. The
// many rounds would bring out a dialog or a registration left over from an earlier one.
TEST_F(Dialog, EveryWayOutEndsTheRunAndLeavesNothingBehind)
{
    enum Way { CloseButton, Done, Escape };
    for (int cycle = 0; cycle < 200; ++cycle) {
        const Way way = static_cast<Way>(cycle % 3);
        // A QPointer turns null when its object is destroyed, which tells a deleted dialog from
        // one that is merely hidden.
        QPointer<SettingsDialog> seen;
        const bool system = cycle % 2 == 1;
        const bool shown = while_open(
            [&] {
                if (system) {
                    SettingDialogManager::instance()->show_system(window.get());
                } else {
                    SettingDialogManager::instance()->show_dialog(window.get());
                }
            },
            [&](SettingsDialog* dialog) {
                seen = dialog;
                switch (way) {
                case CloseButton:
                    QTest::mouseClick(dialog->close_button, Qt::LeftButton);
                    break;
                case Done:
                    // The Done button is on the sync page, so odd cycles, which open on the system
                    // page, must turn to it before clicking.
                    dialog->go_to_sync();
                    QTest::mouseClick(dialog->sync_settings->done_button, Qt::LeftButton);
                    break;
                case Escape: {
                    dialog->go_to_sync();
                    QCheckBox* box = dialog->sync_settings->_import_settings->read_audio_timecode_check_box;
                    box->setFocus();
                    // The key goes to a child with the focus, so it has to travel up from the
                    // check box to close the dialog.
                    QTest::keyClick(box, Qt::Key_Escape);
                    break;
                }
                }
                // Checked while still inside the modal run: the manager must already have let go
                // of the dialog, not just after the opening call returns.
                EXPECT_EQ(SettingDialogManager::instance()->dialog(), nullptr) << cycle;
            });
        // Stops at the first cycle without a dialog, since the remaining checks would then say
        // nothing about the way out.
        ASSERT_TRUE(shown) << cycle;
        // Relies on while_open having carried out the deferred deletes before it returned.
        EXPECT_TRUE(seen.isNull()) << cycle;
        ASSERT_FALSE(DialogManager::instance().has_dialog_show()) << cycle;
        EXPECT_EQ(SettingDialogManager::instance()->dialog(), nullptr);
    }
}

}  // namespace
}  // namespace settings_test
