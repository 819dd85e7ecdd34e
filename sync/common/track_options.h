// Playback options of the files of the last successful sync: per video track mute and solo,
// per audio track mute, solo and one gain per channel. One object for the whole process: the
// track view edits it in place, the playback manager and the players read it. GUI thread only.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

struct SyncInfo;

struct VideoTrackOption {
    bool mute = false;
    bool solo = false;
};

struct AudioTrackOption {
    bool mute = false;
    bool solo = false;
    QList<double> channel_volumes;  // element i belongs to channel i + 1; 0.0 silent .. 1.0
    // Channels (from 0) whose gain was given as a whole number - the silent defaults - which
    // the audio graph writes without a decimal point ("0", not "0.0").
    QSet<int> whole_gains;
};

class TrackOptions {
public:
    // The names by which the track view and the players address the parts.
    static constexpr const char* video_tracks_key = "video_tracks";
    static constexpr const char* audio_tracks_key = "audio_tracks";
    static constexpr const char* mute_key = "mute";
    static constexpr const char* solo_key = "solo";
    static constexpr const char* channel_volumes_key = "channel_volumes";

    using VideoTracks = std::map<QString, QList<VideoTrackOption>>;
    using AudioTracks = std::map<QString, QList<AudioTrackOption>>;

    // No keys until the first rebuild; then "video_tracks" and "audio_tracks".
    QStringList keys() const;
    bool empty() const { return !_filled; }

    // Source path -> one entry per track, in stream order. Only movie files have video entries.
    VideoTracks& video_tracks() { return _video_tracks; }
    const VideoTracks& video_tracks() const { return _video_tracks; }
    AudioTracks& audio_tracks() { return _audio_tracks; }
    const AudioTracks& audio_tracks() const { return _audio_tracks; }

    // The file's entries, or nullptr when it has none.
    QList<VideoTrackOption>* video(const QString& path);
    QList<AudioTrackOption>* audio(const QString& path);

    // A "mute" or "solo" flag of one track, addressed by map and flag name; empty when the map,
    // file, track or flag does not exist.
    std::optional<bool> flag(const QString& map_name, const QString& path, int track,
                             const QString& flag_name) const;
    // Sets the flag on every track entry of the file; false when there is nothing to set.
    bool set_flag(const QString& map_name, const QString& path, const QString& flag_name, bool value);
    // One channel's gain; false when the file, track or channel does not exist.
    bool set_channel_volume(const QString& path, int track, int channel, double volume);

    // Refills the options in place from a sync result: every edit made since is dropped.
    // Camera audio starts silent unless kept; with mute_ltc the channels that carry LTC are
    // silent too.
    void rebuild(const SyncInfo& info, bool keep_camera_audio, bool mute_ltc);

private:
    bool _filled = false;
    VideoTracks _video_tracks;
    AudioTracks _audio_tracks;
};
