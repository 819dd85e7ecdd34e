#include "avlist/avlist_manager.h"

#include "common/sync_sdk_wrapper.h"

AVListManager::AVListManager(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    connect(sdk(), &SyncSdkWrapper::read_audio_tc_clicked, this, &AVListManager::show_read_audio_tc);
}

// The views that these commands act on are not part of the panel yet: each does nothing.
void AVListManager::show_import_dialog() {}
void AVListManager::select_all() {}
void AVListManager::remove_files() {}
void AVListManager::copy_timecode() {}
void AVListManager::select_all_audios() {}
void AVListManager::select_all_videos() {}
void AVListManager::select_all_audio_tc_files() {}
void AVListManager::create_new_sync_group() {}
void AVListManager::show_read_audio_tc() {}
