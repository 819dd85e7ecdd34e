// Where the drop-downs open on a real X screen of 1280×1024 at the origin.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "components/combo_popup.h"
#include "components/components.h"
#include "support/animationClock.h"
#include "support/appliedGeometry.h"
#include "support/popupContainer.h"

namespace {

// Opens drop-downs on a screen of known size and compares their frames, as the window system
// reports them, with positions worked out by hand. A Scene puts a target at a chosen spot in a
// window that fills the screen, so window and screen coordinates agree; its open() starts the
// opening, moves the test's clock on and reads the frame. The vertical cases rest on this height:
// the popup needs 90 + 5 rows after the target's last row, or it opens above.
constexpr int kContainerHeight = 90;

// A top-level window at the screen's origin with a 200×40 target whose top is at `target_y`.
// The opening runs on the test's clock (one per test), not on the busy machine's.
struct Scene {
    velmora_test::AnimationClock& clock;
    QWidget window;
    QWidget* target = new QWidget(&window);
    ComboPopup* popup = new ComboPopup(target);
    QWidget* container = nullptr;

    Scene(velmora_test::AnimationClock& clock, int target_y, int target_x = 40)
        : clock(clock)
    {
        // Without a frame the window's content starts at the window's own corner, not below a
        // title bar.
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(0, 0, 1280, 1024);
        target->setGeometry(target_x, target_y, 200, 40);
        container = velmora_test::attach_popup_content(popup, target, kContainerHeight);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The popup's frame once it is fully open, as the window system has it.
    QRect open()
    {
        popup->show_popup();
        // The order matters: show_popup() starts the opening, and only then can moving the clock
        // carry it to its end.
        clock.advance_ms(350);
        return velmora_test::applied_geometry(popup);
    }
};

int screen_bottom()
{
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    // One past the last row, unlike QRect::bottom(), which would give 1023 for this screen.
    return area.y() + area.height();
}

}  // namespace

TEST(PopupPlacement, BelowLeavesFourRowsAboveLeavesFive)
{
    velmora_test::AnimationClock clock;
    ASSERT_EQ(screen_bottom(), 1024);
    Scene below(clock, 100);
    const QRect target = QRect(below.target->mapToGlobal(QPoint(0, 0)), below.target->size());
    const QRect popup = below.open();
    // The target fills rows 100 to 139 and the popup starts at 144, so rows 140 to 143 stay free.
    EXPECT_EQ(popup.top() - target.bottom() - 1, 4);
    EXPECT_EQ(popup.left(), target.left());
    EXPECT_EQ(popup.height(), kContainerHeight);

    Scene above(clock, 960);
    const QRect high_target = QRect(above.target->mapToGlobal(QPoint(0, 0)), above.target->size());
    const QRect high_popup = above.open();
    // 999 + 90 + 5 is past 1024, so this one opens above: its last row is 954, and rows 955 to 959
    // stay free.
    EXPECT_EQ(high_target.top() - high_popup.bottom() - 1, 5);
    EXPECT_EQ(high_popup.left(), high_target.left());
}

TEST(PopupPlacement, ExactlyFillingTheScreenStillOpensBelow)
{
    velmora_test::AnimationClock clock;
    // B.y is the target's last row: top + 39.
    struct Case {
        int target_y;
        bool below;
    };
    // With the target at 890 its last row is 929, and 929 + 95 = 1024 still fits. At 891 the sum
    // is 1025 and the popup goes above.
    for (const Case& c : {Case{1024 - kContainerHeight - 5 - 39, true}, Case{1024 - kContainerHeight - 5 - 39 + 1, false}}) {
        Scene scene(clock, c.target_y);
        const QRect target = QRect(scene.target->mapToGlobal(QPoint(0, 0)), scene.target->size());
        const QRect popup = scene.open();
        if (c.below) {
            EXPECT_EQ(popup.top(), target.bottom() + 5) << "target at " << c.target_y;
        } else {
            EXPECT_EQ(popup.bottom(), target.top() - 6) << "target at " << c.target_y;
        }
    }
}

TEST(PopupPlacement, TheScreensRightEdgeIsNeverCrossed)
{
    velmora_test::AnimationClock clock;
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
    struct Case {
        const char* what;
        int target_x;
        int fixed_width;  // 0: the target's 200 px
        int left;
        int width;
    };
    // The left edge is the smaller of the target's x and 1280 minus the width, but not below 0:
    // 500 px at 900 move to 780, and 1400 px start at 0 and keep their full width.
    const Case cases[] = {
        {"room to spare", 40, 0, 40, 200},
        {"ends exactly at the edge", 1080, 0, 1080, 200},
        {"one pixel over", 1081, 0, 1080, 200},
        {"cut by the edge", 1200, 0, 1080, 200},
        {"wider than the room right of the target", 900, 500, 780, 500},
        {"wider than the screen", 1200, 1400, 0, 1400},
    };
    for (const Case& c : cases) {
        Scene scene(clock, 100, c.target_x);
        scene.popup->set_width(c.fixed_width);
        const QRect popup = scene.open();
        EXPECT_EQ(popup.left(), c.left) << c.what;
        EXPECT_EQ(popup.width(), c.width) << c.what;
        EXPECT_EQ(popup.top(), scene.target->mapToGlobal(QPoint(0, 39 + 5)).y()) << c.what;
    }
}

TEST(PopupPlacement, CustomComboBoxOpensUnderItsButton)
{
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 600, 400);
    velmora_test::AnimationClock clock;
    auto* box = new CustomComboBox(&window);
    box->setGeometry(50, 60, 220, 40);
    box->add_items({"one", "two", "three"});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10));
    clock.advance_ms(350);
    const QRect popup = velmora_test::applied_geometry(box->popup());
    // The box's corner (50, 60) plus 44 rows puts the popup at (50, 104).
    EXPECT_EQ(popup.topLeft(), box->mapToGlobal(QPoint(0, 40 - 1 + 5)));
    EXPECT_EQ(popup.width(), 220);
    EXPECT_GT(popup.height(), 3 * 40);
}
