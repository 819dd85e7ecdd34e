/*
 * Holds the playback options in two maps keyed by source path, with one list entry per track. A
 * rebuild empties both maps and fills them from a sync result; after that the setters change
 * entries in place. A name, path or index that fits nothing ends in false, nullptr or an empty
 * optional, not in an exception. The pointers given out by video() and audio() lead into the maps,
 * so they must not be kept across a rebuild.
 */
#include "common/track_options.h"

#include "syncRecords.h"

namespace {

constexpr double kAudible = 0.5;
constexpr double kSilent = 0.0;

// Points into option itself so that one lookup serves both reading and writing; an unknown name
// gives nullptr, which callers must test.
template <typename Option>
bool* flag_of(Option& option, const QString& flag_name)
{
    if (flag_name == QLatin1String(TrackOptions::mute_key)) {
        return &option.mute;
    }
    if (flag_name == QLatin1String(TrackOptions::solo_key)) {
        return &option.solo;
    }
    return nullptr;
}

template <typename Map>
auto* entries_of(Map& map, const QString& path)
{
    const auto it = map.find(path);
    return it == map.end() ? nullptr : &it->second;
}

AudioTrackOption audio_option(const AudioTrack& track, double initial, bool mute_ltc)
{
    AudioTrackOption option;
    const int channels = track.channelCount;
    for (int c = 0; c < channels; ++c) {
        option.channel_volumes.append(initial);
        if (initial == kSilent) {
            option.whole_gains.insert(c);
        }
    }
    if (mute_ltc) {
        auto silence = [&](int channel) {
            // Channel numbers count from 1 and list elements from 0: with two channels, 2 silences
            // element 1, while 0 and 3 are ignored.
            if (channel >= 1 && channel <= channels) {
                option.channel_volumes[channel - 1] = kSilent;
                option.whole_gains.insert(channel - 1);
            }
        };
        // Despite its name the value is taken as one channel number, not as bits: 3 silences the
        // third channel, not the first two.
        silence(track.channelMuteMask);
        for (int channel : track.channelMuteMaskExpand) {
            silence(channel);
        }
    }
    return option;
}

}  // namespace

QStringList TrackOptions::keys() const
{
    if (!_filled) {
        return {};
    }
    return {QLatin1String(video_tracks_key), QLatin1String(audio_tracks_key)};
}

QList<VideoTrackOption>* TrackOptions::video(const QString& path)
{
    return entries_of(_video_tracks, path);
}

QList<AudioTrackOption>* TrackOptions::audio(const QString& path)
{
    return entries_of(_audio_tracks, path);
}

std::optional<bool> TrackOptions::flag(const QString& map_name, const QString& path, int track,
                                       const QString& flag_name) const
{
    auto read = [&](const auto& map) -> std::optional<bool> {
        const auto it = map.find(path);
        if (it == map.end() || track < 0 || track >= it->second.size()) {
            return std::nullopt;
        }
        // flag_of needs an option it may change and the map is const here, hence the copy; the
        // flag is read before the copy goes.
        auto option = it->second[track];
        const bool* value = flag_of(option, flag_name);
        return value ? std::optional<bool>(*value) : std::nullopt;
    };
    if (map_name == QLatin1String(video_tracks_key)) {
        return read(_video_tracks);
    }
    if (map_name == QLatin1String(audio_tracks_key)) {
        return read(_audio_tracks);
    }
    return std::nullopt;
}

bool TrackOptions::set_flag(const QString& map_name, const QString& path, const QString& flag_name, bool value)
{
    auto write = [&](auto* entries) {
        if (!entries) {
            return false;
        }
        bool changed = false;
        for (auto& option : *entries) {
            if (bool* target = flag_of(option, flag_name)) {
                *target = value;
                // Set also when the flag already had this value: the result tells whether an entry
                // was found, not whether it differed.
                changed = true;
            }
        }
        return changed;
    };
    if (map_name == QLatin1String(video_tracks_key)) {
        return write(video(path));
    }
    if (map_name == QLatin1String(audio_tracks_key)) {
        return write(audio(path));
    }
    return false;
}

bool TrackOptions::set_channel_volume(const QString& path, int track, int channel, double volume)
{
    QList<AudioTrackOption>* entries = audio(path);
    if (!entries || track < 0 || track >= entries->size()) {
        return false;
    }
    QList<double>& volumes = (*entries)[track].channel_volumes;
    if (channel < 0 || channel >= volumes.size()) {
        return false;
    }
    // A gain set here stops counting as a whole-number default, even when it is 0.0 again.
    volumes[channel] = volume;
    (*entries)[track].whole_gains.remove(channel);
    return true;
}

void TrackOptions::rebuild(const SyncInfo& info, bool keep_camera_audio, bool mute_ltc)
{
    _video_tracks.clear();
    _audio_tracks.clear();
    // Set even when the result holds no files; keys() then names two empty maps.
    _filled = true;
    for (const auto& [key, record] : info.fileInfoMap) {
        if (!record) {
            continue;
        }
        const QString path = QString::fromStdString(record->sourceURL);
        const bool movie = record->fileType == MediaFileType::Movie;
        if (movie) {
            _video_tracks[path] = QList<VideoTrackOption>(static_cast<qsizetype>(record->videoTracks.size()));
        }
        // A movie starts at 0.0 unless camera audio is kept; other files start at 0.5 either way.
        const double initial = keep_camera_audio || !movie ? kAudible : kSilent;
        QList<AudioTrackOption>& audio_entries = _audio_tracks[path];
        // If two records share a sourceURL, the later one replaces the earlier instead of adding
        // to its tracks.
        audio_entries.clear();
        audio_entries.reserve(static_cast<qsizetype>(record->audioTracks.size()));
        for (const AudioTrack& track : record->audioTracks) {
            audio_entries.append(audio_option(track, initial, mute_ltc));
        }
    }
}
