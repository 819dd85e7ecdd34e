// Audio segments on named audio tracks, and the conflicting ("iffy") files of a sync.
#pragma once

#include <functional>

#include "spanIndex.h"
#include "syncState.h"

namespace keelwork_sync {

// The named audio tracks of one sync, with the search state of the collision walks.
class AudioTrackMap {
public:
    explicit AudioTrackMap(const SyncState& state) : state_(state) {}

    // Puts one segment per audio track of the segment's file on the track of its name, or on
    // a suffixed track when it collides there. segment is changed in place.
    void configurationAudioTrack(SyncFileInfo& segment);
    // True when name (possibly extended by "_1"s) is free; false when its track takes file.
    bool getAudioIffyName(const FilePtr& file, std::string& name);

    TrackMap& tracks() { return tracks_; }

private:
    // Position of the first segment of tracks_[name] that collides with file, if any.
    std::optional<size_t> firstCollision(const FilePtr& file, const std::string& name);
    void append(const std::string& name, const SyncFileInfo& segment);

    const SyncState& state_;
    TrackMap tracks_;
    std::map<std::string, SpanIndex<size_t>> index_;
};

// iffyMap as group ID -> paths in ascending order.
IffyGroups getIffyGroups(const IffyMap& iffyMap);

}  // namespace keelwork_sync
