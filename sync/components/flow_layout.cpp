#include "flow_layout.h"

#include <QWidget>
#include <QLayoutItem>

FlowLayout::FlowLayout(QWidget* parent)
    : QLayout(parent)
{
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

// The item keeps its widget's size hints until the widget reports a change, as the items of
// Qt's own layouts do; every layout pass asks each item for its hint.
void FlowLayout::insert_widget(int row, QWidget* widget)
{
    addChildWidget(widget);
    _insert_item(row, new QWidgetItemV2(widget));
}

void FlowLayout::_insert_item(int row, QLayoutItem* item)
{
    const qsizetype size = _item_list.size();
    qsizetype at = row < 0 ? size + row : row;
    at = std::clamp<qsizetype>(at, 0, size);
    _item_list.insert(at, item);
}

void FlowLayout::addItem(QLayoutItem* item)
{
    _item_list.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(_item_list.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    if (index < 0 || index >= _item_list.size()) {
        return nullptr;
    }
    return _item_list.at(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _item_list.size()) {
        return nullptr;
    }
    return _item_list.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return _do_layout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _do_layout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

// Twice the top margin goes onto both sides; the other margins are not read.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : _item_list) {
        size = size.expandedTo(item->minimumSize());
    }
    const int top = contentsMargins().top();
    return size + QSize(2 * top, 2 * top);
}

// Items keep their size hints and start at the rectangle's top-left corner; margins and
// alignment are not applied. An item is wrapped only after a row that has some height.
int FlowLayout::_do_layout(const QRect& rect, bool test_only) const
{
    int x = rect.x();
    int y = rect.y();
    int line_height = 0;
    const int gap = spacing();
    for (QLayoutItem* item : _item_list) {
        const QSize hint = item->sizeHint();
        int next_x = x + hint.width() + gap;
        if (next_x - gap > rect.right() && line_height > 0) {
            x = rect.x();
            y = y + line_height + gap;
            next_x = x + hint.width() + gap;
            line_height = 0;
        }
        if (!test_only) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x = next_x;
        line_height = std::max(line_height, hint.height());
    }
    return y + line_height - rect.y();
}
