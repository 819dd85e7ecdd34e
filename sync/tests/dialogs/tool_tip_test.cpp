// Help callouts and hover tips: where they open, their size rules and what they paint.
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "components/components.h"
#include "dialogWindow.h"
#include "support/grabSupport.h"

using dialogs_test::shown_window;

// Both tests open tips over a real window and compare their geometry in exact pixels. The callout
// test takes one tip per placement through position, arrow pixels, growth with its content, a swap
// of content and deletion. The hover tip test shows one tip three times and measures its position
// and its wrapped text. Events are processed before each position is read, so that pending layout
// work is done.
TEST(ToolTip, ArrowTipLandsOnTheAnchorAboveOrBelowTheTarget)
{
    auto window = shown_window(600, 400);
    QWidget target(window.get());
    target.resize(28, 28);
    for (const auto placement : {ToolTipPlacement::Top, ToolTipPlacement::Bottom}) {
        auto* view = new QLabel(QStringLiteral("Important note"));
        view->setFixedHeight(100);
        auto* tip = new ToolTip(view, &target, QPoint(500, 300), window.get());
        tip->set_placement(placement);
        tip->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(tip->placement(), placement);
        EXPECT_GE(tip->width(), 302);
        // The arrow band adds 10 px to the 100 px view. It lies below the view for Top and above
        // it for Bottom, hence the view's y of 0 or 10.
        EXPECT_EQ(tip->height(), 110);
        const QPoint arrow_tip = placement == ToolTipPlacement::Top ? QPoint(tip->width() - 40, tip->height())
                                                                    : QPoint(tip->width() - 40, 0);
        // The anchor (500, 300) stands for the target's top-left corner. Half of its 28 px width
        // gives x 514, and its lower edge gives y 300 + 28 = 328.
        EXPECT_EQ(tip->pos() + arrow_tip,
                  placement == ToolTipPlacement::Top ? QPoint(514, 300) : QPoint(514, 328));
        EXPECT_EQ(view->y(), placement == ToolTipPlacement::Top ? 0 : 10);

        const QImage picture = velmora_test::grabAndSave(
            tip, placement == ToolTipPlacement::Top ? QStringLiteral("tooltip_top") : QStringLiteral("tooltip_bottom"));
        const int w = tip->width();
        const int h = tip->height();
        // The arrow is white where it stands, the band beside it transparent.
        const QPoint in_arrow = placement == ToolTipPlacement::Top ? QPoint(w - 40, h - 4) : QPoint(w - 40, 4);
        const QPoint beside = placement == ToolTipPlacement::Top ? QPoint(20, h - 3) : QPoint(20, 3);
        EXPECT_EQ(picture.pixelColor(in_arrow).alpha(), 255);
        EXPECT_EQ(picture.pixelColor(beside).alpha(), 0);

        // The tip must follow a view that resizes while shown: 160 + 10 = 170.
        view->setFixedHeight(160);
        QCoreApplication::processEvents();
        EXPECT_EQ(tip->height(), 170);
        // A new view is followed in its place.
        auto* other = new QLabel(QStringLiteral("Linear Timeline Mode"));
        tip->set_view(other);
        other->setFixedHeight(60);
        QCoreApplication::processEvents();
        EXPECT_EQ(tip->height(), 70);
        tip->close();
        delete tip;
    }
}

TEST(TextTooltip, OpensOffsetFromItsWidgetAndWrapsWithinItsBox)
{
    auto window = shown_window(600, 400);
    window->move(0, 0);
    QWidget owner(window.get());
    // The geometry is relative to the window, so the window's screen origin is subtracted: with an
    // origin of (0, 30), y becomes 170 and the owner still lands at (100, 200).
    owner.setGeometry(100 - window->mapToGlobal(QPoint(0, 0)).x(), 200 - window->mapToGlobal(QPoint(0, 0)).y(), 40, 20);
    ASSERT_EQ(owner.mapToGlobal(QPoint(0, 0)), QPoint(100, 200));
    const QString text = QStringLiteral(
        "The material cannot be synchronized at the moment. Please modify the group and try to synchronize it again");
    TextTooltip tip(&owner, text);
    // The second round shows that the offset of (35, 30) from the owner is applied afresh and does
    // not add up.
    for (int round = 0; round < 2; ++round) {
        tip.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(tip.pos(), QPoint(135, 230));
        tip.hide();
    }
    tip.show();
    auto* container = tip.findChild<QWidget*>(QStringLiteral("text-tooltip-container"));
    ASSERT_NE(container, nullptr);
    EXPECT_LE(container->width(), 320);
    EXPECT_GT(tip.findChild<QLabel*>(QStringLiteral("text-tooltip-info"))->height(),
              2 * tip.fontMetrics().height());
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(&tip, QStringLiteral("text_tooltip"))));
}
