// The left-hand column of the track view: one header per track line, stacked in the lines'
// rhythm (10 px from the top, rows of 30 px, 5 px apart) so that each header sits level with
// its line.
#pragma once

#include <QWidget>

class QVBoxLayout;

class ButtonsListWidget : public QWidget
{
    Q_OBJECT

public:
    // parent: the widget whose inside height the column never falls below.
    explicit ButtonsListWidget(QWidget* parent);

    void add_item(QWidget* item);
    void add_items(const QList<QWidget*>& items);
    void clear();
    void update_size();

    QVBoxLayout* items_layout() const { return _layout; }

private:
    QWidget* _parent = nullptr;
    QVBoxLayout* _layout = nullptr;
};
