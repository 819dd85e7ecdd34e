// The lane's transport beside the asynchronous calls: the synchronous names the playback
// manager and the lane's own controls use, the seek's steps, and the reload of an audio graph
// that changed while its file was still loading.
#include "player/player.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app_log.h"
#include "player/audio_filters.h"

void Player::play()
{
    play_async();
}

void Player::pause()
{
    pause_async();
}

void Player::toggle_play_pause()
{
    if (is_paused())
        play();
    else
        pause();
}

void Player::seek(double pos)
{
    // A non-finite target leaves the known position as it is.
    if (std::isfinite(pos))
        _position = std::max(0.0, pos);
    // mpv counts a negative target from the file's end: send the position the lane now reports.
    const double target = std::isfinite(pos) ? _position : pos;
    _mpv->command_async(QVariantList{QStringLiteral("seek"), target, QStringLiteral("absolute")});
}

void Player::stop()
{
    stop_async();
}

void Player::on_total_slider_moved(int value)
{
    // Seeking from the slider is the playback manager's; the lane only notes the move.
    std::printf("on_total_slider_moved %d\n", value);
    std::fflush(stdout);
}

bool Player::reload_stale_audio_filter()
{
    if (_loading_lavfi_complex == _lavfi_complex || !is_audio_filter_file_loaded())
        return false;
    app_log::info("audio playback filter reload: path={}, position={}", _audio_filter_filepath->toStdString(),
                  real_text(current_time()).toStdString());
    loadfile_async(*_audio_filter_filepath, current_time());
    return true;
}
