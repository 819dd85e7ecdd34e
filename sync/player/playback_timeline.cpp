/*
 * Builds the groups of segments a timeline is made of and decides what plays at a given time.
 * Group::from_sync_group() resolves the segment ids of a layout group against the sync result,
 * sorts the files by start and passes them to make(), which links each file back to its group. The
 * should_play() family tests a time against a window, and for video files on request also against
 * the mute and solo options held by sdk().
 */
#include "player/playback_timeline.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

#include "SyncSDK.h"
#include "utils.h"

// An empty optional equals no segment.
bool same_segment(const std::optional<MediaFile>& a, const MediaFile& b)
{
    return a && *a == b;
}

size_t qHash(const MediaFile& file, size_t seed)
{
    // Hashes the id alone because operator== compares the id alone; equal files must have equal
    // hashes.
    return qHash(file.segment_id, seed);
}

QString to_string(const MediaFile& file)
{
    return QStringLiteral("MediaFile(filepath='%1', start_time=%2, duration=%3, video_track_num=%4)")
        .arg(file.filepath)
        .arg(file.start_time)
        .arg(file.duration)
        .arg(file.video_track_num);
}

Group::Group(double start_time, double duration, std::vector<MediaFile> files)
    : start_time(start_time), duration(duration), files(std::move(files))
{
}

GroupPtr Group::make(double start_time, double duration, std::vector<MediaFile> files)
{
    auto group = std::make_shared<Group>(start_time, duration, std::move(files));
    // Set only once the files lie in the shared group, whose address no longer changes. The
    // pointer does not own the group: a copied MediaFile carries it along and must not use it
    // after the group is gone.
    for (MediaFile& file : group->files)
        file.group = group.get();
    return group;
}

const MediaFile* Group::video_file() const
{
    // The first video file in list order, whatever its track number; video_files() is the one that
    // orders by track.
    for (const MediaFile& file : files)
        if (file.is_video)
            return &file;
    return nullptr;
}

std::vector<const MediaFile*> Group::video_files() const
{
    std::vector<const MediaFile*> result;
    for (const MediaFile& file : files)
        if (file.is_video)
            result.push_back(&file);
    // Highest track number first; files on the same track keep their list order. The pointers lead
    // into the files vector and end with any change that moves its elements.
    std::stable_sort(result.begin(), result.end(), [](const MediaFile* a, const MediaFile* b) {
        return a->video_track_num > b->video_track_num;
    });
    return result;
}

std::vector<const MediaFile*> Group::audio_files() const
{
    std::vector<const MediaFile*> result;
    for (const MediaFile& file : files)
        if (!file.is_video)
            result.push_back(&file);
    return result;
}

const MediaFile* Group::find_file(const QString& filepath) const
{
    for (const MediaFile& file : files)
        if (file.filepath == filepath)
            return &file;
    return nullptr;
}

bool Group::contains(const MediaFile& file) const
{
    // Compares segment ids, so another segment cut from the same media file is not a match.
    return std::find(files.begin(), files.end(), file) != files.end();
}

QString Group::to_string() const
{
    QStringList parts;
    // The :: is needed, as the plain name would find this member function, which takes no
    // argument.
    for (const MediaFile& file : files)
        parts << ::to_string(file);
    return QStringLiteral("Group(start_time=%1, duraton=%2, files=[%3])")
        .arg(start_time)
        .arg(duration)
        .arg(parts.join(QStringLiteral(", ")));
}

GroupPtr Group::from_sync_group(const LayoutGroup& group, const std::map<QString, SyncSegment>& sync_file_infos)
{
    std::vector<MediaFile> files;
    for (const SyncFileInfo& layout_segment : group.segments) {
        const QString id = QString::fromStdString(layout_segment.segmentId);
        const auto found = sync_file_infos.find(id);
        // An unknown id or an entry without segment data ends the whole build with an exception;
        // no partial group is returned.
        if (found == sync_file_infos.end() || !found->second.segment)
            throw std::out_of_range("segment not in the sync result: " + layout_segment.segmentId);
        // The layout segment supplies only the id; position, length and source offset come from
        // the sync result.
        const SyncFileInfo& info = *found->second.segment;
        const bool video = found->second.video;
        const MediaInfoPtr media = info.fileInfo;
        std::optional<int> audio_track;
        if (!video && media) {
            const auto& tracks = media->audioTracks;
            // Turns the source track id into a position from 1. With audio tracks of ids 3 and 5,
            // id 5 gives track 2. Without a match the number stays absent, which stands for the
            // whole file.
            const auto match = std::find_if(tracks.begin(), tracks.end(), [&](const AudioTrack& track) {
                return track.sourceTrackID == info.audioTrackId;
            });
            if (match != tracks.end())
                audio_track = static_cast<int>(match - tracks.begin()) + 1;
        }
        files.emplace_back(media ? QString::fromStdString(media->sourceURL) : QString(), media, info.startPos,
                           info.length, media ? media->videoTrackNum : 0, id, info.sourceIn, video, audio_track);
    }
    // Files that start together keep the order of the layout.
    std::stable_sort(files.begin(), files.end(),
                     [](const MediaFile& a, const MediaFile& b) { return a.start_time < b.start_time; });
    return make(group.startPos, group.length, std::move(files));
}

bool in_window(double start_time, double duration, double current_time)
{
    // The end is excluded: start 10 with duration 5 covers 10 up to but not including 15. Of two
    // segments that meet at 15 only the later one plays there, and a duration of 0 never plays.
    return start_time <= current_time && current_time < start_time + duration;
}

// The unnamed flag is ignored: a group is judged by time alone.
bool should_play(const Group& group, double current_time, bool)
{
    return in_window(group.start_time, group.duration, current_time);
}

bool should_play(const MediaFile& media_file, double current_time, bool video_only)
{
    // By the file name, not by the track the segment lies on.
    if (video_only && utils::is_video_file(media_file.filepath))
        return should_video_play(media_file, current_time);
    return in_window(media_file.start_time, media_file.duration, current_time);
}

bool should_video_play(const MediaFile& media_file, double current_time)
{
    return _should_video_play(media_file, current_time);
}

bool _should_video_play(const MediaFile& media_file, double current_time)
{
    const TrackOptions::VideoTracks& video_tracks = sdk()->track_options().video_tracks();
    const auto own = video_tracks.find(media_file.filepath);
    // A file without video options is not shown at any time.
    if (own == video_tracks.end() || own->second.isEmpty())
        return false;
    bool any_solo = false;
    bool own_solo = false;
    // Options of all files are scanned, since a solo in one file hides the files that have none.
    for (const auto& [path, options] : video_tracks) {
        const bool soloed =
            std::any_of(options.begin(), options.end(), [](const VideoTrackOption& o) { return o.solo; });
        any_solo = any_solo || soloed;
        if (path == media_file.filepath)
            own_solo = soloed;
    }
    if (any_solo && !own_solo)
        return false;
    // One muted entry hides the file. While a solo is set anywhere, an entry of this file without
    // solo hides it too.
    for (const VideoTrackOption& option : own->second)
        if ((any_solo && !option.solo) || option.mute)
            return false;
    return in_window(media_file.start_time, media_file.duration, current_time);
}
