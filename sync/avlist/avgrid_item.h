// One imported file as a tile of the media grid: first-frame picture with the group badge and
// sync icon over it, the file name below, and on request a card with the file's info texts.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "avlist/av_item_mixin.h"

class AVGrid;
class QLabel;
class QVBoxLayout;

// The info card of a tile: a frameless tool-tip window that lets the mouse through, placed
// over the lower right of its tile.
class AVGridItemInfo : public QWidget
{
    Q_OBJECT

public:
    AVGridItemInfo(QWidget* parent, QVBoxLayout* info_view);

    QVBoxLayout* info_view;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setup();
};

class AVGridItem : public QWidget, public AVItemMixin
{
    Q_OBJECT
    Q_PROPERTY(QString filepath READ source_path CONSTANT)

public:
    // grid: the view that reports the tile's double-click; the tile's Qt parent changes when
    // the grid lays it out.
    // hollow: the children wait for ensure_built(), as the grid's tiles far from view do.
    AVGridItem(const QString& filepath, MediaInfoPtr media_info, AVGrid* grid, bool hollow = false);

    QLabel* image = nullptr;
    QLabel* filename_label = nullptr;
    AVGridItemInfo* tooltip = nullptr;

    void show_info();
    void hide_info();
    void set_selected_look(bool selected);
    // Picture, name and badge from the new record.
    void set_media_info(MediaInfoPtr record) override;

    // A hollow tile answers the size of the tiles built last.
    QSize sizeHint() const override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QWidget* item_widget() override { return this; }
    void build() override;
    void finish_build() override;
    bool keeps_children() const override { return tooltip != nullptr; }
    void forget_children() override;

private:
    QLabel* av_image();
    QPixmap picture() const;
    void set_name();

    AVGrid* _parent;
    bool _selected_look = false;
    bool _fixed_size = false;
};
