#include "player/player_sync_manager.h"

#include <QSlider>

#include <cmath>

#include "player/player.h"

PlayerSyncManager::PlayerSyncManager(Player* video_player, QObject* parent)
    : QObject(parent), _video_player(video_player)
{
}

QSlider* PlayerSyncManager::total_slider() const
{
    return _video_player->total_slider();
}

void PlayerSyncManager::on_eof_reached(Player*) {}

void PlayerSyncManager::start_single_file(const QString&)
{
    _single_file_mode = true;
}

// Without players there is nothing to start, pause or step yet.
void PlayerSyncManager::toggle_play_pause() {}
void PlayerSyncManager::play_prev_frame() {}
void PlayerSyncManager::play_next_frame() {}

void PlayerSyncManager::on_overall_progress_changed(double value)
{
    _single_file_mode = false;
    QSlider* slider = total_slider();
    slider->setValue(static_cast<int>(std::lround(value * slider->maximum())));
}
