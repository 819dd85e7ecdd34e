// The media panel's grid view: one tile per imported file, in path order, wrapped to the
// panel's width in a vertically scrolling area. The grid keeps its own selection.
#pragma once

#include <QPointer>

#include "avlist/av_view.h"

class AVGridItem;
class FlowLayout;
class QMouseEvent;
class QScrollArea;

class AVGrid : public AVView
{
    Q_OBJECT

public:
    explicit AVGrid(QWidget* parent = nullptr);
    ~AVGrid() override;

    QScrollArea* scroll_area = nullptr;
    QWidget* scroll_content = nullptr;
    FlowLayout* grid = nullptr;

    // The selected tiles in the order they were selected.
    QList<AVItemMixin*> selected_items() const override { return _selected_items; }
    void select_all() override;

    // A press on a tile: plain selects it alone, Ctrl (or Meta) toggles it, Shift adds the
    // range from the anchor; a right press keeps a selection of several.
    void on_item_clicked(AVGridItem* item, QMouseEvent* event);
    // The selected look on every selected tile, or taken off every one.
    void set_selection_style();
    void remove_selection_style();
    // The position of a tile in display order; -1 for none.
    int item_index(const AVGridItem* item) const;
    AVGridItem* frontmost_selected_item() const;
    AVGridItem* rearmost_selected_item() const;

    // The card of the tile under the pointer while the window is active; every other card goes.
    void show_item_info_at_global_pos();
    void hide_items_info();
    // The file menu for the selection, without a card over it.
    void show_context_menu_and_hide_info(const QPoint& position);

protected:
    AVItemMixin* make_item(const QString& path, const MediaInfoPtr& record) override;
    void place_items(const QList<int>& rows, const QList<AVItemMixin*>& items) override;
    void drop_items(const QList<int>& rows, const QList<AVItemMixin*>& items) override;
    void select_where(const std::function<bool(const AVItemMixin&)>& passes) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void refresh_near_items() override;
    QRect reveal_keyboard_menu_item() override;
    void open_context_menu(const QPoint& position, bool from_keyboard) override;

private:
    void setup();
    void setup_style_sheet();
    // Replaces the selection; only tiles whose state changes are restyled.
    void set_selection(const QList<AVItemMixin*>& selection);

    QList<AVItemMixin*> _selected_items;
    QPointer<AVGridItem> _last_clicked_item;  // the anchor of Shift ranges
};
