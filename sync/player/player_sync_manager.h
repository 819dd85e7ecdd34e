// Plays the synced timeline, or one file on its own, through the visible player. So far it
// only keeps the single-file state and moves the player's slider; the players come later.
#pragma once

#include <QObject>
#include <QString>

class Player;
class QSlider;

class PlayerSyncManager : public QObject
{
    Q_OBJECT

public:
    explicit PlayerSyncManager(Player* video_player, QObject* parent = nullptr);

    bool is_single_file_mode() const { return _single_file_mode; }
    QSlider* total_slider() const;

public slots:
    void on_eof_reached(Player* player);
    void start_single_file(const QString& filepath);
    void toggle_play_pause();
    void play_prev_frame();
    void play_next_frame();
    // value: a fraction 0..1 of the timeline.
    void on_overall_progress_changed(double value);

private:
    Player* _video_player = nullptr;
    bool _single_file_mode = false;
};
