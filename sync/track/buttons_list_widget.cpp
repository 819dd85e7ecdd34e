/*
 * Stacks header widgets in a vertical layout and sets its own height from their number. Adding
 * goes through update_size, while clear only empties the layout and leaves the height as it was
 * until the next add or update_size.
 */
#include "track/buttons_list_widget.h"

#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 30;
constexpr int kSpacing = 5;
constexpr int kMargin = 10;

}  // namespace

ButtonsListWidget::ButtonsListWidget(QWidget* parent) : QWidget(parent), _parent(parent)
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    _layout->setSpacing(kSpacing);
    _layout->setAlignment(Qt::AlignTop);
    setStyleSheet(QStringLiteral("ButtonsListWidget { background: transparent; }"));
}

void ButtonsListWidget::add_item(QWidget* item)
{
    _layout->addWidget(item);
    update_size();
}

void ButtonsListWidget::add_items(const QList<QWidget*>& items)
{
    for (QWidget* item : items) {
        _layout->addWidget(item);
    }
    update_size();
}

void ButtonsListWidget::clear()
{
    // takeAt hands over the layout item, which must be deleted here. The widget is hidden at once
    // but deleted later, so a header whose own click led here can finish its handler.
    for (int i = _layout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = _layout->takeAt(i);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void ButtonsListWidget::update_size()
{
    const int count = _layout->count();
    const QMargins outer = _parent->contentsMargins();
    const int min_height = _parent->height() - outer.top() - outer.bottom();
    const QMargins margins = _layout->contentsMargins();
    // Four rows give 4 * 30 + 3 * 5 + 20 = 155, raised to the parent's inner height if that is
    // larger.
    const int height = count * kRowHeight + (count - 1) * kSpacing + margins.top() + margins.bottom();
    resize(width(), height >= min_height ? height : min_height);
}
