// The volume popup: placement over its button, whole percent both ways, and its picture.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "components/slider.h"
#include "player/volume_controller.h"
#include "support/grabSupport.h"

TEST(VolumePopup, OpensCentredSixPixelsAboveItsButton)
{
    QToolButton button;
    button.setWindowFlags(Qt::FramelessWindowHint);
    button.setFixedSize(16, 16);
    button.move(100, 500);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    ASSERT_EQ(button.mapToGlobal(QPoint(0, 0)), QPoint(100, 500));

    auto* popup = new VolumeController(&button);
    popup->set_volume(0.8);
    popup->show();
    const QSize panel = popup->_view->sizeHint();
    const int x = 100 - static_cast<int>(std::floor((panel.width() - 16) / 2.0));
    EXPECT_EQ(popup->pos(), QPoint(x, 500 - panel.height() - 6)) << panel.width() << "x" << panel.height();
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(popup->slider->orientation(), Qt::Vertical);
    EXPECT_EQ(popup->slider->maximum(), 100);

    const QImage picture = velmora_test::grabAndSave(popup, "volume_popup");
    EXPECT_TRUE(velmora_test::hasContent(picture));
    // The dark panel shows in the middle of the popup.
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 8);
    EXPECT_LT(middle.lightness(), 120);
    popup->close();
}

TEST(VolumePopup, WholePercentBothWays)
{
    // Slider at p sends p / 100; the popup reopened at that volume shows p again, also where
    // the product's binary value lies just under the whole number.
    for (int percent : {0, 25, 29, 56, 57, 58, 100}) {
        VolumeController popup;
        QSignalSpy changed(&popup, &VolumeController::volume_changed);
        popup.slider->setValue(percent == 0 ? 1 : 0);
        popup.slider->setValue(percent);
        ASSERT_FALSE(changed.isEmpty());
        const double sent = changed.last().at(0).toDouble();
        EXPECT_DOUBLE_EQ(sent, percent / 100.0);
        VolumeController reopened;
        reopened.set_volume(sent);
        EXPECT_EQ(reopened.slider->value(), percent);
    }
    EXPECT_EQ(volume_percent(0.257), 25);
    EXPECT_EQ(volume_percent(0.555), 55);
    EXPECT_EQ(volume_percent(1.0), 100);
}
