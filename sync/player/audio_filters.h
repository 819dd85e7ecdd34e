// The audio graph a playback lane hands to mpv as its "lavfi-complex" option: every playable
// audio track of the file mixed by a pan filter, channel by channel with its own gain, into a
// stereo pair; several pairs joined by amix into [ao]. Pure functions, no state.
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>
#include <utility>
#include <vector>

#include "common/define.h"

class TrackOptions;

struct UnavailableAudioTrack {
    int id = 0;
    QString codec;
    int channels = 0;
    bool operator==(const UnavailableAudioTrack&) const = default;
};

struct AudioTrackClasses {
    QList<int> playable_ids;
    QList<UnavailableAudioTrack> unavailable_tracks;
};

// Engine records: a track without a codec name cannot be played.
AudioTrackClasses classify_audio_tracks(const std::vector<AudioTrack>& track_list);
// Entries of mpv's "track-list"; entries of another type keep their position.
AudioTrackClasses classify_audio_tracks(const QVariantList& track_list);

// The graph text; empty for no graph. Absent playable ids admit every entry of the file.
QString make_lavfi_complex(const QString& filepath, const TrackOptions* track_options,
                           const std::optional<QList<int>>& playable_audio_track_ids = std::nullopt);

// The graph and whether the whole output is silent: a mute or solo that silences every
// playable track of the file leaves the graph alone and comes back as the flag.
std::pair<QString, bool> make_audio_filter(const QString& filepath, const TrackOptions* track_options,
                                           const std::optional<QList<int>>& playable_audio_track_ids = std::nullopt);

// A real number as the graph and the load options write it: the shortest text that reads back
// to the same double, with a decimal point; exponent form below 1e-4 and from 1e16.
QString real_text(double value);
