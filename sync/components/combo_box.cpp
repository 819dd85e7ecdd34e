#include "combo_box.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

#include "combo_popup.h"
#include "combo_view.h"
#include "line.h"

namespace {

constexpr int kPopupOffset = 5;
constexpr int kBoxMinimumHeight = 40;
constexpr int kArrowSize = 40;
constexpr int kListMaximumHeight = 380;
const char* const kArrowImage = ":/images/general_export_popup_more.png";
const char* const kCheckImage = ":/images/general_list_select_n.png";

// The drop-down arrow fills a 40×40 square at the bottom right, inside the contents margins.
void paint_arrow(QWidget* box)
{
    QPainter painter(box);
    painter.setRenderHint(QPainter::Antialiasing);
    const QMargins margins = box->contentsMargins();
    const QRectF square(box->width() - kArrowSize - margins.right(),
                        box->height() - kArrowSize - margins.top() - margins.bottom(), kArrowSize, kArrowSize);
    painter.drawImage(square, QImage(QString::fromLatin1(kArrowImage)));
}

// Half to even, as the scroll-bar geometry below is specified.
int round_half_even(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

const QString kCustomComboSheet = QStringLiteral(
    "#ListFrame {"
    "background: rgba(79, 79, 79, 1);"
    "border-radius: 8px;"
    "outline: none;"
    "}"
    "#ComboPopup {"
    "background: rgba(79, 79, 79, 1);"
    "}"
    "#ComboBoxList {"
    "border: none;"
    "background: transparent;"
    "color: rgba(204, 204, 204, 1);"
    "border-radius: 8px;"
    "outline: none;"
    "font-size: 16px;"
    "}"
    "#ComboBoxList:item {"
    "color: rgba(204, 204, 204, 1);"
    "border-radius: 8px;"
    "outline: none;"
    "padding-left: 35px;"
    "height: 40px;"
    "margin: 0 10px;"
    "}"
    "#ComboBoxList:item:hover {"
    "background: rgba(255, 255, 255, 0.1)"
    "}");

const QString kMetadataComboSheet = QStringLiteral(
    "QRadioButton {"
    "color: rgba(204, 204, 204, 1);"
    "font-size: 16px;"
    "height: 40px;"
    "border-radius: 8px;"
    "font-weight: 400;"
    "line-height: 20px;"
    "}"
    "QRadioButton:hover {"
    "background: rgba(255, 255, 255, 26);"
    "}"
    "QRadioButton::indicator {"
    "width: 20px;"
    "height: 20px;"
    "image: none;"
    "margin-right: 2px;"
    "margin-left: 5px;"
    "}"
    "QRadioButton::indicator::checked {"
    "image: url(:/images/general_list_select_n.png);"
    "image-position: center;"
    "}"
    "HorizontalLine {"
    "color: rgba(255, 255, 255, 13);"
    "}"
    "MetadataComboBox {"
    "background: rgba(77, 77, 77, 1);"
    "color: rgba(204, 204, 204, 1);"
    "font-size: 16px;"
    "border-radius: 8px;"
    "text-align: left;"
    "padding-left: 15px;"
    "}");

}  // namespace

ComboBox::ComboBox(const std::optional<QString>& style)
    : QComboBox(nullptr)
{
    if (style) {
        setProperty("style", *style);
    }
}

// An empty box opens nothing, so there is no drop-down to move then.
void ComboBox::showPopup()
{
    QComboBox::showPopup();
    auto* frame = findChild<QFrame*>();
    if (!frame || !frame->isVisible()) {
        return;
    }
    const QPoint box_top = mapToGlobal(QPoint(0, 0));
    const int shift = frame->y() < box_top.y() ? -kPopupOffset : kPopupOffset;
    frame->move(frame->x(), frame->y() + shift);
    view()->window()->resize(view()->size());
}

CustomComboBox::CustomComboBox(QWidget* parent)
    : QPushButton(parent),
      _popup(new ComboPopup(this)),
      _list_frame(new QFrame(_popup)),
      _list_frame_layout(new QHBoxLayout(_list_frame)),
      _list(new ComboView)
{
    _list_frame_layout->setContentsMargins(0, 10, 5, 10);
    _list_frame->setObjectName(QStringLiteral("ListFrame"));

    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setObjectName(QStringLiteral("ComboBoxList"));
    connect(_list, &QListWidget::itemClicked, this, &CustomComboBox::_item_clicked);
    connect(_list, &QListWidget::currentRowChanged, this, &CustomComboBox::_on_selection_changed);
    _list->installEventFilter(this);
    // The layout reparents the list into the frame, which ends its own popup window type.
    _list_frame_layout->addWidget(_list);

    _popup->setObjectName(QStringLiteral("ComboPopup"));
    _popup->setContentsMargins(0, 10, 5, 0);
    _popup->set_container(_list_frame);
    _popup->set_target(this);

    setMinimumHeight(kBoxMinimumHeight);
    _set_style_sheet();
    set_popup_offset(kPopupOffset);
    set_item_delegate(new ComboStyledItemDelegate(this));
    set_popup_maximum_height(kListMaximumHeight);
    _list_frame_layout->setContentsMargins(0, 10, 0, 10);
}

int CustomComboBox::current_index() const
{
    return _list->currentRow();
}

void CustomComboBox::set_current_index(int index)
{
    _list->setCurrentRow(index);
}

void CustomComboBox::set_popup_offset(int offset)
{
    _popup->set_offset(offset);
}

void CustomComboBox::add_items(const QStringList& labels)
{
    _list->addItems(labels);
    _list->setCurrentRow(0);
    _on_selection_changed();
}

QAbstractListModel* CustomComboBox::model() const
{
    return _list->model();
}

void CustomComboBox::set_model(std::shared_ptr<QAbstractListModel> model)
{
    _list->set_model(std::move(model));
    _list->setCurrentRow(0);
}

QVariant CustomComboBox::current_data(int role) const
{
    return _list->current_data(role);
}

void CustomComboBox::set_item_delegate(QStyledItemDelegate* delegate)
{
    _list->setItemDelegate(delegate);
}

void CustomComboBox::set_popup_maximum_height(int height)
{
    _list->setMaximumHeight(height);
}

ComboPopup* CustomComboBox::popup() const
{
    return _popup;
}

// The text keeps its last value when no row is current; the signal goes out in every case.
void CustomComboBox::_on_selection_changed()
{
    if (QListWidgetItem* item = _list->currentItem()) {
        setText(item->text());
    }
    emit current_index_changed(_list->currentRow());
}

void CustomComboBox::_item_clicked()
{
    _popup->hide_popup();
}

// The press is kept from the base: the box never looks pressed and emits neither
// `pressed` nor `clicked`; keys open nothing.
void CustomComboBox::mousePressEvent(QMouseEvent*)
{
    if (_popup->isVisible()) {
        _popup->hide_popup();
    } else {
        _popup->show_popup();
    }
}

void CustomComboBox::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    paint_arrow(this);
}

// A visible vertical scroll bar is made half the list's height and centred beside the rows.
// The rows are laid out first: on the first opening the list's layout is still pending, so
// the bar would not be shown yet and the pending layout would later undo the adjustment.
bool CustomComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _list && event->type() == QEvent::Show) {
        _list->doItemsLayout();
    }
    if (watched == _list && event->type() == QEvent::Show && _list->verticalScrollBar()->isVisible()) {
        QScrollBar* bar = _list->verticalScrollBar();
        const QMargins margins = _list->contentsMargins();
        const int bar_height = round_half_even((_list->height() - margins.top() - margins.bottom()) * 0.5);
        bar->resize(bar->width(), bar_height);
        const int top = round_half_even((_list->height() - bar_height) / 2.0);
        bar->move(bar->x(), top);
        _list_frame_layout->setContentsMargins(0, 10, 5, 10);
        std::cout << "show event: scroll height " << bar_height << " top " << top << std::endl;
    }
    return QPushButton::eventFilter(watched, event);
}

void CustomComboBox::closeEvent(QCloseEvent*)
{
    _list->removeEventFilter(this);
}

void CustomComboBox::_set_style_sheet()
{
    setStyleSheet(kCustomComboSheet);
}

ComboStyledItemDelegate::ComboStyledItemDelegate(CustomComboBox* parent)
    : QStyledItemDelegate(parent)
{
}

// The check mark goes first, so the style sheet's hover colour lies over it.
void ComboStyledItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const auto* box = qobject_cast<const CustomComboBox*>(parent());
    if (box && box->current_index() == index.row()) {
        const QRectF mark(option.rect.left() + 20, option.rect.top() + 10, 20, 20);
        painter->drawImage(mark, QImage(QString::fromLatin1(kCheckImage)));
    }
    QStyledItemDelegate::paint(painter, option, index);
}

MetadataComboBox::MetadataComboBox(const Items& items, QWidget* parent)
    : QPushButton(parent)
{
    _set_style_sheet();
    _popup = new ComboPopup(this);
    _list_frame = new QFrame(_popup);
    _list_frame_layout = new QVBoxLayout(_list_frame);
    _list_frame->setObjectName(QStringLiteral("ListFrame"));
    _popup->setObjectName(QStringLiteral("ComboPopup"));
    _popup->set_container(_list_frame);
    _popup->set_target(this);
    _popup->set_offset(kPopupOffset);
    setMinimumHeight(kBoxMinimumHeight);
    _list_frame_layout->setContentsMargins(15, 10, 15, 10);
    _list_frame_layout->setSpacing(0);

    connect(&_group, &QButtonGroup::buttonToggled, this, &MetadataComboBox::_selection_changed);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto& [id, text] = items.at(i);
        auto* row = new QRadioButton(text);
        _group.addButton(row, id);
        _list_frame_layout->addWidget(row);
        if (i == 0) {
            // Only the first row is set apart by a line.
            row->setChecked(true);
            setText(text);
            _list_frame_layout->addSpacing(5);
            _list_frame_layout->addWidget(new HorizontalLine);
            _list_frame_layout->addSpacing(5);
        }
    }
}

void MetadataComboBox::set_items(const Items& items)
{
    for (const auto& [id, text] : items) {
        if (QAbstractButton* row = _group.button(id)) {
            row->setText(text);
        }
    }
    _show_checked_text();
}

int MetadataComboBox::check_id() const
{
    return _group.checkedId();
}

void MetadataComboBox::set_check_id(int id)
{
    if (QAbstractButton* row = _group.button(id)) {
        row->setChecked(true);
    }
}

void MetadataComboBox::mousePressEvent(QMouseEvent*)
{
    if (_popup->isVisible()) {
        _popup->hide_popup();
    } else {
        _popup->show_popup();
    }
}

void MetadataComboBox::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    paint_arrow(this);
}

// Runs once for each toggled row, so twice per change of the checked row, to the same end.
void MetadataComboBox::_selection_changed()
{
    _show_checked_text();
    _popup->hide_popup();
}

// Without a checked row (an empty item list) the text stays as it is.
void MetadataComboBox::_show_checked_text()
{
    if (QAbstractButton* row = _group.checkedButton()) {
        setText(row->text());
    }
}

void MetadataComboBox::_set_style_sheet()
{
    setStyleSheet(kMetadataComboSheet);
}
