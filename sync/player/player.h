// One playback lane: a widget owning one libmpv core (MpvVideoWidget for the visible lane,
// MpvWidget for an audio-only lane) that plays one media file at a time for the playback
// manager. It loads files with a one-time probe of mpv's loadfile layout, reads mpv
// properties asynchronously, mixes the audio tracks through an mpv filter graph, turns
// rotated video upright and reports failed loads.
//
// GUI thread only. Every mpv write, command and read goes through the widget's asynchronous
// operations; replies are collected by a 10 ms poll that runs only while reads are out.
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <mpv/client.h>  // MPV_ERROR_PROPERTY_UNAVAILABLE (-10): an unavailable property

#include "common/track_options.h"
#include "player/media_file.h"

class IconButton;
class QGraphicsEffect;
class QLabel;
class QHBoxLayout;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class Slider;
class ToggleButton;

inline constexpr int MPV_PROPERTY_RETRY_INTERVAL_MS = 50;
inline constexpr int MPV_PROPERTY_MAX_RETRIES = 20;
inline constexpr int MPV_PROPERTY_REPLY_POLL_INTERVAL_MS = 10;

// What a lane asks of its mpv widget.
class MpvLane {
public:
    virtual ~MpvLane() = default;
    virtual void command_async(const QVariant& params) = 0;
    virtual void set_property_async(const QString& name, const QVariant& value) = 0;
    virtual int get_property_async(const QString& name, quint64 request_id) = 0;
    virtual QMap<QString, QVariant> take_property_reply(quint64 request_id) = 0;
};

// A group's values: every requested name in the caller's order, failed reads at their default.
using PropertyValues = std::vector<std::pair<QString, QVariant>>;
QVariant property_value(const PropertyValues& values, const QString& name);

class Player : public QWidget
{
    Q_OBJECT

public:
    // Throws std::runtime_error when the mpv core cannot be created.
    explicit Player(QWidget* parent = nullptr, bool enable_video = true, int index = 0);
    ~Player() override;

    int index() const { return _index; }
    bool enable_video() const { return _enable_video; }

    // The file being played; the playback manager clears it when it retires the lane.
    std::optional<MediaFile> media_file;

    // Widgets. The control row and the audio picture exist on a video lane only (else null).
    QWidget* player() const { return _player; }
    QStackedWidget* stacked_widget() const { return _stacked_widget; }
    QLabel* tc_label() const { return _tc_label; }
    QSlider* total_slider() const;
    QPushButton* play_btn() const;
    IconButton* backward_btn() const { return _backward_btn; }
    IconButton* forward_btn() const { return _forward_btn; }
    IconButton* volume_btn() const { return _volume_btn; }
    QLabel* total_current_time_label() const { return _total_current_time_label; }
    QLabel* total_duration_label() const { return _total_duration_label; }
    QLabel* audio_default_image_label() const { return _audio_default_image_label; }

    // Play entry points: return once the load is requested. The video one clears the lane and
    // rethrows when a step fails. A muted video file plays its picture alone, without any audio
    // track, so that mpv times it by the system clock.
    void play_video_file_async(const MediaFile& media_file, bool mute = false, std::optional<double> start = {},
                               const TrackOptions* track_options = nullptr, double volume = 1.0);
    void play_audio_file_async(const MediaFile& audio_file, std::optional<double> start = {},
                               const TrackOptions* track_options = nullptr, double volume = 1.0);

    // Transport.
    void play_async();
    void pause_async();
    void seek_async(double pos);
    void stop_async();
    double current_time() const { return _position; }
    // The rest of the transport (player_transport.cpp).
    void play();
    void pause();
    void toggle_play_pause();
    // As seek_async, but a failure reaches the caller.
    void seek(double pos);
    void stop();
    // The path libmpv reported loaded; absent from the start of a load and after a stop.
    std::optional<QString> filepath() const { return _loaded_filepath; }
    bool is_paused() const { return _paused; }
    // The file of the latest load has opened and restarted playback: it plays once unpaused.
    bool is_ready() const { return _loaded_filepath && !_start_pending; }

    // Volume, mute and the audio graph.
    void set_volume(double volume);
    void update_volume(double volume);
    void set_mute_volume_icon(bool mute);
    void apply_mute();
    std::pair<QString, bool> make_audio_filter(const TrackOptions* track_options) const;
    bool plays_picture_only() const { return _enable_video && _mute; }
    void prepare_audio_filter(const TrackOptions* track_options);
    bool is_audio_filter_file_loaded() const;
    void apply_audio_filter();
    void update_track_options(const TrackOptions* track_options);

    // Display of the visible lane.
    void set_timecode(const QString& label);
    void set_total_slider_range(double duration);
    void set_total_slider_value(double value);
    void show_video_screen();
    void show_audio_screen();
    void show_black_screen();
    void set_controller_opacity();
    void remove_controller_opacity();
    static void set_opacity(QWidget* target, double value);
    static void remove_opacity(QWidget* target);

    // Property reads.
    void request_mpv_properties(const PropertyValues& properties, std::function<void(const PropertyValues&)> callback);

    // Loading.
    void loadfile_async(const QString& filepath, std::optional<double> start);
    void finish_loadfile_capability_check(const QString& filepath, std::optional<double> start,
                                          const QVariantMap& file_options, const PropertyValues& properties);
    void send_loadfile_async(const QString& filepath, std::optional<double> start, const QVariantMap& file_options);

    // Failed loads.
    void finish_playback_error_check(qint64 playlist_entry_id, int error, const QVariant& playlist);
    void clear_failed_load(const QString& filepath);

    // Rotation correction.
    void reset_video_rotation(const MediaFile& media_file);
    void finish_video_orientation_check(int check_serial, const PropertyValues& properties);
    bool video_params_match_current_file(const QVariantMap& params, bool allow_display_dimensions = false) const;
    void schedule_video_orientation_retry();
    void set_hwdec(const QString& value);
    void activate_video_rotation_fallback();
    void restore_fallback_playback_state();
    bool is_rotation_file_loaded() const;

signals:
    void eof_reached(Player* player);
    void playback_failed(Player* player);
    // mpv has (re)started playback, playing or paused, at the position a load or a seek asked
    // for; `loaded` when it is the file of the latest load that has opened. The time the load
    // or seek took has passed meanwhile.
    void playback_restarted(Player* player, bool loaded);

public slots:
    void on_eof_reached(bool reached);
    void on_pos_changed(double pos);
    void on_playback_restart();
    void on_playback_error(qint64 playlist_entry_id, int error);
    void on_file_loaded();
    void on_total_slider_moved(int value);
    void on_video_reconfigured();
    void poll_mpv_property_replies();
    void on_files_changed();

private:
    friend struct PlayerProbe;

    struct PropertyRequestGroup {
        std::function<void(const PropertyValues&)> callback;
        int generation = 0;
        std::set<quint64> pending;
        PropertyValues values;
    };

    void setup();
    void setup_style_sheet();
    QWidget* audio_default_image();
    QHBoxLayout* total_slider_box();
    QList<QWidget*> dimmed_controls() const;
    // Loads the file again when the graph changed while its load was in flight; true if so.
    bool reload_stale_audio_filter();
    void on_mpv_property_reply(quint64 request_id, const QVariant& value, int error);
    QString rotation_path() const;

    int _index = 0;
    bool _enable_video = true;
    std::optional<TrackOptions> _track_options;
    QString _lavfi_complex;
    QString _loading_lavfi_complex;  // the graph the load in flight carries
    std::optional<QList<int>> _playable_audio_track_ids;
    std::optional<QString> _audio_filter_filepath;
    std::optional<QString> _pending_filepath;
    std::optional<QString> _loaded_filepath;
    bool _start_pending = false;  // a load asked for has not restarted playback yet
    double _position = 0.0;
    bool _paused = true;
    bool _mute = false;
    bool _track_mute = false;
    int _volume = 100;
    std::optional<QString> _rotation_filepath;
    QString _rotation_stage = QStringLiteral("idle");
    bool _rotation_fallback_used = false;
    int _display_rotation = 0;
    int _encoded_width = 0;
    int _encoded_height = 0;
    int _display_width = 0;
    int _display_height = 0;
    int _rotation_correction = 0;
    int _rotation_mismatch_count = 0;
    std::optional<QVariantMap> _fallback_playback_state;
    bool _rotation_filter_active = false;
    int _load_generation = 0;
    quint64 _property_request_id = 0;
    std::map<quint64, std::pair<std::shared_ptr<PropertyRequestGroup>, QString>> _property_requests;
    int _rotation_check_serial = 0;
    int _rotation_check_attempts = 0;
    bool _rotation_check_in_flight = false;
    QString _configured_hwdec;
    QString _preferred_hwdec;
    std::optional<bool> _loadfile_supports_playlist_index;

    QWidget* _player = nullptr;
    // Where OpenGL cannot draw (a headless platform), the video widget stays out of the window.
    std::unique_ptr<QWidget> _detached_player;
    std::unique_ptr<MpvLane> _mpv;
    QStackedWidget* _stacked_widget = nullptr;
    QLabel* _tc_label = nullptr;
    Slider* _total_slider = nullptr;
    ToggleButton* _play_btn = nullptr;
    IconButton* _backward_btn = nullptr;
    IconButton* _forward_btn = nullptr;
    QLabel* _total_current_time_label = nullptr;
    QLabel* _total_duration_label = nullptr;
    IconButton* _volume_btn = nullptr;
    QLabel* _audio_default_image_label = nullptr;
    QTimer* _rotation_retry_timer = nullptr;
    QTimer* _property_reply_timer = nullptr;
};
