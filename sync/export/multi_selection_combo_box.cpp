/*
 * A tag picker: a button shows the chosen tags as a row of coloured chips, and a popup list below
 * it switches tags on and off. One QItemSelectionModel is the single record of the choice. Clicks
 * in the popup change it directly, a click on a chip changes it through remove_item, and both end
 * in on_selection_changed, which discards the chips and builds them anew. The tag with id 0 stands
 * for no tags and empties the selection when chosen.
 */
#include "export/multi_selection_combo_box.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

// ---- TagListModel

TagListModel::TagListModel(const QList<common::Tag>& items) : _items(items) {}

QVariant TagListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= _items.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return _items[row].name();
    }
    if (role == Qt::UserRole) {
        return QVariant::fromValue(_items[row]);
    }
    return {};
}

int TagListModel::rowCount(const QModelIndex&) const
{
    return int(_items.size());
}

QModelIndexList TagListModel::persistentIndexList() const
{
    QModelIndexList indexes;
    indexes.reserve(_items.size());
    for (int row = 0; row < _items.size(); ++row) {
        indexes.append(createIndex(row, 1, &_items[row]));
    }
    return indexes;
}

// ---- TagButton

TagButton::TagButton(const common::Tag& tag, QWidget* parent) : QPushButton(parent), _tag(tag)
{
    setText(tag.name());
    // The #rrggbb name drops the colour's alpha on purpose.
    setStyleSheet(QStringLiteral("TagButton { padding: 0 5px; border-radius: 6px; height: 28px; background: %1;"
                                 " color: white; text-align: center; }"
                                 " TagButton:pressed { color: black; }")
                      .arg(tag.color().name()));
    // The sheet's height would grow the button by its box; a chip keeps 65 x 28 whatever its name.
    setFixedSize(sizeHint());
    connect(this, &QPushButton::clicked, this, [this] { emit tag_clicked(_tag); });
}

// on_selection_changed gives each list item the same 65 x 28, so both places have to change
// together.
QSize TagButton::sizeHint() const
{
    return QSize(65, 28);
}

// ---- ItemStyleDelegate

void ItemStyleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto tag = index.data(Qt::UserRole).value<common::Tag>();
    painter->setPen(Qt::transparent);
    painter->setRenderHint(QPainter::Antialiasing);
    // In a row 40 px high, (40 - 12) / 2 puts the mark 14 px below the top. It spans 20 to 32 px
    // from the left, clear of the text, for which the popup's style sheet sets a left padding of
    // 42 px.
    const int x = option.rect.left() + 20;
    const int y = option.rect.top() + (option.rect.height() - 12) / 2;
    if (tag.id() == 0) {
        const QColor grey(216, 216, 216, 255);
        painter->setBrush(Qt::transparent);
        painter->setPen(QPen(grey, 1.5));
        painter->drawEllipse(x, y, 10, 10);
        painter->setPen(QPen(grey, 1));
        painter->drawLine(x + 7, y + 2, x + 2, y + 8);
    } else {
        painter->setBrush(tag.color());
        painter->drawEllipse(x, y, 12, 12);
    }
    // The base class paints last, over the mark. The mark shows through the hover and pressed
    // backgrounds because the style sheet makes these nearly transparent; an opaque one would
    // cover it.
    QStyledItemDelegate::paint(painter, option, index);
}

// ---- MultiSelectionListWidget

MultiSelectionListWidget::MultiSelectionListWidget(QWidget* parent) : QWidget(nullptr), _parent(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _list_view = new TagListView(this);
    _list_view->setItemDelegate(new ItemStyleDelegate(_list_view));
    _list_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list_view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    _list_view->setSpacing(5);
    layout->addWidget(_list_view);
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt::Popup makes this a window of its own that closes on a press outside it. The QWidget base
    // gets no parent, so the creator has to delete it; _parent serves only for the width.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setSelectionMode(QAbstractItemView::MultiSelection);
}

// The tags come in the order of the selection model, which need not be the row order, so the chips
// may stand in another order than the list.
QList<common::Tag> MultiSelectionListWidget::selected_items() const
{
    QList<common::Tag> tags;
    for (const QModelIndex& index : _list_view->selectedIndexes()) {
        tags.append(index.data(Qt::UserRole).value<common::Tag>());
    }
    return tags;
}

void MultiSelectionListWidget::setModel(QAbstractItemModel* model)
{
    _list_view->setModel(model);
}

void MultiSelectionListWidget::setSelectionModel(QItemSelectionModel* model)
{
    _list_view->setSelectionModel(model);
}

void MultiSelectionListWidget::setSelectionMode(QAbstractItemView::SelectionMode mode)
{
    _list_view->setSelectionMode(mode);
}

void MultiSelectionListWidget::focusOutEvent(QFocusEvent* event)
{
    emit lost_focus();
    QWidget::focusOutEvent(event);
}

void MultiSelectionListWidget::showEvent(QShowEvent* event)
{
    resize(_parent->width(), height());
    QWidget::showEvent(event);
}

// ---- DisplayListWidget

DisplayListWidget::DisplayListWidget(QWidget* parent) : QListWidget(parent)
{
    // Borderless, so that the chips start right at the picker's 15 px margin.
    setFrameShape(QFrame::NoFrame);
    setFlow(QListView::LeftToRight);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemAlignment(Qt::AlignVCenter);
    setSpacing(5);
}

void DisplayListWidget::mousePressEvent(QMouseEvent* event)
{
    emit clicked(event);
    QListWidget::mousePressEvent(event);
}

// ---- MultiSelectionCombox

MultiSelectionCombox::MultiSelectionCombox(const QList<common::Tag>& items) : QPushButton(nullptr), _items(items)
{
    setStyleSheet(QStringLiteral("MultiSelectionCombox { border-radius: 8px; height: 40px;"
                                 " background: rgba(64, 64, 64, 1); font-size: 16px; }"));
    auto* layout = new QVBoxLayout(this);
    // The right-most 40 px stay free for the drop-down arrow.
    layout->setContentsMargins(0, 0, 40, 0);
    layout->setSpacing(0);

    _display_list = new DisplayListWidget(this);
    // The list has to be transparent because the picker paints its default text on itself, beneath
    // this widget.
    _display_list->setStyleSheet(QStringLiteral("DisplayListWidget { background: transparent; }"
                                                " DisplayListWidget::item { background: transparent; }"
                                                " DisplayListWidget::item:selected { background: transparent; }"));
    _display_list->setViewportMargins(15, 0, 0, 0);
    _display_list->setItemAlignment(Qt::AlignVCenter);
    _display_list->setContentsMargins(0, 0, 0, 0);
    // qOverload is needed because the item views already have a clicked signal with an index
    // argument. A press on a chip goes to the chip's button, so it removes the tag and does not
    // open the popup.
    connect(_display_list, qOverload<QMouseEvent*>(&DisplayListWidget::clicked), this,
            &MultiSelectionCombox::show_popup);
    layout->addWidget(_display_list, 0, Qt::AlignVCenter);

    _model = std::make_unique<TagListModel>(items);
    _drop_down_list = std::make_unique<MultiSelectionListWidget>(this);
    _drop_down_list->setStyleSheet(QStringLiteral(
        "QListView { background: rgba(79, 79, 79, 1); border-radius: 8px; width: auto; padding: 10px 15px;"
        " font-size: 16px; }"
        " QListView::item { color: rgba(204, 204, 204, 1); font-size: 16px; line-height: 20px; padding-left: 42px;"
        " height: 40px; border-radius: 8px; outline: none; }"
        " QListView::item:focus { outline: none; }"
        " QListView::item:hover { background: rgba(255, 255, 255, 0.1); }"
        " QListView::item:pressed { background: rgba(255, 255, 255, 0.05); }"));
    // The order matters: the view gets its model first and the selection model after it, because
    // QAbstractItemView::setModel installs a new selection model and would replace one set
    // earlier.
    _drop_down_list->setModel(_model.get());

    _selection_model = std::make_unique<QItemSelectionModel>(_model.get());
    _drop_down_list->setSelectionModel(_selection_model.get());
    connect(_selection_model.get(), &QItemSelectionModel::selectionChanged, this,
            &MultiSelectionCombox::on_selection_changed);

    _default_text = QStringLiteral("No Tags");
    setAccessibleName(_default_text);
}

MultiSelectionCombox::~MultiSelectionCombox()
{
    // The chips' item view must not hear from the selection while the members go.
    disconnect(_selection_model.get(), nullptr, this, nullptr);
}

void MultiSelectionCombox::set_default_text(const QString& text)
{
    _default_text = text;
    setAccessibleName(text);
    update();
}

QList<common::Tag> MultiSelectionCombox::selected_items() const
{
    return _drop_down_list->selected_items();
}

// Global coordinates are needed because the popup is a separate window. bottomLeft lies on the
// last pixel row inside the button, so at a height of 40 the list starts at 39 + 5 = 44.
void MultiSelectionCombox::show_popup()
{
    const QPoint bottom_left = mapToGlobal(rect().bottomLeft());
    _drop_down_list->move(bottom_left.x(), bottom_left.y() + 5);
    _drop_down_list->show();
}

void MultiSelectionCombox::on_selection_changed()
{
    _clear();
    for (const common::Tag& tag : _drop_down_list->selected_items()) {
        if (tag.id() == 0) {
            // "No Tags" clears the whole choice, itself included. Each deselection rebuilds
            // the row again, nested, from the selection as it then stands.
            _clear();
            // The indexes are copied first because each Deselect shrinks the selection. With blue,
            // red and "No Tags" selected, each step that changes something runs this slot again on
            // a smaller set, down to the empty one, which ends the nesting.
            const QModelIndexList selected = _drop_down_list->list_view()->selectedIndexes();
            for (const QModelIndex& index : selected) {
                _selection_model->select(index, QItemSelectionModel::Deselect);
            }
            // The outer loop still walks the tags from before the deselection; going on would add
            // chips for tags no longer selected.
            return;
        }
        auto* chip = new TagButton(tag);
        connect(chip, &TagButton::tag_clicked, this, &MultiSelectionCombox::remove_item);
        // The item adds itself to the display list on construction, and setItemWidget hands over
        // the chip, so the list owns both. The size hint is needed because the item has no text to
        // take a size from.
        auto* item = new QListWidgetItem(_display_list);
        item->setSizeHint(QSize(65, 28));
        _display_list->setItemWidget(item, chip);
    }
}

// The chip row is not touched here: the Deselect triggers on_selection_changed, which rebuilds the
// row without this tag. A tag that is not selected changes nothing.
void MultiSelectionCombox::remove_item(const common::Tag& tag)
{
    const QModelIndexList selected = _drop_down_list->list_view()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        if (index.data(Qt::UserRole).value<common::Tag>() == tag) {
            _selection_model->select(index, QItemSelectionModel::Deselect);
        }
    }
}

void MultiSelectionCombox::_clear()
{
    // The list widget deletes the chips later, so a chip may be cleared inside its own click.
    _display_list->clear();
}

void MultiSelectionCombox::mousePressEvent(QMouseEvent* event)
{
    // The equality means the left button alone; left together with another button goes to the base
    // class. After opening the popup the base class is skipped, so the button does not go into its
    // pressed state.
    if (event->buttons() == Qt::LeftButton && !_drop_down_list->isVisible()) {
        show_popup();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void MultiSelectionCombox::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QMargins margins = contentsMargins();
    // contentsMargins gives the widget's own margins, without the layout's 40 px on the right. At
    // 300 x 40 with no margins the arrow starts at x 260, y 0, exactly in the strip that the
    // layout leaves free.
    const QRect arrow(width() - 40 - margins.right(), height() - 40 - margins.top() - margins.bottom(), 40, 40);
    painter.drawPixmap(arrow, QPixmap(QStringLiteral(":/images/general_export_popup_more.png")));
    if (_display_list->count() == 0) {
        painter.setPen(QColor(204, 204, 204, 255));
        painter.drawText(QPoint(15, 25), _default_text);
    }
}
