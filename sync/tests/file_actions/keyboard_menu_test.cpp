// The file context menu from the keyboard and through assistive software: the Menu key and
// Shift+F10 open it in both views at the item in focus, and every row is an action named by its
// text that the accessible press chooses.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include <functional>

#include "avlist/avgrid.h"
#include "avlist/avgrid_item.h"
#include "avlist/avlist.h"
#include "avlist/avlist_manager.h"
#include "avlist/menu_rows.h"
#include "avlist/offset.h"
#include "avlistFixture.h"
#include "common/language_manager.h"
#include "support/grabSupport.h"

namespace {

// How the keyboard asks for the menu: the two keys, and the context-menu event that the
// platform makes of the Menu key.
enum class Opener { MenuKey, ShiftF10, PlatformEvent };

// Used for failure traces and picture names, so that a failure in the nested loops tells which
// combination it came from.
const char* name_of(Opener opener)
{
    switch (opener) {
    case Opener::MenuKey:
        return "Menu key";
    case Opener::ShiftF10:
        return "Shift+F10";
    default:
        return "platform event";
    }
}

const char* name_of(AVListMode mode) { return mode == AVListMode::List ? "list" : "grid"; }

// Reads the rows through the accessibility interface instead of the actions, so it shows what a
// screen reader is told. It needs no visible menu: the tests also pass submenus that were never
// opened.
QStringList accessible_names(QMenu* menu)
{
    QStringList names;
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(menu);
    for (int at = 0; at < shown->childCount(); ++at) {
        QAccessibleInterface* row = shown->child(at);
        names << (row->role() == QAccessible::Separator ? QStringLiteral("-") : row->text(QAccessible::Name));
    }
    return names;
}

// The interface returned belongs to Qt and must not be deleted by the caller. Null means that no
// row has this name.
QAccessibleInterface* accessible_row(QMenu* menu, const QString& name)
{
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(menu);
    for (int at = 0; at < shown->childCount(); ++at)
        if (shown->child(at)->text(QAccessible::Name) == name)
            return shown->child(at);
    return nullptr;
}

// Only actions that carry a menu are considered, so a plain row with the same text is passed over.
QMenu* submenu(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

// Fixture with three imported files in an active window. Its helpers act on either view through
// the common AVView type and hide that list rows are items of a list widget while grid tiles are
// widgets of their own.
class KeyboardMenu : public avlist_test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        window.resize(900, 700);
        panel = new AVListManager(&window);
        panel->resize(900, 700);
        window.show();
        window.activateWindow();
        // Key presses go to the application's focus widget, and there is none unless the window is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const auto& media = bridge_test::media();
        // The tests count on this import leaving three items in each view, which they address as
        // 0, 1 and 2.
        paths = {media.mov, media.mov_later, media.wav};
        import_and_wait(*sdk(), paths);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->avlist->items().size() == 3; }, 10000));
    }

    // Switches the panel's mode and also brings that mode's page to the front. Pending events are
    // processed before returning, so that layout has a chance to settle before a test asks for
    // positions or clicks.
    AVView* show_mode(AVListMode mode)
    {
        panel->switch_list_mode(mode);
        panel->stacked_widget->setCurrentWidget(panel->current_mode_widget());
        QCoreApplication::processEvents();
        return panel->current_mode_widget();
    }

    // Where the item at index of the view lies on screen.
    QRect screen_rect(AVView* view, int index)
    {
        if (auto* list = qobject_cast<AVList*>(view)) {
            // visualItemRect() is relative to the viewport and not to the list widget, so the
            // viewport does the mapping to the screen.
            const QRect place = list->list_widget->visualItemRect(list->list_widget->item(index));
            return {list->list_widget->viewport()->mapToGlobal(place.topLeft()), place.size()};
        }
        // Holds only for the grid, whose items are AVGridItem tiles; the list case has returned
        // above.
        auto* tile = static_cast<AVGridItem*>(view->items().at(index));
        return {tile->mapToGlobal(QPoint(0, 0)), tile->size()};
    }

    // A left click on the item at index, as a user makes it.
    void click(AVView* view, int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (auto* list = qobject_cast<AVList*>(view)) {
            const QRect place = list->list_widget->visualItemRect(list->list_widget->item(index));
            // The viewport is what receives mouse events in a list widget, and the item's
            // rectangle is already in its coordinates.
            QTest::mouseClick(list->list_widget->viewport(), Qt::LeftButton, modifiers, place.center());
        } else {
            auto* tile = static_cast<AVGridItem*>(view->items().at(index));
            QTest::mouseClick(tile, Qt::LeftButton, modifiers, tile->rect().center());
        }
    }

    // Sends to whichever widget has the focus, as a real keyboard would, so the test also covers
    // the way from that widget to the view. The caller must have given the view the focus first.
    static void press(Opener opener)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (opener == Opener::MenuKey) {
            QTest::keyClick(focus, Qt::Key_Menu);
        } else if (opener == Opener::ShiftF10) {
            QTest::keyClick(focus, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // The event carries only the corner of the focus widget and no item position, so the
            // view has to work out for itself where the menu belongs.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), focus->mapToGlobal(QPoint(0, 0)));
            QApplication::sendEvent(focus, &event);
        }
    }

    // Runs open(), which is to open the context menu; inside() runs while it is up and may
    // choose a row; the menu is closed after it. False when no menu came.
    static bool with_menu(const std::function<void()>& open, const std::function<void(QMenu*)>& inside)
    {
        bool ran = false;
        // Must be queued before open(), which does not return while the menu is up. The timer then
        // fires inside the menu's loop and writes to the locals of this call.
        QTimer::singleShot(0, [&] {
            QMenu* menu = nullptr;
            if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                                 10000))
                return;
            ran = true;
            inside(menu);
            // Asks again for the active popup and does not reuse the pointer, since inside() may
            // have closed the menu or left another popup on top.
            if (QWidget* still = QApplication::activePopupWidget())
                still->close();
        });
        open();
        return ran;
    }

    QWidget window;
    AVListManager* panel = nullptr;
    QStringList paths;
};

}  // namespace

TEST_F(KeyboardMenu, BothKeysOpenItInBothViewsAtTheFocusedSelectedItem)
{
    for (AVListMode mode : {AVListMode::List, AVListMode::Grid}) {
        AVView* view = show_mode(mode);
        for (Opener opener : {Opener::MenuKey, Opener::ShiftF10, Opener::PlatformEvent}) {
            SCOPED_TRACE(std::string(name_of(mode)) + ", " + name_of(opener));
            // The first item, then the third added: the focus stays on the third.
            click(view, 0);
            click(view, 2, Qt::ControlModifier);
            ASSERT_TRUE(view->isAncestorOf(QApplication::focusWidget()))
                << "a click gives the view the keyboard focus";
            // One set of pictures per view is enough, so only the first opener takes them.
            const bool first = opener == Opener::MenuKey;
            if (first)
                EXPECT_TRUE(velmora_test::hasContent(
                    velmora_test::grabAndSave(view, QStringLiteral("%1_focused").arg(name_of(mode)))));
            QRect menu_at;
            QString title;
            QString current;
            ASSERT_TRUE(with_menu([&] { press(opener); }, [&](QMenu* menu) {
                // The geometry and texts are copied out here because the menu may no longer exist
                // once with_menu() returns.
                menu_at = menu->geometry();
                title = menu->actions().first()->text();
                // The current row may be set only after the menu is up, so it is given time; if
                // none comes, the text stays empty and the check below fails.
                QTest::qWaitFor([&] { return menu->activeAction() != nullptr; }, 5000);
                current = menu->activeAction() ? menu->activeAction()->text() : QString();
                if (first)
                    velmora_test::grabAndSave(menu, QStringLiteral("context_menu_from_keyboard_%1").arg(name_of(mode)));
            }));
            // Only the menu's top left corner has to lie on the item; the menu itself may well be
            // larger than a row or tile.
            EXPECT_TRUE(screen_rect(view, 2).contains(menu_at.topLeft()))
                << "menu at " << menu_at.x() << "," << menu_at.y();
            EXPECT_EQ(title.toStdString(), "2 File(s) selected");
            EXPECT_EQ(current.toStdString(), "Import Files") << "the first row that can be chosen is current";

            // The third taken out of the selection again: the menu goes to the first selected.
            click(view, 2, Qt::ControlModifier);
            ASSERT_TRUE(with_menu([&] { press(opener); }, [&](QMenu* menu) {
                menu_at = menu->geometry();
                title = menu->actions().first()->text();
            }));
            // Item 0 is the only one still selected, so the menu must have moved there and its
            // title must count one file.
            EXPECT_TRUE(screen_rect(view, 0).contains(menu_at.topLeft()))
                << "menu at " << menu_at.x() << "," << menu_at.y();
            EXPECT_EQ(title.toStdString(), "1 File(s) selected");
        }
    }
}

TEST_F(KeyboardMenu, AnItemOutOfViewIsScrolledToFirst)
{
    // A list only a row high: the third row lies below the viewport until the menu asks for it.
    panel->resize(900, 200);
    AVView* view = show_mode(AVListMode::List);
    auto* list = static_cast<AVList*>(view)->list_widget;
    // The focus is set directly because a click would need the row to be visible. Selecting
    // through the item does not scroll either, so the row stays out of view until the menu is
    // asked for.
    list->setFocus();
    list->item(2)->setSelected(true);
    // Makes sure of the starting point: if the row were visible already, the test would pass
    // without any scrolling.
    ASSERT_FALSE(list->viewport()->rect().intersects(list->visualItemRect(list->item(2))));
    QRect menu_at;
    ASSERT_TRUE(with_menu([] { press(Opener::MenuKey); }, [&](QMenu* menu) { menu_at = menu->geometry(); }));
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(list->item(2))));
    // The row's place is worked out after the scroll, while the menu's place was recorded when it
    // opened, so the two agree only if scrolling came first.
    EXPECT_TRUE(screen_rect(view, 2).contains(menu_at.topLeft()));
}

TEST_F(KeyboardMenu, EveryRowIsAnActionNamedByItsTextAndTheAccessiblePressChoosesIt)
{
    for (AVListMode mode : {AVListMode::List, AVListMode::Grid}) {
        SCOPED_TRACE(name_of(mode));
        AVView* view = show_mode(mode);
        view->select_all();
        QStringList top;
        QStringList groups;
        QStringList sources;
        QStringList unpressable;
        // The view is asked directly, with no key press, so this part does not depend on the
        // focus.
        ASSERT_TRUE(with_menu([&] { view->show_keyboard_context_menu(); }, [&](QMenu* menu) {
            top = accessible_names(menu);
            groups = accessible_names(submenu(menu, "Set Sync Group"));
            sources = accessible_names(submenu(menu, "Set Sync Source"));
            // Covers the top menu and both submenus; their rows are examined without opening them.
            for (QMenu* shown : {menu, submenu(menu, "Set Sync Group"), submenu(menu, "Set Sync Source")}) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(shown);
                for (int at = 0; at < face->childCount(); ++at) {
                    QAccessibleInterface* row = face->child(at);
                    // The title row is disabled and separators do nothing, so neither needs an
                    // action.
                    if (row->role() == QAccessible::Separator || row->state().disabled)
                        continue;
                    // A row with a submenu opens it; every other row is pressed.
                    const QString wanted = row->childCount() > 0 ? QAccessibleActionInterface::showMenuAction()
                                                                 : QAccessibleActionInterface::pressAction();
                    QAccessibleActionInterface* actions = row->actionInterface();
                    // Failing rows are collected by name, so one run reports all of them at once.
                    if (!actions || !actions->actionNames().contains(wanted))
                        unpressable << row->text(QAccessible::Name);
                }
            }
        }));
        EXPECT_EQ(top, (QStringList{"3 File(s) selected", "-", "Import Files", "Remove Files", "-", "Set Sync Group",
                                    "Set Sync Source", "Set Offset", "-", "Show Info", "Read Audio Timecode"}));
        EXPECT_EQ(groups, (QStringList{"Create new Sync Group", "-", "Off", "Group 1", "Group 2", "Group 3", "Group 4",
                                       "Group 5", "Group 6", "Group 7", "Group 8"}));
        EXPECT_EQ(sources, (QStringList{"File Timecode", "Audio Timecode"}));
        EXPECT_TRUE(unpressable.isEmpty()) << unpressable.join(", ").toStdString();

        // A press through the accessible interface leaves the menus open, as assistive software
        // does; the command runs once they have closed.
        bool closed_before_the_command = false;
        // The signal tells when the command reaches the engine, and the handler notes whether any
        // popup is still up at that moment. The flag starts false, so a signal that never comes
        // fails the check too.
        QMetaObject::Connection watch = QObject::connect(sdk(), &SyncSdkWrapper::group_id_set, [&] {
            closed_before_the_command = QApplication::activePopupWidget() == nullptr;
        });
        ASSERT_TRUE(with_menu([&] { view->show_keyboard_context_menu(); }, [&](QMenu* menu) {
            // The accessible row of a submenu has that submenu as its first child, so the group
            // row can be pressed without opening the submenu on screen.
            QAccessibleInterface* group_menu = accessible_row(menu, "Set Sync Group")->child(0);
            ASSERT_NE(group_menu, nullptr);
            for (int at = 0; at < group_menu->childCount(); ++at)
                if (group_menu->child(at)->text(QAccessible::Name) == "Group 3")
                    group_menu->child(at)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }));
        // The handler writes to a variable of this loop pass, so it must be gone before the pass
        // ends and the next one connects its own.
        QObject::disconnect(watch);
        EXPECT_TRUE(closed_before_the_command);
        for (const QString& path : paths)
            EXPECT_EQ(sdk()->media_info(path)->groupID, 3) << path.toStdString();
        // Clears the groups before the next view's turn; otherwise Group 3 from the list pass
        // would satisfy the grid pass even if its press did nothing.
        sdk()->off_group_ids(paths);
    }
}

TEST_F(KeyboardMenu, SetOffsetPressedAccessiblyPutsTheOffsetIntoTheItemsDescription)
{
    for (AVListMode mode : {AVListMode::List, AVListMode::Grid}) {
        SCOPED_TRACE(name_of(mode));
        AVView* view = show_mode(mode);
        // The 25 fps camera file: 50 frames are two seconds.
        AVItemMixin* item = view->find_items_with_filepaths({bridge_test::media().mov}).value(0);
        ASSERT_NE(item, nullptr);
        // The position among the view's items also serves as the row in the list widget, both for
        // the click and for the description check below.
        const int index = int(view->items().indexOf(item));
        click(view, index);
        bool set = false;
        QString dialog_name;
        // The dialog runs once the menu has closed: it is filled in and set while it runs. The
        // watch never waits inside the menu's loop, which must end first.
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (auto* dialog : window.findChildren<OffsetDialog*>()) {
                // A dialog that is hidden, such as one kept from the earlier pass, is passed over,
                // and so is any once the values have been entered.
                if (!dialog->isVisible() || set)
                    continue;
                // Set before the clicks, since these can run further events while the dialog is
                // still visible.
                set = true;
                dialog_name = dialog->accessibleName();
                watch.stop();
                // Switches the entry to frames, so that the 50 typed below counts frames.
                QTest::mouseClick(dialog->frames_checkbox, Qt::LeftButton);
                // The present contents are selected so that the typed digits replace them and are
                // not added to them.
                dialog->frames_box->findChild<QLineEdit*>()->selectAll();
                QTest::keyClicks(dialog->frames_box, "50");
                // The button is found by its caption, which is one more reason for the fixture to
                // fix the language to English.
                for (auto* button : dialog->findChildren<QPushButton*>())
                    if (button->text() == "Set")
                        QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        watch.start();
        ASSERT_TRUE(with_menu([] { press(Opener::MenuKey); }, [&](QMenu* menu) {
            accessible_row(menu, "Set Offset")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }));
        // By now the menu and the dialog have both ended, so false means that the dialog never
        // appeared.
        EXPECT_TRUE(set);
        EXPECT_EQ(dialog_name.toStdString(), "Set Offset") << "assistive software finds it by its title";
        // The item is known only by its mixin type, which gives no way to the widget side, so a
        // dynamic cast crosses over to it.
        auto* widget = dynamic_cast<QWidget*>(item);
        ASSERT_NE(widget, nullptr);
        // Only the end is compared, because other details of the file come before the offset.
        EXPECT_TRUE(widget->accessibleDescription().endsWith(", Offset: +50 Frames"))
            << widget->accessibleDescription().toStdString();
        // In the list, assistive software reads the description from the model's role and not from
        // the row widget, so the two must agree.
        if (auto* list = qobject_cast<AVList*>(view))
            EXPECT_EQ(list->list_widget->item(index)->data(Qt::AccessibleDescriptionRole).toString(),
                      widget->accessibleDescription());
        // Takes the offset back to zero, so the grid pass has to set its own.
        sdk()->set_offset_times({item->filepath}, 0, 0);
    }
}

TEST_F(KeyboardMenu, RowWidgetsLookTheSameWithTheirTexts)
{
    // The remove row and a group row in a menu of the program's look, once as they were built
    // before their actions carried texts and once with the texts.
    auto rows = [](bool with_texts) {
        auto menu = std::make_unique<QMenu>();
        MenuMixin::setup_menu_style(menu.get());
        auto* remove = new QWidgetAction(menu.get());
        remove->setDefaultWidget(new RemoveActionWidget("Remove Files"));
        auto* group = new QWidgetAction(menu.get());
        group->setDefaultWidget(new GroupActionWidget(3, "#FF7A00"));
        if (with_texts) {
            remove->setText("Remove Files");
            group->setText(GroupActionWidget::title(3));
        }
        menu->addAction(remove);
        menu->addAction(group);
        // Lights the remove row in both runs, so the comparison covers the highlighted look as
        // well as the plain one.
        static_cast<RemoveActionWidget*>(remove->defaultWidget())->hover();
        menu->popup(QPoint(100, 100));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        const QImage picture =
            velmora_test::grabAndSave(menu.get(), with_texts ? "menu_rows_with_texts" : "menu_rows_without_texts");
        menu->close();
        return picture;
    };
    const QImage before = rows(false);
    const QImage after = rows(true);
    // Two blank pictures would also be equal, so the picture must first be shown to have content.
    EXPECT_TRUE(velmora_test::hasContent(after));
    // Compares the pictures pixel by pixel: an action's text drawn beside or beneath its row
    // widget, or a changed row size, would show up here.
    EXPECT_EQ(before, after);
}
