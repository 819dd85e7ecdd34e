// Separator lines that style sheets select by class name (their colour comes from `color`).
#pragma once

#include <QFrame>

class HorizontalLine : public QFrame
{
    Q_OBJECT

public:
    HorizontalLine();
};

class VerticalLine : public QFrame
{
    Q_OBJECT

public:
    VerticalLine();
};
