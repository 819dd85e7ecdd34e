// The channel popup on a real X screen: beside the button, pulled up to end 10 px above the
// screen's or the window's bottom.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "components/button.h"
#include "support/appliedGeometry.h"
#include "track/audio_channel.h"

namespace {

struct Scene {
    QWidget window;
    // Needs window to be constructed already, so it must stay declared after it.
    Button* button = new Button(QStringLiteral("A1"), QStringLiteral("track"), &window);
    std::vector<std::unique_ptr<Channel>> channels;
    ChannelsWidget* popup = nullptr;

    Scene(const QRect& window_geometry, int button_y)
    {
        QList<Channel*> list;
        for (int i = 0; i < 12; ++i) {
            channels.push_back(std::make_unique<Channel>(i + 1, 50, QStringLiteral("c"),
                                                         QStringList{QStringLiteral("/a.wav")}, i, 0));
            // The popup gets plain pointers while the vector owns the channels. Growing the vector
            // moves the unique_ptrs but not the channels, so these pointers stay valid.
            list << channels.back().get();
        }
        window.setGeometry(window_geometry);
        button->setGeometry(20, button_y, 60, 30);
        popup = new ChannelsWidget(list, button, &window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The popup is placed from the window's geometry: the X server's, once applied.
        EXPECT_EQ(velmora_test::applied_geometry(&window), window_geometry);
    }

    QRect open()
    {
        popup->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        return velmora_test::applied_geometry(popup);
    }
};

}  // namespace

TEST(ChannelPopupPlacement, BesideTheButtonAndAboveTheBottoms)
{
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The positions below are
    // chosen for a screen 1,024 px high.
    const int screen_bottom = QGuiApplication::primaryScreen()->geometry().bottom() + 1;
    ASSERT_EQ(screen_bottom, 1024);
    {
        SCOPED_TRACE("middle of a tall window");
        Scene scene(QRect(100, 50, 600, 900), 300);
        const QRect popup = scene.open();
        const QPoint edge = scene.button->mapToGlobal(QPoint(scene.button->width(), scene.button->height() / 2));
        EXPECT_EQ(popup.left(), edge.x());
        // One pixel of play, because the centre of an even height falls between two rows.
        EXPECT_NEAR(popup.center().y(), edge.y(), 1);
    }
    {
        SCOPED_TRACE("near the screen's bottom");
        // The window runs from 600 to 1,300, past the screen's end, and the button's middle is at
        // 600 + 380 + 15 = 995. The screen is the nearer limit, so the popup ends at 1,014.
        Scene scene(QRect(100, 600, 600, 700), 380);
        const QRect popup = scene.open();
        EXPECT_EQ(popup.bottom() + 1, screen_bottom - 10);
    }
    {
        SCOPED_TRACE("near the window's bottom");
        // Here the window ends at 100 + 450 = 550, far above the screen's bottom, so the window
        // sets the limit and the popup ends at 540.
        Scene scene(QRect(100, 100, 600, 450), 400);
        const QRect popup = scene.open();
        EXPECT_EQ(popup.bottom() + 1, 550 - 10);
    }
}
