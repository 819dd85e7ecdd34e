// The context menu's own rows: the group row's dot and text, the amber highlight, the dimming
// of a press dragged onto a row, and the remove icon shown only while highlighted.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include "avlist/menu_rows.h"
#include "common/group_manager.h"
#include "components/dot.h"
#include "support/grabSupport.h"

namespace {

// The colour halfway between the two, as an alpha of 0.5 blends it.
bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    // Compares channel by channel, so blending may round differently without failing the test:
    // with the default tolerance, 0x8F matches anything from 0x87 to 0x97.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The row laid out on a dark page, as the menu shows it.
struct Page {
    // Becomes the row's parent and so deletes it; the tests create rows with new and never free
    // them. The row must therefore not be used after its Page is gone.
    QWidget page;
    explicit Page(CustomActionWidget* row)
    {
        // The selector names the page by its object name, so this background is not applied to the
        // row as well, where it would mix with the row's own sheets.
        page.setStyleSheet(QStringLiteral("QWidget#page { background: #202020; } QLabel { color: #CCCCCC; }"));
        page.setObjectName(QStringLiteral("page"));
        page.setAttribute(Qt::WA_StyledBackground);
        row->setParent(&page);
        // The order matters: the row takes its natural size, the page copies it, and activating
        // the layout places the children at once. With the row at the page's origin, a point in
        // the row is the same point in a grab of the page.
        row->adjustSize();
        page.resize(row->size());
        row->layout()->activate();
    }
};

}  // namespace

TEST(MenuRows, GroupRowShowsItsDotAndNumberAndTakesTheAmberSheet)
{
    // The list counts from 0 and the row's number from 1, so index 2 belongs to "Group 3".
    const auto group = GroupManager::instance().groups().at(2);
    auto* row = new GroupActionWidget(3, group->color());
    Page page(row);
    page.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.page));
    auto* dot = row->findChild<Dot*>();
    auto* label = row->findChild<QLabel*>();
    ASSERT_TRUE(dot && label);
    EXPECT_EQ(label->text(), QStringLiteral("Group 3"));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Group 3"));
    EXPECT_EQ(dot->color, QColor(group->color()));
    // The dot starts at 20 and is 8 wide; a gap of 12 follows, which puts the label at x = 40.
    // Vertically the dot is centred with integer division.
    EXPECT_EQ(dot->geometry(), QRect(20, (row->height() - 8) / 2, 8, 8));
    EXPECT_EQ(label->x(), 20 + 8 + 12);

    const QImage plain = velmora_test::grabAndSave(&page.page, QStringLiteral("menu_row_group_plain"));
    EXPECT_EQ(plain.pixelColor(dot->geometry().center()), QColor(group->color()));
    // The point (4, 4) lies left of the dot, so it shows the bare page.
    EXPECT_TRUE(near(plain.pixelColor(4, 4), QColor(0x20, 0x20, 0x20)));

    row->hover();
    EXPECT_EQ(row->graphicsEffect(), nullptr) << "no button held";
    const QImage lit = velmora_test::grabAndSave(&page.page, QStringLiteral("menu_row_group_hovered"));
    // Half amber over the page: the type selector matched the derived class.
    const QColor mid(0x20 + (0xFF - 0x20) / 2, 0x20 + (0xBF - 0x20) / 2, 0x20 / 2);
    // The blend works out to (0x8F, 0x6F, 0x10). The sample sits close to the top edge, clear of
    // the dot. If the sheet did not reach the derived class, the page's 0x20 grey would be found
    // here.
    EXPECT_TRUE(near(lit.pixelColor(row->width() / 2, 4), mid)) << lit.pixelColor(row->width() / 2, 4).name().toStdString();
    EXPECT_TRUE(velmora_test::hasContent(lit));

    row->unhover();
    EXPECT_EQ(row->styleSheet(), CustomActionWidget::reset_sheet);
    const QImage back = velmora_test::grabAndSave(&page.page, QStringLiteral("menu_row_group_unhovered"));
    EXPECT_TRUE(near(back.pixelColor(row->width() / 2, 4), QColor(0x20, 0x20, 0x20)));
}

TEST(MenuRows, APressDraggedOntoARowDimsItUntilUnhover)
{
    auto* row = new GroupActionWidget(1, QStringLiteral("#FFBF00"));
    Page page(row);
    page.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.page));
    QTest::mousePress(&page.page, Qt::LeftButton, {}, QPoint(2, 2));
    // Makes sure the row's own check sees the simulated press; without that, the missing effect
    // further down would not point at hover().
    ASSERT_TRUE(CustomActionWidget::_mouse_left_button_pressed());
    row->hover();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
    QTest::mouseRelease(&page.page, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_FALSE(CustomActionWidget::_mouse_left_button_pressed());
    // The release alone leaves the effect in place, and hovering again neither removes nor
    // replaces it: the same pointer comes back.
    row->hover();
    EXPECT_EQ(row->graphicsEffect(), effect) << "a later hover with the button up keeps the dimming";
    // This is the only step that ends the dimming. The effect is destroyed with it, so the pointer
    // held above must not be followed any more.
    row->unhover();
    EXPECT_EQ(row->graphicsEffect(), nullptr);
    // Leaving a row that is not highlighted is allowed and changes nothing.
    row->unhover();
    EXPECT_EQ(row->styleSheet(), CustomActionWidget::reset_sheet);
}

TEST(MenuRows, RemoveRowShowsItsIconOnlyWhileHighlighted)
{
    auto* row = new RemoveActionWidget(QStringLiteral("Remove Files"));
    Page page(row);
    // Only the page grows: it has no layout, so the row keeps the width from adjustSize(), and the
    // icon is measured against that width.
    page.page.resize(300, row->height());
    page.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.page));
    EXPECT_EQ(row->label_title->text(), QStringLiteral("Remove Files"));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Remove Files"));
    EXPECT_FALSE(row->icon_label->isVisible());
    row->hover();
    // Lets the event loop run, so the layout has placed the newly shown icon before its geometry
    // is read.
    QTest::qWait(1);
    EXPECT_TRUE(row->icon_label->isVisible());
    EXPECT_EQ(row->icon_label->size(), QSize(20, 20));
    EXPECT_FALSE(row->icon_label->pixmap().isNull());
    // QRect::right() is the last column inside, hence the extra 1: in a row 200 wide the icon
    // covers columns 162 to 181, with 18 left free.
    EXPECT_EQ(row->icon_label->geometry().right(), row->width() - 18 - 1) << "at the right end";
    EXPECT_EQ(row->styleSheet(), CustomActionWidget::hover_sheet);
    velmora_test::grabAndSave(&page.page, QStringLiteral("menu_row_remove_hovered"));
    row->unhover();
    EXPECT_FALSE(row->icon_label->isVisible());
    EXPECT_EQ(row->styleSheet(), CustomActionWidget::reset_sheet);
}
