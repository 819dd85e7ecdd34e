#include "avlist/av_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include <algorithm>
#include <functional>
#include <utility>

#include "common/sync_sdk_wrapper.h"
#include "utils.h"

namespace {

QStringList paths_of(const QList<AVItemMixin*>& items)
{
    QStringList paths;
    for (const AVItemMixin* item : items)
        paths.append(item->filepath);
    return paths;
}

}  // namespace

AVView::AVView(QWidget* parent) : I18nWidget<GroupFrame>(parent)
{
    // Files that come one by one are shown a few at a time: each insertion walks the shown
    // items, so a walk per file would make a large import quadratic. Two frames go unnoticed.
    _pending_timer.setSingleShot(true);
    _pending_timer.setInterval(PendingInterval);
    connect(&_pending_timer, &QTimer::timeout, this, &AVView::show_pending_items);
    _near_timer.setSingleShot(true);
    _near_timer.setInterval(0);
    connect(&_near_timer, &QTimer::timeout, this, [this] { refresh_near_items(); });
    _quiet_timer.setSingleShot(true);
    _quiet_timer.setInterval(QuietInterval);
    connect(&_quiet_timer, &QTimer::timeout, this, &AVView::end_of_records);
    SyncSdkWrapper* bridge = sdk();
    connect(bridge, &SyncSdkWrapper::imported, this, &AVView::import_file_with_media_infos);
    // Before anything else reads the items at the end of a batch.
    connect(bridge, &SyncSdkWrapper::import_finished, this, &AVView::end_of_records);
    connect(bridge, &SyncSdkWrapper::file_removed, this, &AVView::on_file_removed);
    connect(bridge, &SyncSdkWrapper::sync_succeed, this, [this] { on_sync_succeed(); });
    for (auto group_signal : {&SyncSdkWrapper::new_group_created, &SyncSdkWrapper::group_off})
        connect(bridge, group_signal, this, [this](const QStringList& paths) { on_group_changed(paths); });
    connect(bridge, &SyncSdkWrapper::group_id_set, this, [this](const QStringList& paths) { on_group_changed(paths); });
    setAcceptDrops(true);
    connect(this, &AVView::dropped, this, &AVView::show_import_loading_dialog);
}

void AVView::import_file_with_media_infos(const MediaInfoList& records)
{
    for (const MediaInfoPtr& record : records) {
        if (!record)
            continue;
        const QString path = QString::fromStdString(record->sourceURL);
        if (exists(path)) {
            // The bridge keeps the record it received last: the file's item reads that one.
            if (AVItemMixin* item = _by_path.value(path)) {
                if (item->media_info != record)
                    item->set_media_info(record);
            } else {
                for (MediaInfoPtr& waiting : _pending)
                    if (QString::fromStdString(waiting->sourceURL) == path)
                        waiting = record;
            }
            return;
        }
        _pending.append(record);
        _pending_paths.insert(path);
        _records_coming = true;
    }
    if (_pending.isEmpty())
        return;
    _quiet_timer.start();
    // While records keep coming the event loop may not get to the timer: the rows that
    // waited long enough go in now. Each showing lays out and places every row, so it waits
    // for a share of the rows already shown: the cost per row stays flat as the list grows.
    if (_pending_since.isValid() && _pending_since.hasExpired(PendingInterval)
        && _pending.size() * PendingShare >= _items.size()) {
        show_pending_items();
        return;
    }
    if (!_pending_timer.isActive()) {
        _pending_since.start();
        _pending_timer.start();
    }
}

void AVView::show_pending_items()
{
    _pending_timer.stop();
    _pending_since.invalidate();
    if (_pending.isEmpty())
        return;
    QList<AVItemMixin*> batch;
    for (const MediaInfoPtr& record : std::exchange(_pending, {}))
        batch.append(make_item(QString::fromStdString(record->sourceURL), record));
    _pending_paths.clear();
    std::stable_sort(batch.begin(), batch.end(),
                     [](const AVItemMixin* a, const AVItemMixin* b) { return order_key(*a) < order_key(*b); });
    // In path order each new item lands at or after the places of those before it.
    QList<int> rows;
    for (AVItemMixin* item : batch) {
        const int row = find_item_insert_row(*item);
        _items.insert(row, item);
        _by_path.insert(item->filepath, item);
        rows.append(row);
    }
    // Rows only grow from here on, so these stay among the first.
    for (int at = 0; !eager_deferred() && at < rows.size() && rows[at] < EagerItems; ++at)
        batch[at]->ensure_built();
    place_items(rows, batch);
    schedule_near_items();
}

void AVView::end_of_records()
{
    _quiet_timer.stop();
    _records_coming = false;
    show_pending_items();
    // At once: whoever waited for the batch finds the first items built.
    refresh_near_items();
}

QList<int> AVView::build_and_release(int first, int last, int keep_first, int keep_last)
{
    const int count = int(_items.size());
    QList<int> built_now;
    const auto build = [&](int row) {
        if (!_items[row]->built()) {
            _items[row]->ensure_built();
            built_now.append(row);
        }
    };
    for (int row = 0; !eager_deferred() && row < std::min(count, int(EagerItems)); ++row)
        build(row);
    for (int row = std::max(0, first); row <= std::min(last, count - 1); ++row)
        build(row);
    for (int row = EagerItems; row < count; ++row)
        if ((row < keep_first || row > keep_last) && _items[row]->built())
            _items[row]->release();
    return built_now;
}

void AVView::showEvent(QShowEvent* event)
{
    I18nWidget<GroupFrame>::showEvent(event);
    schedule_near_items();
}

bool AVView::event(QEvent* event)
{
    // The menu key as the platform reports it, from the focused list or scroll area below: at
    // the item, not at the corner of the focused widget, as the custom-menu signal would.
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        show_keyboard_context_menu();
        return true;
    }
    return I18nWidget<GroupFrame>::event(event);
}

void AVView::keyPressEvent(QKeyEvent* event)
{
    // Where the platform sends no context-menu event for them (Shift+F10 on Linux, or the Menu
    // key sent as a plain key).
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool menu_key = event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool shift_f10 = event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    if (menu_key || shift_f10) {
        event->accept();
        show_keyboard_context_menu();
        return;
    }
    I18nWidget<GroupFrame>::keyPressEvent(event);
}

QPoint AVView::keyboard_menu_position()
{
    const QRect item = reveal_keyboard_menu_item();
    if (item.isEmpty())
        return contentsRect().topLeft();
    // The part of the item in view; its middle, so that the menu visibly belongs to it.
    const QRect shown = item.intersected(rect());
    return (shown.isEmpty() ? item : shown).center();
}

void AVView::show_keyboard_context_menu() { open_context_menu(keyboard_menu_position(), true); }

void AVView::on_file_removed(const QStringList& paths)
{
    show_pending_items();
    QList<int> rows;
    for (const QString& path : paths) {
        const AVItemMixin* item = _by_path.take(path);
        const int row = item ? row_of(item) : -1;
        if (row >= 0)
            rows.append(row);
    }
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QList<AVItemMixin*> removed;
    for (int row : rows)
        removed.append(_items.takeAt(row));
    drop_items(rows, removed);
    schedule_near_items();
}

int AVView::row_of(const AVItemMixin* item) const
{
    auto at = std::lower_bound(_items.cbegin(), _items.cend(), order_key(*item),
                               [](const AVItemMixin* other, const QString& key) { return order_key(*other) < key; });
    // Paths equal when lower-cased stand together.
    while (at != _items.cend() && *at != item)
        ++at;
    return at == _items.cend() ? -1 : int(at - _items.cbegin());
}

void AVView::select_all_audios()
{
    select_where([](const AVItemMixin& item) { return utils::is_audio_file(item.filepath); });
}

void AVView::select_all_videos()
{
    select_where([](const AVItemMixin& item) { return utils::is_video_file(item.filepath); });
}

void AVView::select_all_audio_tc_files()
{
    select_where([](const AVItemMixin& item) { return item.has_audio_tc(); });
}

MediaInfoList AVView::selected_media_infos() const
{
    MediaInfoList records;
    for (const AVItemMixin* item : selected_items())
        records.append(item->media_info);
    return records;
}

void AVView::remove_files()
{
    if (import_running())
        return;
    sdk()->remove_files(paths_of(selected_items()));
}

void AVView::create_new_sync_group()
{
    const QStringList paths = paths_of(selected_items());
    if (!paths.isEmpty())
        sdk()->create_groups(paths);
}
