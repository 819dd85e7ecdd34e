// The main window's tool column (export, settings, sync tools). So far an empty column of its
// width; its buttons and menu events come with the column itself.
#pragma once

#include <QWidget>

class FunctionsWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Width = 100;

    explicit FunctionsWidget(QWidget* parent = nullptr);
};
