/*
 * Paints a one-line label from a stored glyph layout instead of laying the text out at each paint.
 * paintEvent() uses the layout only when draws_line_only() finds nothing else to draw, and
 * otherwise leaves the work to QLabel.
 */
#include "avlist/fixed_text_label.h"

#include <QPainter>

FixedTextLabel::FixedTextLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    _laid_out.setTextFormat(Qt::PlainText);
    _laid_out.setTextOption(option);
    _laid_out.setPerformanceHint(QStaticText::AggressiveCaching);
}

// Each condition rules out something the short path does not draw, such as wrapping, a picture, a
// frame, an indent, a buddy's shortcut mark, the disabled look or a text selection.
bool FixedTextLabel::draws_line_only() const
{
    return textFormat() == Qt::PlainText && !wordWrap() && pixmap().isNull() && frameWidth() == 0 && margin() == 0
           && indent() <= 0 && buddy() == nullptr && isEnabled() && layoutDirection() == Qt::LeftToRight
           && !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
           && !text().isEmpty() && !text().isRightToLeft();
}

void FixedTextLabel::paintEvent(QPaintEvent* event)
{
    if (!draws_line_only()) {
        QLabel::paintEvent(event);
        return;
    }
    // Comparing at paint time catches every change of text or font without hooks in the setters.
    // The text is not empty here, so the first paint always prepares the layout.
    if (_laid_out.text() != text() || _laid_out_font != font()) {
        _laid_out.setText(text());
        _laid_out_font = font();
        _laid_out.prepare(QTransform(), _laid_out_font);
    }
    // Placed in the contents as the base places its line: by the label's alignment.
    const QRect place = contentsRect();
    const QSizeF size = _laid_out.size();
    const Qt::Alignment align = alignment();
    // In contents 100 wide starting at 0, a text 60 wide begins at 40 when aligned right, at 20
    // when centred and at 0 otherwise.
    qreal x = place.x();
    if (align & Qt::AlignRight)
        x = place.x() + place.width() - size.width();
    else if (align & Qt::AlignHCenter)
        x = place.x() + (place.width() - size.width()) / 2;
    qreal y = place.y() + (place.height() - size.height()) / 2;
    if (align & Qt::AlignTop)
        y = place.y();
    else if (align & Qt::AlignBottom)
        y = place.y() + place.height() - size.height();
    QPainter painter(this);
    painter.setFont(_laid_out_font);
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    painter.drawStaticText(QPointF(x, y), _laid_out);
}
