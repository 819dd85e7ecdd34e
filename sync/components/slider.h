// A slider that jumps to the pointer on a press off the handle and follows a left-button drag.
#pragma once

#include <QSlider>

class Slider : public QSlider
{
    Q_OBJECT

public:
    explicit Slider(int value = 0, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void _position_to_value(const QPoint& pos);
};
