// Labels, lines, frames and colour dots.
#include <QAccessible>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "components/components.h"
#include "support/grabSupport.h"

namespace {

// Counts the presses that reach it.
class PressCounter : public QWidget
{
public:
    // Stays 0 as long as the child accepts its presses; Qt passes a press that a child ignores on
    // to the parent.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

}  // namespace

TEST(ClickableLabel, EveryPressClicksOnceAndStaysWithTheLabel)
{
    PressCounter parent;
    auto* label = new ClickableLabel(&parent);
    label->setGeometry(10, 10, 60, 30);
    parent.resize(100, 60);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(label->text().isEmpty());

    QSignalSpy clicked(label, &ClickableLabel::clicked);
    // Each turn is one press and one release, so three turns must give three clicks; a label that
    // clicked on both halves would give six.
    for (Qt::MouseButton which : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(label, which, {}, QPoint(5, 5));
        QTest::mouseRelease(label, which, {}, QPoint(5, 5));
    }
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(parent.presses, 0);
}

// Assistive software finds a button it can press; a disabled label offers no press.
TEST(ClickableLabel, AssistiveSoftwarePressesItAsAButton)
{
    QWidget parent;
    auto* label = new ClickableLabel(&parent);
    label->setAccessibleName("Shop");
    QSignalSpy clicked(label, &ClickableLabel::clicked);
    // Qt keeps the interface it returns here, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Shop");
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The click may come only once the event loop runs, so this polls for up to ten seconds and
    // goes on as soon as the count is 1.
    QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 10000);

    label->setEnabled(false);
    // The interface fetched earlier is asked again, so its list of actions has to follow the
    // label's present state.
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Gives a click that was queued in spite of the disabling the chance to arrive before the
    // count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
}

TEST(Lines, ShapeAndNoParentOrName)
{
    HorizontalLine horizontal;
    VerticalLine vertical;
    GroupFrame frame;
    EXPECT_EQ(horizontal.frameShape(), QFrame::HLine);
    EXPECT_EQ(vertical.frameShape(), QFrame::VLine);
    // Compared with a fresh QFrame, so the group frame must keep Qt's default shape.
    EXPECT_EQ(frame.frameShape(), QFrame().frameShape());
    // The casts give the list one element type, which cannot be deduced from three different
    // pointer types.
    for (QWidget* widget : {static_cast<QWidget*>(&horizontal), static_cast<QWidget*>(&vertical),
                            static_cast<QWidget*>(&frame)}) {
        EXPECT_EQ(widget->parent(), nullptr);
        EXPECT_TRUE(widget->objectName().isEmpty());
    }
}

TEST(Dot, FillsItsFixedSquareAndTakesANewColourAtOnce)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* dot = new Dot(QColor(QStringLiteral("#22aa44")), 7);
    auto* default_dot = new Dot(Qt::blue);
    layout->addWidget(dot);
    layout->addWidget(default_dot);
    host.resize(120, 120);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Dot has a size member of its own, which hides QWidget::size(); hence the qualified call.
    EXPECT_EQ(dot->QWidget::size(), QSize(7, 7));
    EXPECT_EQ(default_dot->QWidget::size(), QSize(8, 8));
    EXPECT_EQ(default_dot->size, 8);

    QImage image = velmora_test::grabAndSave(dot, QStringLiteral("dot_green"));
    EXPECT_EQ(image.size(), QSize(7, 7));
    EXPECT_EQ(image.pixelColor(3, 3), QColor(QStringLiteral("#22aa44")));

    dot->update_color(QColor(255, 0, 0));
    image = velmora_test::grabAndSave(dot, QStringLiteral("dot_red"));
    EXPECT_EQ(image.pixelColor(3, 3), QColor(255, 0, 0));
    EXPECT_EQ(dot->QWidget::size(), QSize(7, 7));

    // Over a transparent background the corners stay clear.
    dot->setAttribute(Qt::WA_TranslucentBackground);
    QImage alone(7, 7, QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground, so whatever the dot does not paint stays
    // as the transparent fill left it.
    dot->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(alone.pixel(3, 3)), 255);
    for (QPoint corner : {QPoint(0, 0), QPoint(6, 0), QPoint(0, 6), QPoint(6, 6)}) {
        EXPECT_EQ(qAlpha(alone.pixel(corner)), 0);
    }
}

TEST(Dot, IconIsACircleOnTransparency)
{
    const QIcon icon = DotIcon(QStringLiteral("#ff0000"));
    const QList<QSize> sizes = icon.availableSizes();
    ASSERT_EQ(sizes, QList<QSize>{QSize(8, 8)});
    const QImage image = icon.pixmap(8, 8).toImage();
    EXPECT_EQ(image.pixelColor(4, 4), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(7, 7)), 0);
    // The circle covers the middle of the left edge only in part. An alpha strictly between 0 and
    // 255 shows a smoothed edge; a hard one would give one or the other.
    EXPECT_GT(qAlpha(image.pixel(0, 4)), 0);
    EXPECT_LT(qAlpha(image.pixel(0, 4)), 255);
}
