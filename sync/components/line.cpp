/*
 * Plain frames whose shape alone draws a horizontal or vertical rule.
 */
#include "line.h"

HorizontalLine::HorizontalLine()
    : QFrame(nullptr)
{
    setFrameShape(QFrame::HLine);
}

VerticalLine::VerticalLine()
    : QFrame(nullptr)
{
    setFrameShape(QFrame::VLine);
}
