#include "avlist/avlist.h"

#include <algorithm>

#include <QListWidget>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include "avlist/avlist_item.h"
#include "avlist/row_list_widget.h"
#include "common/sync_sdk_wrapper.h"
#include "utils.h"

AVList::AVList(QWidget* parent) : AVView(parent)
{
    setup();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) { show_context_menu(point); });
    SyncSdkWrapper* bridge = sdk();
    connect(bridge, &SyncSdkWrapper::import_finished, this, &AVList::set_default_selected_item);
    connect(bridge, &SyncSdkWrapper::prefer_audio_tc_changed, this, &AVList::on_prefer_audio_tc_changed);
    connect(bridge, &SyncSdkWrapper::read_audio_tc_succeed, this, &AVList::update_audio_tc);
    // After the badges and sync icons of a successful sync (connected by the base first).
    connect(bridge, &SyncSdkWrapper::sync_failed, this, &AVList::update_conflict_status);
    connect(bridge, &SyncSdkWrapper::sync_succeed, this, &AVList::update_conflict_status);
    // Only list rows carry an offset label.
    connect(bridge, &SyncSdkWrapper::offset_changed, this,
            [this](const QStringList& paths, qint64 offset_ms, int offset_type) {
                on_offset_changed(paths, offset_ms, offset_type);
            });
}

AVList::~AVList()
{
    // The list goes after this view's members: neither it nor its scroll bar may reach them.
    list_widget->verticalScrollBar()->disconnect(this);
    list_widget->disconnect(this);
}

void AVList::setup()
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 5, 0, 5);
    _layout->addWidget(list());
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    _layout->addLayout(bottom);
    setup_style_sheet();
}

void AVList::setup_style_sheet() { setStyleSheet(utils::read_style_sheet(QStringLiteral("list.qss"))); }

QListWidget* AVList::list()
{
    auto* rows = new RowListWidget();
    list_widget = rows;
    connect(rows, &RowListWidget::rows_laid_out, this, &AVList::place_built_rows);
    connect(list_widget, &QListWidget::itemDoubleClicked, this, &AVList::on_item_double_clicked);
    list_widget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The keyboard reaches the rows: the arrow keys move through them and the Menu key opens
    // their context menu.
    list_widget->setFocusPolicy(Qt::StrongFocus);
    list_widget->setSpacing(5);
    list_widget->setStyleSheet(QStringLiteral("background-color: transparent"));
    // Drops over the rows reach the view.
    list_widget->setAcceptDrops(false);
    list_widget->viewport()->setAcceptDrops(false);
    // Rows are built as they come near the viewport.
    QScrollBar* bar = list_widget->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &AVList::refresh_near_items);
    connect(bar, &QScrollBar::rangeChanged, this, &AVList::schedule_near_items);
    list_widget->viewport()->installEventFilter(this);
    return list_widget;
}

void AVList::on_item_double_clicked(QListWidgetItem* row)
{
    emit itemDoubleClicked(list_widget->itemWidget(row));
}

AVItemMixin* AVList::make_item(const QString& path, const MediaInfoPtr& record)
{
    // Born in the list's viewport, where the list puts it: moved there later, the row and every
    // child would take the style sheets again.
    return new AVListItem(path, record, list_widget->viewport(), true);
}

void AVList::refresh_near_items()
{
    const int count = list_widget->count();
    if (!isVisible() || count == 0) {
        build_and_release(0, -1, -1, -1);
        // The first rows may have been built just now, once the records stopped coming.
        fit_entries(0, EagerItems - 1);
        show_rows(0, count - 1);
        return;
    }
    // The rows at the top and the bottom of the viewport; between rows lies the spacing. Asking
    // for a row's place first runs the layout that is due, which finding rows does not.
    const int row_height = std::max(1, list_widget->visualItemRect(list_widget->item(0)).height());
    const QRect area = list_widget->viewport()->rect();
    const auto row_at = [&](int y, int step) {
        for (int probe = 0; probe < 4; ++probe, y += step) {
            const QModelIndex index = list_widget->indexAt(QPoint(area.center().x(), y));
            if (index.isValid())
                return index.row();
        }
        return -1;
    };
    int first = row_at(area.top(), 4);
    int last = row_at(area.bottom(), -4);
    if (first < 0)
        first = 0;
    // Below the last row: as many as the viewport holds.
    if (last < first)
        last = std::min(count - 1, first + area.height() / row_height + 1);
    const int page = last - first + 1;
    const QList<int> built_now = build_and_release(first - page, last + page, first - 3 * page, last + 3 * page);
    show_rows(first - page, last + page);
    // The rows near the viewport and those built just now; the other built ones kept theirs.
    for (int row : built_now)
        if (row < first - page || row > last + page)
            fit_entries(row, row);
    fit_entries(first - page, last + page);
    place_built_rows();
}

void AVList::fit_entries(int first, int last)
{
    // A row built with another height than the hollow ones gets its own; its width is the
    // list's, whatever its texts would take, so that a built row lays out no other.
    const int count = list_widget->count();
    for (int row = std::max(0, first); row <= std::min(count - 1, last); ++row) {
        QListWidgetItem* entry = list_widget->item(row);
        QWidget* widget = list_widget->itemWidget(entry);
        const QSize hint = entry->sizeHint();
        if (widget && hint.height() != widget->sizeHint().height())
            entry->setSizeHint(QSize(hint.width(), widget->sizeHint().height()));
    }
}

void AVList::show_rows(int first, int last)
{
    // Only built rows near the viewport (any built row while the list is hidden) are shown: a
    // shown row costs every paint of the list a look, and a row built while hidden shows its
    // children with it in one go.
    const QList<AVItemMixin*> all = items();
    for (int row = 0; row < int(all.size()); ++row) {
        auto* widget = static_cast<AVListItem*>(all[row]);
        const bool shown = widget->built() && row >= first && row <= last;
        // Rows are hidden and shown explicitly, so their own flag tells.
        if (widget->isHidden() != shown)
            continue;
        if (shown)
            widget->setGeometry(list_widget->visualItemRect(list_widget->item(row)));
        widget->setVisible(shown);
    }
}

void AVList::place_built_rows()
{
    // Scrolling moved no row: the built ones go to their entries.
    const QList<AVItemMixin*> all = items();
    for (int row = 0; row < int(all.size()); ++row)
        if (all[row]->built())
            static_cast<AVListItem*>(all[row])->setGeometry(list_widget->visualItemRect(list_widget->item(row)));
}

bool AVList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_widget->viewport() && event->type() == QEvent::Resize)
        schedule_near_items();
    return AVView::eventFilter(watched, event);
}

void AVList::place_items(const QList<int>& rows, const QList<AVItemMixin*>& items)
{
    // Each insertion lays out the list and places every row widget: the new rows go in at the
    // end together, then each run of them that lands side by side moves to its place, which
    // only renumbers the rows.
    QAbstractItemModel* model = list_widget->model();
    const int end = model->rowCount();
    const int count = int(items.size());
    model->insertRows(end, count);
    for (int at = 0; at < count; ++at) {
        auto* widget = static_cast<AVListItem*>(items[at]);
        QListWidgetItem* entry = list_widget->item(end + at);
        entry->setSizeHint(widget->sizeHint());
        list_widget->setItemWidget(entry, widget);
        // Shown by the list as an entry's widget; the view shows it once it is built and near.
        if (!widget->built())
            widget->hide();
        // The entry itself carries no text: assistive software reads it by its file, then by
        // the row's timecodes and offset, which follow the row.
        entry->setData(Qt::AccessibleTextRole, widget->accessibleName());
        entry->setData(Qt::AccessibleDescriptionRole, widget->accessibleDescription());
        connect(widget, &AVListItem::accessible_description_changed, list_widget, [this, widget](const QString& text) {
            const int row = row_of(widget);
            if (row >= 0)
                list_widget->item(row)->setData(Qt::AccessibleDescriptionRole, text);
        });
    }
    // The new item at rows[at] waits at end + at until its run moves: the runs before it
    // only moved rows from behind it to places before it.
    for (int at = 0; at < count;) {
        int next = at + 1;
        while (next < count && rows[next] == rows[next - 1] + 1)
            ++next;
        if (rows[at] != end + at)
            model->moveRows(QModelIndex(), end + at, next - at, QModelIndex(), rows[at]);
        at = next;
    }
}

void AVList::drop_items(const QList<int>& rows, const QList<AVItemMixin*>& items)
{
    for (AVItemMixin* item : items)
        static_cast<AVListItem*>(item)->deleteLater();
    // Each removal from the list widget walks all rows: adjacent rows go together.
    for (int at = 0; at < rows.size();) {
        int next = at + 1;
        while (next < rows.size() && rows[next] == rows[next - 1] - 1)
            ++next;
        list_widget->model()->removeRows(rows[next - 1], next - at);
        at = next;
    }
}

QRect AVList::reveal_keyboard_menu_item()
{
    QListWidgetItem* entry = list_widget->currentItem();
    if (!entry || !entry->isSelected()) {
        entry = nullptr;
        int first = -1;
        for (const QModelIndex& index : list_widget->selectionModel()->selectedIndexes())
            if (first < 0 || index.row() < first)
                first = index.row();
        if (first >= 0)
            entry = list_widget->item(first);
    }
    if (!entry)
        return {};
    list_widget->scrollToItem(entry);
    const QRect place = list_widget->visualItemRect(entry);
    return {list_widget->viewport()->mapTo(this, place.topLeft()), place.size()};
}

QList<AVItemMixin*> AVList::selected_items() const
{
    QList<AVItemMixin*> selected;
    for (QListWidgetItem* entry : list_widget->selectedItems())
        selected.append(static_cast<AVListItem*>(list_widget->itemWidget(entry)));
    return selected;
}

void AVList::select_all()
{
    const int count = list_widget->count();
    if (count == 0)
        return;
    QAbstractItemModel* model = list_widget->model();
    list_widget->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(count - 1, 0)),
                                          QItemSelectionModel::Select);
}

void AVList::select_where(const std::function<bool(const AVItemMixin&)>& passes)
{
    // One selection of the passing runs of rows: row-by-row changes would cost a selection
    // update per row. The current row stays where it is.
    QAbstractItemModel* model = list_widget->model();
    const QList<AVItemMixin*> rows = items();
    QItemSelection selection;
    int first = -1;
    for (int row = 0; row <= rows.size(); ++row) {
        const bool pass = row < rows.size() && passes(*rows[row]);
        if (pass && first < 0)
            first = row;
        if (!pass && first >= 0) {
            selection.select(model->index(first, 0), model->index(row - 1, 0));
            first = -1;
        }
    }
    list_widget->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void AVList::set_default_selected_item()
{
    if (list_widget->selectedItems().isEmpty() && list_widget->count() == 1)
        list_widget->item(0)->setSelected(true);
}

void AVList::update_conflict_status()
{
    // The result the bridge holds, stored before either signal.
    const SyncInfoPtr info = sdk()->sync_info();
    if (!info)
        return;
    QSet<QString> conflicting;
    for (const auto& [group_id, paths] : info->iffyFiles)
        for (const auto& path : paths)
            conflicting.insert(QString::fromStdString(path));
    for (AVItemMixin* item : items()) {
        auto* row = static_cast<AVListItem*>(item);
        if (conflicting.contains(row->filepath))
            row->show_conflict_status();
        else
            row->hide_conflict_status();
    }
}

void AVList::update_audio_tc(const QStringList& paths)
{
    for (AVItemMixin* item : find_items_with_filepaths(paths))
        static_cast<AVListItem*>(item)->update_audio_tc();
}

void AVList::on_prefer_audio_tc_changed(const QStringList& paths)
{
    for (AVItemMixin* item : find_items_with_filepaths(paths))
        static_cast<AVListItem*>(item)->update_timecode_status();
}

void AVList::paintEvent(QPaintEvent* event)
{
    // The smaller right margin goes with the visible scroll bar.
    const int right = list_widget->verticalScrollBar()->isVisible() ? 7 : 13;
    _layout->setContentsMargins(0, 5, right, 5);
    AVView::paintEvent(event);
}
