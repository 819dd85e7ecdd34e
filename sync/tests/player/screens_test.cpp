// The visible lane's screens and control row, following the bridge's media list.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

#include "avlistFixture.h"
#include "components/button.h"
#include "support/grabSupport.h"
#include "player/player.h"

namespace {

class LaneScreens : public avlist_test::PanelTest {};

// Both checks below walk this one list, so a control missing here would escape the dimmed and the
// undimmed check alike. The list borrows pointers and must not outlive the lane.
QList<QWidget*> dimmed(Player& p)
{
    return {p.tc_label(), p.backward_btn(), p.play_btn(), p.forward_btn(), p.total_current_time_label(),
            p.total_slider(), p.total_duration_label(), p.volume_btn()};
}

// The cast gives null when a control has no effect or another kind of effect, so either case
// counts as not dimmed. One control off 0.3 is enough to fail.
bool all_dimmed(Player& p)
{
    for (QWidget* w : dimmed(p)) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (effect == nullptr || !qFuzzyCompare(effect->opacity(), 0.3)) {
            return false;
        }
    }
    return true;
}

// Stricter than the opposite of all_dimmed(): an effect left in place at full opacity still fails,
// because undimming has to take the effect off.
bool none_dimmed(Player& p)
{
    for (QWidget* w : dimmed(p)) {
        if (w->graphicsEffect() != nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST_F(LaneScreens, NewLaneIsDimmedUntilMediaIsImported)
{
    Player p;
    EXPECT_FALSE(p.isEnabled());
    EXPECT_EQ(p.stacked_widget()->count(), 3);
    EXPECT_EQ(p.stacked_widget()->currentIndex(), 0);
    EXPECT_EQ(p.tc_label()->text(), "00:00:00:000");
    EXPECT_EQ(p.tc_label()->objectName(), "timecode");
    EXPECT_TRUE(all_dimmed(p));
    // Direct children only, so timers belonging to nested widgets don't count.
    for (QTimer* timer : p.findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_FALSE(timer->isActive());
    }

    import_and_wait(*sdk(), {bridge_test::media().wav});
    EXPECT_TRUE(p.isEnabled());
    EXPECT_TRUE(none_dimmed(p));
    // A repeated signal with an unchanged list must not dim the row again.
    emit sdk()->files_changed();
    EXPECT_TRUE(none_dimmed(p));

    p.resize(900, 560);
    p.set_timecode("10:00:01:00");
    // The range is given in seconds and the slider counts milliseconds: 75.5 becomes a maximum of
    // 75500, while the label drops the half second and reads 01:15. The value 62000 is 62 seconds,
    // hence 01:02.
    p.set_total_slider_range(75.5);
    p.set_total_slider_value(62000);
    EXPECT_EQ(p.total_duration_label()->text(), "01:15");
    EXPECT_EQ(p.total_current_time_label()->text(), "01:02");
    EXPECT_EQ(p.total_slider()->maximum(), 75500);
    p.show_audio_screen();
    EXPECT_EQ(p.stacked_widget()->currentIndex(), 1);
    const QImage audio = velmora_test::grabAndSave(&p, "player_audio_screen");
    EXPECT_TRUE(velmora_test::hasContent(audio));
    p.show_video_screen();
    // isVisibleTo() asks whether the label would show if its page did, so this works although the
    // lane was never put on screen.
    EXPECT_TRUE(p.audio_default_image_label()->isVisibleTo(p.stacked_widget()->widget(1)));
    p.show_black_screen();
    const QImage black = velmora_test::grabAndSave(&p, "player_black_screen");
    const QRect stack = p.stacked_widget()->geometry();
    EXPECT_EQ(black.pixelColor(stack.center()), QColor(Qt::black));

    sdk()->remove_files({bridge_test::media().wav});
    EXPECT_FALSE(p.isEnabled());
    EXPECT_TRUE(all_dimmed(p));
}

TEST_F(LaneScreens, ControlRowOrderAndAudioLane)
{
    Player p;
    auto* row = qobject_cast<QHBoxLayout*>(p.layout()->itemAt(2)->layout());
    ASSERT_NE(row, nullptr);
    // The two lists run in parallel: a nullptr here marks a spacer, whose width stands at the same
    // index in spacing. Index 3, for instance, is the 15 pixel gap after the forward button. The
    // zeros beside widgets are not read.
    const QList<QObject*> widgets{p.backward_btn(), p.play_btn(), p.forward_btn(), nullptr,
                                  p.total_current_time_label(), nullptr, p.total_slider(), nullptr,
                                  p.total_duration_label(), nullptr, p.volume_btn()};
    const QList<int> spacing{0, 0, 0, 15, 0, 5, 0, 5, 0, 13, 0};
    // Equal sizes must hold before the loop, which indexes both lists by the row's own count.
    ASSERT_EQ(row->count(), widgets.size());
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (widgets[i] != nullptr) {
            EXPECT_EQ(item->widget(), widgets[i]) << i;
        } else {
            ASSERT_NE(item->spacerItem(), nullptr) << i;
            EXPECT_EQ(item->spacerItem()->sizeHint().width(), spacing[i]) << i;
        }
    }
    // QIcon has no equality operator, so the rendered pixels are compared.
    EXPECT_EQ(p.backward_btn()->icon().pixmap(32).toImage(),
              QIcon(":/images/homepage_play_speed_n.png").pixmap(32).toImage());
    EXPECT_EQ(p.forward_btn()->icon().pixmap(32).toImage(),
              QIcon(":/images/homepage_play_backward_n.png").pixmap(32).toImage());
    EXPECT_EQ(p.layout()->contentsMargins(), QMargins(20, 24, 20, 25));

    // With false as second argument the lane has a single page and no slider or volume button.
    // Those accessors return null, so dimmed() and its two checks must not be used on it.
    Player audio(nullptr, false, 3);
    EXPECT_EQ(audio.index(), 3);
    EXPECT_EQ(audio.stacked_widget()->count(), 1);
    EXPECT_EQ(audio.total_slider(), nullptr);
    EXPECT_EQ(audio.volume_btn(), nullptr);
    // Both calls must cope with the missing controls and leave the only page current.
    audio.show_black_screen();
    audio.set_controller_opacity();
    EXPECT_EQ(audio.stacked_widget()->currentIndex(), 0);
    EXPECT_FALSE(audio.isEnabled());
    import_and_wait(*sdk(), {bridge_test::media().wav});
    EXPECT_TRUE(audio.isEnabled());
}
