/*
 * Shows two kinds of floating help as windows of their own, both placed in global coordinates at
 * the moment they are shown. The callout hosts a caller's widget, follows that widget's height
 * through an event filter and paints its own bubble and arrow, so layout, painting and placement
 * all share the same 10 px arrow band. The hover tip builds a styled label once and takes its
 * place from its parent.
 */
#include "components/tool_tip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ToolTip::ToolTip(QWidget* view, QWidget* target, const QPoint& target_position, QWidget* parent)
    : QWidget(parent), _view(view), _target(target), _pos(target_position)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // Top alignment lets a view that does not expand vertically keep its preferred height, which
    // leaves the arrow band free below it.
    _layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _layout->addWidget(_view, 1);
    set_placement(ToolTipPlacement::Top);
    setMinimumWidth(302);
    _view->installEventFilter(this);
}

void ToolTip::set_placement(ToolTipPlacement placement)
{
    _placement = placement;
    if (placement == ToolTipPlacement::Bottom) {
        _layout->setContentsMargins(0, 10, 0, 0);
    }
}

// Pass a different widget, not the current one, which is deleted once control returns to the event
// loop. Neither view may be null.
void ToolTip::set_view(QWidget* view)
{
    _view->removeEventFilter(this);
    _layout->removeWidget(_view);
    _view->deleteLater();
    _view = view;
    _layout->addWidget(_view, 1);
    _view->installEventFilter(this);
}

bool ToolTip::eventFilter(QObject* obj, QEvent* e)
{
    // The callout stays 10 px taller than its content: the spare band holds the arrow.
    if (obj == _view && e->type() == QEvent::Resize) {
        // A view 200 px high makes the callout 210. Returning true then keeps the resize event
        // from the view's own handler.
        resize(width(), _view->height() + 10);
        return true;
    }
    return QWidget::eventFilter(obj, e);
}

void ToolTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    QPainterPath path;
    // The arrow only touches the body along its base: an overlap would leave an odd-even hole.
    if (_placement == ToolTipPlacement::Top) {
        // The body ends at h - 9, exactly where the arrow's base lies. At width 302 the base runs
        // from x 254 to 270 with the tip at 262.
        path.addRoundedRect(QRectF(1, 1, w - 2, h - 10), 8, 8);
        path.moveTo(w - 32, h - 9);
        path.lineTo(w - 40, h);
        path.lineTo(w - 48, h - 9);
    } else {
        path.addRoundedRect(QRectF(1, 10, w - 2, h - 10), 8, 8);
        path.moveTo(w - 32, 10);
        path.lineTo(w - 40, 0);
        path.lineTo(w - 48, 10);
    }
    path.closeSubpath();
    painter.setPen(Qt::transparent);
    painter.setBrush(Qt::white);
    painter.drawPath(path);
}

// Uses the size at the time of showing, so set content and placement first. With anchor x 400 and
// width 302 the left edge is 152 and the tip 414. A target already destroyed counts as height 0.
void ToolTip::showEvent(QShowEvent* e)
{
    // The arrow's tip lands 14 px right of the anchor, on it (Top) or on the target's bottom edge.
    const int x = _pos.x() - width() + 54;
    if (_placement == ToolTipPlacement::Top) {
        move(x, _pos.y() - height());
    } else {
        move(x, _pos.y() + (_target ? _target->height() : 0));
    }
    QWidget::showEvent(e);
}

TextTooltip::TextTooltip(QWidget* parent, const QString& text)
    : QWidget(parent), text(text)
{
    setup();
}

// Meant to run once, from the constructor: the label copies the text here, so changing the member
// later does not alter the tip.
void TextTooltip::setup()
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setContentsMargins(0, 0, 0, 0);
    auto* outer = new QVBoxLayout();
    outer->setContentsMargins(0, 0, 0, 0);
    setLayout(outer);

    auto* container = new QWidget();
    container->setObjectName(QStringLiteral("text-tooltip-container"));
    container->setAttribute(Qt::WA_StyledBackground);
    container->setContentsMargins(10, 5, 10, 5);
    auto* container_layout = new QVBoxLayout(container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    container->setMaximumWidth(320);

    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("text-tooltip-info"));
    label->setWordWrap(true);
    container_layout->addWidget(label);
    outer->addWidget(container);
    setup_style_sheet();
}

void TextTooltip::setup_style_sheet()
{
    // These selectors depend on the object names given in setup(); rename both together.
    setStyleSheet(QStringLiteral("#text-tooltip-container {\n"
                                 "    background: #1C1C1C;\n"
                                 "    border: 1px solid #595959;\n"
                                 "    border-radius: 2px;\n"
                                 "}\n"
                                 "#text-tooltip-info {\n"
                                 "    color: #CCCCCC;\n"
                                 "    font-size: 14px;\n"
                                 "}"));
}

void TextTooltip::showEvent(QShowEvent* e)
{
    // As a window of its own the tip needs screen coordinates: a parent at (100, 200) puts it at
    // (135, 230). Without a parent it is not moved.
    if (parentWidget()) {
        move(parentWidget()->mapToGlobal(QPoint(0, 0)) + QPoint(35, 30));
    }
    QWidget::showEvent(e);
}
