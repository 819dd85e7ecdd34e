// The container of one group of widgets: a QFrame under a class name of its own.
#pragma once

#include <QFrame>

class GroupFrame : public QFrame
{
    Q_OBJECT

public:
    explicit GroupFrame(QWidget* parent = nullptr);
};
