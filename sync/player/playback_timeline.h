// What the playback manager plays: the sync result as blocks of file segments on one timeline,
// and the rules that say whether a segment or a block is active at a timeline time. Plain data
// and pure computation; GUI thread only, since the video rule reads the bridge's live track
// options.
//
// Timeline times are seconds from the start of the sync result's timeline; source times are
// seconds into the media file.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "common/sync_sdk_wrapper.h"
#include "player/media_file.h"

struct LayoutGroup;

// Same segment; an absent record equals nothing.
bool same_segment(const std::optional<MediaFile>& a, const MediaFile& b);
size_t qHash(const MediaFile& file, size_t seed = 0);
QString to_string(const MediaFile& file);

// One laid-out block of the timeline. It owns its segments, whose group points back to it, so
// a group is made once and kept where it does not move (see from_sync_group).
struct Group {
    Group(double start_time, double duration, std::vector<MediaFile> files);
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    double start_time = 0;
    double duration = 0;
    std::vector<MediaFile> files;  // by start time for groups made from a sync result

    // The first picture segment, or nullptr.
    const MediaFile* video_file() const;
    // Picture segments, highest video track first; equal tracks keep their order.
    std::vector<const MediaFile*> video_files() const;
    // Sound segments in order.
    std::vector<const MediaFile*> audio_files() const;
    // The first segment of that file, or nullptr.
    const MediaFile* find_file(const QString& filepath) const;
    // True when a segment of that identity is in the group.
    bool contains(const MediaFile& file) const;

    QString to_string() const;

    // The block of a sync result with its segments, looked up by ID in the bridge's segment
    // index. Throws std::out_of_range when an ID is missing from the index.
    static std::shared_ptr<Group> from_sync_group(const LayoutGroup& group,
                                                   const std::map<QString, SyncSegment>& sync_file_infos);
    // A group of its own for one file, which then points to it.
    static std::shared_ptr<Group> make(double start_time, double duration, std::vector<MediaFile> files);
};

using GroupPtr = std::shared_ptr<Group>;

// Start included, end excluded.
bool in_window(double start_time, double duration, double current_time);

// Whether the block is active at the time.
bool should_play(const Group& group, double current_time, bool video_only = false);
// Whether the segment is active at the time; with video_only, a file with a video extension
// also needs its video tracks shown by the track options.
bool should_play(const MediaFile& media_file, double current_time, bool video_only = false);
bool should_video_play(const MediaFile& media_file, double current_time);
bool _should_video_play(const MediaFile& media_file, double current_time);
