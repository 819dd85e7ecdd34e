/*
 * Draws a filled circle through one helper, either onto the Dot widget at each paint event or into
 * a pixmap for DotIcon.
 */
#include "dot.h"

#include <QPainter>
#include <QPixmap>

namespace {

void paint_circle(QPaintDevice* device, const QColor& color, int size)
{
    QPainter painter(device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(0, 0, size, size);
}

}  // namespace

Dot::Dot(const QColor& color, int size, QWidget* parent)
    : QWidget(parent), color(color), size(size)
{
    setFixedSize(size, size);
}

void Dot::update_color(const QColor& new_color)
{
    color = new_color;
    repaint();
}

void Dot::paintEvent(QPaintEvent*)
{
    paint_circle(this, color, size);
}

QIcon DotIcon(const QColor& color, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap starts with undefined content, so the corners around the circle must be cleared
    // first.
    pixmap.fill(QColor("transparent"));
    paint_circle(&pixmap, color, size);
    return QIcon(pixmap);
}
