/*
 * Plays a synced timeline, or one file on its own, across one video lane and several audio lanes
 * by following a wall clock. Each tick reads the clock, retires lanes whose file is over, loads
 * files whose time has come and checks how far playing lanes have drifted. A lane that opens or
 * drifts is cued: paused, sought ahead of the clock and released when the clock gets there. Jumps
 * and frame steps pause first, set the clock, then load and seek the lanes. The slider's maximum
 * holds the timeline length, so its range must be set before time is clamped against it.
 */
#include "player/player_sync_manager.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QSlider>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <system_error>

#include "app_log.h"
#include "common/configuration_manager.h"
#include "components/button.h"
#include "components/slider.h"
#include "player/player.h"
#include "player/volume_controller.h"
#include "utils.h"

namespace {

constexpr int TickMs = 10;
// Within this distance of the slider's maximum, the play button counts the timeline as finished
// and does nothing.
constexpr int EndToleranceMs = 5;
constexpr double SkipSeconds = 15;
constexpr const char* ResetTimecode = "00:00:00:000";
// A lane whose file opens while playing is held this far ahead of the clock, the margin
// doubling each time its seek lands too late.
constexpr double CueMarginSeconds = 0.1;
// With the margin doubling from 0.1 s, the four attempts reach 0.1, 0.2, 0.4 and 0.8 s ahead. A
// lane whose fourth seek still lands late is started where it is.
constexpr int CueAttempts = 4;
// A held lane started later than this after the clock passed its position is held again.
constexpr double LateStartSeconds = 0.02;
// A playing sound lane further than this from the clock (a frame at 25 fps) strays; a picture,
// which moves a frame at a time, strays past two of its frames.
constexpr double StraySeconds = 0.04;
// At 25 fps this allows 0.08 s, at 50 fps 0.04 s.
constexpr int StrayPictureFrames = 2;
// Ticks in a row a lane must stray before it is held again: one late position report is no
// stall. And a lane held again strays at most once in this long.
constexpr int StrayTicks = 5;
// Counted in timeline seconds, not wall time, since it is compared with the tick's current time.
constexpr double StrayHoldGapSeconds = 1.0;

// Halves to the even neighbour, as every rounding of the transport does.
double round_even(double value)
{
    // Uses the current rounding mode, which is half to even by default: 2.5 gives 2 and 3.5 gives
    // 4.
    return std::nearbyint(value);
}

}  // namespace

// Rounds to whole milliseconds by way of decimal text. 0.0005 is stored slightly above its decimal
// value, so it becomes 0.001, where rounding the scaled 0.5 to even would give 0. Infinities and
// NaN come back unchanged.
double PlayerSyncManager::round_ms(double seconds)
{
    // Scaling by 1000 first would round twice: 0.0005 times 1000 is stored as exactly 0.5.
    // The fixed form with three decimals is rounded from the exact binary value.
    if (!std::isfinite(seconds))
        return seconds;
    // A sign, 309 digits, the point and three decimals take 314 characters, so no finite double
    // overflows the buffer.
    char digits[400];  // the largest double has 309 digits before the point
    const std::to_chars_result written =
        std::to_chars(std::begin(digits), std::end(digits), seconds, std::chars_format::fixed, 3);
    double rounded = seconds;
    // If the text could not be written, the unrounded input is returned.
    if (written.ec == std::errc())
        std::from_chars(digits, written.ptr, rounded);
    return rounded;
}

PlayerSyncManager::PlayerSyncManager(Player* video_player, QObject* parent)
    : QObject(parent), video_player(video_player)
{
    connect(&_timer, &QTimer::timeout, this, &PlayerSyncManager::on_tick);
    connect(video_player, &Player::playback_failed, this, &PlayerSyncManager::on_playback_failed);
    connect(video_player, &Player::playback_restarted, this, &PlayerSyncManager::on_lane_restarted);
    SyncSdkWrapper* bridge = sdk();
    connect(bridge, &SyncSdkWrapper::sync_succeed, this, &PlayerSyncManager::on_sync_succeed);
    // Qt emits sliderMoved while the handle is held down, so the slider writes of normal playback
    // do not come back here as jumps.
    connect(video_player->total_slider(), &QSlider::sliderMoved, this, &PlayerSyncManager::on_total_slider_moved);
    connect(video_player->total_slider(), &QSlider::sliderPressed, this, &PlayerSyncManager::on_total_slider_pressed);
    connect(video_player->play_btn(), &QAbstractButton::clicked, this, [this] { toggle_play_pause(); });
    connect(video_player->forward_btn(), &QAbstractButton::clicked, this, [this] { fast_forward(); });
    connect(video_player->backward_btn(), &QAbstractButton::clicked, this, [this] { fast_backward(); });
    connect(video_player->volume_btn(), &QAbstractButton::clicked, this, [this] { show_volume_controller(); });
    connect(bridge, &SyncSdkWrapper::offset_changed, this, &PlayerSyncManager::on_offset_changed);
    connect(bridge, &SyncSdkWrapper::track_options_changed, this, &PlayerSyncManager::on_track_options_changed);
    connect(bridge, &SyncSdkWrapper::file_removed, this, &PlayerSyncManager::on_file_removed);
    connect(bridge, &SyncSdkWrapper::sync_info_reseted, this, &PlayerSyncManager::on_sync_info_reset);
}

// No failure leaves a slot or the tick: it is logged and the handler ends there.
template <class Body>
void PlayerSyncManager::guarded(const char* what, Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        app_log::error_with_trace(std::string("playback ") + what + " failed", error.what());
    } catch (...) {
        app_log::error_with_trace(std::string("playback ") + what + " failed", "unknown error");
    }
}

// ---- state and clock -------------------------------------------------------------------------

double PlayerSyncManager::wall_clock()
{
    // The steady clock never steps back when the system time is changed. Its epoch means nothing,
    // so use the result in differences alone.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

QSlider* PlayerSyncManager::total_slider() const
{
    return video_player->total_slider();
}

// The video lane comes first, then the audio lanes in track order. The list is a copy, so a loop
// over it stays valid when a lane is added on the way.
std::vector<Player*> PlayerSyncManager::players() const
{
    std::vector<Player*> all{video_player};
    all.insert(all.end(), audio_players.begin(), audio_players.end());
    return all;
}

// Returns the single file's group in single file mode, otherwise the groups of the sync result,
// built on first use and cached until reset() drops them. The reference points into those members,
// so a caller that may trigger a reset must copy the vector or hold the GroupPtr.
const std::vector<GroupPtr>& PlayerSyncManager::groups()
{
    static const std::vector<GroupPtr> none;
    if (_single_file)
        return _single_groups;
    const SyncInfoPtr info = sdk()->sync_info();
    if (!info)
        return none;
    // An empty list does not count as cached and is built again on the next call.
    if (!_groups || _groups->empty()) {
        // Sorting works on a copy, which leaves the order inside the sync result alone. Start
        // order matters to current_group, which takes the first match, and to
        // switch_to_all_groups_mode, which takes the last group's end as the timeline's end.
        std::vector<std::shared_ptr<LayoutGroup>> layout(info->layoutGroups.begin(), info->layoutGroups.end());
        std::stable_sort(layout.begin(), layout.end(),
                         [](const auto& a, const auto& b) { return a->startPos < b->startPos; });
        std::vector<GroupPtr> built;
        for (const auto& group : layout)
            built.push_back(Group::from_sync_group(*group, sdk()->sync_segments()));
        _groups = std::move(built);
    }
    return *_groups;
}

// Folds the stretch already played into the offset and starts a new one, so time spent paused is
// not counted. With offset 4.0, start 100.0 and last tick 102.5, the offset becomes 6.5 and both
// stamps become now.
void PlayerSyncManager::start_timer()
{
    const double now = wall_clock();
    _offset_time += _current_time - _start_time;
    _start_time = now;
    _current_time = now;
    _timer.start(TickMs);
}

// The clock fields stay as the last tick left them, so current_time() stands still from here until
// start_timer() or update_current_time().
void PlayerSyncManager::stop_timer()
{
    _timer.stop();
}

// The slider counts milliseconds: a maximum of 90500 is 90.5 s. The length is stored nowhere else,
// so changing the range changes every clamp below.
double PlayerSyncManager::duration() const
{
    return total_slider()->maximum() / 1000.0;
}

// The time as of the last tick, not of this instant. All decisions within one tick therefore see
// the same value.
double PlayerSyncManager::current_time() const
{
    return clamped_to_timeline(_offset_time + (_current_time - _start_time) + _single_group_offset_time);
}

// Reads the clock afresh while the timer runs, because the tick's time can be 10 ms old or more on
// a busy thread, too coarse for placing and releasing a cue. While stopped it equals
// current_time().
double PlayerSyncManager::clock_now() const
{
    if (!_timer.isActive())
        return current_time();
    return clamped_to_timeline(_offset_time + (wall_clock() - _start_time) + _single_group_offset_time);
}

// The timeline runs from the single file's offset (0 in group mode) to that offset plus the
// duration.
double PlayerSyncManager::clamped_to_timeline(double time) const
{
    const double t = std::min(time, _single_group_offset_time + duration());
    return std::max(t, _single_group_offset_time);
}

// Moves the clock to a timeline position without starting or stopping it. The offset is stored
// relative to the single file's start: time 12 with a start of 10 stores 2 and puts the slider at
// 2000. Both stamps are set to now, or the old elapsed stretch would be added on top.
void PlayerSyncManager::update_current_time(double current_time)
{
    const double now = wall_clock();
    _offset_time = std::max(0.0, current_time - _single_group_offset_time);
    _start_time = now;
    _current_time = now;
    video_player->set_total_slider_value(_offset_time * 1000);
}

double PlayerSyncManager::bounded_time(double time) const
{
    const double t = std::max({0.0, _single_group_offset_time, time});
    return std::min(t, _single_group_offset_time + duration());
}

// Snaps to the nearest frame: 1.23 s at 25 fps is frame 30.75, so 31, so 1.24 s. The rate must not
// be zero, which current_fps() ensures.
double PlayerSyncManager::frame_aligned_time(double time, double fps)
{
    return round_even(time * fps) / fps;
}

// ---- timecode file, screens and pausing --------------------------------------------------------

bool PlayerSyncManager::plays_video(const MediaFile& file, double current_time) const
{
    // A video opened alone may have no entry in the video track options. Its time window alone
    // then decides, while any other file goes through should_play.
    if (_single_file && utils::is_video_file(file.filepath) &&
        !sdk()->track_options().video_tracks().count(file.filepath))
        return in_window(file.start_time, file.duration, current_time);
    return should_play(file, current_time, true);
}

// Picks the file whose timecode stands for the group: the first video that plays now, else the
// playing file with the highest frame rate, unless ignore_audio rules that out. The pointer leads
// into the group, so the group must outlive it.
const MediaFile* PlayerSyncManager::group_timecode_file(const Group& group, double current_time, bool ignore_audio)
{
    for (const MediaFile* file : group.video_files())
        if (plays_video(*file, current_time))
            return file;
    if (ignore_audio)
        return nullptr;
    const MediaFile* best = nullptr;
    double best_rate = 0;
    for (const MediaFile& file : group.files) {
        if (!should_play(file, current_time) || !file.media_info)
            continue;
        const double rate = sdk()->safe_media_fps(*file.media_info);
        // The strict comparison keeps the first file on a tie and passes over files with a rate of
        // 0, so the result can be null.
        if (rate > best_rate) {
            best = &file;
            best_rate = rate;
        }
    }
    return best;
}

Player* PlayerSyncManager::find_player_from_file(const MediaFile& media_file) const
{
    for (Player* player : players())
        if (same_segment(player->media_file, media_file))
            return player;
    return nullptr;
}

// Where groups overlap, the one that starts first wins. The shared pointer keeps the group alive
// while the caller uses files from it.
GroupPtr PlayerSyncManager::current_group(double current_time)
{
    for (const GroupPtr& group : groups())
        if (should_group_play(*group, current_time))
            return group;
    return nullptr;
}

bool PlayerSyncManager::should_group_play(const Group& group, double current_time) const
{
    if (_single_file)
        return should_play(group, current_time) && group.find_file(_single_file->filepath) != nullptr;
    return should_play(group, current_time);
}

// Falls back to 25 when no group plays, no file is found, the file has no media info or its rate
// is 0. Callers divide by the result, so it must never be 0.
double PlayerSyncManager::current_fps(double current_time)
{
    double fps = 25;
    if (const GroupPtr group = current_group(current_time)) {
        const MediaFile* file = group_timecode_file(*group, current_time);
        if (file && file->media_info)
            fps = file->media_info->preferredTimecodeFps();
    }
    return fps == 0 ? 25 : fps;
}

// Stands in when nothing plays at the asked time: the file that gives the first group its timecode
// at time 0. It can be null even when there are groups.
const MediaFile* PlayerSyncManager::minimum_timecode_file()
{
    const auto& all = groups();
    if (all.empty())
        return nullptr;
    return group_timecode_file(*all.front(), 0);
}

std::vector<GroupPtr> PlayerSyncManager::active_groups(double current_time)
{
    std::vector<GroupPtr> active;
    for (const GroupPtr& group : groups())
        if (should_group_play(*group, current_time))
            active.push_back(group);
    return active;
}

void PlayerSyncManager::set_timecode(double current_time, bool use_current_time_arg)
{
    show_timecode(active_groups(current_time), current_time, use_current_time_arg);
}

// Shows a position inside the timecode file. During playback it is the lane's own position. With
// use_current_time_arg set, or with no lane holding the file, it is worked out from the timeline:
// time 12 in a file starting at 10 with source_in 3 shows position 5. Callers set the flag after a
// seek, when the lane may still report its old position.
void PlayerSyncManager::show_timecode(const std::vector<GroupPtr>& active, double current_time,
                                      bool use_current_time_arg)
{
    const MediaFile* file = nullptr;
    for (const GroupPtr& group : active)
        if ((file = group_timecode_file(*group, current_time, false)))
            break;
    Player* player = file && !use_current_time_arg ? find_player_from_file(*file) : nullptr;
    double position = 0;
    if (player) {
        position = player->current_time();
    } else {
        // In a gap between files the label keeps counting relative to the first group's file.
        // Without one, the previous label stays.
        if (!file)
            file = minimum_timecode_file();
        if (!file)
            return;
        position = current_time - file->start_time + file->source_in;
    }
    if (!file->media_info)
        return;
    const std::string label =
        file->media_info->getPlaybackTimecodeString(position, static_cast<float>(sdk()->fps()));
    video_player->set_timecode(QString::fromStdString(label));
}

void PlayerSyncManager::auto_switch_screen(double current_time)
{
    switch_screen(active_groups(current_time), current_time);
}

// Chooses the screen from what should be playing, not from what the lanes have loaded. With
// several groups active, a match in a later group replaces that of an earlier one, and a video
// takes precedence over audio.
void PlayerSyncManager::switch_screen(const std::vector<GroupPtr>& active, double current_time)
{
    const MediaFile* video = nullptr;
    const MediaFile* audio = nullptr;
    for (const GroupPtr& group : active) {
        for (const MediaFile* file : group->video_files()) {
            if (plays_video(*file, current_time) && (!_single_file || *file == *_single_file)) {
                video = file;
                break;
            }
        }
        for (const MediaFile* file : group->audio_files()) {
            if (should_play(*file, current_time) && (!_single_file || *file == *_single_file)) {
                audio = file;
                break;
            }
        }
    }
    // Lower case makes the extension test ignore case. Files with these two extensions get the
    // black screen even though they count as video.
    const QString path = video ? video->filepath.toLower() : QString();
    if (path.endsWith(".r3d") || path.endsWith(".crm"))
        video_player->show_black_screen();
    else if (video)
        video_player->show_video_screen();
    else if (audio)
        video_player->show_audio_screen();
    else
        video_player->show_black_screen();
}

// The timeline position of the picture on show, which frame steps start from. It comes from the
// video's lane, which may be slightly off the clock. Without a current video or a lane holding it,
// the clock's time is used.
double PlayerSyncManager::player_current_time()
{
    const double t = current_time();
    const MediaFile* file = nullptr;
    if (_single_file) {
        file = _single_file;
    } else {
        const GroupPtr group = current_group(t);
        if (!group)
            return t;
        file = group_timecode_file(*group, t, true);
    }
    if (!file || !utils::is_video_file(file->filepath))
        return t;
    Player* player = find_player_from_file(*file);
    if (!player)
        return t;
    double result = round_ms(file->timeline_position(player->current_time()));
    result = std::min(result, file->start_time + file->duration);
    const double p = player->current_time();
    // Once the lane is at the file's end, or within 0.1 ms of it, its position no longer tells
    // where the timeline is, so the clock decides. With source_in 2 and duration 10, a lane at
    // 11.99995 counts as ended.
    const double end = file->source_in + file->duration;
    if (p >= end || std::abs(p - end) < 0.0001)
        result = current_time();
    return result;
}

double PlayerSyncManager::one_frame_offset_time(int direction)
{
    const double t = player_current_time();
    const double step = direction * (1 / current_fps(t));
    double next = round_ms(t + step);
    next = std::max({0.0, _single_group_offset_time, next});
    return std::min(next, _single_group_offset_time + duration());
}

// Stops the clock before the lanes and the label, so the label shows the time the clock stopped
// at. When already paused it returns at once, leaving lanes, cues and label untouched.
void PlayerSyncManager::pause(bool use_current_time)
{
    if (_paused)
        return;
    _paused = true;
    video_player->play_btn()->setChecked(false);
    stop_timer();
    _cues.clear();  // the lanes stand where the clock stops; the next play starts them together
    _opening_at_pause.clear();
    // Lanes still opening their file are noted here, because they will open at the position of
    // their load request, behind the stopped clock. on_lane_restarted uses the note to move them.
    for (Player* player : players()) {
        if (player->media_file && !player->is_ready())
            _opening_at_pause.insert(player);
        player->pause_async();
    }
    set_timecode(current_time(), use_current_time);
}

// ---- lanes ---------------------------------------------------------------------------------------

void PlayerSyncManager::clear_lane(Player* player)
{
    // The lane's records go together with its file. A release timer still running then finds no
    // cue and does nothing, and the next file in this lane starts with a fresh drift count.
    _cues.remove(player);
    _opening_at_pause.remove(player);
    _strays.remove(player);
    player->stop_async();
    player->media_file.reset();
}

// Adds the lanes still lacking and never removes one, so a lane's place in the vector stays the
// audio track index that audio_file_track_indices refers to.
void PlayerSyncManager::ensure_audio_players(int count)
{
    for (int i = static_cast<int>(audio_players.size()); i < count; ++i) {
        auto* player = new Player(video_player->parentWidget(), false, i);
        connect(player, &Player::eof_reached, this, &PlayerSyncManager::on_eof_reached);
        connect(player, &Player::playback_failed, this, &PlayerSyncManager::on_playback_failed);
        connect(player, &Player::playback_restarted, this, &PlayerSyncManager::on_lane_restarted);
        audio_players.push_back(player);
    }
}

Player* PlayerSyncManager::audio_player_at(int index)
{
    // A file may play before any sync result made its lane (alone, after a conflict).
    ensure_audio_players(index + 1);
    return audio_players[static_cast<size_t>(index)];
}

// The work of one tick. Lanes whose file is over are freed before new files load, because the next
// segment of a track uses the same lane. The drift check comes last, so it sees the loads this
// tick asked for.
void PlayerSyncManager::check_play()
{
    const double t = current_time();
    // Every tick: one pass over the groups, and only the few playing now are held.
    const std::vector<GroupPtr> active = active_groups(t);
    stop_inactive_players(t);
    for (const GroupPtr& group : active) {
        if (_single_file)
            play_file(*_single_file, t);
        else
            play_group(*group, t);
    }
    show_timecode(active, t, false);
    switch_screen(active, t);
    hold_stray_lanes(t);
}

bool PlayerSyncManager::starts_now(Player* player) const
{
    // A held lane starts when the clock reaches its cue. One still opening its file is held once
    // it has: started before, it would play from where it was loaded, behind the clock, until
    // then.
    return !_cues.contains(player) && player->is_ready();
}

// Counts, for each playing lane, the ticks in a row it is too far from the clock, and cues it
// again after five, about 50 ms. Lanes that are opening, held or paused do not count.
void PlayerSyncManager::hold_stray_lanes(double current_time)
{
    if (_paused)
        return;
    for (Player* player : players()) {
        // Only a lane that plays its opened file counts; one opening or held has no pace yet.
        if (!player->media_file || !starts_now(player) || player->is_paused() ||
            !should_play(*player->media_file, current_time)) {
            // The count starts over but held_at is kept, so a pause or a new cue does not shorten
            // the one second gap between holds.
            if (const auto watched = _strays.find(player); watched != _strays.end())
                watched->ticks = 0;
            continue;
        }
        const MediaFile& file = *player->media_file;
        const double skew = std::abs(file.timeline_position(player->current_time()) - current_time);
        const double rate = file.video_frame_rate();
        // The picture's limit follows its frame rate, since its position moves in whole frames.
        // Audio lanes, and a video without a known rate, use the fixed 0.04 s.
        const double allowed = player == video_player && rate > 0 ? StrayPictureFrames / rate : StraySeconds;
        Stray& stray = _strays[player];
        stray.ticks = skew > allowed ? stray.ticks + 1 : 0;
        // The count keeps growing during the gap, so a lane that strays throughout is held as soon
        // as the second has passed.
        if (stray.ticks < StrayTicks || current_time - stray.held_at < StrayHoldGapSeconds)
            continue;
        stray.ticks = 0;
        stray.held_at = current_time;
        app_log::info("playback lane strayed from the clock: path={}, skew={}", file.filepath.toStdString(),
                      round_ms(skew));
        cue(player, CueMarginSeconds, 1);
    }
}

// Brings the lanes in line with what the group should play now: finds the files no lane holds yet,
// loads them at the group's position and starts the lanes that are ready. With pause set, files
// are loaded but nothing starts. Jumps pass use_current_time_arg, because lanes already loaded
// still report the place they are leaving.
void PlayerSyncManager::play_group(const Group& group, double current_time, bool use_current_time_arg, bool pause)
{
    stop_inactive_players(current_time);
    double t = current_time;
    if (!use_current_time_arg) {
        // New files join at the position of the lane furthest ahead: with the clock at 5.00 and
        // lanes at 4.98 and 5.03, they load at 5.03. Held lanes are left out because they wait
        // ahead of the clock. If no lane qualifies, best stays -1 and the clock's time is used.
        double best = -1;
        for (Player* player : players()) {
            if (player->media_file && group.contains(*player->media_file) &&
                should_play(*player->media_file, current_time) && !_cues.contains(player))
                best = std::max(best, player->media_file->timeline_position(player->current_time()));
        }
        if (best >= 0)
            t = best;
    }

    // Lanes may run a little ahead of the clock; a file they have reached but the clock has not
    // would be retired by the next tick's stop and loaded again by the one after.
    const auto joins = [&](const MediaFile& file, bool video_only) {
        return should_play(file, t, video_only) && should_play(file, current_time, video_only);
    };
    const auto video_files = group.video_files();
    bool will_play_video_file = false;
    for (const MediaFile* file : video_files)
        if (!same_segment(video_player->media_file, *file) && joins(*file, true))
            will_play_video_file = true;
    std::vector<const MediaFile*> will_play_audio_files;
    for (const MediaFile* file : group.audio_files()) {
        if (!joins(*file, false))
            continue;
        const bool held = std::any_of(audio_players.begin(), audio_players.end(),
                                      [&](Player* player) { return same_segment(player->media_file, *file); });
        if (!held)
            will_play_audio_files.push_back(file);
    }

    // Runs on every tick, also when there is nothing to load. This is what sets the lanes going
    // after play(), which itself restarts just the timer.
    auto run = [&] {
        if (pause)
            return;
        for (Player* player : players())
            if (player->media_file && group.contains(*player->media_file) && should_play(*player->media_file, t) &&
                starts_now(player))
                player->play_async();
    };
    if (!will_play_video_file && will_play_audio_files.empty()) {
        run();
        return;
    }
    // Done just when something must load, so that lanes left from another group do not play on
    // beside the new files.
    reset_players_not_in_group(group);
    for (const MediaFile* file : video_files) {
        if (!joins(*file, true))
            continue;
        // The picture is loaded muted, as the group's sound comes from the audio lanes. When the
        // load fails, load_video_file has already paused everything, so no audio lane may be
        // started after it.
        if (!same_segment(video_player->media_file, *file) &&
            !load_video_file(*file, true, file->source_position(t), &sdk()->track_options(), volume))
            return;
        // There is one video lane, so the first video that fits gets it and the rest are passed
        // over.
        break;
    }
    for (const MediaFile* file : will_play_audio_files) {
        // In group mode the lane is looked up by segment, since one file can have segments on
        // several tracks. An unknown segment goes to lane 0.
        const int index = audio_file_track_indices.value(file->segment_id, 0);
        audio_player_at(index)->play_audio_file_async(*file, file->source_position(t), &sdk()->track_options(),
                                                      volume);
    }
    run();
}

// The single file counterpart of play_group. Track options are built from the file itself, not
// taken from the synced ones, and a video plays its own sound in the video lane.
void PlayerSyncManager::play_file(const MediaFile& media_file, double current_time, bool use_current_time_arg,
                                  bool pause)
{
    double t = current_time;
    if (!use_current_time_arg) {
        Player* player = find_player_from_file(media_file);
        if (player && should_play(media_file, current_time) && !_cues.contains(player)) {
            const double best = std::max(-1.0, media_file.timeline_position(player->current_time()));
            if (best >= 0)
                t = best;
        }
    }
    std::vector<Player*> to_start;
    const double start = media_file.source_position(t);
    // A video without an audio track is loaded muted, which makes the lane play the picture alone.
    const bool has_audio_track = media_file.media_info && !media_file.media_info->audioTracks.empty();
    if (utils::is_video_file(media_file.filepath)) {
        if (!same_segment(video_player->media_file, media_file)) {
            const TrackOptions options = make_track_options_from_file(media_file);
            if (!load_video_file(media_file, !has_audio_track, start, &options, volume))
                return;
        }
        to_start.push_back(video_player);
    } else {
        // Looked up by path, as a file opened alone belongs to no segment of the sync result. A
        // path the result does not know goes to lane 0.
        Player* lane = audio_player_at(audio_file_track_indices.value(media_file.filepath, 0));
        if (!same_segment(lane->media_file, media_file)) {
            const TrackOptions options = make_track_options_from_file(media_file);
            lane->play_audio_file_async(media_file, start, &options, volume);
        }
        to_start.push_back(lane);
    }
    if (!pause)
        for (Player* player : to_start)
            if (starts_now(player))
                player->play_async();
}

// Turns a failed load into a pause and a false result. The lane has cleared itself before it
// rethrows, so the caller just has to stop.
bool PlayerSyncManager::load_video_file(const MediaFile& media_file, bool mute, double start,
                                        const TrackOptions* track_options, double volume)
{
    try {
        video_player->play_video_file_async(media_file, mute, start, track_options, volume);
    } catch (const std::exception& error) {
        app_log::error_with_trace(
            fmt::format("video load preparation failed: path={}", media_file.filepath.toStdString()), error.what());
        pause();
        return false;
    }
    return true;
}

TrackOptions PlayerSyncManager::make_track_options_from_file(const MediaFile& media_file) const
{
    TrackOptions options;
    const bool mute_ltc = ConfigurationManager::instance().sync_settings.mute_audio_timecode_enabled();
    // The subscript creates the file's entry, so a file without media info still gets one, with an
    // empty track list.
    QList<AudioTrackOption>& tracks = options.audio_tracks()[media_file.filepath];
    if (!media_file.media_info)
        return options;
    for (const AudioTrack& track : media_file.media_info->audioTracks) {
        AudioTrackOption option;
        for (int channel = 1; channel <= track.channelCount; ++channel) {
            // Channels count from 1 here, while whole_gains counts from 0. channelMuteMask is
            // compared as a channel number, not as bits: for a stereo track with the value 2 and
            // muting enabled, the volumes are 0.5 and 0, and whole_gains holds 1.
            const bool ltc = mute_ltc && (channel == track.channelMuteMask ||
                                          std::count(track.channelMuteMaskExpand.begin(),
                                                     track.channelMuteMaskExpand.end(), channel) > 0);
            option.channel_volumes.append(ltc ? 0 : 0.5);
            if (ltc)
                option.whole_gains.insert(channel - 1);  // a silenced channel's gain is the whole 0
        }
        tracks.append(option);
    }
    return options;
}

// Retires lanes by their own file's time alone, whichever group the file belongs to.
void PlayerSyncManager::stop_inactive_players(double current_time)
{
    for (Player* player : players())
        if (player->media_file && !should_play(*player->media_file, current_time))
            clear_lane(player);
}

void PlayerSyncManager::reset_players()
{
    for (Player* player : players())
        clear_lane(player);
}

void PlayerSyncManager::reset_players_not_in_group(const Group& group)
{
    for (Player* player : players())
        if (!player->media_file || !group.contains(*player->media_file))
            clear_lane(player);
}

// ---- starting, ticking and navigation -------------------------------------------------------------

void PlayerSyncManager::start()
{
    // Starts the clock from its present offset, which reset() has set to 0. No file is loaded
    // here: the first tick finds every lane empty or out of date and loads what is due.
    if (!sdk()->sync_info() || groups().empty())
        return;
    _started = true;
    _paused = false;
    _single_file = nullptr;
    _single_groups.clear();
    video_player->play_btn()->setChecked(true);
    switch_to_all_groups_mode();
    start_timer();
}

void PlayerSyncManager::start_single_file(const QString& filepath)
{
    guarded("single file start", [&] {
        // Play/pause, frame steps and skips do nothing without a sync result, so one is made
        // before the file starts.
        if (!sdk()->sync_info())
            sdk()->sync_simple();
        MediaInfoPtr info;
        try {
            info = sdk()->media_info(filepath);
        } catch (const std::out_of_range&) {
            // Leaves just the lambda. A path the SDK does not know ends the request before
            // reset(), so the lanes keep their files.
            return;
        }
        MediaFile file(filepath, info, 0, info->fileDuration, info->videoTrackNum);
        const GroupPtr group = Group::make(0, file.duration, {file});
        // Must come before the single file fields are set, as reset() clears them and puts the
        // slider back to the range of all groups.
        reset();
        reset_players();
        _single_groups = {group};
        // Points into the group that _single_groups owns, so the two must be set and cleared
        // together. The file is taken from the group, not from the local copy, which ends with
        // this block.
        _single_file = &group->files.front();
        _single_group_offset_time = _single_file->start_time;
        video_player->set_total_slider_value(0);
        video_player->set_total_slider_range(_single_file->duration);
        _started = true;
        _paused = false;
        video_player->play_btn()->setChecked(true);
        start_timer();
    });
}

// Sets the slider to the whole timeline: a last group that starts at 60 s and lasts 30 s gives 90
// s. It relies on _single_file being null, or groups() would return the single file's group.
void PlayerSyncManager::switch_to_all_groups_mode()
{
    if (!sdk()->sync_info())
        return;
    const auto& all = groups();
    if (all.empty())
        return;
    const GroupPtr& last = all.back();
    video_player->set_total_slider_range(last->start_time + last->duration);
}

void PlayerSyncManager::on_tick()
{
    guarded("tick", [&] {
        _current_time = wall_clock();
        // current_time() is clamped to the timeline, so this value stops at the slider's maximum.
        // Reaching it is the sign of the end, also when no lane reports one.
        const double value = round_even((current_time() - _single_group_offset_time) * 1000);
        if (value < total_slider()->maximum()) {
            check_play();
            video_player->set_total_slider_value(value);
            return;
        }
        // At the end the clock stops there, whichever lane reported its end.
        update_current_time(_single_group_offset_time + duration());
        pause(true);
    });
}

// Returns to the stopped state at time 0 in group mode. It pauses first, while the single file and
// groups that the label is made from still exist. The lanes keep their files, so callers that need
// them empty call reset_players() as well.
void PlayerSyncManager::reset()
{
    pause();
    // pause() returns early when already paused, so the timer and the button are put right here in
    // any case.
    stop_timer();
    // Dropping the cache makes the next groups() call build from the sync result of that moment,
    // which happens below in switch_to_all_groups_mode().
    _groups.reset();
    _paused = true;
    video_player->play_btn()->setChecked(false);
    _started = false;
    _offset_time = _start_time = _current_time = 0;
    _single_file = nullptr;
    _single_groups.clear();
    _single_group_offset_time = 0;
    video_player->show_black_screen();
    video_player->set_timecode(ResetTimecode);
    switch_to_all_groups_mode();
}

void PlayerSyncManager::play()
{
    if (!_started) {
        start();
        return;
    }
    // At the end there is nothing left to play. The timer stays off and the state stays paused
    // until the user moves back.
    if (current_time() - _single_group_offset_time >= duration())
        return;
    _paused = false;
    video_player->play_btn()->setChecked(true);
    start_timer();
}

void PlayerSyncManager::toggle_play_pause()
{
    guarded("play/pause", [&] {
        if (!sdk()->sync_info())
            return;
        QSlider* slider = total_slider();
        // A clicked checkable button has already flipped itself, so it is unchecked again when
        // play is refused. An empty range, 0 of 0, ends up here too.
        if (slider->value() >= slider->maximum() - EndToleranceMs) {
            video_player->play_btn()->setChecked(false);
            return;
        }
        if (!_started)
            start();
        else if (_paused)
            play();
        else
            pause();
    });
}

void PlayerSyncManager::on_total_slider_moved(int value)
{
    guarded("slider move", [&] {
        // The single file stays in its lane and is just sought. In group mode the lanes are
        // emptied and jump_to loads what belongs at the new place.
        if (!_single_file)
            reset_players();
        jump_to(value);
    });
}

void PlayerSyncManager::on_total_slider_pressed()
{
    on_total_slider_moved(total_slider()->value());
}

void PlayerSyncManager::on_overall_progress_changed(double value)
{
    guarded("track view jump", [&] {
        // The track view covers the whole timeline, so single file mode ends first. That also
        // restores the full slider range before the maximum is read below.
        if (_single_file)
            reset();
        reset_players();
        // The value is a fraction of the timeline: 0.25 of a maximum of 80000 jumps to 20000 ms.
        jump_to(static_cast<int>(round_even(total_slider()->maximum() * value)));
    });
}

// Moves everything to a slider position and stays paused. The clock is set before the lanes load,
// and missing files are loaded before all lanes are sought.
void PlayerSyncManager::jump_to(int value)
{
    pause();
    double t = value / 1000.0 + _single_group_offset_time;
    // The very end is not snapped to a frame: 10.010 s at 25 fps would become 10.000 s, and the
    // timeline would no longer count as finished.
    if (value < total_slider()->maximum()) {
        t = frame_aligned_time(t, current_fps(t));
        t = bounded_time(t);
    }
    update_current_time(t);
    const std::vector<GroupPtr> all = groups();
    for (const GroupPtr& group : all) {
        if (!should_group_play(*group, t))
            continue;
        if (_single_file)
            play_file(*_single_file, t, true, true);
        else
            play_group(*group, t, true, true);
    }
    // play_group and play_file load just the files no lane holds yet. Lanes that already had their
    // file would stay at the old place without this seek.
    for (const GroupPtr& group : all)
        for (Player* player : players())
            if (player->media_file && group->contains(*player->media_file))
                player->seek_async(player->media_file->source_position(t));
    // Timecode comes from the target time, because the seeks are asynchronous and the lanes may
    // still report where they were.
    set_timecode(t, true);
    auto_switch_screen(t);
}

// Loads and seeks the lanes for a time the caller has already clamped and set on the clock, while
// paused. Nothing is started here.
void PlayerSyncManager::play_groups(double current_time)
{
    const std::vector<GroupPtr> cued = groups();
    for (const GroupPtr& group : cued) {
        if (!should_group_play(*group, current_time))
            continue;
        if (_single_file)
            play_file(*_single_file, current_time, true, true);
        else
            play_group(*group, current_time, true, true);
    }
    const std::vector<GroupPtr> sought = groups();
    for (const GroupPtr& group : sought)
        for (Player* player : players())
            if (player->media_file && group->contains(*player->media_file))
                player->seek_async(player->media_file->source_position(current_time));
    set_timecode(current_time, true);
    auto_switch_screen(current_time);
}

void PlayerSyncManager::seek(double seek_time)
{
    // Pausing first drops the cues of the old position, so none of them can start a lane after the
    // move.
    pause();
    double t = std::min(seek_time, _single_group_offset_time + duration());
    t = std::max({0.0, t, _single_group_offset_time});
    update_current_time(t);
    play_groups(t);
}

void PlayerSyncManager::play_frame(int direction)
{
    guarded("frame step", [&] {
        if (!sdk()->sync_info())
            return;
        // Paused before the position is read, so the clock that the step may fall back on stands
        // still.
        pause();
        const double t = one_frame_offset_time(direction);
        update_current_time(t);
        play_groups(t);
    });
}

void PlayerSyncManager::play_next_frame()
{
    play_frame(1);
}

void PlayerSyncManager::play_prev_frame()
{
    play_frame(-1);
}

void PlayerSyncManager::skip(double seconds)
{
    guarded("skip", [&] {
        if (!sdk()->sync_info())
            return;
        const double t = seconds < 0 ? std::max(0.0, current_time() + seconds) : current_time() + seconds;
        // Has to be read before seek(), which pauses. After a skip to the very end, play() refuses
        // and playback stays paused there.
        const bool playing = !_paused;
        seek(t);
        if (playing)
            play();
    });
}

void PlayerSyncManager::fast_backward()
{
    skip(-SkipSeconds);
}

void PlayerSyncManager::fast_forward()
{
    skip(SkipSeconds);
}

// ---- sync results and player events --------------------------------------------------------------

void PlayerSyncManager::on_sync_succeed(const SyncInfoPtr&)
{
    guarded("sync result", [&] {
        const SyncInfoPtr info = sdk()->sync_info();
        // Maps each audio segment, and each file path, to the track whose lane plays it. Group
        // playback looks up the segment, single file playback the path.
        audio_file_track_indices.clear();
        const auto& tracks = info->audioSyncTracks;
        for (size_t i = 0; i < tracks.size(); ++i) {
            for (const SyncFileInfo& segment : tracks[i]) {
                audio_file_track_indices.insert(QString::fromStdString(segment.segmentId), static_cast<int>(i));
                if (segment.fileInfo) {
                    const QString path = QString::fromStdString(segment.fileInfo->sourceURL);
                    // A file with segments on several tracks keeps the first track found for its
                    // path: with segments on tracks 0 and 2, the path maps to 0.
                    if (!audio_file_track_indices.contains(path))
                        audio_file_track_indices.insert(path, static_cast<int>(i));
                }
            }
        }
        ensure_audio_players(static_cast<int>(tracks.size()));
        // The lanes still hold files placed by the previous result, so both the state and the
        // lanes are cleared.
        reset();
        reset_players();
        video_player->set_total_slider_value(0);
    });
}

void PlayerSyncManager::on_offset_changed(const QStringList&, qint64, int)
{
    guarded("offset change", [&] { sdk()->sync_simple(); });
}

void PlayerSyncManager::on_track_options_changed(const TrackOptionsPtr& options)
{
    guarded("track options", [&] {
        // Track options can change which files play, so the screen is chosen again even if the
        // time has not moved.
        auto_switch_screen(current_time());
        const TrackOptions& edited = options ? *options : sdk()->track_options();
        for (Player* player : players()) {
            // A file the map does not hold (imported after the last sync, or left out of it)
            // keeps the options it was loaded with: its timecode channel stays muted, and a solo
            // among the synced files does not silence it.
            if (player->media_file && !edited.audio_tracks().count(player->media_file->filepath)) {
                const TrackOptions own = make_track_options_from_file(*player->media_file);
                player->update_track_options(&own);
            } else {
                player->update_track_options(&edited);
            }
        }
    });
}

// Without media the state and the slider go to zero. With media but no sync result there is
// nothing to redo, otherwise the sync runs again.
void PlayerSyncManager::resync()
{
    if (sdk()->media_infos().empty()) {
        reset();
        video_player->set_total_slider_value(0);
        video_player->set_total_slider_range(0);
        return;
    }
    if (!sdk()->sync_info())
        return;
    sdk()->sync_simple();
}

void PlayerSyncManager::on_file_removed(const QStringList&)
{
    guarded("file removal", [&] {
        resync();
        // Needed on its own, because resync() may return without emptying the lanes, and one of
        // them could hold the removed file.
        reset_players();
    });
}

void PlayerSyncManager::on_sync_info_reset()
{
    guarded("result drop", [&] {
        // With no sync result, reset() leaves the slider's range as it was, so it is set to 0
        // below.
        reset();
        video_player->set_total_slider_value(0);
        video_player->set_total_slider_range(0);
    });
}

void PlayerSyncManager::on_eof_reached(Player* player)
{
    guarded("end of file", [&] {
        if (!player || !player->media_file)
            return;
        const MediaFile& file = *player->media_file;
        // Both ends are compared as whole milliseconds. A file ending at 30000 on a timeline of
        // 90000 is ignored and the clock runs on, while one ending at 90000 stops it.
        const double end_ms = round_even((file.start_time + file.duration - _single_group_offset_time) * 1000);
        if (end_ms != total_slider()->maximum())
            return;
        update_current_time(_single_group_offset_time + duration());
        pause(true);
    });
}

void PlayerSyncManager::on_lane_restarted(Player* player, bool loaded)
{
    guarded("lane restart", [&] {
        // A lane loads at the position of the moment it was asked to, and the clock runs on while
        // the file opens. While playing, the lane is therefore sought ahead of the clock, held
        // paused there and started when the clock arrives, since a seek takes as long as it
        // takes but a start is prompt.
        const bool opened_since_pause = loaded && _opening_at_pause.remove(player);
        // While paused, or when the clock is outside the file, there is no moment to start at, so
        // a cue is dropped.
        if (_paused || !player->media_file || !should_play(*player->media_file, clock_now())) {
            _cues.remove(player);
            // A file asked for before the pause (as the rotation fallback reloads one) opens at
            // the position of that moment, behind where the clock stopped: it is put there.
            if (_paused && opened_since_pause && player->media_file &&
                should_play(*player->media_file, current_time())) {
                const MediaFile& file = *player->media_file;
                const double rate = file.video_frame_rate();
                // For the picture, half a frame, 0.02 s at 25 fps, is the furthest it can be off
                // and still show the nearest frame. A smaller difference is not worth another
                // seek.
                const double allowed = player == video_player && rate > 0 ? 0.5 / rate : StraySeconds;
                if (std::abs(file.timeline_position(player->current_time()) - current_time()) > allowed)
                    player->seek_async(file.source_position(current_time()));
            }
            return;
        }
        if (loaded) {
            cue(player, CueMarginSeconds, 1);
            return;
        }
        // A restart that is not a load matters just for a cue whose seek is under way. Once ready
        // is set the release timer is running, and a further restart must not set a second one.
        const auto held = _cues.find(player);
        if (held == _cues.end() || held->ready)
            return;
        const double now = clock_now();
        // The clock has already passed the cue, so the seek took longer than the margin. It is
        // tried again with twice the margin, and after the last attempt the lane starts late
        // instead of staying silent.
        if (now >= held->at) {
            if (held->attempt < CueAttempts) {
                cue(player, held->margin * 2, held->attempt + 1);
            } else {
                _cues.erase(held);
                player->play_async();
            }
            return;
        }
        held->ready = true;
        const double at = held->at;
        // Rounded down so that the timer does not aim past the cue: 43.7 ms left gives 43. The
        // cue's time goes along so that release_cue can tell whether the cue has been replaced
        // meanwhile.
        QTimer::singleShot(static_cast<int>(std::floor((at - now) * 1000)), Qt::PreciseTimer, this,
                           [this, player, at] { release_cue(player, at); });
    });
}

// Pauses the lane, seeks it to a point ahead of the clock and records that point.
// on_lane_restarted takes over when the seek has landed, and release_cue starts the lane. The lane
// must have a file.
void PlayerSyncManager::cue(Player* player, double margin, int attempt)
{
    const MediaFile& file = *player->media_file;
    double at = clock_now() + margin;
    // mpv starts a picture at the first frame at or after the position it is sent to: between
    // two frames, the lane would run up to a frame ahead of the clock from its start on.
    if (player == video_player)
        at = file.next_frame_start(at);
    // Too close to the file's end to be held. The lane is neither paused nor sought, and without a
    // cue the next tick may start it as it is.
    if (!should_play(file, at)) {
        _cues.remove(player);
        return;
    }
    // Paused before the seek, or the lane would play on from the target as soon as it landed,
    // ahead of the clock.
    player->pause_async();
    player->seek_async(file.source_position(at));
    // Replaces any earlier cue of this lane, which makes that cue's timer void. The last field
    // says that the seek has not landed yet.
    _cues.insert(player, {at, margin, attempt, false});
}

void PlayerSyncManager::release_cue(Player* player, double at)
{
    guarded("lane start", [&] {
        const auto held = _cues.constFind(player);
        // The times can be compared exactly, as both are copies of one double. A timer from a
        // dropped or replaced cue ends here.
        if (held == _cues.constEnd() || held->at != at)
            return;
        // A busy GUI thread can fire the start late; started then, the lane would stay behind
        // the clock by that much for as long as it plays.
        if (!_paused && clock_now() - at > LateStartSeconds && held->attempt < CueAttempts) {
            // Keeps the margin, since the seek landed in time and just the timer was late. The
            // attempt still counts, so a thread that stays busy cannot hold the lane forever.
            cue(player, held->margin, held->attempt + 1);
            return;
        }
        // Removed before the start, because starts_now() treats a lane with a cue as held and
        // hold_stray_lanes() would not watch it.
        _cues.remove(player);
        if (!_paused)
            player->play_async();
    });
}

void PlayerSyncManager::on_playback_failed(Player* player)
{
    guarded("playback failure", [&] {
        // One failed lane pauses them all, so the others do not run on without it.
        pause();
        if (player == video_player)
            video_player->show_black_screen();
    });
}

// ---- volume --------------------------------------------------------------------------------------

void PlayerSyncManager::set_volume(double value)
{
    // Kept as well as applied, since files loaded later are given this value with their load.
    volume = value;
    for (Player* player : players())
        player->update_volume(value);
}

void PlayerSyncManager::show_volume_controller()
{
    auto* popup = new VolumeController(video_player->volume_btn());
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // Set before the signal is connected, so showing the present volume does not come back as a
    // change.
    popup->set_volume(volume);
    connect(popup, &VolumeController::volume_changed, this, &PlayerSyncManager::set_volume);
    popup->show();
}
