// Info-box parts that stay fixed while a list row is built, drawn by the row itself in the
// places a label or a dot would take, as they would draw themselves: a row comes near the
// viewport at every scroll step, and a child widget less is a polish and a paint less.
#pragma once

#include <QColor>
#include <QFont>
#include <QSpacerItem>
#include <QString>

class QLayout;
class QPainter;

// A line of plain text in the place a label of that font would ask for.
class PaintedText : public QSpacerItem
{
public:
    PaintedText(const QString& text, const QFont& font, const QColor& color);

    // Takes its place and spacing as the label's widget item would.
    bool isEmpty() const override { return false; }
    QSizePolicy::ControlTypes controlTypes() const override { return QSizePolicy::Label; }

    void paint(QPainter& painter) const;
    QString text() const { return _text; }

private:
    QString _text;
    QFont _font;
    QColor _color;
};

// A filled circle of diameter pixels, centred in its place as a fixed-size dot widget is.
class PaintedDot : public QSpacerItem
{
public:
    PaintedDot(const QColor& color, int diameter);

    bool isEmpty() const override { return false; }

    void paint(QPainter& painter) const;

private:
    QColor _color;
    int _diameter;
};

// Draws the painted items of layout and of every layout within it.
void paint_items(QPainter& painter, QLayout* layout);
