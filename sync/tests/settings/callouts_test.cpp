// The help callouts of the sync-settings page: where they open, their size and text layout,
// and that a press outside closes them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "components/combo_box.h"
#include "settings/export_settings.h"
#include "settings/help_tips.h"
#include "settings/option_groups.h"
#include "settingsFixture.h"
#include "support/grabSupport.h"

namespace settings_test {
namespace {

// Clicks the help buttons of option groups and inspects the Tip widgets that appear beneath them
// in the widget tree. One helper gathers the visible tips of a holder, and the other presses the
// button and hands back the tip only if exactly one is open. The first test compares position,
// size and labels for two groups, closing each callout by a click outside before moving on. The
// second presses repeatedly to bound how many Tip objects stay alive.
std::vector<Tip*> open_tips(QWidget* holder)
{
    std::vector<Tip*> tips;
    for (Tip* tip : holder->findChildren<Tip*>()) {
        if (tip->isVisible()) {
            tips.push_back(tip);
        }
    }
    return tips;
}

Tip* press_help(WidgetWithToolTip* holder)
{
    QTest::mouseClick(holder->tool_tip_button, Qt::LeftButton);
    const auto tips = open_tips(holder);
    // Null stands for no tip as well as for several, so the caller's ASSERT_NE stops the test in
    // both cases.
    return tips.size() == 1 ? tips.front() : nullptr;
}

using Callouts = SettingsTest;

TEST_F(Callouts, MetadataOpensAboveWithTheCataloguesLinesAndLinearBelowWrapped)
{
    ExportSettings export_group;
    SynchronisationBehaviorSettings behavior;
    // QWidget::setParent hides a widget, so each group needs its own show() afterwards. The groups
    // are locals: they are destroyed before the fixture's window and leave its child list, so the
    // window never deletes them.
    export_group.setParent(window.get());
    behavior.setParent(window.get());
    export_group.move(700, 300);
    behavior.move(100, 300);
    export_group.show();
    behavior.show();
    QCoreApplication::processEvents();

    Tip* metadata = press_help(export_group.combo_box_group);
    ASSERT_NE(metadata, nullptr);
    QCoreApplication::processEvents();
    const QPushButton* button = export_group.combo_box_group->tool_tip_button;
    const QPoint p = button->mapToGlobal(QPoint(0, 0));
    // With the button at x 900 and a width of 302, the left edge is 900 - 302 + 54 = 652. The
    // callout's bottom edge meets the button's top.
    EXPECT_EQ(metadata->pos(), QPoint(p.x() - metadata->width() + 54, p.y() - metadata->height()));
    // In the same example 652 + 302 - 40 = 914, which is 14 to the right of the button's left
    // edge.
    EXPECT_EQ(metadata->pos().x() + metadata->width() - 40, p.x() + 14);  // the arrow tip
    EXPECT_GE(metadata->width(), 302);
    const QList<QLabel*> metadata_labels = metadata->findChildren<QLabel*>();
    ASSERT_EQ(metadata_labels.size(), 2);
    EXPECT_EQ(metadata_labels[0]->text(), "Metadata");
    // split() keeps empty parts by default, so the blank second line counts towards the six.
    const QStringList lines = metadata_labels[1]->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "Choose metadata usage:");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[4], "\"Use audio but keep video reel info\" if you need it for color correction.");
    EXPECT_FALSE(metadata_labels[1]->wordWrap());
    EXPECT_FALSE(metadata_labels[1]->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(metadata, QStringLiteral("settings_callout_metadata"))));
    // A press outside closes it (as a popup, it receives that press).
    QTest::mouseClick(metadata, Qt::LeftButton, {}, QPoint(-20, -20));
    // The close may need further turns of the event loop, so this polls instead of looking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return open_tips(export_group.combo_box_group).empty(); }, 10000));

    Tip* linear = press_help(behavior.group);
    ASSERT_NE(linear, nullptr);
    QCoreApplication::processEvents();
    const QPushButton* linear_button = behavior.group->tool_tip_button;
    const QPoint q = linear_button->mapToGlobal(QPoint(0, 0));
    // Horizontally this is the same rule as above; vertically the callout's top edge meets the
    // button's bottom.
    EXPECT_EQ(linear->pos(), QPoint(q.x() - linear->width() + 54, q.y() + linear_button->height()));
    EXPECT_EQ(linear->width(), 420);
    const QList<QLabel*> linear_labels = linear->findChildren<QLabel*>();
    ASSERT_EQ(linear_labels.size(), 2);
    EXPECT_EQ(linear_labels[0]->text(), "Linear Timeline Mode (preserve gaps)");
    EXPECT_TRUE(linear_labels[1]->text().startsWith(QStringLiteral("  This option affects")));
    EXPECT_TRUE(linear_labels[1]->wordWrap());
    EXPECT_EQ(linear_labels[1]->width(), 396);
    EXPECT_TRUE(linear_labels[1]->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(linear_labels[1]->parentWidget()->y(), 10);  // the content starts below the arrow
    // The position is relative to the content widget: a title 20 high puts the text at 10 + 20 + 5
    // = 35.
    EXPECT_EQ(linear_labels[1]->y(), 10 + linear_labels[0]->height() + 5);
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(linear, QStringLiteral("settings_callout_linear"))));
    QTest::mouseClick(linear, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return open_tips(behavior.group).empty(); }, 10000));
}

TEST_F(Callouts, ManyPressesLeaveAtMostOneAndTheBaseShowsNothing)
{
    ExportSettings export_group;
    export_group.setParent(window.get());
    export_group.move(700, 300);
    export_group.show();
    for (int press = 0; press < 50; ++press) {
        QTest::mouseClick(export_group.combo_box_group->tool_tip_button, Qt::LeftButton);
        const auto open = open_tips(export_group.combo_box_group);
        // Only odd presses close the callout, so presses 2, 4 and so on follow a close, while odd
        // ones can meet a tip that is still open.
        if (press % 2 == 1 && !open.empty()) {
            QTest::mouseClick(open.front(), Qt::LeftButton, {}, QPoint(-20, -20));
        }
        // Objects passed to deleteLater() stay in the child list until this event is delivered;
        // without it, tips already on their way out would be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // This counts hidden tips too, unlike open_tips, so a callout that was hidden but kept
        // would show up.
        EXPECT_LE(export_group.combo_box_group->findChildren<Tip*>().size(), 1) << press;
    }

    auto* box = new QCheckBox(QStringLiteral("plain"));
    WidgetWithToolTip base(box);
    base.show();
    QTest::mouseClick(base.tool_tip_button, Qt::LeftButton);
    EXPECT_TRUE(base.findChildren<Tip*>().isEmpty());
}

}  // namespace
}  // namespace settings_test
