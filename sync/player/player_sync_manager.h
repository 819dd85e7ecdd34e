// Plays the synced timeline, or one file on its own: one video lane (the visible player) and
// one audio lane per audio track of the sync result, all driven from one 10 ms master clock.
// GUI thread only.
//
// Times: the clock and the timeline are seconds from the timeline start; the visible player's
// slider counts whole milliseconds from _single_group_offset_time. Only differences of the
// monotonic wall clock count.
#pragma once

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

#include "common/sync_sdk_wrapper.h"
#include "player/playback_timeline.h"

class Player;
class QSlider;

class PlayerSyncManager : public QObject
{
    Q_OBJECT

public:
    explicit PlayerSyncManager(Player* video_player, QObject* parent = nullptr);

    // State and clock.
    QSlider* total_slider() const;
    std::vector<Player*> players() const;
    bool is_single_file_mode() const { return _single_file != nullptr; }
    // The cached list itself; callers that may reset the manager meanwhile keep a copy.
    const std::vector<GroupPtr>& groups();
    void start_timer();
    void stop_timer();
    // The clock as of the last tick.
    double current_time() const;
    // The clock reading at the moment, between ticks as well; clamped as current_time().
    double clock_now() const;
    void update_current_time(double current_time);
    double bounded_time(double time) const;
    static double frame_aligned_time(double time, double fps);
    // Seconds to whole milliseconds, by the decimal digits of the exact value: a half goes to
    // the even neighbour (0.0625 is 0.062), a value stored just above a half (0.0005) goes up.
    static double round_ms(double seconds);
    double duration() const;

    // Timecode file, screens and pausing.
    // A segment of a group of groups(), valid while that group is held.
    const MediaFile* group_timecode_file(const Group& group, double current_time, bool ignore_audio = false);
    Player* find_player_from_file(const MediaFile& media_file) const;
    GroupPtr current_group(double current_time);
    bool should_group_play(const Group& group, double current_time) const;
    double current_fps(double current_time);
    const MediaFile* minimum_timecode_file();
    void set_timecode(double current_time, bool use_current_time_arg = false);
    void auto_switch_screen(double current_time);
    double player_current_time();
    double one_frame_offset_time(int direction);
    void pause(bool use_current_time = false);

    // Lanes.
    void check_play();
    void play_group(const Group& group, double current_time, bool use_current_time_arg = false, bool pause = false);
    void play_file(const MediaFile& media_file, double current_time, bool use_current_time_arg = false,
                   bool pause = false);
    bool load_video_file(const MediaFile& media_file, bool mute, double start, const TrackOptions* track_options,
                         double volume);
    TrackOptions make_track_options_from_file(const MediaFile& media_file) const;
    void stop_inactive_players(double current_time);
    void reset_players();
    void reset_players_not_in_group(const Group& group);

    // Starting, ticking and navigation.
    void start();
    void switch_to_all_groups_mode();
    void reset();
    void play();
    void jump_to(int value);
    void play_groups(double current_time);
    void seek(double seek_time);

    // Volume, a fraction 0..1.
    void set_volume(double value);

    Player* video_player = nullptr;
    std::vector<Player*> audio_players;
    QHash<QString, int> audio_file_track_indices;  // segment ID and path -> audio lane
    double volume = 1.0;

public slots:
    void on_tick();
    void start_single_file(const QString& filepath);
    void toggle_play_pause();
    void on_total_slider_moved(int value);
    void on_total_slider_pressed();
    void on_overall_progress_changed(double value);
    void play_next_frame();
    void play_prev_frame();
    void fast_backward();
    void fast_forward();
    void show_volume_controller();

    void on_sync_succeed(const SyncInfoPtr& sync_info);
    void on_offset_changed(const QStringList& filepaths, qint64 offset_ms, int unit);
    void on_track_options_changed(const TrackOptionsPtr& options);
    void resync();
    void on_file_removed(const QStringList& filepaths);
    void on_sync_info_reset();
    void on_eof_reached(Player* player);
    void on_playback_failed(Player* player);
    void on_lane_restarted(Player* player, bool loaded);

private:
    friend struct PlayerSyncManagerProbe;

    static double wall_clock();
    double clamped_to_timeline(double time) const;
    // The groups of groups() playing at the time, in order.
    std::vector<GroupPtr> active_groups(double current_time);
    // set_timecode and auto_switch_screen for the groups playing at the time.
    void show_timecode(const std::vector<GroupPtr>& active, double current_time, bool use_current_time_arg);
    void switch_screen(const std::vector<GroupPtr>& active, double current_time);
    // Holds a lane whose file opened while playing at where the clock will be `margin` seconds
    // from now, to start it when the clock gets there.
    void cue(Player* player, double margin, int attempt);
    void release_cue(Player* player, double at);
    // Whether a tick starts the lane: neither held nor still opening its file.
    bool starts_now(Player* player) const;
    // Holds again, ahead of the clock, a playing lane that has strayed from it (a decoder that
    // stalled, a start that came late): the lane would otherwise stay off for as long as it plays.
    void hold_stray_lanes(double current_time);
    // Picture shown for a segment: in single-file mode a file the track options do not list
    // counts as shown.
    bool plays_video(const MediaFile& file, double current_time) const;
    void ensure_audio_players(int count);
    Player* audio_player_at(int index);
    void clear_lane(Player* player);
    void play_frame(int direction);
    void skip(double seconds);
    template <class Body>
    void guarded(const char* what, Body&& body);

    double _start_time = 0;
    double _current_time = 0;
    double _offset_time = 0;
    QTimer _timer;
    std::optional<std::vector<GroupPtr>> _groups;
    std::vector<GroupPtr> _single_groups;  // the single file's own group, while one plays
    bool _paused = true;
    bool _started = false;
    const MediaFile* _single_file = nullptr;  // the one segment of _single_groups
    double _single_group_offset_time = 0;
    // A lane held paused at a position ahead of the clock until the clock reaches it: the clock
    // reading it waits for, the margin it was given, which attempt it is and whether its seek
    // has landed. Ticks do not start a held lane.
    struct Cue {
        double at = 0;
        double margin = 0;
        int attempt = 0;
        bool ready = false;
    };
    QHash<Player*, Cue> _cues;
    // Per playing lane: the ticks in a row it has strayed, and the clock reading it was last
    // held again at.
    struct Stray {
        int ticks = 0;
        double held_at = -1e300;
    };
    QHash<Player*, Stray> _strays;
    // Lanes still opening a file when the clock stopped: they open it where it was asked for,
    // and are put where the clock stopped once open.
    QSet<Player*> _opening_at_pause;
};
