// The header's hover tips over its two switches, placed beside the icon on a real X screen.
#include <gtest/gtest.h>

#include <QTest>

#include "avlist/avlist_header.h"
#include "common/language_manager.h"
#include "components/button.h"
#include "components/tool_tip.h"

// Sends enter and leave events straight to the header's icons and checks the one tooltip pointer
// they share: filled on enter, null after leave. Delivery is synchronous, so the checks need no
// waiting and do not depend on where the real pointer is.
TEST(HeaderTips, EnterShowsTheTipBesideTheIconLeaveHidesIt)
{
    // Set before the header is built, because the expected texts below are the English ones.
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    QWidget window;
    window.resize(320, 60);
    auto& header = *new AVListHeader(&window);
    header.resize(300, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        QWidget* icon;
        const char* text;
    };
    for (const Case& c : {Case{header.icon_list, "Switch to List View"}, Case{header.icon_grid, "Switch to Grid View"}}) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(c.icon, &enter);
        ASSERT_FALSE(header.tooltip.isNull());
        EXPECT_EQ(header.tooltip->text, QString::fromLatin1(c.text));
        EXPECT_TRUE(header.tooltip->isVisible());
        EXPECT_EQ(header.tooltip->pos(), c.icon->mapToGlobal(QPoint(0, 0)) + QPoint(35, 30));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(c.icon, &leave);
        EXPECT_TRUE(header.tooltip.isNull());
    }
    // The tip was null after the last leave, so one found here could only come from this enter.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(header.icon_add, &enter);
    EXPECT_TRUE(header.tooltip.isNull()) << "the import icon has no tip";
}
