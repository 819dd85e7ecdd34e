/*
 * Passes the parent on; GroupFrame adds no behaviour to QFrame.
 */
#include "frame.h"

GroupFrame::GroupFrame(QWidget* parent)
    : QFrame(parent)
{
}
