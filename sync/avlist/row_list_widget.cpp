#include "avlist/row_list_widget.h"

void RowListWidget::scrollContentsBy(int, int)
{
    // The rows' places follow from the scroll bar's value, which the view reads when it changes.
    viewport()->update();
}

void RowListWidget::updateEditorGeometries()
{
    // The base would place and show the widget of every entry, hollow and far ones included.
    emit rows_laid_out();
}
