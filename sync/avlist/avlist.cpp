#include "avlist/avlist.h"

#include "common/sync_sdk_wrapper.h"

AVView::AVView(QWidget* parent) : I18nWidget<GroupFrame>(parent)
{
    SyncSdkWrapper* bridge = sdk();
    connect(bridge, &SyncSdkWrapper::sync_succeed, this, [this] { on_sync_succeed(); });
    for (auto group_signal : {&SyncSdkWrapper::new_group_created, &SyncSdkWrapper::group_off})
        connect(bridge, group_signal, this, [this](const QStringList& paths) { on_group_changed(paths); });
    connect(bridge, &SyncSdkWrapper::group_id_set, this, [this](const QStringList& paths) { on_group_changed(paths); });
    setAcceptDrops(true);
    connect(this, &AVView::dropped, this, &AVView::show_import_loading_dialog);
}

AVList::AVList(QWidget* parent) : AVView(parent)
{
    // Only list rows carry an offset label.
    connect(sdk(), &SyncSdkWrapper::offset_changed, this,
            [this](const QStringList& paths, qint64 offset_ms, int offset_type) {
                on_offset_changed(paths, offset_ms, offset_type);
            });
}

AVGrid::AVGrid(QWidget* parent) : AVView(parent) {}

namespace {

QStringList paths_of(const QList<AVItemMixin*>& items)
{
    QStringList paths;
    for (const AVItemMixin* item : items)
        paths.append(item->filepath);
    return paths;
}

}  // namespace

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
