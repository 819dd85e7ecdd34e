/*
 * Builds the media panel and connects it to the bridge. A stacked widget holds three pages: the
 * import box, the list and the grid. The bridge's state and the current mode decide which page
 * shows. File commands go to the view of the current mode, while group resets, sync status and
 * offsets reach both views, so a later mode switch finds them applied. setup() must run before any
 * slot, because the slots use the widgets it creates.
 */
#include "avlist/avlist_manager.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "avlist/avlist_header.h"
#include "avlist/import_gui.h"
#include "components/button.h"
#include "common/sync_sdk_wrapper.h"

AVListManager::AVListManager(QWidget* parent) : QWidget(parent)
{
    // The widgets have to exist before the connections below, whose slots use the stacked widget
    // and both views without a null check.
    setup();
    setAcceptDrops(true);
    connect(this, &AVListManager::dropped, this, &AVListManager::show_import_loading_dialog);
    SyncSdkWrapper* bridge = sdk();
    connect(bridge, &SyncSdkWrapper::imported, this, &AVListManager::auto_switch_stacked_widget);
    connect(bridge, &SyncSdkWrapper::import_finished, this, &AVListManager::update_timecode);
    // Two slots hang on this signal and run in the order they were connected: the page is chosen
    // first, then the timecodes are updated.
    connect(bridge, &SyncSdkWrapper::file_removed, this, &AVListManager::auto_switch_stacked_widget);
    connect(bridge, &SyncSdkWrapper::file_removed, this, &AVListManager::update_timecode);
    connect(bridge, &SyncSdkWrapper::sync_info_reseted, this, &AVListManager::on_sync_info_reset);
    connect(bridge, &SyncSdkWrapper::read_audio_tc_clicked, this, &AVListManager::show_read_audio_tc);
    connect(bridge, &SyncSdkWrapper::signal_visible_changed, this, &AVListManager::on_sync_status_toggle);
}

void AVListManager::setup()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto* header = new AVListHeader();
    connect(header->icon_add, &HoveredIconButton2::clicked, this, &AVListManager::show_import_dialog);
    connect(header, &AVListHeader::list_mode_switched, this, [this](const QString& text) {
        // Only the exact text "grid" selects the grid; any other text falls back to the list.
        switch_list_mode(text == QLatin1String("grid") ? AVListMode::Grid : AVListMode::List);
    });
    layout->addWidget(header);

    avlist = new AVList();
    avgrid = new AVGrid();
    // Both views are connected, the hidden one included, so nothing has to be reconnected when the
    // mode changes.
    for (AVView* view : views()) {
        connect(view, &AVView::itemDoubleClicked, this, &AVListManager::itemDoubleClicked);
        connect(view, &AVView::offset_changed, this, &AVListManager::update_offset_option);
    }

    stacked_widget = new QStackedWidget(this);
    // The order of these three calls fixes the page numbers 0, 1 and 2 that
    // auto_switch_stacked_widget() uses.
    stacked_widget->addWidget(import_widget());
    stacked_widget->addWidget(avlist);
    stacked_widget->addWidget(avgrid);
    layout->addWidget(stacked_widget);
    auto_switch_stacked_widget();
}

QWidget* AVListManager::import_widget()
{
    auto* page = new GroupFrame();
    auto* layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignCenter);
    auto* box = new ImportWidget();
    connect(box, &ImportWidget::clicked, this, &AVListManager::show_import_dialog);
    layout->addWidget(box);
    return page;
}

std::array<AVView*, 2> AVListManager::views() const { return {avlist, avgrid}; }

AVView* AVListManager::current_mode_widget()
{
    if (mode == AVListMode::List)
        return avlist;
    return avgrid;
}

void AVListManager::auto_switch_stacked_widget()
{
    // The state reads the number of files under the bridge's lock without copying them.
    if (sdk()->state() == common::SyncState::Default)
        stacked_widget->setCurrentIndex(0);
    else
        stacked_widget->setCurrentIndex(mode == AVListMode::List ? 1 : 2);
}

void AVListManager::switch_list_mode(AVListMode new_mode)
{
    // The mode is kept even while the import page stays up. Choosing the grid with no files leaves
    // page 0 showing, and the first import then opens page 2.
    mode = new_mode;
    auto_switch_stacked_widget();
}

void AVListManager::show_import_dialog() { current_mode_widget()->show_import_dialog(); }

void AVListManager::show_import_loading_dialog(const QStringList& files)
{
    current_mode_widget()->show_import_loading_dialog(files);
}

void AVListManager::copy_timecode() { current_mode_widget()->copy_timecode(); }
void AVListManager::update_timecode() { current_mode_widget()->update_timecode(); }

void AVListManager::on_sync_info_reset()
{
    avlist->hide_group();
    avlist->hide_sync_status();
    avgrid->hide_group();
    avgrid->hide_sync_status();
}

void AVListManager::on_sync_status_toggle(bool visible)
{
    for (AVView* view : views()) {
        if (visible)
            view->show_sync_status();
        else
            view->hide_sync_status();
    }
}

// The two views hold separate items for the same file, so each is searched by path. Writing the
// field directly does not go back through offset_changed, which is what called this slot.
void AVListManager::update_offset_option(const QStringList& filepaths, const OffsetOption& offset_option)
{
    for (AVView* view : views())
        for (AVItemMixin* item : view->find_items_with_filepaths(filepaths))
            item->offset_option = offset_option;
}

void AVListManager::remove_files() { current_mode_widget()->remove_files(); }
void AVListManager::create_new_sync_group() { current_mode_widget()->create_new_sync_group(); }
void AVListManager::select_all() { current_mode_widget()->select_all(); }
void AVListManager::select_all_audios() { current_mode_widget()->select_all_audios(); }
void AVListManager::select_all_videos() { current_mode_widget()->select_all_videos(); }
void AVListManager::select_all_audio_tc_files() { current_mode_widget()->select_all_audio_tc_files(); }
void AVListManager::show_read_audio_tc() { current_mode_widget()->show_read_audio_tc(); }
