#include "slider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

// The range is still the initial 0..99 here, so the value is clamped to it.
Slider::Slider(int value, QWidget* parent)
    : QSlider(parent)
{
    setValue(value);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (handle.contains(pos)) {
        QSlider::mousePressEvent(event);
        return;
    }
    // The base never sees this press, so the slider is not put down and no release is reported.
    _position_to_value(pos);
    emit sliderPressed();
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    _position_to_value(event->position().toPoint());
    emit sliderMoved(value());
}

// The whole widget is the span: groove margins and handle length are not taken off.
void Slider::_position_to_value(const QPoint& pos)
{
    int span = 0;
    int position = 0;
    if (orientation() == Qt::Horizontal) {
        span = width();
        position = invertedAppearance() ? width() - pos.x() : pos.x();
    } else {
        span = height();
        position = invertedAppearance() ? pos.y() : height() - pos.y();
    }
    setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), position, span));
}
