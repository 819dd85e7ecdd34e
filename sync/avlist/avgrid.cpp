#include "avlist/avgrid.h"

#include <algorithm>

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include "avlist/avgrid_item.h"
#include "common/sync_sdk_wrapper.h"
#include "components/flow_layout.h"
#include "utils.h"

namespace {

AVGridItem* tile(AVItemMixin* item) { return static_cast<AVGridItem*>(item); }

}  // namespace

AVGrid::AVGrid(QWidget* parent) : AVView(parent)
{
    setup();
    setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &AVGrid::show_context_menu_and_hide_info);
    // Tiles show no offset and no timecode, but assistive software reads both from them.
    SyncSdkWrapper* bridge = sdk();
    connect(bridge, &SyncSdkWrapper::offset_changed, this,
            [this](const QStringList& paths, qint64 offset_ms, int offset_type) {
                on_offset_changed(paths, offset_ms, offset_type);
            });
    connect(bridge, &SyncSdkWrapper::read_audio_tc_succeed, this, [this](const QStringList& paths) {
        for (AVItemMixin* item : find_items_with_filepaths(paths))
            item->update_description();
    });
}

AVGrid::~AVGrid()
{
    // The scroll area goes after this view's members: its scroll bar must not reach them.
    scroll_area->verticalScrollBar()->disconnect(this);
}

void AVGrid::setup()
{
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 15, 8, 15);
    scroll_area = new QScrollArea();
    // A click on a tile focuses the area, where the Menu key opens the tiles' context menu.
    scroll_area->setFocusPolicy(Qt::StrongFocus);
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area->setMouseTracking(true);
    scroll_area->installEventFilter(this);
    scroll_area->setStyleSheet(QStringLiteral("background: #1B1B1B; border-radius: 4px;"));
    scroll_area->setWidgetResizable(true);
    layout->addWidget(scroll_area);
    scroll_content = new QWidget();
    scroll_content->setMouseTracking(true);
    scroll_area->setWidget(scroll_content);
    grid = new FlowLayout(scroll_content);
    grid->setSpacing(11);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Tiles are built as they come near the viewport.
    QScrollBar* bar = scroll_area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &AVGrid::refresh_near_items);
    connect(bar, &QScrollBar::rangeChanged, this, &AVGrid::schedule_near_items);
    scroll_content->installEventFilter(this);
    setup_style_sheet();
}

void AVGrid::setup_style_sheet() { setStyleSheet(utils::read_style_sheet(QStringLiteral("grid.qss"))); }

AVItemMixin* AVGrid::make_item(const QString& path, const MediaInfoPtr& record)
{
    auto* item = new AVGridItem(path, record, this, true);
    item->installEventFilter(this);
    return item;
}

void AVGrid::place_items(const QList<int>& rows, const QList<AVItemMixin*>& items)
{
    for (qsizetype at = 0; at < items.size(); ++at)
        grid->insert_widget(rows[at], tile(items[at]));
    grid->invalidate();
}

void AVGrid::drop_items(const QList<int>&, const QList<AVItemMixin*>& items)
{
    for (AVItemMixin* item : items) {
        _selected_items.removeOne(item);
        tile(item)->hide_info();
        // Destroyed at the next turn of the event loop, which also takes it out of the layout.
        tile(item)->deleteLater();
    }
}

void AVGrid::set_selection(const QList<AVItemMixin*>& selection)
{
    // Only tiles whose state changes are restyled: a style sheet set again costs a polish.
    const QSet<AVItemMixin*> before(_selected_items.cbegin(), _selected_items.cend());
    const QSet<AVItemMixin*> after(selection.cbegin(), selection.cend());
    for (AVItemMixin* item : _selected_items)
        if (!after.contains(item))
            tile(item)->set_selected_look(false);
    for (AVItemMixin* item : selection)
        if (!before.contains(item))
            tile(item)->set_selected_look(true);
    _selected_items = selection;
}

void AVGrid::set_selection_style()
{
    for (AVItemMixin* item : _selected_items)
        tile(item)->set_selected_look(true);
}

void AVGrid::remove_selection_style()
{
    for (AVItemMixin* item : _selected_items)
        tile(item)->set_selected_look(false);
}

void AVGrid::select_all() { set_selection(items()); }

void AVGrid::select_where(const std::function<bool(const AVItemMixin&)>& passes)
{
    QList<AVItemMixin*> selection;
    for (AVItemMixin* item : items())
        if (passes(*item))
            selection.append(item);
    set_selection(selection);
}

int AVGrid::item_index(const AVGridItem* item) const
{
    if (!item)
        return -1;
    return int(items().indexOf(static_cast<AVItemMixin*>(const_cast<AVGridItem*>(item))));
}

AVGridItem* AVGrid::frontmost_selected_item() const
{
    AVGridItem* front = nullptr;
    int best = int(items().size());
    for (AVItemMixin* item : _selected_items) {
        const int index = item_index(tile(item));
        if (index >= 0 && index < best) {
            best = index;
            front = tile(item);
        }
    }
    return front;
}

AVGridItem* AVGrid::rearmost_selected_item() const
{
    AVGridItem* rear = nullptr;
    int best = -1;
    for (AVItemMixin* item : _selected_items) {
        const int index = item_index(tile(item));
        if (index > best) {
            best = index;
            rear = tile(item);
        }
    }
    return rear;
}

void AVGrid::on_item_clicked(AVGridItem* item, QMouseEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool toggle = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = modifiers & Qt::ShiftModifier;
    if (event->button() == Qt::RightButton) {
        // The context menu that follows acts on the selection as it stands.
        if (toggle || shift || _selected_items.size() > 1)
            return;
        set_selection({item});
        _last_clicked_item = item;
        return;
    }
    if (shift && !_selected_items.isEmpty()) {
        int from = item_index(_last_clicked_item);
        int to = item_index(item);
        if (to < 0)
            return;
        // Without an anchor in the grid (after a select-all, or once its tile went) the range
        // is the pressed tile alone, before the earlier selection; the anchor stays.
        if (from < 0)
            from = to;
        if (from > to)
            std::swap(from, to);
        QList<AVItemMixin*> selection = items().mid(from, to - from + 1);
        const QSet<AVItemMixin*> in_range(selection.cbegin(), selection.cend());
        for (AVItemMixin* earlier : _selected_items)
            if (!in_range.contains(earlier))
                selection.append(earlier);
        set_selection(selection);
    } else if (!shift && toggle) {
        QList<AVItemMixin*> selection = _selected_items;
        if (selection.removeOne(item)) {
            set_selection(selection);
            if (_last_clicked_item == item)
                _last_clicked_item = frontmost_selected_item();
        } else {
            selection.append(item);
            set_selection(selection);
            _last_clicked_item = item;
        }
    } else {
        set_selection({item});
        _last_clicked_item = item;
    }
}

bool AVGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: every event goes on to its receiver, so the wheel still scrolls.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (auto* item = qobject_cast<AVGridItem*>(watched))
            on_item_clicked(item, static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        show_item_info_at_global_pos();
        break;
    case QEvent::Wheel:
        hide_items_info();
        break;
    case QEvent::LayoutRequest:
    case QEvent::Resize:
        // The tiles move once the layout runs.
        if (watched == scroll_content)
            schedule_near_items();
        break;
    default:
        break;
    }
    return AVView::eventFilter(watched, event);
}

bool AVGrid::event(QEvent* event)
{
    // The window is no longer active: the update lets every card go.
    if (event->type() == QEvent::WindowDeactivate)
        show_item_info_at_global_pos();
    return AVView::event(event);
}

void AVGrid::mouseMoveEvent(QMouseEvent* event)
{
    show_item_info_at_global_pos();
    AVView::mouseMoveEvent(event);
}

void AVGrid::leaveEvent(QEvent* event)
{
    hide_items_info();
    AVView::leaveEvent(event);
}

void AVGrid::show_item_info_at_global_pos()
{
    if (!window()->isActiveWindow()) {
        hide_items_info();
        return;
    }
    const QPoint pointer = QCursor::pos();
    for (AVItemMixin* item : items()) {
        AVGridItem* shown = tile(item);
        // A hollow tile is far from the pointer and shows no card.
        if (!item->built())
            continue;
        const QRect area(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        if (area.contains(pointer))
            shown->show_info();
        else
            shown->hide_info();
    }
}

void AVGrid::refresh_near_items()
{
    const QList<AVItemMixin*> all = items();
    const int count = int(all.size());
    if (!isVisible() || count == 0) {
        build_and_release(0, -1, -1, -1);
        return;
    }
    // The viewport in the page's coordinates, and a page above and below it.
    const QRect seen(-scroll_content->pos(), scroll_area->viewport()->size());
    const int page = seen.height();
    const auto rows_within = [&](const QRect& area) {
        // Tiles stand in display order, row by row, so their tops and bottoms only grow: the
        // first whose bottom reaches the area and the last whose top the area reaches.
        const auto first = std::partition_point(all.cbegin(), all.cend(), [&](AVItemMixin* item) {
            return tile(item)->geometry().bottom() < area.top();
        });
        const auto end = std::partition_point(first, all.cend(), [&](AVItemMixin* item) {
            return tile(item)->geometry().top() <= area.bottom();
        });
        if (first == end)
            return std::pair{-1, -2};
        return std::pair{int(first - all.cbegin()), int(end - all.cbegin()) - 1};
    };
    const auto [first, last] = rows_within(seen.adjusted(0, -page, 0, page));
    const auto [keep_first, keep_last] = rows_within(seen.adjusted(0, -3 * page, 0, 3 * page));
    build_and_release(first, last, keep_first < 0 ? 0 : keep_first, keep_first < 0 ? count : keep_last);
}

void AVGrid::hide_items_info()
{
    for (AVItemMixin* item : items())
        tile(item)->hide_info();
}

void AVGrid::show_context_menu_and_hide_info(const QPoint& position) { open_context_menu(position, false); }

void AVGrid::open_context_menu(const QPoint& position, bool from_keyboard)
{
    hide_items_info();
    show_context_menu(position, from_keyboard);
}

QRect AVGrid::reveal_keyboard_menu_item()
{
    // The tile last clicked stands for the focused one while it is selected.
    AVGridItem* item = _last_clicked_item;
    if (!item || !_selected_items.contains(static_cast<AVItemMixin*>(item)))
        item = frontmost_selected_item();
    if (!item)
        return {};
    grid->activate();
    scroll_area->ensureWidgetVisible(item, 0, 0);
    return {item->mapTo(this, QPoint(0, 0)), item->size()};
}
