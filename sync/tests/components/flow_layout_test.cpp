// Rows, wrapping, sizes and item bookkeeping of the flow layout.
#include <QApplication>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTest>
#include <gtest/gtest.h>

#include "components/components.h"

namespace {

// A spacer item reports one fixed size as both its hint and its minimum.
QSpacerItem* block(int width, int height)
{
    return new QSpacerItem(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Made without a parent; the layout's host becomes the parent on insertion.
QWidget* tile(const QString& name)
{
    auto* widget = new QWidget;
    widget->setObjectName(name);
    return widget;
}

// Only for layouts filled with widgets, since widget() is null for a spacer item.
QStringList names(const FlowLayout& layout)
{
    QStringList list;
    for (int i = 0; i < layout.count(); ++i) {
        list << layout.itemAt(i)->widget()->objectName();
    }
    return list;
}

}  // namespace

TEST(FlowLayout, WrapsOnlyWhenTheNextItemPassesTheLastColumn)
{
    struct Case {
        int width;
        int second_x;
        int second_y;
        int height;
    };
    // Two 50-wide items with spacing 0: at width 100 the right edge is column 99.
    for (const Case& c : {Case{100, 0, 20, 40}, Case{101, 50, 0, 20}}) {
        // The second item starts at 50 and would reach 100. At width 100 that passes column 99, so
        // it wraps to (0, 20) and the height is 40. At width 101 the last column is 100, so it
        // stays at x 50 and the height is 20.
        FlowLayout layout;
        layout.setSpacing(0);
        QSpacerItem* first = block(50, 20);
        QSpacerItem* second = block(50, 20);
        layout.addItem(first);
        layout.addItem(second);
        layout.setGeometry(QRect(0, 0, c.width, 100));
        EXPECT_EQ(first->geometry(), QRect(0, 0, 50, 20));
        EXPECT_EQ(second->geometry().topLeft(), QPoint(c.second_x, c.second_y)) << "width " << c.width;
        EXPECT_EQ(layout.heightForWidth(c.width), c.height);
    }
}

TEST(FlowLayout, RowsAreAsTallAsTheirTallestItemPlusSpacing)
{
    FlowLayout layout;
    layout.setSpacing(11);
    QSpacerItem* a = block(100, 90);
    QSpacerItem* b = block(100, 30);
    QSpacerItem* c = block(100, 60);
    layout.addItem(a);
    layout.addItem(b);
    layout.addItem(c);
    // The last column is 5 + 230 - 1 = 234. The second item starts at 5 + 100 + 11 = 116 and fits;
    // the third would run from 227 to 327 and wraps. Its row lies 90 + 11 = 101 px lower, set by
    // the tallest item and not by the last one.
    layout.setGeometry(QRect(5, 7, 230, 500));
    EXPECT_EQ(a->geometry(), QRect(5, 7, 100, 90));
    EXPECT_EQ(b->geometry(), QRect(116, 7, 100, 30));
    EXPECT_EQ(c->geometry().topLeft(), QPoint(5, 7 + 101));
    // The two rows make 101 + 60 = 161; neither the origin of the rectangle nor spacing after the
    // last row is counted.
    EXPECT_EQ(layout.heightForWidth(230), 161);
    EXPECT_TRUE(layout.hasHeightForWidth());
    EXPECT_EQ(layout.expandingDirections(), Qt::Orientations());
}

TEST(FlowLayout, ItemAfterAWideItemWrapsUnlessTheWideItemIsFlat)
{
    struct Case {
        int wide_height;
        QPoint next;
    };
    // A wide item starting a row stays at the left edge; a row of zero height never wraps the
    // next item, which still moves on by the spacing.
    for (const Case& c : {Case{20, QPoint(0, 24)}, Case{0, QPoint(304, 0)}}) {
        FlowLayout layout;
        layout.setSpacing(4);
        QSpacerItem* wide = block(300, c.wide_height);
        QSpacerItem* next = block(10, 10);
        layout.addItem(wide);
        layout.addItem(next);
        layout.setGeometry(QRect(0, 0, 100, 100));
        EXPECT_EQ(wide->geometry().topLeft(), QPoint(0, 0));
        // In the first case the next item would start at 304, far past column 99, and the row is
        // 20 px high, so it wraps to y 20 + 4 = 24.
        EXPECT_EQ(next->geometry().topLeft(), c.next) << "wide item " << c.wide_height << " high";
    }
}

TEST(FlowLayout, SizesCountTwiceTheTopMarginOnBothSides)
{
    FlowLayout layout;
    layout.setContentsMargins(3, 11, 5, 7);
    // Only the top margin of 11 counts, twice in each direction. Without items the sum starts from
    // a default QSize of (-1, -1), hence -1 + 22 = 21. With items it starts from the largest width
    // and height, here 120 and 90, which gives 142 by 112.
    EXPECT_EQ(layout.minimumSize(), QSize(21, 21));
    EXPECT_EQ(layout.sizeHint(), QSize(21, 21));
    EXPECT_EQ(layout.heightForWidth(0), 0);
    EXPECT_EQ(layout.heightForWidth(500), 0);
    layout.addItem(block(120, 40));
    layout.addItem(block(80, 90));
    EXPECT_EQ(layout.minimumSize(), QSize(142, 112));
    EXPECT_EQ(layout.sizeHint(), QSize(142, 112));
}

TEST(FlowLayout, InsertsAsAListInsertAndRejectsOutOfRangeIndexes)
{
    QWidget host;
    auto* layout = new FlowLayout(&host);
    layout->insert_widget(0, tile("a"));
    layout->insert_widget(1, tile("b"));
    layout->insert_widget(layout->count(), tile("c"));
    // An index past the end appends, so "d" comes last. A negative one counts from the end: -1
    // puts "e" before the last item, and -100 is cut to the front.
    layout->insert_widget(layout->count() + 5, tile("d"));
    layout->insert_widget(-1, tile("e"));
    layout->insert_widget(-100, tile("f"));
    EXPECT_EQ(names(*layout), (QStringList{"f", "a", "b", "c", "e", "d"}));
    EXPECT_EQ(layout->itemAt(0)->widget()->parentWidget(), &host);

    // Unlike insertion, reading and taking don't count from the end: -1 is simply out of range,
    // gives null and leaves the count alone.
    for (int bad : {-1, layout->count()}) {
        EXPECT_EQ(layout->itemAt(bad), nullptr);
        EXPECT_EQ(layout->takeAt(bad), nullptr);
    }
    EXPECT_EQ(layout->count(), 6);
    QLayoutItem* taken = layout->takeAt(1);
    EXPECT_EQ(taken->widget()->objectName(), QStringLiteral("a"));
    EXPECT_EQ(names(*layout), (QStringList{"f", "b", "c", "e", "d"}));
    // A taken item belongs to the caller. Deleting it frees the item only; the widget stays with
    // its parent.
    delete taken;
}

TEST(FlowLayout, MovesATileOutOfItsViewIntoTheContent)
{
    QWidget view;
    auto* tile_widget = new QWidget(&view);
    QWidget content;
    auto* layout = new FlowLayout(&content);
    layout->insert_widget(0, tile_widget);
    EXPECT_EQ(tile_widget->parentWidget(), &content);
}

TEST(FlowLayout, TilesDeletedLaterLeaveTheLayout)
{
    QScrollArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new FlowLayout(content);
    layout->setSpacing(11);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    area.setWidget(content);
    area.resize(400, 300);
    area.show();
    for (int i = 0; i < 500; ++i) {
        // Starts as a child of the scroll area, so the tile is found among the content's children
        // below only because insertion moves it there.
        auto* widget = new QWidget(&area);
        widget->setFixedSize(40, 30);
        layout->insert_widget(i, widget);
    }
    QApplication::processEvents();
    EXPECT_EQ(layout->count(), 500);
    for (QObject* child : content->children()) {
        // The layout is a child of the content as well and must survive the loop. deleteLater()
        // leaves the child list unchanged while it is being walked, which a direct delete would
        // not.
        if (child->isWidgetType()) {
            child->deleteLater();
        }
    }
    // Deferred deletions have to be sent explicitly, because processEvents() alone doesn't carry
    // them out here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(layout->count(), 0);
}

TEST(FlowLayout, DestroyingTheLayoutKeepsTheWidgets)
{
    QWidget host;
    auto* layout = new FlowLayout(&host);
    // QPointer turns null when its widget is destroyed, so the checks below can't touch a dead
    // object.
    QPointer<QWidget> a = tile("a");
    QPointer<QWidget> b = tile("b");
    layout->insert_widget(0, a);
    layout->insert_widget(1, b);
    delete layout;
    EXPECT_FALSE(a.isNull());
    EXPECT_FALSE(b.isNull());
    EXPECT_EQ(a->parentWidget(), &host);
}
