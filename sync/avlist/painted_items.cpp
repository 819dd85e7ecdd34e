/*
 * Measures and draws the fixed parts of a list row without child widgets. Each item gets its size
 * in the constructor, the layout gives it a geometry, and paint_items walks the layout tree so
 * that the painted items draw themselves inside that geometry. The layout must therefore have run
 * before painting.
 */
#include "avlist/painted_items.h"

#include <QFontMetrics>
#include <QLayout>
#include <QPainter>

namespace {

// A plain-text label's size: the text's bounding box, left-aligned.
QSize text_size(const QString& text, const QFont& font)
{
    // The rectangle only anchors the text: with no word-wrap flag, longer text is not broken to
    // fit it.
    return QFontMetrics(font).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, text).size();
}

}  // namespace

PaintedText::PaintedText(const QString& text, const QFont& font, const QColor& color)
    : PaintedItem(text_size(text, font)),
      _font(font),
      _color(color),
      _laid_out(text)
{
    // Without this, text that looks like markup would be laid out as rich text.
    _laid_out.setTextFormat(Qt::PlainText);
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    _laid_out.setTextOption(option);
    _laid_out.setPerformanceHint(QStaticText::AggressiveCaching);
}

void PaintedText::paint(QPainter& painter) const
{
    painter.setFont(_font);
    painter.setPen(_color);
    // Centred in its place as a label's single line is.
    const QRect place = geometry();
    const qreal top = place.y() + (place.height() - _laid_out.size().height()) / 2;
    painter.drawStaticText(QPointF(place.x(), top), _laid_out);
}

PaintedDot::PaintedDot(const QColor& color, int diameter)
    : PaintedItem(QSize(diameter, diameter)), _color(color), _diameter(diameter)
{
}

void PaintedDot::paint(QPainter& painter) const
{
    const QRect place = geometry();
    // Saved because the shift, render hint, brush and pen would otherwise carry over to the next
    // item.
    painter.save();
    painter.translate(place.x() + (place.width() - _diameter) / 2, place.y() + (place.height() - _diameter) / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(_color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(0, 0, _diameter, _diameter);
    painter.restore();
}

void paint_items(QPainter& painter, QLayout* layout)
{
    for (int at = 0; at < layout->count(); ++at) {
        // Nested layouts are entered in turn; widgets and ordinary spacers fail the cast and are
        // skipped.
        QLayoutItem* item = layout->itemAt(at);
        if (QLayout* inner = item->layout())
            paint_items(painter, inner);
        else if (const auto* painted = dynamic_cast<const PaintedItem*>(item))
            painted->paint(painter);
    }
}
