// A layout that places its items left to right and wraps them into rows, answering
// height-for-width so that its widget can be as tall as all rows need.
#pragma once

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    // Inserts as a list insert does: a row past the end appends, a negative row counts back
    // from the end, a row before the front inserts at the front.
    void insert_widget(int row, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    void _insert_item(int row, QLayoutItem* item);
    int _do_layout(const QRect& rect, bool test_only) const;

    QList<QLayoutItem*> _item_list;
};
