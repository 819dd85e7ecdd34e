// Filled colour circles: a fixed-size widget and an icon.
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class Dot : public QWidget
{
    Q_OBJECT

public:
    explicit Dot(const QColor& color, int size = 8, QWidget* parent = nullptr);

    // Recolours the dot and repaints it at once.
    void update_color(const QColor& color);

    QColor color;
    // The diameter, also the fixed width and height. It hides QWidget::size() on a Dot.
    int size;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An icon of one size×size pixmap, transparent outside an antialiased circle.
QIcon DotIcon(const QColor& color, int size = 8);
