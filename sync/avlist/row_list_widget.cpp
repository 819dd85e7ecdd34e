#include "avlist/row_list_widget.h"

void RowListWidget::scrollContentsBy(int, int)
{
    // The rows' places follow from the scroll bar's value, which the view reads when it changes.
    viewport()->update();
}
