// The multi-track view of one sync result: line headers on the left, the track lines with the
// playhead on the right, both columns scrolling together. Header and channel edits go into the
// bridge's live track options; the playhead's moves by the mouse leave as signals, positions set
// from playback move it silently.
#pragma once

#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "SyncSDK.h"
#include "components/track.h"
#include "track/tracks_list_widget.h"

class ButtonsListWidget;
class Channel;
class QScrollArea;

// A segment placed relative to a reference segment (seconds), with no segment ID or source in.
struct TrackLineItem {
    TrackLineItem(std::shared_ptr<const MediaFileInfo> file_info, double start_pos, double length, int audio_track_id)
        : fileInfo(std::move(file_info)), startPos(start_pos), length(length), audioTrackId(audio_track_id)
    {
    }

    std::shared_ptr<const MediaFileInfo> fileInfo;
    double startPos = 0;
    double length = 0;
    int audioTrackId = 0;
    std::optional<std::string> segmentId;
    std::optional<double> sourceIn;
};

class TracksComposition : public QFrame
{
    Q_OBJECT

public:
    explicit TracksComposition(bool is_linear_mode);

    void set_tracks(const SyncInfo& sync_info);
    void draw_line_with_track_items(const VectorSyncFileInfo& track_items, int number, MediaType media_type);
    void draw_line_with_track_items(const QList<TrackLineItem>& track_items, int number, MediaType media_type);
    void draw_tracks_from_reference_av_file(const SyncFileInfo& reference_file, const VectorSyncFileInfos& video_lines,
                                            const VectorSyncFileInfos& audio_lines);
    // (start, duration) in seconds of info relative to the reference source_file.
    std::pair<double, double> _calculate_location_info(const SyncFileInfo& source_file, const SyncFileInfo& info) const;

    void scale_view(double factor);
    void set_is_linear_mode(bool m);
    bool is_linear_mode() const { return _is_linear_mode; }
    void clear();

    bool eventFilter(QObject* sender, QEvent* e) override;

    static QPixmap _get_video_icon(const MediaFileInfo& media_info);
    // While one result is drawn, each file's thumbnail is scaled once, not once per segment.
    void set_icons_once_per_file(bool once) { _icons_once_per_file = once; }

    QScrollArea* left_scroll = nullptr;
    ButtonsListWidget* left_list = nullptr;
    QScrollArea* scroll = nullptr;
    TracksListWidget* track_frame = nullptr;

public slots:
    void on_offset_changed(const FilesProgress& files_progress, double overall_progress);
    void on_mute_clicked(const QStringList& sources, bool muted);
    void on_solo_clicked(const QStringList& sources, bool soloed);
    void on_visible_changed(const QStringList& sources, bool visible);
    void on_play_clicked(const QStringList& sources, bool state);
    void on_volume_changed(Channel* channel, int volume);
    // progress: a fraction of the file's whole length.
    void set_progress(const QString& file_path, double progress);
    // progress: a fraction of the timeline; a negative one is refused by the track list.
    void set_overall_progress(double progress);

signals:
    void progress_changed(const FilesProgress& files_progress);
    void overall_progress_changed(double progress);

private:
    void _update_option(const QStringList& sources, const QString& key, const QString& property, bool value);
    void _draw_line(const QList<TrackLineItem>& track_items, int number, MediaType media_type);

    bool _is_linear_mode = false;
    bool _icons_once_per_file = true;
    std::map<const MediaFileInfo*, QPixmap>* _icons = nullptr;  // set while a result is drawn
};
