#include "export/functions_widget.h"

FunctionsWidget::FunctionsWidget(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(Width);
}
