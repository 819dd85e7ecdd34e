// Audio segments on named audio tracks, and the conflicting ("iffy") files of a sync.
#pragma once

#include <functional>
#include <unordered_map>

#include "spanIndex.h"
#include "syncOverlap.h"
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
    std::optional<size_t> firstCollision(const FilePtr& file, const std::string& name,
                                         const std::vector<SyncFileInfo>& list);
    void append(const std::string& name, const SyncFileInfo& segment);
    // The file's span on the collision axis; empty when it cannot be computed.
    std::optional<std::pair<Time, Time>> span(const FilePtr& file);
    // hasTrackIntersection(file, other); fileTiming is timing(file).
    bool collides(const FilePtr& file, const TrackTiming* fileTiming, const FilePtr& other);
    // The file's sync timing, computed once per walk (outside TC_Date, where it is all the
    // collision test reads); null when it cannot be computed or is not kept.
    const TrackTiming* timing(const FilePtr& file);

    const SyncState& state_;
    TrackMap tracks_;
    std::unordered_map<std::string, SpanIndex<size_t>> index_;
    std::vector<size_t> candidates_;  // scratch of firstCollision
    std::unordered_map<const MediaFileInfo*, std::optional<TrackTiming>> timings_;
};

// iffyMap as group ID -> paths in ascending order.
IffyGroups getIffyGroups(const IffyMap& iffyMap);

}  // namespace keelwork_sync
