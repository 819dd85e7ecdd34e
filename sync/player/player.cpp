/*
 * Drives one mpv widget, with picture or sound only, through a lane of asynchronous commands,
 * property writes and property reads. A play call stores the segment in media_file, prepares the
 * audio graph and ends in loadfile_async; on_file_loaded then turns _pending_filepath into
 * _loaded_filepath and starts the orientation check. Property reads go out in groups, a timer
 * collects the replies, and a callback gets the whole group. Each load or stop raises
 * _load_generation and _rotation_check_serial, so replies meant for an earlier load are dropped.
 * _rotation_stage carries the orientation check from "waiting" through a correction to "stable",
 * with one reload through a video filter as the last resort.
 */
#include "player/player.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QOpenGLContext>
#include <QPixmap>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <string>

#include "app_log.h"
#include "common/media_locale.h"
#include "common/sync_sdk_wrapper.h"
#include "components/button.h"
#include "components/slider.h"
#include "mpv/mpv_video_widget.h"
#include "mpv/mpvwidget.h"
#include "player/audio_filters.h"
#include "player/mpv_commands.h"
#include "player/video_geometry.h"
#include "player/volume_controller.h"
#include "utils.h"

namespace {

// Gives the video and the sound widget one MpvLane face, so the rest of the player need not know
// which of them it drives. The template needs only that the widget has the four methods called
// here.
template <typename Widget>
class WidgetLane : public MpvLane {
public:
    explicit WidgetLane(Widget* widget) : _widget(widget) {}
    void command_async(const QVariant& params) override { _widget->command_async(params); }
    void set_property_async(const QString& name, const QVariant& value) override
    {
        _widget->set_property_async(name, value);
    }
    int get_property_async(const QString& name, quint64 request_id) override
    {
        return _widget->get_property_async(name, request_id);
    }
    QMap<QString, QVariant> take_property_reply(quint64 request_id) override
    {
        return _widget->take_property_reply(request_id);
    }

private:
    // Not owned: the widget belongs to its Qt parent or to _detached_player, and must live as long
    // as calls go through the lane.
    Widget* _widget;
};

// Whether this platform can draw OpenGL widgets at all; asked once.
bool opengl_available()
{
    // The static keeps the first answer for the life of the process. QOpenGLContext needs the GUI
    // application object, so the first call has to come after that exists.
    static const bool available = [] {
        QOpenGLContext context;
        return context.create();
    }();
    return available;
}

std::string s(const QString& text)
{
    return text.toStdString();
}

std::string s(const std::optional<QString>& text)
{
    return text ? text->toStdString() : std::string("None");
}

// A value as the log writes it: None, True/False, numbers, text.
std::string s(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return "None";
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? "True" : "False";
    case QMetaType::Double:
    case QMetaType::Float:
        return s(real_text(value.toDouble()));
    default:
        return s(value.toString());
    }
}

std::string s(bool flag)
{
    return flag ? "True" : "False";
}

// Log text for track IDs: 1 and 3 give "[1, 3]", an empty list gives "[]".
std::string ids_text(const QList<int>& ids)
{
    std::string text = "[";
    for (int i = 0; i < ids.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(ids[i]);
    }
    return text + "]";
}

// Both paths name the same file once links are resolved.
bool same_file(const QString& a, const QString& b)
{
    auto canonical = [](const QString& path) {
        const QFileInfo info(path);
        const QString resolved = info.canonicalFilePath();
        // canonicalFilePath is empty for a file that does not exist; the absolute path stands in,
        // so two equal paths to a missing file still compare equal instead of every missing file
        // matching every other.
        return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
    };
    return canonical(a) == canonical(b);
}

// Reads an mpv number that may arrive as an integer, a real or text: 1080.9 gives 1080 and " 1080
// " gives 1080. Null, NaN, infinity and text that is no whole number give nothing, which callers
// take as "not known yet".
std::optional<int> integer_of(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
        const double real = value.toDouble();
        if (!std::isfinite(real)) {
            return std::nullopt;
        }
        return static_cast<int>(std::trunc(real));
    }
    const qlonglong number = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                           : value.toLongLong(&ok);
    return ok ? std::optional<int>(static_cast<int>(number)) : std::nullopt;
}

// Zero, negative, NaN, infinite and unreadable values all fail, so an output size passes only when
// it can really be compared.
bool positive_number(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return value.isValid() && ok && std::isfinite(number) && number > 0;
}

// A reply of another type becomes an empty map. Looking up "w" or "h" in it then finds nothing,
// and the orientation check treats the parameters as not ready.
QVariantMap params_map(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantMap ? value.toMap() : QVariantMap{};
}

}  // namespace

// Searches the list from the front and returns the first match; a name that is not in it gives an
// invalid QVariant, not an error.
QVariant property_value(const PropertyValues& values, const QString& name)
{
    for (const auto& [key, value] : values) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

Player::Player(QWidget* parent, bool enable_video, int index)
    : QWidget(parent), _index(index), _enable_video(enable_video), _configured_hwdec(DEFAULT_HWDEC),
      _preferred_hwdec(DEFAULT_HWDEC)
{
    // Has to come first: it creates _player and _mpv, and the connections below need the widget.
    setup();

    _rotation_retry_timer = new QTimer(this);
    _rotation_retry_timer->setSingleShot(true);
    // The retry timer enters the check through the same slot as mpv's own event, so the limits on
    // attempts and on checks in flight hold for both.
    connect(_rotation_retry_timer, &QTimer::timeout, this, &Player::on_video_reconfigured);
    _property_reply_timer = new QTimer(this);
    _property_reply_timer->setInterval(MPV_PROPERTY_REPLY_POLL_INTERVAL_MS);
    connect(_property_reply_timer, &QTimer::timeout, this, &Player::poll_mpv_property_replies);

    if (_enable_video) {
        // The cast relies on setup() having chosen the widget class by the same _enable_video
        // flag. The two branches have to stay in step with it.
        auto* video = static_cast<MpvVideoWidget*>(_player);
        connect(video, &MpvVideoWidget::eofChanged, this, &Player::on_eof_reached);
        connect(video, &MpvVideoWidget::playbackError, this, &Player::on_playback_error);
        connect(video, &MpvVideoWidget::fileLoaded, this, &Player::on_file_loaded);
        connect(video, &MpvVideoWidget::positionChanged, this, &Player::on_pos_changed);
        connect(video, &MpvVideoWidget::playbackRestart, this, &Player::on_playback_restart);
        connect(video, &MpvVideoWidget::videoReconfigured, this, &Player::on_video_reconfigured);
    } else {
        auto* audio = static_cast<MpvWidget*>(_player);
        connect(audio, &MpvWidget::eofChanged, this, &Player::on_eof_reached);
        connect(audio, &MpvWidget::playbackError, this, &Player::on_playback_error);
        connect(audio, &MpvWidget::fileLoaded, this, &Player::on_file_loaded);
        connect(audio, &MpvWidget::positionChanged, this, &Player::on_pos_changed);
        connect(audio, &MpvWidget::playbackRestart, this, &Player::on_playback_restart);
    }
    // The controls follow the SDK's file list: setup() leaves the player disabled, and this signal
    // enables it once there are files.
    connect(sdk(), &SyncSdkWrapper::files_changed, this, &Player::on_files_changed);
}

Player::~Player() = default;

QSlider* Player::total_slider() const
{
    return _total_slider;
}

QPushButton* Player::play_btn() const
{
    return _play_btn;
}

// ---- Construction, screens and controls ------------------------------------------------------

void Player::setup()
{
    // A plain QWidget subclass does not paint a background from a style sheet without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    // libmpv refuses to start unless numbers are formatted the "C" way; the application object
    // took the user's locale from the environment.
    configure_media_locale();
    QWidget* surface = nullptr;
    if (_enable_video) {
        // Without OpenGL the widget gets no parent, so it never becomes part of the window;
        // _detached_player takes over the ownership a parent would have had.
        auto* video = new MpvVideoWidget(opengl_available() ? this : nullptr);
        _player = video;
        _mpv = std::make_unique<WidgetLane<MpvVideoWidget>>(video);
        if (!opengl_available()) {
            // A window holding an OpenGL widget cannot be shown there: the lane keeps its core
            // and events, and the screen shows black.
            _detached_player.reset(video);
            surface = new QWidget();
            surface->setAccessibleName(QStringLiteral("Video"));
        }
    } else {
        auto* audio = new MpvWidget(this);
        _player = audio;
        _mpv = std::make_unique<WidgetLane<MpvWidget>>(audio);
    }
    _player->setAccessibleName(QStringLiteral("Video"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 24, 20, 25);
    _stacked_widget = new QStackedWidget(this);
    _stacked_widget->addWidget(surface != nullptr ? surface : _player);
    // The order of the pages is fixed: 0 is the picture, 1 the sound image, 2 plain black.
    // show_video_screen, show_audio_screen and show_black_screen select them by these numbers.
    if (_enable_video) {
        _stacked_widget->addWidget(audio_default_image());
        _stacked_widget->addWidget(new QWidget());
    }
    _stacked_widget->setStyleSheet(QStringLiteral("background: black"));
    layout->addWidget(_stacked_widget);
    _stacked_widget->setCurrentIndex(0);

    _tc_label = new QLabel(QStringLiteral("00:00:00:000"));
    _tc_label->setObjectName(QStringLiteral("timecode"));
    _tc_label->setFixedWidth(180);
    _tc_label->setAlignment(Qt::AlignCenter);
    // A sound lane gets no slider or buttons, which is why the methods that touch them return
    // early without _enable_video. Its timecode label still exists, hidden, so set_timecode works
    // on both kinds of lane.
    if (_enable_video) {
        layout->addWidget(_tc_label, 0, Qt::AlignHCenter);
        layout->addLayout(total_slider_box());
    } else {
        _tc_label->setParent(this);
        _tc_label->hide();
    }
    setup_style_sheet();
    set_controller_opacity();
    setEnabled(false);
}

QWidget* Player::audio_default_image()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    _audio_default_image_label = new QLabel();
    const QPixmap picture(QStringLiteral(":/images/audio_wave_pic.png"));
    _audio_default_image_label->setPixmap(picture.scaledToWidth(580, Qt::SmoothTransformation));
    // Hidden until show_audio_screen makes it visible for the first time.
    _audio_default_image_label->hide();
    layout->addWidget(_audio_default_image_label, 0, Qt::AlignCenter);
    page->setStyleSheet(QStringLiteral("background: #292929; border-radius: 2px;"));
    return page;
}

QHBoxLayout* Player::total_slider_box()
{
    _total_slider = new Slider();
    _total_slider->setOrientation(Qt::Horizontal);
    _total_slider->setAccessibleName(QStringLiteral("Timeline"));
    // QSlider sends sliderMoved while the handle is held down, unlike valueChanged, so moving the
    // slider along with playback is not taken for a user's seek.
    connect(_total_slider, &QSlider::sliderMoved, this, &Player::on_total_slider_moved);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _play_btn = new ToggleButton(QString());
    _play_btn->setAccessibleName(QStringLiteral("Play"));
    const QSize icon_size(16, 16);
    _forward_btn = new IconButton(QString(), QIcon(QStringLiteral(":/images/homepage_play_backward_n.png")), icon_size,
                                  Qt::ToolButtonIconOnly);
    _forward_btn->setAccessibleName(QStringLiteral("Forward"));
    _backward_btn = new IconButton(QString(), QIcon(QStringLiteral(":/images/homepage_play_speed_n.png")), icon_size,
                                   Qt::ToolButtonIconOnly);
    _backward_btn->setAccessibleName(QStringLiteral("Back"));
    _total_current_time_label = new QLabel(QStringLiteral("00:00"));
    _total_current_time_label->setObjectName(QStringLiteral("time"));
    _total_duration_label = new QLabel(QStringLiteral("00:00"));
    _total_duration_label->setObjectName(QStringLiteral("time"));
    _volume_btn = new IconButton(QString(), QIcon(QStringLiteral(":/images/play_voice_n.png")), icon_size,
                                 Qt::ToolButtonIconOnly);
    _volume_btn->setAccessibleName(QStringLiteral("Volume"));

    row->addWidget(_backward_btn);
    row->addWidget(_play_btn);
    row->addWidget(_forward_btn);
    row->addSpacing(15);
    row->addWidget(_total_current_time_label);
    row->addSpacing(5);
    row->addWidget(_total_slider);
    row->addSpacing(5);
    row->addWidget(_total_duration_label);
    row->addSpacing(13);
    row->addWidget(_volume_btn);
    return row;
}

void Player::setup_style_sheet()
{
    setStyleSheet(utils::read_style_sheet(QStringLiteral("player.qss")));
}

// The buttons and the slider exist only on a lane with picture, so callers test _enable_video
// before they walk this list.
QList<QWidget*> Player::dimmed_controls() const
{
    return {_tc_label,
            _backward_btn,
            _play_btn,
            _forward_btn,
            _total_current_time_label,
            _total_slider,
            _total_duration_label,
            _volume_btn};
}

// The target takes ownership of the effect, and setGraphicsEffect deletes the one installed
// before, so repeated calls replace the effect instead of stacking up.
void Player::set_opacity(QWidget* target, double value)
{
    auto* effect = new QGraphicsOpacityEffect(target);
    effect->setOpacity(value);
    target->setGraphicsEffect(effect);
}

void Player::remove_opacity(QWidget* target)
{
    // Passing nullptr deletes the installed effect and brings back normal painting; with no effect
    // installed it does nothing.
    target->setGraphicsEffect(nullptr);
}

void Player::set_controller_opacity()
{
    if (!_enable_video) {
        return;
    }
    for (QWidget* control : dimmed_controls()) {
        set_opacity(control, 0.3);
    }
}

void Player::remove_controller_opacity()
{
    if (!_enable_video) {
        return;
    }
    for (QWidget* control : dimmed_controls()) {
        remove_opacity(control);
    }
}

void Player::on_files_changed()
{
    const bool has_files = !sdk()->media_infos().empty();
    setEnabled(has_files);
    if (has_files) {
        remove_controller_opacity();
    } else {
        set_controller_opacity();
    }
}

void Player::show_video_screen()
{
    if (_enable_video) {
        _stacked_widget->setCurrentIndex(0);
    }
}

void Player::show_audio_screen()
{
    if (_enable_video) {
        _audio_default_image_label->setVisible(true);
        _stacked_widget->setCurrentIndex(1);
    }
}

void Player::show_black_screen()
{
    if (_enable_video) {
        _stacked_widget->setCurrentIndex(2);
    }
}

void Player::set_timecode(const QString& label)
{
    _tc_label->setText(label.isEmpty() ? QStringLiteral("--:--:--:--") : label);
}

// Takes seconds, while the slider counts whole milliseconds: 12.3456 s gives a range of 0 to
// 12346. The duration label is made from the same rounded number, so the two agree. The current
// time label goes back to zero, but the slider keeps its value where that still fits the new
// range.
void Player::set_total_slider_range(double duration)
{
    if (!_enable_video) {
        return;
    }
    const double m = std::nearbyint(duration * 1000);
    _total_slider->setRange(0, static_cast<int>(m));
    _total_current_time_label->setText(utils::formatted_player_duration(0));
    _total_duration_label->setText(utils::formatted_player_duration(m / 1000));
}

void Player::set_total_slider_value(double value)
{
    if (!_enable_video) {
        return;
    }
    const int v = static_cast<int>(std::min<double>(std::trunc(value), _total_slider->maximum()));
    _total_slider->setValue(v);
    _total_current_time_label->setText(utils::formatted_player_duration(v / 1000.0));
}

// ---- Entry points and transport ---------------------------------------------------------------

void Player::play_video_file_async(const MediaFile& file, bool mute, std::optional<double> start,
                                   const TrackOptions* track_options, double volume)
{
    try {
        // The order matters. The rotation reset picks the decoder mode and sets _display_rotation,
        // which loadfile_async reads for its options; media_file has to be set before
        // prepare_audio_filter, which reads through it. The pause holds across the load, so the
        // file opens paused and waits for play_async.
        reset_video_rotation(file);
        pause_async();
        set_volume(volume);
        _mute = mute;
        _mpv->set_property_async(QStringLiteral("mute"), mute ? QStringLiteral("yes") : QStringLiteral("no"));
        media_file = file;
        prepare_audio_filter(track_options);
        loadfile_async(file.filepath, start);
    } catch (...) {
        // Whatever step threw, the lane is emptied, so that it does not keep a media_file that was
        // never loaded. The caller still gets the exception.
        clear_failed_load(file.filepath);
        throw;
    }
}

// Clears the lane's own mute, so only _track_mute can silence this file; prepare_audio_filter
// writes the result to mpv. The rotation state is left alone: is_rotation_file_loaded compares
// paths, so the state of an earlier picture has no effect on a different file.
void Player::play_audio_file_async(const MediaFile& audio_file, std::optional<double> start,
                                   const TrackOptions* track_options, double volume)
{
    media_file = audio_file;
    _mute = false;
    const QString path = audio_file.filepath;
    pause_async();
    set_volume(volume);
    prepare_audio_filter(track_options);
    loadfile_async(path, start);
}

void Player::play_async()
{
    // _paused holds what was last asked for, not what mpv reports. It is what a rotation reload
    // writes back once the file is open again.
    _paused = false;
    _mpv->set_property_async(QStringLiteral("pause"), false);
}

void Player::pause_async()
{
    _paused = true;
    _mpv->set_property_async(QStringLiteral("pause"), true);
}

void Player::seek_async(double pos)
{
    utils::debug([this](double target) { seek(target); })(pos);
}

void Player::stop_async()
{
    // Raising both counters makes replies still under way harmless. That includes a load waiting
    // for the loadfile signature: its callback is dropped, so the file does not start after the
    // stop. media_file stays set; clear_failed_load is what resets it.
    _load_generation += 1;
    _rotation_check_serial += 1;
    _rotation_check_in_flight = false;
    _rotation_retry_timer->stop();
    _pending_filepath.reset();
    _loaded_filepath.reset();
    _start_pending = false;
    _position = 0.0;
    _paused = true;
    _mpv->command_async(QVariantList{QStringLiteral("stop")});
}

void Player::on_pos_changed(double pos)
{
    // A NaN or infinite report leaves the last good position in place, and a small negative one
    // such as -0.02 becomes 0.
    if (std::isfinite(pos)) {
        _position = std::max(0.0, pos);
    }
}

void Player::on_eof_reached(bool reached)
{
    if (reached) {
        emit eof_reached(this);
    }
}

void Player::on_playback_restart()
{
    // The first frame after a load or seek is another moment at which the picture parameters may
    // have become readable, so the orientation check gets a chance here too.
    if (media_file && _enable_video) {
        on_video_reconfigured();
    }
    // mpv restarts playback once a loaded file has its first frame; a restart before the file
    // of the latest load opened belongs to an earlier seek.
    const bool loaded = _start_pending && _loaded_filepath;
    if (loaded) {
        // Cleared on the first restart after the file has opened, so listeners get true once per
        // load and false for the restarts that later seeks cause.
        _start_pending = false;
    }
    if (media_file) {
        emit playback_restarted(this, loaded);
    }
}

// ---- Volume, mute and the audio graph ---------------------------------------------------------

void Player::set_volume(double volume)
{
    // Keeps the converted value, not the argument, so restore_fallback_playback_state can write
    // _volume straight to mpv without converting it again.
    _volume = volume_percent(volume);
    _mpv->set_property_async(QStringLiteral("volume"), _volume);
}

void Player::update_volume(double volume)
{
    if (_enable_video) {
        // A volume of 0 only changes the icon; the mute property stays as apply_mute last wrote
        // it.
        set_mute_volume_icon(volume == 0);
    }
    set_volume(volume);
}

void Player::set_mute_volume_icon(bool mute)
{
    if (!_enable_video) {
        return;
    }
    _volume_btn->setIcon(QIcon(mute ? QStringLiteral(":/images/play_voice_no_n.png")
                                    : QStringLiteral(":/images/play_voice_n.png")));
}

// There are two separate reasons for silence: _mute comes from the caller, _track_mute from the
// audio graph. Either one mutes, so a change to one must go through here in order not to undo the
// other.
void Player::apply_mute()
{
    _mpv->set_property_async(QStringLiteral("mute"), _mute || _track_mute);
}

// Returns the graph and whether the tracks call for mute. With no file it is an empty graph
// without mute; for a segment that plays its picture only, an empty graph with mute.
std::pair<QString, bool> Player::make_audio_filter(const TrackOptions* track_options) const
{
    if (!media_file) {
        return {QString(), false};
    }
    if (plays_picture_only()) {
        return {QString(), true};
    }
    QList<int> ids = _playable_audio_track_ids.value_or(QList<int>{});
    // A segment tied to one track keeps just that one: playable IDs 1, 2, 3 with audio_track_id 2
    // leave 2. If that track is not playable, the list becomes empty and no other track takes its
    // place.
    if (media_file->audio_track_id) {
        QList<int> narrowed;
        for (int id : ids) {
            if (id == *media_file->audio_track_id) {
                narrowed.append(id);
            }
        }
        ids = narrowed;
    }
    // The leading "::" is needed, because inside the class the plain name means this method.
    return ::make_audio_filter(media_file->filepath, track_options, ids);
}

// media_file must be set, since it is read without a test. The options are copied, so the caller's
// pointer need not stay valid after the call; nullptr clears the stored ones.
void Player::prepare_audio_filter(const TrackOptions* track_options)
{
    if (track_options != nullptr) {
        _track_options = *track_options;
    } else {
        _track_options.reset();
    }
    const QString path = media_file->filepath;
    _audio_filter_filepath = path;
    const AudioTrackClasses classes = classify_audio_tracks(
        media_file->media_info ? media_file->media_info->audioTracks : std::vector<AudioTrack>{});
    // Set even when the list is empty. A value here means that tracks have been classified, and
    // apply_audio_filter does nothing until then.
    _playable_audio_track_ids = classes.playable_ids;
    QList<int> skipped;
    for (const UnavailableAudioTrack& track : classes.unavailable_tracks) {
        app_log::logger()->warn(
            "audio playback track skipped: path={}, aid={}, codec={}, channels={}, "
            "reason=SDK_AUDIO_DECODER_UNAVAILABLE",
            s(path), track.id, track.codec.isEmpty() ? std::string("<empty>") : s(track.codec), track.channels);
        skipped.append(track.id);
    }
    app_log::info("audio playback tracks: path={}, playable_aids={}, skipped_aids={}", s(path),
                  ids_text(classes.playable_ids), ids_text(skipped));
    // Only stored here. The graph reaches mpv as an option of the next loadfile, so this has to
    // run before loadfile_async, while the mute flag is written at once.
    std::tie(_lavfi_complex, _track_mute) = make_audio_filter(_track_options ? &*_track_options : nullptr);
    apply_mute();
    app_log::info("audio playback filter prepared: path={}, graph={}", s(path),
                  _lavfi_complex.isEmpty() ? std::string("<disabled>") : s(_lavfi_complex));
}

// False during a load, because loadfile_async empties _loaded_filepath until the file has opened.
bool Player::is_audio_filter_file_loaded() const
{
    return media_file && _audio_filter_filepath && _loaded_filepath &&
           same_file(*_audio_filter_filepath, *_loaded_filepath);
}

// Builds the graph again from the stored options. Mute can change while the graph stays the same,
// so it is written before the comparison; an unchanged graph then costs no reload.
void Player::apply_audio_filter()
{
    if (!_playable_audio_track_ids) {
        return;
    }
    QString graph;
    std::tie(graph, _track_mute) = make_audio_filter(_track_options ? &*_track_options : nullptr);
    apply_mute();
    if (graph == _lavfi_complex) {
        return;
    }
    _lavfi_complex = graph;
    const std::string path = s(_audio_filter_filepath);
    app_log::info("audio playback filter changed: path={}, graph={}", path,
                  graph.isEmpty() ? std::string("<disabled>") : s(graph));
    // The graph is a per-file option, so a change needs the open file loaded again from its
    // current position. If the file is not open, the new graph just stays in _lavfi_complex, where
    // the next loadfile_async picks it up.
    if (is_audio_filter_file_loaded()) {
        app_log::info("audio playback filter reload: path={}, position={}", path, s(real_text(current_time())));
        loadfile_async(*_audio_filter_filepath, current_time());
    }
}

void Player::update_track_options(const TrackOptions* track_options)
{
    // Without a file the options are dropped, not kept for later: each play call brings its own.
    if (!media_file) {
        return;
    }
    if (track_options != nullptr) {
        _track_options = *track_options;
    } else {
        _track_options.reset();
    }
    apply_audio_filter();
}

// ---- Asynchronous property reads --------------------------------------------------------------

void Player::request_mpv_properties(const PropertyValues& properties,
                                    std::function<void(const PropertyValues&)> callback)
{
    // Takes names with default values and calls back once, after the last reply. A property that
    // cannot be read keeps its default, so the callback always finds each name it asked for. The
    // group remembers the load generation it was made in.
    auto group = std::make_shared<PropertyRequestGroup>();
    group->callback = std::move(callback);
    group->generation = _load_generation;
    group->values = properties;
    // Every id is registered before the first read goes out, so that a read refused at once
    // cannot complete the group early.
    std::vector<std::pair<quint64, QString>> issued;
    for (const auto& [name, value] : properties) {
        const quint64 id = ++_property_request_id;
        group->pending.insert(id);
        _property_requests[id] = {group, name};
        issued.emplace_back(id, name);
    }
    for (const auto& [id, name] : issued) {
        const int result = _mpv->get_property_async(name, id);
        // A negative result means that mpv refused the read and no reply will follow. It is
        // answered by hand here, or the group would wait forever.
        if (result < 0) {
            on_mpv_property_reply(id, QVariant(), result);
        }
    }
    // Tested after the loop, because refused reads may already have emptied the table, and a
    // callback run from there may have added new requests.
    if (!_property_requests.empty()) {
        _property_reply_timer->start();
    }
}

void Player::poll_mpv_property_replies()
{
    // The IDs are copied first: handling a reply erases entries, and its callback may add some,
    // which would upset a loop over the table itself.
    std::vector<quint64> ids;
    for (const auto& entry : _property_requests) {
        ids.push_back(entry.first);
    }
    for (quint64 id : ids) {
        const QMap<QString, QVariant> reply = _mpv->take_property_reply(id);
        // An empty map means that no reply has come yet; the ID stays and is asked again at the
        // next tick.
        if (reply.isEmpty()) {
            continue;
        }
        on_mpv_property_reply(id, reply.value(QStringLiteral("value")),
                              reply.contains(QStringLiteral("error")) ? reply.value(QStringLiteral("error")).toInt() : -1);
    }
    if (_property_requests.empty()) {
        _property_reply_timer->stop();
    }
}

void Player::on_mpv_property_reply(quint64 request_id, const QVariant& value, int error)
{
    const auto found = _property_requests.find(request_id);
    if (found == _property_requests.end()) {
        return;
    }
    // Copied, not referenced, because the next line erases the entry they come from. The shared
    // pointer keeps the group alive until its last reply.
    const auto [group, name] = found->second;
    _property_requests.erase(found);
    if (error >= 0) {
        for (auto& entry : group->values) {
            if (entry.first == name) {
                entry.second = value;
            }
        }
    } else if (!(error == MPV_ERROR_PROPERTY_UNAVAILABLE && name == QLatin1String("video-out-params"))) {
        // An unavailable video-out-params is left out of the log: mpv has none until a picture is
        // being output, so the orientation check meets this routinely.
        app_log::logger()->debug("read mpv property {} failed asynchronously: {}", s(name), error);
    }
    group->pending.erase(request_id);
    if (!group->pending.empty()) {
        return;
    }
    // A group from before the latest load or stop ends silently here, as does one whose callback
    // clear_failed_load has removed.
    if (group->generation != _load_generation || !group->callback) {
        return;
    }
    const auto callback = group->callback;
    callback(group->values);
}

// ---- Loading ----------------------------------------------------------------------------------

void Player::loadfile_async(const QString& filepath, std::optional<double> start)
{
    // All loads go through here, including reloads for a new audio graph and for the rotation
    // fallback, so each gets a new generation and a fresh set of rotation attempts.
    // _rotation_stage is kept on purpose: on_file_loaded reads from it what kind of load this was.
    _load_generation += 1;
    _pending_filepath = filepath;
    _loaded_filepath.reset();
    _start_pending = true;
    _rotation_check_serial += 1;
    _rotation_check_attempts = 0;
    _rotation_check_in_flight = false;
    _rotation_retry_timer->stop();
    // mpv counts a negative start from the end of the file: the load starts where the
    // position says, at 0 or later.
    const double clamped = start && std::isfinite(*start) ? std::max(0.0, *start) : 0.0;
    _position = clamped;
    // Keeps "no start given" apart from "start at 0" for the command: -3 or NaN is sent as 0,
    // while an absent start stays absent.
    const std::optional<double> sent_start = start ? std::optional<double>(clamped) : std::nullopt;

    QVariantMap file_options{{QStringLiteral("lavfi-complex"), _lavfi_complex}};
    _loading_lavfi_complex = _lavfi_complex;
    // mpv times a picture by the file's audio even when muted, and starts that audio after an
    // unpause only once the picture has passed the audio's first sample: a sample that rounds a
    // hair past its frame waits for the next frame, and the picture then runs a frame late for
    // as long as it plays. Without an audio track the picture runs by the system clock.
    if (plays_picture_only()) {
        file_options.insert(QStringLiteral("aid"), QStringLiteral("no"));
    }
    if (_enable_video && (_display_rotation == 90 || _display_rotation == 270)) {
        // Sent as an option of this one file, so it does not carry over to a later file without a
        // quarter turn.
        file_options.insert(QStringLiteral("cscale"), QStringLiteral("bilinear"));
    }
    // The place of the options in the loadfile command depends on the mpv build, so the first load
    // asks and waits. If another load or a stop comes before the answer, the generation has
    // changed and this load is never sent.
    if (!_loadfile_supports_playlist_index) {
        request_mpv_properties({{QStringLiteral("command-list"), QVariantList{}},
                                {QStringLiteral("mpv-version"), QStringLiteral("unknown")}},
                               [this, filepath, sent_start, file_options](const PropertyValues& values) {
                                   finish_loadfile_capability_check(filepath, sent_start, file_options, values);
                               });
        return;
    }
    send_loadfile_async(filepath, sent_start, file_options);
}

void Player::finish_loadfile_capability_check(const QString& filepath, std::optional<double> start,
                                              const QVariantMap& file_options, const PropertyValues& properties)
{
    std::optional<bool> supports =
        loadfile_supports_playlist_index(property_value(properties, QStringLiteral("command-list")));
    const std::string version = s(property_value(properties, QStringLiteral("mpv-version")));
    // With no usable signature the shorter form is assumed. The answer is stored either way, so
    // the question is not asked again for later loads.
    if (!supports) {
        supports = false;
        app_log::error("mpv loadfile signature unavailable: mpv={}, fallback=legacy", version);
    } else {
        app_log::info("mpv loadfile signature: mpv={}, signature={}", version,
                      *supports ? "url/flags/index/options" : "url/flags/options");
    }
    _loadfile_supports_playlist_index = supports;
    send_loadfile_async(filepath, start, file_options);
}

void Player::send_loadfile_async(const QString& filepath, std::optional<double> start, const QVariantMap& file_options)
{
    // The mpv side of the graph option: FFmpeg 5 refuses a graph that ends in ";".
    QVariantMap options = file_options;
    QString graph = options.value(QStringLiteral("lavfi-complex")).toString();
    // Only the copy being sent loses the ";". _lavfi_complex keeps the graph as it was built, so
    // apply_audio_filter compares like with like.
    if (graph.endsWith(QLatin1Char(';'))) {
        graph.chop(1);
        options.insert(QStringLiteral("lavfi-complex"), graph);
    }
    _mpv->command_async(loadfile_command(filepath, start, options, _loadfile_supports_playlist_index.value_or(false)));
}

// ---- Failed loads -----------------------------------------------------------------------------

void Player::on_playback_error(qint64 playlist_entry_id, int error)
{
    if (!media_file) {
        return;
    }
    // The error may belong to an entry that a newer load has already replaced, so the playlist is
    // read before anything is cleared.
    request_mpv_properties({{QStringLiteral("playlist"), QVariant()}},
                           [this, playlist_entry_id, error](const PropertyValues& values) {
                               finish_playback_error_check(playlist_entry_id, error,
                                                           property_value(values, QStringLiteral("playlist")));
                           });
}

void Player::finish_playback_error_check(qint64 playlist_entry_id, int error, const QVariant& playlist)
{
    if (!media_file || playlist.metaType().id() != QMetaType::QVariantList) {
        return;
    }
    const QVariantList entries = playlist.toList();
    if (entries.size() != 1 || entries.first().metaType().id() != QMetaType::QVariantMap) {
        return;
    }
    const QVariant id = entries.first().toMap().value(QStringLiteral("id"));
    // Only the entry now in the playlist counts. If entry 7 failed but the playlist holds entry 8,
    // the failure belongs to an earlier file and is ignored.
    if (!id.isValid() || id.toLongLong() != playlist_entry_id) {
        return;
    }
    // A copy is needed: clear_failed_load resets media_file and still uses the path afterwards for
    // its log line.
    const QString filepath = media_file->filepath;
    app_log::error("native media playback failed: path={}, entry={}, error={}", s(filepath), playlist_entry_id, error);
    clear_failed_load(filepath);
    // Sent last, so listeners find the lane already empty and may start another file from the
    // slot.
    emit playback_failed(this);
}

void Player::clear_failed_load(const QString& filepath)
{
    media_file.reset();
    _rotation_filepath.reset();
    _rotation_stage = QStringLiteral("idle");
    _fallback_playback_state.reset();
    _audio_filter_filepath.reset();
    _playable_audio_track_ids.reset();
    _track_options.reset();
    _lavfi_complex.clear();
    _track_mute = false;
    // Only the callbacks go. The entries stay, so late replies are still collected from the lane
    // and removed from the table in the normal way.
    for (auto& entry : _property_requests) {
        entry.second.first->callback = nullptr;
    }
    // A failing stop is logged and not passed on, so that it does not hide the load failure the
    // caller is already dealing with.
    try {
        stop_async();
    } catch (const std::exception& failure) {
        app_log::error_with_trace("stop failed media load: path=" + s(filepath), failure.what());
    }
}

// ---- Rotation correction ----------------------------------------------------------------------

QString Player::rotation_path() const
{
    return _rotation_filepath.value_or(QString());
}

void Player::reset_video_rotation(const MediaFile& file)
{
    _rotation_filepath = file.filepath;
    _rotation_stage = QStringLiteral("waiting");
    _rotation_fallback_used = false;
    _rotation_correction = 0;
    _fallback_playback_state.reset();
    // The first video track alone decides orientation and decoder mode. Without one, rotation and
    // sizes are 0.
    const VideoTrack* track =
        file.media_info && !file.media_info->videoTracks.empty() ? &file.media_info->videoTracks.front() : nullptr;
    _display_rotation = track ? normalize_rotation(track->displayRotation) : 0;
    _encoded_width = track ? track->videoWidth : 0;
    _encoded_height = track ? track->videoHeight : 0;
    // A display size of 0 means "same as encoded": 1920x1080 with displayWidth 0 and displayHeight
    // 0 gives a display size of 1920x1080.
    _display_width = track ? (track->displayWidth != 0 ? track->displayWidth : _encoded_width) : 0;
    _display_height = track ? (track->displayHeight != 0 ? track->displayHeight : _encoded_height) : 0;
    _rotation_mismatch_count = 0;
    const HwdecPolicy policy = video_hwdec_policy(track, file.media_info.get());
    _preferred_hwdec = policy.hwdec;
    // mpv keeps this property from file to file, so the last file's correction has to be undone.
    // It also has to match _rotation_correction, which was just set to 0.
    _mpv->set_property_async(QStringLiteral("video-rotate"), 0);
    set_hwdec(_preferred_hwdec);
    // The fallback filter would also turn the next file. A failed removal is only logged, so that
    // it does not stop the new file from loading.
    if (_rotation_filter_active) {
        try {
            _mpv->command_async(QVariantList{QStringLiteral("vf"), QStringLiteral("remove"),
                                             QStringLiteral("@sync-rotation")});
        } catch (const std::exception& failure) {
            app_log::logger()->debug("remove video rotation fallback filter: {}", failure.what());
        }
        _rotation_filter_active = false;
    }
    app_log::info("video import orientation: path={}, encoded={}x{}, display={}x{}, sdk_rotation={} clockwise",
                  s(file.filepath), _encoded_width, _encoded_height, _display_width, _display_height,
                  _display_rotation);
    if (_preferred_hwdec == SOFTWARE_HWDEC) {
        app_log::info("video hardware decoding disabled: path={}, codec={}, profile={}, reason={}", s(file.filepath),
                      track ? track->codecName : std::string("None"),
                      policy.profile ? std::to_string(*policy.profile) : std::string("None"), s(policy.reason));
    }
}

void Player::set_hwdec(const QString& value)
{
    if (value == _configured_hwdec) {
        return;
    }
    _mpv->set_property_async(QStringLiteral("hwdec"), value);
    // Recorded after the write, so if the write throws, the next call tries again instead of
    // taking the mode as set.
    _configured_hwdec = value;
}

// Guards each step of the orientation check: false on a sound lane, while a load is under way, and
// when the open file is not the one whose rotation was set up.
bool Player::is_rotation_file_loaded() const
{
    if (!_enable_video || !_rotation_filepath || _rotation_filepath->isEmpty() || !_loaded_filepath ||
        _loaded_filepath->isEmpty()) {
        return false;
    }
    return same_file(*_rotation_filepath, *_loaded_filepath);
}

void Player::on_file_loaded()
{
    // The event carries no path, so the file asked for last is taken as the one that opened.
    _loaded_filepath = _pending_filepath;
    if (reload_stale_audio_filter()) {
        return;
    }
    if (!is_rotation_file_loaded()) {
        return;
    }
    if (_rotation_stage == QLatin1String("fallback_loading")) {
        // The stage has to move on before the check below, because on_video_reconfigured ignores
        // "fallback_loading".
        _rotation_stage = QStringLiteral("fallback_validating");
        restore_fallback_playback_state();
    }
    if (_rotation_stage == QLatin1String("waiting") || _rotation_stage == QLatin1String("corrected") ||
        _rotation_stage == QLatin1String("fallback_validating")) {
        on_video_reconfigured();
    }
}

void Player::on_video_reconfigured()
{
    if (!is_rotation_file_loaded()) {
        return;
    }
    if (_rotation_stage == QLatin1String("idle") || _rotation_stage == QLatin1String("fallback_loading")) {
        return;
    }
    // One check at a time. Events that arrive during a read are dropped, and the running check
    // schedules its own retry if it needs one.
    if (_rotation_check_in_flight) {
        return;
    }
    // Attempts are counted over the whole load and set back to 0 by loadfile_async. When they run
    // out, the stage becomes "stable" and the picture is left as it is.
    if (_rotation_check_attempts >= MPV_PROPERTY_MAX_RETRIES) {
        app_log::error("video orientation property retries exhausted: path={}", s(rotation_path()));
        _rotation_stage = QStringLiteral("stable");
        return;
    }
    _rotation_check_attempts += 1;
    _rotation_check_serial += 1;
    _rotation_check_in_flight = true;
    // Captured by the callback, so a result that arrives after a load or stop has raised the
    // serial is recognised as old.
    const int serial = _rotation_check_serial;
    request_mpv_properties({{QStringLiteral("video-dec-params"), QVariantMap{}},
                            {QStringLiteral("video-out-params"), QVariantMap{}},
                            {QStringLiteral("hwdec-current"), QStringLiteral("none")},
                            {QStringLiteral("mpv-version"), QStringLiteral("unknown")}},
                           [this, serial](const PropertyValues& values) {
                               finish_video_orientation_check(serial, values);
                           });
}

void Player::finish_video_orientation_check(int check_serial, const PropertyValues& properties)
{
    // Returns before touching _rotation_check_in_flight, since that flag may already belong to a
    // newer check.
    if (check_serial != _rotation_check_serial) {
        return;
    }
    _rotation_check_in_flight = false;
    if (!is_rotation_file_loaded() || _rotation_stage == QLatin1String("idle") ||
        _rotation_stage == QLatin1String("fallback_loading")) {
        return;
    }
    const std::string path = s(rotation_path());

    const QVariantMap decode_params = params_map(property_value(properties, QStringLiteral("video-dec-params")));
    // Right after a load mpv may still report the previous picture or none at all. A decoder size
    // that differs from the encoded one is therefore read as "too early" and tried again, not as a
    // wrong rotation.
    if (!video_params_match_current_file(decode_params)) {
        app_log::logger()->trace(
            "video orientation decoder params not ready for current file: path={}, decoded={}x{}, expected={}x{}", path,
            s(decode_params.value("w")), s(decode_params.value("h")), _encoded_width, _encoded_height);
        schedule_video_orientation_retry();
        return;
    }
    const int decoded_rotation = normalize_rotation(decode_params.value(QStringLiteral("rotate"), 0));
    const int correction = rotation_correction(_display_rotation, decoded_rotation);

    if (!_rotation_fallback_used) {
        // A new correction is applied only from these two stages. For a turned file the usual path
        // is "waiting", "correction_pending", then "corrected" at the next check, and "stable"
        // once the output matches.
        const bool settled = _rotation_stage == QLatin1String("waiting") || _rotation_stage == QLatin1String("stable");
        if (settled && correction != _rotation_correction) {
            _rotation_correction = correction;
            _rotation_stage = QStringLiteral("correction_pending");
            _mpv->set_property_async(QStringLiteral("video-rotate"), correction);
            app_log::info(
                "video rotation correction applied: path={}, sdk_rotation={}, decoded_rotation={}, correction={}", path,
                _display_rotation, decoded_rotation, correction);
            _rotation_mismatch_count = 0;
            // The output parameters in this reply were read before the new rotation was set, so
            // they are not judged; the retry reads them again.
            schedule_video_orientation_retry();
            return;
        }
        if (_rotation_stage == QLatin1String("waiting") || _rotation_stage == QLatin1String("correction_pending")) {
            _rotation_stage = QStringLiteral("corrected");
        }
    }

    const QVariantMap output_params = params_map(property_value(properties, QStringLiteral("video-out-params")));
    // The output may be reported in encoded or in display size. For a file encoded as 1920x1080
    // and shown as 1080x1920, both pairs count as the current file.
    if (!video_params_match_current_file(output_params, true)) {
        app_log::logger()->trace(
            "video orientation output params not ready for current file: path={}, output_source={}x{}, "
            "encoded={}x{}, display={}x{}",
            path, s(output_params.value("w")), s(output_params.value("h")), _encoded_width, _encoded_height,
            _display_width, _display_height);
        schedule_video_orientation_retry();
        return;
    }
    const QVariant output_width = output_params.value(QStringLiteral("dw"));
    const QVariant output_height = output_params.value(QStringLiteral("dh"));
    const int output_rotation = normalize_rotation(output_params.value(QStringLiteral("rotate"), 0));
    if (!positive_number(output_width) || !positive_number(output_height)) {
        app_log::logger()->trace("video orientation output dimensions not ready: path={}", path);
        schedule_video_orientation_retry();
        return;
    }
    const bool matches =
        orientation_matches(_display_width, _display_height, output_width, output_height, output_rotation);
    app_log::info(
        "video orientation check: path={}, mpv={}, sdk_rotation={}, decoded_rotation={}, correction={}, "
        "output={}x{}@{}, display={}x{}, hwdec={}, fallback={}, matches={}",
        path, s(property_value(properties, QStringLiteral("mpv-version"))), _display_rotation, decoded_rotation,
        correction, s(output_width), s(output_height), output_rotation, _display_width, _display_height,
        s(property_value(properties, QStringLiteral("hwdec-current"))), s(_rotation_fallback_used), s(matches));
    if (matches) {
        _rotation_mismatch_count = 0;
        _rotation_stage = QStringLiteral("stable");
        return;
    }
    // One mismatch may just be a picture still being set up, so a second one has to confirm it.
    // The count is not cleared for the fallback reload: it stands at 2 then, and the first
    // mismatch afterwards makes 3 and settles the matter.
    _rotation_mismatch_count += 1;
    if (_rotation_mismatch_count < 2) {
        app_log::logger()->debug("video orientation mismatch pending confirmation: path={}", path);
        schedule_video_orientation_retry();
        return;
    }
    // The fallback is tried once per file. Without this test a file that cannot be matched would
    // reload again and again.
    if (_rotation_fallback_used) {
        _rotation_stage = QStringLiteral("stable");
        app_log::error("video rotation fallback validation failed: path={}, output={}x{}, expected={}x{}", path,
                       s(output_width), s(output_height), _display_width, _display_height);
        return;
    }
    activate_video_rotation_fallback();
}

bool Player::video_params_match_current_file(const QVariantMap& params, bool allow_display_dimensions) const
{
    const auto w = integer_of(params.value(QStringLiteral("w")));
    const auto h = integer_of(params.value(QStringLiteral("h")));
    if (!w || !h) {
        return false;
    }
    if (*w == _encoded_width && *h == _encoded_height) {
        return true;
    }
    return allow_display_dimensions && *w == _display_width && *h == _display_height;
}

void Player::schedule_video_orientation_retry()
{
    // A running timer is not started again, so frequent events cannot keep pushing the retry back.
    if (_rotation_check_attempts >= MPV_PROPERTY_MAX_RETRIES || _rotation_retry_timer->isActive()) {
        return;
    }
    _rotation_retry_timer->start(MPV_PROPERTY_RETRY_INTERVAL_MS);
}

void Player::activate_video_rotation_fallback()
{
    _rotation_fallback_used = true;
    _rotation_stage = QStringLiteral("fallback_loading");
    // Saved before the reload, since loadfile_async sets _position anew. The other entries are
    // refreshed when the file has opened.
    _fallback_playback_state = QVariantMap{{QStringLiteral("position"), current_time()},
                                           {QStringLiteral("pause"), _paused},
                                           {QStringLiteral("mute"), _mute},
                                           {QStringLiteral("volume"), _volume}};
    // "no" turns off mpv's own rotation as well, including the one from the file's metadata. The
    // filter is therefore given the full display rotation and not just the missing part.
    _mpv->set_property_async(QStringLiteral("video-rotate"), QStringLiteral("no"));
    // Video filters that work on the CPU need frames in system memory, which the copying decoder
    // modes provide. A file already set to software decoding stays with it.
    const QString mode = _preferred_hwdec == SOFTWARE_HWDEC ? SOFTWARE_HWDEC : QStringLiteral("auto-copy-safe");
    set_hwdec(mode);
    const std::optional<QString> filter = fallback_filter(_display_rotation);
    if (filter) {
        _mpv->command_async(QVariantList{QStringLiteral("vf"), QStringLiteral("add"), *filter});
        // Tells reset_video_rotation to remove the filter before the next picture file.
        _rotation_filter_active = true;
    }
    app_log::logger()->warn("video rotation fallback enabled: path={}, rotation={}, filter={}, hwdec={}, reload_count=1",
                            s(rotation_path()), _display_rotation, filter ? s(*filter) : std::string("none"), s(mode));
    loadfile_async(rotation_path(), current_time());
}

void Player::restore_fallback_playback_state()
{
    if (!_fallback_playback_state || _fallback_playback_state->isEmpty()) {
        return;
    }
    // A pause, volume or mute asked while the file reloaded is newer than the state saved when
    // the reload began: the saved state takes it from the lane's own fields before it is written
    // back, so that a pause pressed during the reload holds.
    QVariantMap& state = *_fallback_playback_state;
    state.insert(QStringLiteral("pause"), _paused);
    state.insert(QStringLiteral("mute"), _mute);
    state.insert(QStringLiteral("volume"), _volume);
    // Goes through apply_mute and not straight from _mute, so a mute required by the audio tracks
    // survives the reload. The position needs no write here, because the reload already started
    // from it.
    apply_mute();
    _mpv->set_property_async(QStringLiteral("volume"), _volume);
    _mpv->set_property_async(QStringLiteral("pause"), _paused);
}
