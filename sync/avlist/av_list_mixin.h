// What the list and the grid share in following the engine: sync marks, group badges, offset
// labels, the Copy Timecode command and the sorted place of a new item.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "avlist/av_item_mixin.h"

// Items stand in ascending order of this key, compared code unit by code unit (QString's <),
// never by locale.
inline QString order_key(const AVItemMixin& item) { return item.filepath.toLower(); }

class AVListMixin
{
public:
    virtual ~AVListMixin() = default;

    // The view's items in display order, and its selected ones.
    virtual QList<AVItemMixin*> items() const = 0;
    virtual QList<AVItemMixin*> selected_items() const = 0;
    QList<AVItemMixin*> find_items_with_filepaths(const QStringList& filepaths) const;

    void on_sync_succeed();
    void update_group(const QList<AVItemMixin*>& items);
    void hide_group();
    void update_sync_status(const QList<AVItemMixin*>& items);
    void hide_sync_status();
    void show_sync_status();
    void on_group_changed(const QStringList& filepaths);
    void on_offset_changed(const QStringList& filepaths, qint64 offset_ms, int offset_type);
    void update_offset_label(const QList<AVItemMixin*>& items, qint64 offset_ms, int offset_type);
    static QString formatted_offset_text(double fps, qint64 offset_ms, int offset_type);
    void update_timecode();
    // Copies the one selected file's audio timecode; without one the clipboard stays as it is.
    void copy_timecode();
    // Where an item goes so that the view stays ordered by lower-cased path (code points).
    int find_item_insert_row(const AVItemMixin& item) const;
};
