// The list widget of the media list: scrolling repaints the viewport and leaves the row
// widgets where they are; the view places and shows the rows near the viewport itself. Moving
// or showing every row widget on each step or layout would cost an event per listed file.
#pragma once

#include <QListWidget>

class RowListWidget : public QListWidget
{
    Q_OBJECT

public:
    using QListWidget::QListWidget;

signals:
    // The entries were laid out again: the rows in view are to go to their new places.
    void rows_laid_out();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void updateEditorGeometries() override;
};
