// The slider jumps to the pointer over the whole widget.
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "components/components.h"

namespace {

// Sends mouse events to a Slider and compares the signals it emits, in order, with a written-out
// log. SliderScene shows a 400 px slider in a host window and turns each watched signal into one
// text entry, which events() joins for the comparison. Tests of the log clear it after setValue(),
// since that call logs a value change of its own. handle() tells where the handle is, because a
// press on it and a press beside it have different results.
struct SliderScene {
    QWidget host;
    Slider* slider = new Slider(0, &host);
    QStringList log;

    std::string events() const { return log.join(QStringLiteral("; ")).toStdString(); }

    explicit SliderScene(Qt::Orientation orientation)
    {
        slider->setOrientation(orientation);
        slider->setRange(0, 100);
        // The long side is 400 px, so in the range 0 to 100 one step is 4 px, and x = 100 stands
        // for 25.
        slider->setGeometry(orientation == Qt::Horizontal ? QRect(0, 0, 400, 30) : QRect(0, 0, 30, 400));
        host.resize(420, 420);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        QObject::connect(slider, &QSlider::valueChanged, [this](int v) { log << QStringLiteral("value %1").arg(v); });
        // The value is read while the signal is delivered, so the entry shows whether the jump
        // came before the press was reported.
        QObject::connect(slider, &QSlider::sliderPressed,
                         [this] { log << QStringLiteral("pressed at %1").arg(slider->value()); });
        QObject::connect(slider, &QSlider::sliderMoved, [this](int v) { log << QStringLiteral("moved %1").arg(v); });
        QObject::connect(slider, &QSlider::sliderReleased, [this] { log << QStringLiteral("released"); });
    }

    QRect handle() const
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        // A horizontal slider is flipped by inversion or by a right-to-left layout, and the two
        // cancel out; a vertical one has its maximum at the top unless inverted.
        option.upsideDown = slider->orientation() == Qt::Horizontal
                                ? slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft)
                                : !slider->invertedAppearance();
        option.subControls = QStyle::SC_All;
        if (slider->orientation() == Qt::Horizontal) {
            option.state |= QStyle::State_Horizontal;
        }
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    }

    void move(QPoint to, Qt::MouseButtons held)
    {
        // No button causes a move, so the held ones go in the second button argument. Sent
        // straight to the slider, the event can lie outside the widget, as at x = 450.
        QMouseEvent event(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton, held, {});
        QApplication::sendEvent(slider, &event);
    }
};

}  // namespace

TEST(Slider, PressOffTheHandleJumpsBeforeReportingThePress)
{
    SliderScene scene(Qt::Horizontal);
    for (Qt::MouseButton which : {Qt::LeftButton, Qt::RightButton}) {
        scene.slider->setValue(80);
        scene.log.clear();
        QTest::mousePress(scene.slider, which, {}, QPoint(100, 15));
        QTest::mouseRelease(scene.slider, which, {}, QPoint(100, 15));
        // There is no release entry, although the button was released.
        EXPECT_EQ(scene.events(), "value 25; pressed at 25");
        EXPECT_FALSE(scene.slider->isSliderDown());
    }
}

TEST(Slider, PressOffTheHandleAtTheCurrentValueOnlyReportsThePress)
{
    SliderScene scene(Qt::Horizontal);
    scene.slider->setRange(0, 10);
    scene.slider->setValue(5);
    scene.log.clear();
    // 182 of 400 px rounds to 5, left of the handle that sits around 195.
    const QPoint off_handle(182, 15);
    ASSERT_FALSE(scene.handle().contains(off_handle));
    QTest::mousePress(scene.slider, Qt::MiddleButton, {}, off_handle);
    QTest::mouseRelease(scene.slider, Qt::MiddleButton, {}, off_handle);
    EXPECT_EQ(scene.events(), "pressed at 5");
    scene.log.clear();
    // A left move to the same spot keeps 5, so the move is logged without a value change.
    scene.move(QPoint(182, 15), Qt::LeftButton);
    EXPECT_EQ(scene.events(), "moved 5");
}

TEST(Slider, LeftDragFollowsThePointerAndOtherButtonsDoNothing)
{
    SliderScene scene(Qt::Horizontal);
    scene.slider->setValue(50);
    scene.log.clear();
    scene.move(QPoint(450, 15), Qt::LeftButton);
    scene.move(QPoint(400, 15), Qt::LeftButton);
    scene.move(QPoint(-20, 15), Qt::LeftButton | Qt::RightButton);
    // 450 is held at 100; 400 gives 100 again, so only the move is logged; -20 is held at 0, and
    // the left button counts even with the right one down.
    EXPECT_EQ(scene.events(), "value 100; moved 100; moved 100; value 0; moved 0");
    scene.log.clear();
    scene.move(QPoint(200, 15), Qt::RightButton);
    scene.move(QPoint(200, 15), Qt::NoButton);
    EXPECT_TRUE(scene.log.isEmpty());
    EXPECT_EQ(scene.slider->value(), 0);
}

TEST(Slider, PressOnTheHandleBorderIsTheBasesAlone)
{
    SliderScene scene(Qt::Horizontal);
    scene.slider->setValue(50);
    scene.log.clear();
    const QRect handle = scene.handle();
    ASSERT_TRUE(handle.isValid());
    QTest::mousePress(scene.slider, Qt::LeftButton, {}, handle.topLeft());
    EXPECT_TRUE(scene.slider->isSliderDown());
    EXPECT_EQ(scene.slider->value(), 50);
    QTest::mouseRelease(scene.slider, Qt::LeftButton, {}, handle.topLeft());
    EXPECT_EQ(scene.events(), "pressed at 50; released");
}

TEST(Slider, EndsFollowOrientationAndInversion)
{
    struct Case {
        Qt::Orientation orientation;
        bool inverted;
        QPoint press;
        int expected;
    };
    // In the vertical case the last row, 399 of 400, leaves a quarter of a step, which rounds to
    // 0.
    const Case cases[] = {
        {Qt::Vertical, false, QPoint(15, 0), 100},
        {Qt::Vertical, false, QPoint(15, 399), 0},
        {Qt::Vertical, true, QPoint(15, 0), 0},
        {Qt::Horizontal, false, QPoint(0, 15), 0},
        {Qt::Horizontal, true, QPoint(0, 15), 100},
    };
    for (const Case& c : cases) {
        SliderScene scene(c.orientation);
        scene.slider->setInvertedAppearance(c.inverted);
        // The start must differ from the expected end, or a press that did nothing would pass.
        scene.slider->setValue(c.expected == 0 ? 60 : 40);
        QTest::mousePress(scene.slider, Qt::LeftButton, {}, c.press);
        EXPECT_EQ(scene.slider->value(), c.expected) << c.press.x() << "," << c.press.y() << " inverted " << c.inverted;
        QTest::mouseRelease(scene.slider, Qt::LeftButton, {}, c.press);
    }
}

TEST(Slider, InitialValueIsClampedToTheFirstRange)
{
    Slider slider(100);
    slider.setRange(0, 100);
    // QSlider starts with the range 0 to 99, so 100 is cut to 99 on construction, and the wider
    // range set later does not bring it back.
    EXPECT_EQ(slider.value(), 99);
    EXPECT_EQ(slider.orientation(), Qt::Vertical);
}
