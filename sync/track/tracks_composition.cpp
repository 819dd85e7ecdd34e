/*
 * Draws one sync result as two columns, line headers on the left and clip rows on the right, and
 * turns header, channel and playhead events into option writes and signals. Segments, either taken
 * as they are or first placed relative to a reference, become TrackLineItem records; _draw_line
 * turns each list of them into one clip row plus one header. Both columns must be filled in the
 * same order, because a header matches its row only by position. The timeline length has to be set
 * before the lines are drawn, since each row receives it on creation. While a result is drawn, a
 * scoped cache shares thumbnails between segments of the same file record.
 */
#include "track/tracks_composition.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <map>

#include "app_log.h"
#include "common/configuration_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "components/line.h"
#include "track/audio_channel.h"
#include "track/buttons.h"
#include "track/buttons_list_widget.h"
#include "track/track_units.h"

namespace {

constexpr int kColumnWidth = 140;
constexpr int kRepaintDelayMs = 50;
// Starting value on the 0 to 100 scale that on_volume_changed divides by 100, so 50 stands for a
// factor of 0.5.
constexpr int kChannelVolume = 50;
const QSize kIconBox(35, 20);

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Keeps the segment ID and source in, which the TrackLineItem constructor does not take. Without
// sourceIn, _draw_line would treat the clip as starting at the beginning of its file.
TrackLineItem item_of(const SyncFileInfo& segment)
{
    TrackLineItem item(segment.fileInfo, segment.startPos, segment.length, segment.audioTrackId);
    item.segmentId = segment.segmentId;
    item.sourceIn = segment.sourceIn;
    return item;
}

// Holds a thumbnail cache for the drawing of one result and drops it afterwards, so that no
// record's address outlives its drawing.
class IconCacheScope {
public:
    // slot is a reference to the widget's own pointer, so the assignment below switches the cache
    // on for _draw_line. When not enabled the pointer stays null and each video segment gets its
    // picture made anew.
    IconCacheScope(std::map<const MediaFileInfo*, QPixmap>*& slot, bool enabled) : _slot(slot)
    {
        if (enabled) {
            _slot = &_icons;
        }
    }
    // Resets the pointer on every way out of the drawing function, exceptions included. Scopes
    // must not be nested on one slot: the end of the inner one would switch off the outer one's
    // cache.
    ~IconCacheScope() { _slot = nullptr; }
    // A copy would leave the slot pointing into the other object's map, and either destructor
    // would clear it for both.
    IconCacheScope(const IconCacheScope&) = delete;
    IconCacheScope& operator=(const IconCacheScope&) = delete;

private:
    std::map<const MediaFileInfo*, QPixmap>*& _slot;
    // Keyed by record address, not by path: two records of the same file get an entry each. The
    // addresses stay valid because the result being drawn holds its records through shared
    // pointers.
    std::map<const MediaFileInfo*, QPixmap> _icons;
};

// The mask fields are compared as channel numbers counted from 1, not as bits, while c counts from
// 0. Index 1 is a timecode channel when channelMuteMask is 2 or the expanded list contains 2; a
// mask of 0 matches no channel.
bool is_timecode_channel(const AudioTrack& track, int c)
{
    const int number = c + 1;
    return track.channelMuteMask == number ||
           std::find(track.channelMuteMaskExpand.begin(), track.channelMuteMaskExpand.end(), number) !=
               track.channelMuteMaskExpand.end();
}

}  // namespace

TracksComposition::TracksComposition(bool is_linear_mode) : QFrame(nullptr), _is_linear_mode(is_linear_mode)
{
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    left_scroll = new QScrollArea;
    left_scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    left_list = new ButtonsListWidget(left_scroll);
    left_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The header column keeps this width; with stretch 0 here and 1 for the track area, extra
    // width goes to the tracks.
    left_list->setFixedWidth(kColumnWidth);
    left_scroll->installEventFilter(this);
    left_scroll->setWidget(left_list);
    layout->addWidget(left_scroll, 0);

    layout->addWidget(new VerticalLine, 0);

    scroll = new QScrollArea;
    // The filter lets eventFilter see this area's resizes, on which the sizes of both lists
    // depend.
    scroll->installEventFilter(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QAbstractScrollArea { border: none; background: transparent; }"));
    scroll->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll, 1);

    // The length of 1 is a placeholder that keeps divisions by the duration valid until a result
    // sets the real one.
    track_frame = new TracksListWidget(scroll, 1, _is_linear_mode);
    connect(track_frame, &TracksListWidget::offset_changed, this, &TracksComposition::on_offset_changed);
    scroll->setWidget(track_frame);
    track_frame->installEventFilter(this);

    // The two connections form a loop that ends by itself: QScrollBar emits valueChanged only when
    // the value really changes, so the echo stops at the first bar. The left bar is hidden but
    // still holds the column's position.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, left_scroll->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(left_scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll->verticalScrollBar(),
            &QScrollBar::setValue);
}

void TracksComposition::set_tracks(const SyncInfo& sync_info)
{
    // Clearing comes before the length check, so an empty result leaves an empty view instead of
    // the previous one.
    left_list->clear();
    track_frame->clear();
    if (sync_info.length == 0) {
        return;
    }
    // Must precede the drawing, because add_row hands the current duration to each new row.
    track_frame->set_duration(track_units::to_ms(sync_info.length));
    const IconCacheScope icons(_icons, _icons_once_per_file);
    // Video lines go in from last to first, so the highest number is on top: three video and two
    // audio tracks read 3, 2, 1, then 1, 2 downwards. The index is signed so that the loop ends at
    // -1 and is skipped for an empty list.
    for (auto i = static_cast<int>(sync_info.videoSyncTracks.size()) - 1; i >= 0; --i) {
        draw_line_with_track_items(sync_info.videoSyncTracks[static_cast<size_t>(i)], i + 1, MediaType::Video);
    }
    for (size_t i = 0; i < sync_info.audioSyncTracks.size(); ++i) {
        draw_line_with_track_items(sync_info.audioSyncTracks[i], static_cast<int>(i) + 1, MediaType::Audio);
    }
    // The track list is the timer's context object, so the pending repaint is dropped if the list
    // is destroyed first.
    QTimer::singleShot(kRepaintDelayMs, track_frame, qOverload<>(&QWidget::update));
}

void TracksComposition::draw_line_with_track_items(const VectorSyncFileInfo& track_items, int number,
                                                   MediaType media_type)
{
    QList<TrackLineItem> items;
    items.reserve(static_cast<qsizetype>(track_items.size()));
    for (const SyncFileInfo& segment : track_items) {
        items.append(item_of(segment));
    }
    _draw_line(items, number, media_type);
}

void TracksComposition::draw_line_with_track_items(const QList<TrackLineItem>& track_items, int number,
                                                   MediaType media_type)
{
    _draw_line(track_items, number, media_type);
}

// Builds the clips, the source paths and, for audio, the channel rows in one pass over the
// segments, then adds the row and its header. A line without usable segments still gets both,
// which keeps the columns aligned.
void TracksComposition::_draw_line(const QList<TrackLineItem>& track_items, int number, MediaType media_type)
{
    QList<TrackItemModel> clips;
    QStringList sources;
    // Channel rows by zero-based channel index, shared by the files on the line. The ordered map
    // also gives the order in which the header lists them.
    std::map<int, Channel*> channels;
    int next_number = 1;
    // Read once per line, so a changed setting shows only when the lines are drawn again.
    const bool mute_timecode = ConfigurationManager::instance().sync_settings.mute_audio_timecode_enabled();

    for (const TrackLineItem& segment : track_items) {
        // A segment without a file record gives neither a clip nor a source path.
        if (!segment.fileInfo) {
            continue;
        }
        const MediaFileInfo& info = *segment.fileInfo;
        const QString path = q(info.sourceURL);
        std::optional<QPixmap> icon;
        if (media_type == MediaType::Video) {
            // Without an active cache the picture is made for this segment alone; otherwise the
            // first segment of a record fills the entry that later ones reuse.
            if (!_icons) {
                icon = _get_video_icon(info);
            } else if (const auto found = _icons->find(&info); found != _icons->end()) {
                icon = found->second;
            } else {
                icon = _icons->emplace(&info, _get_video_icon(info)).first->second;
            }
        }
        app_log::logger()->debug("{} start {} length {}", info.file, segment.startPos, segment.length);
        // Seconds become whole milliseconds here, so a length of 1.5 is stored as 1500. A missing
        // source in counts as 0, the start of the file.
        clips.append(TrackItemModel(q(info.file), track_units::to_ms(segment.length),
                                    track_units::to_ms(segment.startPos), media_type, path, icon,
                                    segment.segmentId ? q(*segment.segmentId) : QString(),
                                    segment.sourceIn ? track_units::to_ms(*segment.sourceIn) : 0,
                                    track_units::to_ms(info.fileDuration)));
        sources.append(path);
        if (media_type != MediaType::Audio) {
            continue;
        }
        for (size_t t = 0; t < info.audioTracks.size(); ++t) {
            const AudioTrack& track = info.audioTracks[t];
            // The segment names its track by sourceTrackID, but what the channel stores further
            // down is t, the position in audioTracks. The two numbers must not be mixed up.
            if (track.sourceTrackID != segment.audioTrackId) {
                continue;
            }
            for (int c = 0; c < track.channelCount; ++c) {
                // Both conditions are needed: the channel carries timecode and the setting asks
                // for it to be muted.
                const bool muted = is_timecode_channel(track, c) && mute_timecode;
                // The name list may be shorter than the channel count; channels beyond its end get
                // an empty name.
                const QString name =
                    c < static_cast<int>(info.channelNames.size()) ? q(info.channelNames[static_cast<size_t>(c)]) : QString();
                const auto found = channels.find(c);
                if (found != channels.end()) {
                    // Shared row; this file keeps its own track and its own timecode channel.
                    found->second->append_owner(path, static_cast<int>(t), muted);
                    continue;
                }
                // The first file that has this index creates the row and gives it its name. A
                // two-channel file followed by a four-channel one yields rows 1 to 4, the first
                // two owned by both files and the last two by the second alone.
                auto* channel = new Channel(next_number, kChannelVolume, name, {path}, c, static_cast<int>(t), muted);
                connect(channel, &Channel::volume_changed, this, &TracksComposition::on_volume_changed);
                channels[c] = channel;
                ++next_number;
            }
        }
    }

    // The row comes before the header because VideoButtons takes a pointer to it.
    TrackLine* track_line = track_frame->add_line(clips);
    QWidget* header = nullptr;
    if (media_type == MediaType::Audio) {
        QList<Channel*> line_channels;
        for (const auto& [index, channel] : channels) {
            line_channels.append(channel);
        }
        auto* buttons = new AudioButtons(QString::number(number), line_channels, sources);
        // The header holds its line's channels: they go with it.
        for (Channel* channel : line_channels) {
            channel->setParent(buttons);
        }
        connect(buttons, &AudioButtons::mute_clicked, this, &TracksComposition::on_mute_clicked);
        connect(buttons, &AudioButtons::solo_clicked, this, &TracksComposition::on_solo_clicked);
        header = buttons;
    } else {
        auto* buttons = new VideoButtons(number, track_line, sources);
        connect(buttons, &VideoButtons::visible_changed, this, &TracksComposition::on_visible_changed);
        connect(buttons, &VideoButtons::play_clicked, this, &TracksComposition::on_play_clicked);
        header = buttons;
    }
    // Added once per line, right after its row, so position n in both columns belongs to the same
    // line.
    left_list->add_item(header);
}

void TracksComposition::scale_view(double factor)
{
    track_frame->set_scale(factor);
}

// Applies to lines added from now on; rows already drawn are not changed here.
void TracksComposition::set_is_linear_mode(bool m)
{
    _is_linear_mode = m;
    track_frame->set_is_linear_mode(m);
}

void TracksComposition::clear()
{
    track_frame->clear();
    left_list->clear();
}

// Acts only on a resize of the track area and passes the event on, so the scroll area still
// handles it itself.
bool TracksComposition::eventFilter(QObject* sender, QEvent* e)
{
    if (e->type() == QEvent::Resize && sender == scroll) {
        track_frame->update_size();
        left_list->update_size();
    }
    return QFrame::eventFilter(sender, e);
}

// Expects four bytes per pixel in rows without padding: 100 by 100 needs at least 40000 bytes. The
// sizes are widened to 64 bits before the multiplication so that the product does not overflow an
// int.
QPixmap TracksComposition::_get_video_icon(const MediaFileInfo& media_info)
{
    const qint64 w = media_info.imageWidth;
    const qint64 h = media_info.imageHeight;
    // No thumbnail, or bytes too few for the size they claim: the default picture.
    if (media_info.imageData.empty() || w <= 0 || h <= 0 ||
        static_cast<qint64>(media_info.imageData.size()) < w * h * 4) {
        return QPixmap(QStringLiteral(":/images/video_default.png"));
    }
    // This QImage borrows the record's bytes instead of copying them, so it must not outlive
    // media_info.
    const QImage image(media_info.imageData.data(), static_cast<int>(w), static_cast<int>(h),
                       static_cast<qsizetype>(w * 4), QImage::Format_RGB32);
    // Fits the picture into 35 by 20 with its proportions kept; a square one becomes 20 by 20.
    return QPixmap::fromImage(image.scaled(kIconBox, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// ---- track options ----------------------------------------------------------------------

void TracksComposition::_update_option(const QStringList& sources, const QString& key, const QString& property,
                                       bool value)
{
    // Only writes the flags. Each caller raises the change notice once afterwards, however many
    // sources the line has.
    TrackOptions& options = SyncSdkWrapper::instance()->track_options();
    for (const QString& path : sources) {
        options.set_flag(key, path, property, value);
    }
}

void TracksComposition::on_mute_clicked(const QStringList& sources, bool muted)
{
    _update_option(sources, TrackOptions::audio_tracks_key, TrackOptions::mute_key, muted);
    SyncSdkWrapper::instance()->raise_track_options_changed();
}

void TracksComposition::on_solo_clicked(const QStringList& sources, bool soloed)
{
    _update_option(sources, TrackOptions::audio_tracks_key, TrackOptions::solo_key, soloed);
    SyncSdkWrapper::instance()->raise_track_options_changed();
}

void TracksComposition::on_visible_changed(const QStringList& sources, bool visible)
{
    // Inverted, because the option stores mute: a line made visible writes false.
    _update_option(sources, TrackOptions::video_tracks_key, TrackOptions::mute_key, !visible);
    SyncSdkWrapper::instance()->raise_track_options_changed();
}

void TracksComposition::on_play_clicked(const QStringList& sources, bool state)
{
    // The play state of a video line is stored under the solo key.
    _update_option(sources, TrackOptions::video_tracks_key, TrackOptions::solo_key, state);
    SyncSdkWrapper::instance()->raise_track_options_changed();
}

// One row can stand for several files, so the volume is written per owner, each with its own track
// index. A change notice follows each successful write.
void TracksComposition::on_volume_changed(Channel* channel, int volume)
{
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    TrackOptions& options = bridge->track_options();
    const QStringList& owners = channel->owners();
    for (qsizetype i = 0; i < owners.size(); ++i) {
        // An owner whose channel carries its muted timecode stays silent; an owner without the
        // channel on that track is not written.
        if (channel->owner_muted(i)) {
            continue;
        }
        // The divisor is a double so that 75 becomes 0.75; integer division would give 0 for
        // anything below 100.
        if (options.set_channel_volume(owners[i], channel->owner_track_id(i), channel->id(), volume / 100.0)) {
            bridge->raise_track_options_changed();
        }
    }
}

// ---- playhead -----------------------------------------------------------------------------

void TracksComposition::on_offset_changed(const FilesProgress& files_progress, double overall_progress)
{
    emit progress_changed(files_progress);
    emit overall_progress_changed(overall_progress);
}

// Maps a position in a file back to the timeline. With a source length of 10000, source in 2000,
// duration 3000 and offset 10000, progress 0.4 gives p = 4000 and moves the playhead to 12000. The
// first matching clip in line order wins; if none contains the position, the playhead stays where
// it is.
void TracksComposition::set_progress(const QString& file_path, double progress)
{
    for (const QList<TrackItemModel>& line : track_frame->lines) {
        for (const TrackItemModel& clip : line) {
            if (clip.file_path != file_path) {
                continue;
            }
            const double p = static_cast<double>(clip.source_duration) * progress;
            // The end is exclusive, so at a cut between two adjoining pieces only the later one
            // matches.
            if (clip.source_in <= p && p < static_cast<double>(clip.source_in + clip.duration)) {
                track_frame->set_offset(p - static_cast<double>(clip.source_in) + static_cast<double>(clip.offset));
                return;
            }
        }
    }
}

void TracksComposition::set_overall_progress(double progress)
{
    track_frame->set_offset(static_cast<double>(track_frame->duration()) * progress);
}

// ---- reference layout ---------------------------------------------------------------------

std::pair<double, double> TracksComposition::_calculate_location_info(const SyncFileInfo& source_file,
                                                                      const SyncFileInfo& info) const
{
    // With a reference from 10 to 30, a segment from 5 to 15 gives (0, 5), one from 25 to 35 gives
    // (15, 5), and one from 12 to 17 gives (2, 5). A segment from 0 to 4 gives a duration of -6,
    // so callers must handle negative values.
    const double s = info.startPos;
    const double d = info.length;
    const double rs = source_file.startPos;
    const double rl = source_file.length;
    double start = 0;
    double duration = 0;
    if (s <= rs) {
        start = 0;
        duration = d - (rs - s);
    } else if (s + d >= rs + rl) {
        start = s - rs;
        duration = d - ((s + d) - (rs + rl));
    } else {
        start = s - rs;
        duration = d;
    }
    app_log::logger()->debug("{} start {} length {}", info.fileInfo ? info.fileInfo->sourceURL : std::string(), start,
                             duration);
    return {start, duration};
}

void TracksComposition::draw_tracks_from_reference_av_file(const SyncFileInfo& reference_file,
                                                           const VectorSyncFileInfos& video_lines,
                                                           const VectorSyncFileInfos& audio_lines)
{
    left_list->clear();
    track_frame->clear();
    // The timeline spans the reference alone, with its start at 0.
    track_frame->set_duration(track_units::to_ms(reference_file.length));
    const IconCacheScope icons(_icons, _icons_once_per_file);
    auto items_of = [&](const VectorSyncFileInfo& line) {
        QList<TrackLineItem> items;
        for (const SyncFileInfo& v : line) {
            const auto [start, duration] = _calculate_location_info(reference_file, v);
            // A segment wholly outside the reference has no length on this timeline.
            items.append(TrackLineItem(v.fileInfo, start, std::max(duration, 0.0), v.audioTrackId));
        }
        return items;
    };
    for (auto i = static_cast<int>(video_lines.size()) - 1; i >= 0; --i) {
        std::cout << "draw tracks  " << i << std::endl;
        draw_line_with_track_items(items_of(video_lines[static_cast<size_t>(i)]), i + 1, MediaType::Video);
    }
    for (size_t i = 0; i < audio_lines.size(); ++i) {
        draw_line_with_track_items(items_of(audio_lines[i]), static_cast<int>(i) + 1, MediaType::Audio);
    }
}
