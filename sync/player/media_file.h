// One segment of one media file on the playback timeline: what a lane is asked to play.
#pragma once

#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/sync_sdk_wrapper.h"
#include "utils.h"

struct Group;

struct MediaFile {
    MediaFile(const QString& filepath, MediaInfoPtr media_info, double start_time = 0, double duration = 0,
              int video_track_num = 0, const QString& segment_id = {}, double source_in = 0,
              std::optional<bool> is_video = std::nullopt, std::optional<int> audio_track_id = std::nullopt)
        : filepath(filepath),
          segment_id(segment_id.isEmpty() ? filepath : segment_id),
          source_in(source_in),
          is_video(is_video ? *is_video : utils::is_video_file(filepath)),
          audio_track_id(audio_track_id),
          media_info(std::move(media_info)),
          start_time(start_time),
          duration(duration),
          video_track_num(video_track_num)
    {
    }

    QString filepath;
    QString segment_id;
    double source_in = 0;
    bool is_video = false;
    std::optional<int> audio_track_id;  // 1-based; absent: the whole file
    MediaInfoPtr media_info;
    Group* group = nullptr;  // not owned
    double start_time = 0;
    double duration = 0;
    int video_track_num = 0;

    double source_position(double timeline_time) const
    {
        return source_in + std::min(std::max(0.0, timeline_time - start_time), duration);
    }
    double timeline_position(double source_time) const { return start_time + source_time - source_in; }
    // The first timeline time at or after `timeline_time` where a picture frame starts, frames
    // counted from the file's start at its video frame rate; the time itself without a rate.
    double next_frame_start(double timeline_time) const
    {
        const double rate = video_frame_rate();
        if (rate <= 0)
            return timeline_time;
        // A millionth of a frame of slack keeps a time already on a frame there.
        const double frame = std::ceil(source_position(timeline_time) * rate - 1e-6);
        return timeline_position(frame / rate);
    }
    double video_frame_rate() const
    {
        if (!media_info)
            return 0;
        for (const auto& track : media_info->videoTracks)
            if (track.frameRate > 0 && track.frameRate < 1000)
                return track.frameRate;
        return 0;
    }

    // Segments are the same segment when their ids are equal.
    bool operator==(const MediaFile& other) const { return segment_id == other.segment_id; }
};
