// The list widget of the media list: scrolling repaints the viewport and leaves the row
// widgets where they are; the view places the rows near the viewport itself. Moving every row
// widget on each step would cost an event per listed file.
#pragma once

#include <QListWidget>

class RowListWidget : public QListWidget
{
    Q_OBJECT

public:
    using QListWidget::QListWidget;

protected:
    void scrollContentsBy(int dx, int dy) override;
};
