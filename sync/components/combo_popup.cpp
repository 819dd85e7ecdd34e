#include "combo_popup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>

namespace {

const QColor kBackground(79, 79, 79, 255);
constexpr qreal kCornerRadius = 8;

}  // namespace

// Both animations keep Qt's defaults: 250 ms, linear.
ComboPopup::ComboPopup(QWidget* parent, QWidget* target, QWidget* container)
    : QWidget(parent),
      _container(container),
      _target(target),
      _animation(new QPropertyAnimation(this, "size", this)),
      _close_animation(new QPropertyAnimation(this, "size", this))
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(_animation, &QPropertyAnimation::finished, this, &ComboPopup::_showed);
    connect(_close_animation, &QPropertyAnimation::finished, this, &ComboPopup::_closed);
}

QWidget* ComboPopup::container() const
{
    return _container;
}

void ComboPopup::set_container(QWidget* container)
{
    _container = container;
    if (container) {
        container->setParent(this);
    }
}

QWidget* ComboPopup::target() const
{
    return _target;
}

void ComboPopup::set_target(QWidget* target)
{
    _target = target;
}

int ComboPopup::offset() const
{
    return _offset;
}

void ComboPopup::set_offset(int offset)
{
    _offset = offset;
}

void ComboPopup::set_width(int width)
{
    _width = width;
}

int ComboPopup::_get_show_width() const
{
    if (_width > 0) {
        return _width;
    }
    const int target_width = _target ? _target->width() : 0;
    return std::max(_container->width(), target_width);
}

// An opening animation still running (after Qt closed the popup mid-opening) blocks a new one.
void ComboPopup::show_popup()
{
    if (!_container || isVisible() || _animation->state() == QAbstractAnimation::Running) {
        return;
    }
    show();
    _container->resize(_get_show_width(), _container->height());
}

void ComboPopup::hide_popup()
{
    if (!_container) {
        hide();
        return;
    }
    _close_animation->setStartValue(_container->contentsRect().size());
    _close_animation->setEndValue(QSize(_container->size().width(), 0));
    _close_animation->start();
}

// Room below is judged against the bottom of the target's own screen in global coordinates,
// so a monitor that does not start at y 0 is handled. Without a screen under the target's
// top-left corner (a window dragged partly off-screen) the target's own screen is used.
// Horizontally the popup starts at the target's left edge unless that would carry it past the
// screen's right edge, where its rows could not be clicked: then it ends at that edge, and a
// popup wider than the screen starts at the screen's left edge.
void ComboPopup::showEvent(QShowEvent*)
{
    if (!_container) {
        return;
    }
    const int height = _container->height();
    const int width = _get_show_width();
    QPoint position;
    if (_target) {
        const QPoint top_left = _target->mapToGlobal(QPoint(0, 0));
        QScreen* screen = QGuiApplication::screenAt(top_left);
        if (!screen) {
            screen = _target->screen();
        }
        const QRect area = screen->geometry();
        const int screen_bottom = area.y() + area.height();
        const int screen_right = area.x() + area.width();
        const QPoint bottom_left = _target->mapToGlobal(_target->rect().bottomLeft());
        if (bottom_left.y() + height + _offset > screen_bottom) {
            position = QPoint(top_left.x(), top_left.y() - height - _offset);
        } else {
            position = QPoint(bottom_left.x(), bottom_left.y() + _offset);
        }
        if (position.x() + width > screen_right) {
            position.setX(std::max(area.x(), screen_right - width));
        }
    } else {
        position = pos();
    }
    move(position);
    _animation->setStartValue(QSize(width, 0));
    _animation->setEndValue(QSize(width, _container->size().height()));
    _animation->start();
}

void ComboPopup::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!_container) {
        return;
    }
    QPainter painter(this);
    painter.setBrush(kBackground);
    painter.setPen(Qt::transparent);
    painter.drawRoundedRect(_container->rect(), kCornerRadius, kCornerRadius);
}

// The container takes the keyboard once it is fully open, so Escape and arrows reach the popup.
void ComboPopup::_showed()
{
    if (_container && isVisible()) {
        _container->setFocus();
    }
}

void ComboPopup::_closed()
{
    hide();
}
