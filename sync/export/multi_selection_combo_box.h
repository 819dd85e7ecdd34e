// The Finder-tag picker of the export dialogs: a button showing the chosen tags as coloured
// chips, with a drop-down list in which several tags are chosen at once. The tag model, the
// chips, the row painter, the drop-down list and the chip row are the picker's parts.
#pragma once

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QList>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

#include "common/records.h"

// The tags offered, one row each: the display role gives the name, the user role the tag.
class TagListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit TagListModel(const QList<common::Tag>& items);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // One index per row in row order, in column 1, each carrying its tag.
    QModelIndexList persistentIndexList() const;

private:
    const QList<common::Tag> _items;
};

// One chip: a small button in the tag's colour; a click asks for the tag to be dropped.
class TagButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TagButton(const common::Tag& tag, QWidget* parent = nullptr);

    QSize sizeHint() const override;

signals:
    void tag_clicked(const common::Tag& tag);

private:
    const common::Tag _tag;
};

// Paints a colour dot in front of each row's name; the no-tag row gets a crossed circle.
class ItemStyleDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The drop-down list's view, whose selected indexes (in the view's order) the picker reads.
class TagListView : public QListView
{
    Q_OBJECT

public:
    using QListView::QListView;
    using QListView::selectedIndexes;
};

// The drop-down list: a frameless popup window holding a multi-selection list view, as wide
// as the picker on every show.
class MultiSelectionListWidget : public QWidget
{
    Q_OBJECT

public:
    // parent: the picker, read only for its width; not the Qt parent (the popup is a window).
    explicit MultiSelectionListWidget(QWidget* parent);

    // The tags of the view's selected indexes, in the view's order.
    QList<common::Tag> selected_items() const;
    void setModel(QAbstractItemModel* model);
    void setSelectionModel(QItemSelectionModel* model);
    void setSelectionMode(QAbstractItemView::SelectionMode mode);
    TagListView* list_view() const { return _list_view; }

signals:
    void lost_focus();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _parent;
    TagListView* _list_view;
};

// The row inside the picker that holds the chips. Any press on it is announced first.
class DisplayListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit DisplayListWidget(QWidget* parent);

signals:
    // Distinct from the item view's clicked(QModelIndex).
    void clicked(QMouseEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;

    friend class MultiSelectionCombox;
};

// The tag picker itself.
class MultiSelectionCombox : public QPushButton
{
    Q_OBJECT

public:
    explicit MultiSelectionCombox(const QList<common::Tag>& items);
    ~MultiSelectionCombox() override;

    void set_default_text(const QString& text);
    // The chosen tags in the selection's own order (for rows chosen one by one, the order of
    // choosing); never the no-tag entry once a change has been handled.
    QList<common::Tag> selected_items() const;
    void show_popup();
    void on_selection_changed();
    void remove_item(const common::Tag& tag);

    DisplayListWidget* display_list() const { return _display_list; }
    MultiSelectionListWidget* drop_down_list() const { return _drop_down_list.get(); }
    // The only record of which tags are chosen.
    QItemSelectionModel* selection_model() const { return _selection_model.get(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _clear();

    const QList<common::Tag> _items;
    DisplayListWidget* _display_list;
    // Declared so that the popup goes first, then the selection, then the model it watches.
    std::unique_ptr<TagListModel> _model;
    std::unique_ptr<QItemSelectionModel> _selection_model;
    std::unique_ptr<MultiSelectionListWidget> _drop_down_list;
    QString _default_text;
};
