// With more files than fit, rows and tiles far from the viewport are hollow: they keep the
// file's name, selection and marks and show them once scrolled to; the commands reach them.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "avlist/avgrid_item.h"
#include "avlist/avlist_item.h"
#include "avlist/avlist_manager.h"
#include "avlist/offset_option.h"
#include "avlistFixture.h"

namespace {

constexpr int Files = AVView::EagerItems + 60;

class FarItems : public avlist_test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        window.resize(500, 400);
        panel = new AVListManager(&window);
        panel->resize(500, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        paths = import_and_wait(*sdk(), bridge_test::copies(Files));
        ASSERT_EQ(int(panel->avlist->items().size()), Files);
        // Files arrive in batches; a row built among the first of an early batch can be pushed
        // far down by a later one, and the views let it go on their next pass over the rows.
        QTRY_VERIFY(!row(Files - 1)->built() && !tile(Files - 1)->built());
    }

    AVListItem* row(int at) const { return static_cast<AVListItem*>(panel->avlist->items().at(at)); }
    AVGridItem* tile(int at) const { return static_cast<AVGridItem*>(panel->avgrid->items().at(at)); }
    QScrollBar* list_bar() const { return panel->avlist->list_widget->verticalScrollBar(); }
    QScrollBar* grid_bar() const { return panel->avgrid->scroll_area->verticalScrollBar(); }

    QWidget window;
    AVListManager* panel = nullptr;
    QStringList paths;
};

TEST_F(FarItems, OnlyRowsNearTheViewportAreBuiltAndScrollingMovesThem)
{
    const int last = Files - 1;
    for (AVView* view : {static_cast<AVView*>(panel->avlist), static_cast<AVView*>(panel->avgrid)}) {
        for (AVItemMixin* item : view->items())
            EXPECT_EQ(dynamic_cast<QWidget*>(item)->accessibleName(), QFileInfo(item->filepath).fileName());
        EXPECT_TRUE(view->items().first()->built());
        EXPECT_FALSE(view->items().last()->built()) << "the hidden grid builds only the first tiles too";
    }
    EXPECT_EQ(row(last)->image, nullptr);
    EXPECT_TRUE(row(last)->findChildren<QWidget*>().isEmpty()) << "a hollow row is one bare widget";
    EXPECT_TRUE(tile(last)->findChildren<QWidget*>().isEmpty());

    // Scrolled to the middle of the far rows, then to the end: the middle ones go again.
    const int middle = AVView::EagerItems + 20;
    panel->avlist->list_widget->scrollToItem(panel->avlist->list_widget->item(middle));
    QTRY_VERIFY(row(middle)->built());
    list_bar()->setValue(list_bar()->maximum());
    QTRY_VERIFY(row(last)->built());
    QTRY_VERIFY(!row(middle)->built());
    EXPECT_NE(row(last)->image, nullptr);
    EXPECT_FALSE(row(last)->image->pixmap().isNull());
    EXPECT_TRUE(row(0)->built()) << "the first rows stay";
    // Every built row stands at its entry, the first ones far above the viewport included.
    QListWidget* list = panel->avlist->list_widget;
    for (int at : {0, last})
        EXPECT_EQ(row(at)->geometry(), list->visualItemRect(list->item(at))) << at;

    panel->switch_list_mode(AVListMode::Grid);
    grid_bar()->setValue(grid_bar()->maximum());
    QTRY_VERIFY(tile(last)->built());
    QTRY_VERIFY(tile(last)->image->isVisible());
    EXPECT_EQ(tile(last)->filename_label->text(), QFileInfo(tile(last)->filepath).fileName());
}

TEST_F(FarItems, MarksAndSelectionSetWhileHollowShowOnceScrolledTo)
{
    const int last = Files - 1;
    ASSERT_FALSE(row(last)->built());
    ASSERT_FALSE(tile(last)->built());
    const QString file = row(last)->filepath;
    sdk()->set_offset_times({file}, 2000, OffsetType::Seconds);
    row(last)->show_conflict_status();
    panel->on_sync_status_toggle(false);
    panel->select_all();
    EXPECT_EQ(panel->avlist->selected_items().size(), Files);
    panel->switch_list_mode(AVListMode::Grid);
    panel->select_all();
    EXPECT_EQ(panel->avgrid->selected_items().size(), Files);

    grid_bar()->setValue(grid_bar()->maximum());
    QTRY_VERIFY(tile(last)->built());
    EXPECT_TRUE(tile(last)->image->styleSheet().contains(QStringLiteral("#FFBF00"))) << "the selected look";
    EXPECT_FALSE(tile(last)->sync_status_label->isVisibleTo(tile(last)));

    panel->switch_list_mode(AVListMode::List);
    list_bar()->setValue(list_bar()->maximum());
    QTRY_VERIFY(row(last)->built());
    EXPECT_EQ(row(last)->offset_label->text(), QStringLiteral("+2.00 Seconds"));
    EXPECT_TRUE(row(last)->offset_label->isVisibleTo(row(last)));
    EXPECT_TRUE(row(last)->conflict_label->isVisibleTo(row(last)));
    EXPECT_FALSE(row(last)->sync_status_label->isVisibleTo(row(last)));

    // The far files go with the command, built or not.
    panel->remove_files();
    QTRY_COMPARE(panel->avlist->items().size(), 0);
    EXPECT_EQ(panel->avgrid->items().size(), 0);
    EXPECT_EQ(panel->avlist->list_widget->count(), 0);
}

}  // namespace
