// The media views' context menu on the real bridge and engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include <functional>

#include "avlist/avlist_manager.h"
#include "avlist/menu_rows.h"
#include "avlistFixture.h"
#include "common/language_manager.h"
#include "support/grabSupport.h"

namespace {

// Checks the file list's context menu inside a shown window: its rows, what choosing them does to
// the engine's records, and which row is highlighted. import_three() fills the panel, and
// with_menu() opens the menu and runs a callback while the menu holds the caller. Rows are then
// reached by text or by position, so their order matters to the tests as much as their wording.
// Tests that need files import them first, then select, then open the menu.
class ContextMenu : public avlist_test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The tests look rows up by their English texts, so the language is set before the panel
        // is built.
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        window.resize(900, 600);
        panel = new AVListManager(&window);
        panel->resize(600, 600);
        window.show();
    }
    void TearDown() override
    {
        // The language manager is shared by the whole process; without this reset a test that ends
        // in Chinese would pass that on to the next one.
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        PanelTest::TearDown();
    }
    void import_three()
    {
        const auto& media = bridge_test::media();
        paths = {media.mov, media.mov_later, media.wav};
        import_and_wait(*sdk(), paths);
        // The view is waited for separately from the import, because the tests select its items
        // and not the engine's records.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->avlist->items().size() == 3; }, 10000));
    }
    // Opens the view's menu; inside() runs while it is up and closes it (or chooses a row).
    void with_menu(const std::function<void(QMenu*)>& inside)
    {
        bool ran = false;
        // Queued before the menu opens, so it fires from the menu's own event loop. It captures
        // locals by reference, which works because the call below holds this function until the
        // menu is gone.
        QTimer::singleShot(0, [&] {
            QMenu* menu = nullptr;
            (void)QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                                  10000);  // the check below says whether it came
            ASSERT_NE(menu, nullptr);
            ran = true;
            inside(menu);
            // The callback may already have closed the menu. If it has not, closing it here is
            // what lets show_context_menu() return.
            if (menu->isVisible()) {
                menu->close();
            }
        });
        panel->avlist->show_context_menu(QPoint(20, 20));
        EXPECT_TRUE(ran);
    }
    // Gives one entry per action, separators included as "-", so an index here is also an index
    // into actions(). For a custom row it reads the label that is drawn: the row widget itself if
    // that is a label, else the first label inside it. "?" stands for a row with no label.
    static QStringList texts(QMenu* menu)
    {
        QStringList rows;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                rows << "-";
            } else if (auto* row = qobject_cast<QWidgetAction*>(action)) {
                auto* label = row->defaultWidget()->findChild<QLabel*>();
                auto* own = qobject_cast<QLabel*>(row->defaultWidget());
                rows << (own ? own->text() : label ? label->text() : QString("?"));
            } else {
                rows << action->text();
            }
        }
        return rows;
    }
    // Compares the action's own text, not the drawn label, so a custom row is found only if its
    // action carries a text as well. Returns null when nothing matches.
    static QAction* row(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }
    QWidget window;
    AVListManager* panel = nullptr;
    QStringList paths;
};

}  // namespace

TEST_F(ContextMenu, RowsForNoAndThreeFiles)
{
    with_menu([](QMenu* menu) {
        EXPECT_EQ(texts(menu).first(), "0 File(s) selected");
        EXPECT_FALSE(menu->actions().first()->isEnabled());
    });

    import_three();
    panel->avlist->select_all();
    with_menu([&](QMenu* menu) {
        // The separators count as rows here: "Import Files" is at 2, "Set Sync Group" at 5 and
        // "Set Sync Source" at 6. The Chinese part below relies on these positions.
        EXPECT_EQ(texts(menu), (QStringList{"3 File(s) selected", "-", "Import Files", "Remove Files", "-",
                                            "Set Sync Group", "Set Sync Source", "Set Offset", "-", "Show Info",
                                            "Read Audio Timecode"}));
        velmora_test::grabAndSave(menu, "context_menu");
        QMenu* groups = row(menu, "Set Sync Group")->menu();
        QMenu* sources = row(menu, "Set Sync Source")->menu();
        EXPECT_EQ(texts(groups), (QStringList{"Create new Sync Group", "-", "Off", "Group 1", "Group 2", "Group 3",
                                              "Group 4", "Group 5", "Group 6", "Group 7", "Group 8"}));
        EXPECT_EQ(texts(sources), (QStringList{"File Timecode", "Audio Timecode"}));
        // No pointer opens the submenu here, so it is popped up by hand at the right edge of its
        // parent; it must be exposed before its picture is taken.
        groups->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(groups));
        const QImage shown = velmora_test::grabAndSave(groups, "context_menu_groups");
        EXPECT_TRUE(velmora_test::hasContent(shown));
        groups->close();
    });

    // Chinese: the keyed texts change, the fixed ones stay.
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    with_menu([&](QMenu* menu) {
        EXPECT_NE(texts(menu).at(2), "Import Files");
        // The title is now translated, so it is read at its position and then used to find the
        // action.
        EXPECT_EQ(texts(row(menu, texts(menu).at(5))->menu()).mid(0, 4),
                  (QStringList{"Create new Sync Group", "-", "Off", "Group 1"}));
        EXPECT_EQ(texts(row(menu, texts(menu).at(6))->menu()), (QStringList{"File Timecode", "Audio Timecode"}));
    });
}

TEST_F(ContextMenu, RowsChangeTheEngineRecords)
{
    import_three();
    panel->avlist->select_all();
    auto group_of = [](const QString& path) { return sdk()->media_info(path)->groupID; };
    // The index counts separators: in the group submenu 0 creates a group, 1 is a separator, 2 is
    // "Off" and 3 is "Group 1", so group n sits at n + 2.
    auto choose = [&](const QString& submenu, int index) {
        with_menu([&](QMenu* menu) {
            QMenu* sub = row(menu, submenu)->menu();
            sub->actions().at(index)->trigger();
        });
    };
    choose("Set Sync Group", 5);  // Group 3
    for (const QString& path : paths) {
        EXPECT_EQ(group_of(path), 3) << path.toStdString();
    }
    choose("Set Sync Group", 2);  // Off
    for (const QString& path : paths) {
        EXPECT_EQ(group_of(path), 0) << path.toStdString();
    }
    choose("Set Sync Group", 0);  // a new group for all three
    // The number of the new group is left open; what counts is that it is above zero, the value of
    // "Off", and shared by all three files.
    EXPECT_GT(group_of(paths[0]), 0);
    EXPECT_EQ(group_of(paths[1]), group_of(paths[0]));
    EXPECT_EQ(group_of(paths[2]), group_of(paths[0]));

    choose("Set Sync Source", 0);
    EXPECT_FALSE(sdk()->media_info(paths[2])->isPreferenceAudioTC);
    choose("Set Sync Source", 1);
    EXPECT_TRUE(sdk()->media_info(paths[2])->isPreferenceAudioTC);
}

TEST_F(ContextMenu, OnlyTheHoveredCustomRowIsLitAndNoMenuStaysBehind)
{
    import_three();
    panel->avlist->select_all();
    with_menu([&](QMenu* menu) {
        MenuMixin* mixin = panel->avlist;
        QMenu* groups = row(menu, "Set Sync Group")->menu();
        // A row is lit when its widget has a style sheet other than the bare "CustomActionWidget
        // {}" rule. The cast needs a custom row, so a plain action must not be passed in.
        auto lit = [](QAction* action) {
            auto* widget = qobject_cast<QWidgetAction*>(action)->defaultWidget();
            return !widget->styleSheet().isEmpty() && widget->styleSheet() != "CustomActionWidget {}";
        };
        QAction* group2 = groups->actions().at(4);
        QAction* group5 = groups->actions().at(7);
        mixin->on_menu_hovered(group2);
        EXPECT_TRUE(lit(group2));
        mixin->on_menu_hovered(group5);
        EXPECT_FALSE(lit(group2));
        EXPECT_TRUE(lit(group5));
        QAction* remove = menu->actions().at(3);
        // Unlike the direct calls above, this also tests that the menu's signal is connected, and
        // that the highlight moves from a submenu row to a row of the parent menu.
        remove->hover();  // through the menu's own notification
        EXPECT_TRUE(lit(remove));
        EXPECT_FALSE(lit(group5));
        row(menu, "Import Files")->hover();
        EXPECT_FALSE(lit(remove));
    });

    for (int i = 0; i < 100; ++i) {
        with_menu([](QMenu*) {});
    }
    // A deleteLater() takes effect only when its event is delivered. Delivering those events now
    // leaves just the menus that nobody has scheduled for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int menus = 0;
    // allWidgets() includes hidden widgets and submenus, so a closed but undeleted menu is counted
    // too.
    for (QWidget* widget : QApplication::allWidgets()) {
        menus += qobject_cast<QMenu*>(widget) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(menus, 0);
}
