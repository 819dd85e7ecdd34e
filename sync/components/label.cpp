#include "label.h"

#include <QMouseEvent>

Label::Label(const QString& text, const std::optional<QString>& style)
    : QLabel(nullptr)
{
    setText(text);
    if (style) {
        setProperty("style", *style);
    }
}

ClickableLabel::ClickableLabel(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

// Any button counts; the press stays accepted here so the parent never sees it.
void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit clicked();
}
