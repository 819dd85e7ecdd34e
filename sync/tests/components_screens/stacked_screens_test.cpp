// The drop-down popup judges the room below against the bottom of the target's own monitor.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "components/combo_popup.h"
#include "support/popupContainer.h"

namespace {

constexpr int kContainerHeight = 90;
constexpr int kTargetHeight = 40;

// A window holding a 200×40 target whose global top-left corner is `target_top_left`.
struct Scene {
    QWidget window;
    QWidget* target = new QWidget(&window);
    ComboPopup* popup = new ComboPopup(target);

    explicit Scene(QPoint target_top_left)
    {
        window.setGeometry(QRect(target_top_left - QPoint(10, 10), QSize(300, 100)));
        target->setGeometry(10, 10, 200, kTargetHeight);
        velmora_test::attach_popup_content(popup, target, kContainerHeight);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The popup's top relative to the target's: below is 45, above is -95.
    int opened_at()
    {
        popup->show_popup();
        return popup->y() - target->mapToGlobal(QPoint(0, 0)).y();
    }
};

constexpr int kBelow = kTargetHeight - 1 + 5;
constexpr int kAbove = -kContainerHeight - 5;

}  // namespace

TEST(StackedScreens, ThreeMonitorsAreThere)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    ASSERT_NE(QGuiApplication::screenAt(QPoint(10, -10)), QGuiApplication::screenAt(QPoint(10, 10)));
}

TEST(StackedScreens, RoomBelowIsMeasuredOnTheTargetsMonitor)
{
    struct Case {
        const char* where;
        int target_top;
        int expected;
    };
    // Last target row B.y = top + 39; below fits while B.y + 90 + 5 <= that monitor's bottom.
    const Case cases[] = {
        {"lower monitor, middle", 1000, kBelow},
        {"lower monitor, just fits", 1600 - 95 - 39, kBelow},
        {"lower monitor, one row short", 1600 - 95 - 39 + 1, kAbove},
        {"upper monitor, middle", -600, kBelow},
        {"upper monitor, just fits", 0 - 95 - 39, kBelow},
        {"upper monitor, one row short", 0 - 95 - 39 + 1, kAbove},
        {"middle monitor, one row short", 800 - 95 - 39 + 1, kAbove},
    };
    for (const Case& c : cases) {
        Scene scene(QPoint(100, c.target_top));
        EXPECT_EQ(scene.opened_at(), c.expected) << c.where;
        EXPECT_EQ(scene.popup->x(), 100) << c.where;
    }
}

TEST(StackedScreens, TargetOffEveryScreenUsesItsOwnScreen)
{
    // The window is dragged partly off the left edge: no monitor holds the target's corner.
    Scene scene(QPoint(-150, 300));
    ASSERT_EQ(QGuiApplication::screenAt(scene.target->mapToGlobal(QPoint(0, 0))), nullptr);
    EXPECT_EQ(scene.opened_at(), kBelow);
    EXPECT_EQ(scene.popup->x(), -150);
}
