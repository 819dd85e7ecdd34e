/*
 * Gives push and tool buttons their visual feedback and leaves clicking and checking to Qt. The
 * mouse handlers first swap the widget's opacity effect or set hover and press flags, then pass
 * the event to the base class. In the highlight buttons a press or release runs down the class
 * chain, so flags, dimming and Qt's own handling follow one another. Painting draws Qt's button
 * first, then asks the subclass which rectangle to highlight.
 */
#include "button.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr qreal kHoveredOpacity = 0.7;
constexpr qreal kPressedOpacity = 0.5;
// Alpha 26 of 255 is about 10% white, so the icon still shows through the highlight painted over
// it.
const QColor kHighlightColor(255, 255, 255, 26);

// A fresh effect each time: the widget takes it over and deletes the one it replaces, so an
// effect the owner installed earlier is gone as well.
void install_opacity(QWidget* widget, qreal opacity)
{
    auto* effect = new QGraphicsOpacityEffect;
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

void remove_opacity(QWidget* widget)
{
    // A null effect makes Qt delete the installed one; with none installed nothing happens. No
    // earlier effect comes back.
    widget->setGraphicsEffect(nullptr);
}

void set_style_property(QWidget* widget, const std::optional<QString>& style)
{
    // Without a value the property stays unset rather than empty. Setting it during construction
    // matters, since Qt style sheets do not re-evaluate property selectors by themselves when a
    // property changes later.
    if (style) {
        widget->setProperty("style", *style);
    }
}

}  // namespace

Button::Button(const QString& text, const std::optional<QString>& style, QWidget* parent)
    : QPushButton(parent)
{
    setText(text);
    set_style_property(this, style);
}

void Button::mousePressEvent(QMouseEvent* event)
{
    install_opacity(this, kPressedOpacity);
    QPushButton::mousePressEvent(event);
}

void Button::mouseReleaseEvent(QMouseEvent* event)
{
    // The effect goes before the base handler because that one emits clicked, so slots run with
    // the button at full opacity. The hover dimming was replaced by the press, so it returns only
    // when the pointer enters again.
    remove_opacity(this);
    QPushButton::mouseReleaseEvent(event);
}

void Button::enterEvent(QEnterEvent* event)
{
    install_opacity(this, kHoveredOpacity);
    QPushButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event)
{
    remove_opacity(this);
    QPushButton::leaveEvent(event);
}

ToggleButton::ToggleButton(const QString& text, const std::optional<QString>& style, QWidget* parent)
    : QPushButton(parent)
{
    setText(text);
    // Must come before setChecked, which Qt ignores on a button that is not checkable.
    setCheckable(true);
    setChecked(false);
    set_style_property(this, style);
}

IconButton::IconButton(const QString& text, const QIcon& icon, const QSize& icon_size,
                       Qt::ToolButtonStyle tool_button_style)
    : QToolButton(nullptr)
{
    setText(text);
    setIcon(icon);
    setIconSize(icon_size);
    setToolButtonStyle(tool_button_style);
    setAutoRaise(false);
    // CheckableIconButton is built through here too, so it cannot toggle until its owner calls
    // setCheckable(true).
    setCheckable(false);
}

void IconButton::mousePressEvent(QMouseEvent* event)
{
    install_opacity(this, kPressedOpacity);
    QToolButton::mousePressEvent(event);
}

void IconButton::mouseReleaseEvent(QMouseEvent* event)
{
    remove_opacity(this);
    QToolButton::mouseReleaseEvent(event);
}

HighlightIconButton::HighlightIconButton(const QString& text, const QIcon& icon, const QSize& icon_size,
                                         Qt::ToolButtonStyle tool_button_style, int radius)
    : IconButton(text, icon, icon_size, tool_button_style), radius(radius)
{
}

// The flags change before the base handler runs, so the repaint it causes already sees them.
void HighlightIconButton::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    IconButton::enterEvent(event);
}

void HighlightIconButton::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    IconButton::leaveEvent(event);
}

// Any button; the highlight stays away after the release until the pointer leaves and enters.
void HighlightIconButton::mousePressEvent(QMouseEvent* event)
{
    _pressed = true;
    _hovered = false;
    IconButton::mousePressEvent(event);
}

void HighlightIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    _pressed = false;
    IconButton::mouseReleaseEvent(event);
}

void HighlightIconButton::paintEvent(QPaintEvent* event)
{
    IconButton::paintEvent(event);
    // The hover flag alone is not enough: it can still be set when the button is disabled under
    // the pointer, or be set by an enter that arrives while a mouse button is held.
    if (!isEnabled() || !_hovered || _pressed) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::transparent);
    painter.setBrush(kHighlightColor);
    painter.drawRoundedRect(_highlight_rect(), radius, radius);
}

HoveredIconButton::HoveredIconButton(const QString& text, const QIcon& icon, const QSize& icon_size,
                                     Qt::ToolButtonStyle tool_button_style, int radius)
    : HighlightIconButton(text, icon, icon_size, tool_button_style, radius)
{
}

// Positions stay fractional: a 30 px icon on a 41 px button starts at x 5.5.
QRectF HoveredIconButton::_highlight_rect() const
{
    // qreal keeps the half pixel: integer division would turn (41 - 30) / 2 into 5.
    const qreal w = iconSize().width();
    const qreal h = iconSize().height();
    return QRectF((width() - w) / 2, 2, w, h);
}

HoveredIconButton2::HoveredIconButton2(const QString& text, const QIcon& icon, const QSize& icon_size,
                                       Qt::ToolButtonStyle tool_button_style, int radius)
    : HighlightIconButton(text, icon, icon_size, tool_button_style, radius)
{
}

QRectF HoveredIconButton2::_highlight_rect() const
{
    // The 4 px are the total, 2 on each side: a 30 px icon on a 41 px button gives a 34 px
    // highlight starting at 3.5.
    const qreal w = iconSize().width() + 4;
    const qreal h = iconSize().height() + 4;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

CheckableIconButton::CheckableIconButton(const QString& text, const QIcon& icon, const QIcon& checked_icon,
                                         const QSize& icon_size, Qt::ToolButtonStyle tool_button_style)
    : HoveredIconButton(text, icon, icon_size, tool_button_style),
      _default_icon(icon),
      _checked_icon(checked_icon)
{
    // Connected first, so every slot the owner connects later already sees the new icon.
    connect(this, &QAbstractButton::toggled, this, &CheckableIconButton::_state_changed);
}

void CheckableIconButton::_state_changed()
{
    // Qt emits toggled after the state has changed, so isChecked() is already the new one. An icon
    // set from outside with setIcon lasts until the next toggle, which picks from the two stored
    // icons.
    setIcon(isChecked() ? _checked_icon : _default_icon);
}
