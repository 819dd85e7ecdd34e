// Audio segments on named audio tracks, and the conflicting ("iffy") files of a sync.
#pragma once

#include <functional>
#include <string_view>
#include <unordered_map>

#include "common/log.h"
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
    // What a collision step reads of one segment, kept in the span index with its span: its
    // position in the track, its file's timing() and where paths_ holds its path.
    struct Entry {
        size_t index = 0;
        std::optional<TrackTiming> timing;
        size_t pathAt = 0;
        size_t pathSize = 0;
    };
    // One track's segments with what the walks need to pass it quickly.
    struct Track {
        std::vector<SyncFileInfo>* list = nullptr;  // the entry of tracks_
        SpanIndex<Entry> spans;                     // when the walks are indexed
        // The track whose name is this one's plus "_1", once it exists: the next step of a
        // collision walk, found without building or comparing ever longer names.
        Track* extended = nullptr;
    };
    // The first segment of a track that collides with a file.
    struct Hit {
        size_t index;
        std::string_view path;
    };

    Track* find(const std::string& name);
    // The first segment of track's list that collides with file, if any.
    std::optional<Hit> firstCollision(const FilePtr& file, const Track& track);
    void append(const std::string& name, const SyncFileInfo& segment);
    // The file's span on the collision axis; empty when it cannot be computed.
    std::optional<std::pair<Time, Time>> span(const FilePtr& file);
    // What the collision tests read of a walking file, kept for the steps of its walks.
    struct Probe {
        const MediaFileInfo* file = nullptr;
        const TrackTiming* timing = nullptr;
        std::optional<std::pair<Time, Time>> span;
    };
    const Probe& probe(const FilePtr& file);
    // hasTrackIntersection(file, other), after the lines of the walk under way, if any.
    bool exactCollision(const FilePtr& file, const FilePtr& other);
    // hasTrackIntersection(file, other); a and b are their timing().
    bool collides(const FilePtr& file, const TrackTiming* a, const FilePtr& other, const TrackTiming* b);
    // The file's sync timing, computed once per walk (outside TC_Date, where it is all the
    // collision test reads); null when it cannot be computed or is not kept.
    const TrackTiming* timing(const FilePtr& file);

    const SyncState& state_;
    TrackMap tracks_;
    std::unordered_map<std::string, Track> byName_;
    std::vector<const Entry*> candidates_;  // scratch of firstCollision
    // The paths of the indexed segments side by side: each walk step logs one, and reading it
    // here rather than from its record spares a cache miss per step.
    std::string paths_;
    Probe probe_;
    std::unordered_map<const MediaFileInfo*, std::optional<TrackTiming>> timings_;
    // The lines of the collision walks, written when a walk ends or before its exact test;
    // empty between walks.
    keelwork_log::LineBatch lines_{spdlog::level::info};
};

// iffyMap as group ID -> paths in ascending order.
IffyGroups getIffyGroups(const IffyMap& iffyMap);

}  // namespace keelwork_sync
