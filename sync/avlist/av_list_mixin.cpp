/*
 * Passes changes of group, sync status, offset and timecode on to a view's items, and finds the
 * row for a new one. Changes that name files are first turned into items by path and then take the
 * same update methods as a whole list. Each item stores its own state, so hollow items are updated
 * like built ones.
 */
#include "avlist/av_list_mixin.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "avlist/offset_option.h"
#include "utils.h"

// The set makes this one lookup per item. The result follows the order of items(), not of
// filepaths; a path given twice counts once and an unknown path is skipped.
QList<AVItemMixin*> AVListMixin::find_items_with_filepaths(const QStringList& filepaths) const
{
    const QSet<QString> wanted(filepaths.cbegin(), filepaths.cend());
    QList<AVItemMixin*> found;
    for (AVItemMixin* item : items())
        if (wanted.contains(item->filepath))
            found.append(item);
    return found;
}

void AVListMixin::on_sync_succeed()
{
    const QList<AVItemMixin*> all = items();
    update_group(all);
    update_sync_status(all);
}

void AVListMixin::update_group(const QList<AVItemMixin*>& items)
{
    for (AVItemMixin* item : items)
        item->update_group();
}

void AVListMixin::hide_group()
{
    for (AVItemMixin* item : items())
        item->hide_group();
}

void AVListMixin::update_sync_status(const QList<AVItemMixin*>& items)
{
    for (AVItemMixin* item : items)
        item->update_sync_status();
}

void AVListMixin::hide_sync_status()
{
    for (AVItemMixin* item : items())
        item->hide_sync_status();
}

void AVListMixin::show_sync_status()
{
    for (AVItemMixin* item : items())
        item->show_sync_status();
}

void AVListMixin::on_group_changed(const QStringList& filepaths) { update_group(find_items_with_filepaths(filepaths)); }

void AVListMixin::on_offset_changed(const QStringList& filepaths, qint64 offset_ms, int offset_type)
{
    update_offset_label(find_items_with_filepaths(filepaths), offset_ms, offset_type);
}

void AVListMixin::update_offset_label(const QList<AVItemMixin*>& items, qint64 offset_ms, int offset_type)
{
    for (AVItemMixin* item : items) {
        const double fps = sdk()->safe_media_fps(*item->media_info);
        const QString text = formatted_offset_text(fps, offset_ms, offset_type);
        // Stored even without a label, since ensure_built() shows it later. It must also be set
        // before update_timecode(), whose description includes the offset.
        item->offset_text = text;
        if (item->offset_label) {
            item->offset_label->setText(text);
            item->offset_label->setVisible(!text.isEmpty());
        }
        item->update_timecode();
    }
}

// An offset of 1500 ms gives "+1.50 Seconds", or at 25 fps 37.5 frames, rounded to the even "+38
// Frames". Zero and unknown types give an empty text, which hides the label.
QString AVListMixin::formatted_offset_text(double fps, qint64 offset_ms, int offset_type)
{
    const double value = double(offset_ms) / 1000.0;
    if (value == 0)
        return QString();
    // A negative number prints its own minus, so only positive values need a sign added.
    const QString sign = value < 0 ? QString() : QStringLiteral("+");
    switch (offset_type) {
    case OffsetType::Seconds:
        return sign + QString::number(value, 'f', 2) + QStringLiteral(" Seconds");
    case OffsetType::Frames: {
        // Clamping comes before the conversion to an integer, which is undefined for a double
        // outside the integer's range.
        const double frames = std::clamp(std::nearbyint(value * fps), -double(utils::MaxInt), double(utils::MaxInt));
        return sign + QString::number(qint64(frames)) + QStringLiteral(" Frames");
    }
    case OffsetType::Timecode:
        return sign + utils::formatted_timecode(value, fps);
    default:
        return QString();
    }
}

void AVListMixin::update_timecode()
{
    for (AVItemMixin* item : items())
        item->update_timecode();
}

// Copies the stored audio timecode, not the text shown in the row. Unless exactly one item with an
// audio timecode is selected, the clipboard keeps its content.
void AVListMixin::copy_timecode()
{
    const QList<AVItemMixin*> selected = selected_items();
    if (selected.size() != 1 || !selected.first()->has_audio_tc())
        return;
    QApplication::clipboard()->setText(selected.first()->audio_tc());
}

int AVListMixin::find_item_insert_row(const AVItemMixin& item) const
{
    // The items are already in this order, so the first greater one is found by halving: a
    // large import stays linear in the number of files.
    const QString key = order_key(item);
    const QList<AVItemMixin*> all = items();
    const auto first_greater = std::upper_bound(all.cbegin(), all.cend(), key, [](const QString& k, const AVItemMixin* other) {
        return k < order_key(*other);
    });
    // An equal key goes after those already there: "b" into "a, b, b, c" gives row 3. An empty
    // list gives 0 and a key with none greater gives the row past the last item.
    return int(first_greater - all.cbegin());
}
