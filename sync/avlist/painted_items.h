// Info-box parts that stay fixed while a list row is built, drawn by the row itself in the
// places a label or a dot would take, as they would draw themselves: a row comes near the
// viewport at every scroll step, and a child widget less is a polish and a paint less.
#pragma once

#include <QColor>
#include <QFont>
#include <QSpacerItem>
#include <QStaticText>
#include <QString>

class QLayout;
class QPainter;

// A layout place the row paints itself; it takes its place and spacing as a widget would.
class PaintedItem : public QSpacerItem
{
public:
    explicit PaintedItem(const QSize& size)
        : QSpacerItem(size.width(), size.height(), QSizePolicy::Fixed, QSizePolicy::Fixed)
    {
    }

    bool isEmpty() const override { return false; }
    virtual void paint(QPainter& painter) const = 0;
};

// A line of plain text in the place a label of that font would ask for. Its glyphs are laid
// out once: a row in view is painted at every scroll step, and its lines never change.
class PaintedText : public PaintedItem
{
public:
    PaintedText(const QString& text, const QFont& font, const QColor& color);

    QSizePolicy::ControlTypes controlTypes() const override { return QSizePolicy::Label; }
    void paint(QPainter& painter) const override;
    QString text() const { return _laid_out.text(); }

private:
    QFont _font;
    QColor _color;
    QStaticText _laid_out;
};

// A filled circle of diameter pixels, centred in its place as a fixed-size dot widget is.
class PaintedDot : public PaintedItem
{
public:
    PaintedDot(const QColor& color, int diameter);

    void paint(QPainter& painter) const override;

private:
    QColor _color;
    int _diameter;
};

// Draws the painted items of layout and of every layout within it.
void paint_items(QPainter& painter, QLayout* layout);
