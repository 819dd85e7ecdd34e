// Hand-made media records and the engine state a sync runs over, for the sync tests.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "syncState.h"

namespace sync_test {

using keelwork_sync::FilePtr;
using sync_timecode::Time;

// A record with a file timecode (label at fps) or, with an empty label, none.
inline FilePtr record(const std::string& path, MediaFileType type, const std::string& label,
                      float fps, double seconds, int16_t group = 0) {
    auto f = std::make_shared<MediaFileInfo>();
    f->sourceURL = path;
    // A path without a slash is kept whole: find_last_of gives npos, and npos + 1 wraps to 0.
    f->file = path.substr(path.find_last_of('/') + 1);
    f->fileType = type;
    f->groupID = group;
    f->frameRate = fps;
    f->fileDuration = seconds;
    f->timeCode.fileTC = label;
    f->timeCode.fileTcFPS = fps;
    // The separator before the frames decides drop frame: "10:00:01;00" is drop, while
    // "10:00:00:00" and an empty label are not.
    f->timeCode.isDF = label.find(';') != std::string::npos;
    f->isPreferenceAudioTC = false;
    // An Audio record leaves here with no track at all; sound() appends its own afterwards.
    if (type == MediaFileType::Movie) {
        VideoTrack v;
        v.codecName = "h264";
        v.frameRate = fps;
        f->videoTracks.push_back(v);
    }
    return f;
}

inline FilePtr movie(const std::string& path, const std::string& label, double seconds,
                     int16_t group = 0, float fps = 25.0f) {
    return record(path, MediaFileType::Movie, label, fps, seconds, group);
}

// The fps here belongs to the timecode label, not to the sample rate, which is fixed at 48000.
// With tracks = 0 the record has no audio track.
inline FilePtr sound(const std::string& path, const std::string& label, double seconds,
                     int16_t group = 0, int tracks = 1, float fps = 25.0f) {
    auto f = record(path, MediaFileType::Audio, label, fps, seconds, group);
    for (int k = 0; k < tracks; ++k) {
        AudioTrack a;
        // Track IDs count from 1, so two tracks get 1 and 2.
        a.sourceTrackID = static_cast<int16_t>(k + 1);
        a.channelCount = 2;
        a.sampleRate = 48000;
        a.bitDepth = 24;
        a.codecName = "pcm_s24le";
        f->audioTracks.push_back(a);
    }
    return f;
}

// The members of the engine object that a sync reads and writes.
struct Engine {
    SyncSetting setting;
    std::vector<FilePtr> fileList;
    std::map<std::string, FilePtr> registry;
    int16_t groupCounter = 1;
    std::map<std::string, int16_t> groupKeyIDs;
    keelwork_sync::CreationDates creationDates;
    keelwork_sync::LayoutStarts dateLayoutStarts;
    keelwork_sync::IffyMap iffyMap;
    SyncInfo result;
    keelwork_sync::WalkMode walk = keelwork_sync::WalkMode::Indexed;

    keelwork_sync::SyncState state() {
        // The values are passed by position, so their order must follow what SyncState takes, not
        // the order of the fields above.
        return {setting,      fileList,         registry, groupCounter, groupKeyIDs,
                creationDates, dateLayoutStarts, iffyMap,  result,       walk};
    }
    // Puts the same record in the list and under its path, so a change made through one is seen
    // through the other. Adding a second record with the same path leaves both in fileList, while
    // registry keeps the later one.
    void add(const FilePtr& f) {
        fileList.push_back(f);
        registry[f->sourceURL] = f;
    }
    // Records and their sync groups refer to each other; cut that ring as the engine object does.
    ~Engine() {
        // Only records in fileList are reached. One put into registry alone would keep its group,
        // and with shared pointers both ways neither would be freed.
        for (const auto& f : fileList) f->syncGroup.reset();
    }
};

// Writes the fraction itself, such as "3/2", so that no rounding can hide a small difference
// between two times.
inline std::string str(Time t) { return std::to_string(t.num) + "/" + std::to_string(t.den); }

// Every exact field of a result, for comparing two runs.
inline std::string dump(const SyncInfo& info) {
    // Files appear by path and never by pointer, so two runs that build new group objects can
    // still give equal text. Order counts: the same files listed in another order give a different
    // dump.
    std::ostringstream out;
    out << "start " << str(info.exactStartTime) << " length " << str(info.exactLength) << " max "
        << info.maxGroupID << "\n";
    // Generic, so that one body serves the video and the audio tracks; the kind and the track
    // index form the prefix, as in "v0" or "a1".
    auto segments = [&](const char* kind, const auto& tracks) {
        for (size_t t = 0; t < tracks.size(); ++t) {
            for (const SyncFileInfo& s : tracks[t]) {
                out << kind << t << " " << s.segmentId << " " << str(s.exactStartTime) << " "
                    << s.sourceTrackId << " " << s.audioTrackId << "\n";
            }
        }
    };
    segments("v", info.videoSyncTracks);
    segments("a", info.audioSyncTracks);
    for (const auto& [key, groups] : info.syncMap) {
        for (const auto& g : groups) {
            out << "g[" << key << "] " << str(g->exactStartTime) << " " << str(g->exactEndTime)
                << " " << str(g->exactStartPos) << ":";
            for (const auto& f : g->group) out << " " << f->sourceURL;
            out << "\n";
        }
    }
    // A layout line holds its files before the bar and its segment ids after it, so a segment that
    // moves to another group shows up even if its own times stay the same.
    for (const auto& g : info.layoutGroups) {
        out << "L " << str(g->exactStartTime) << " " << str(g->exactLength) << " "
            << str(g->exactStartPos) << ":";
        for (const auto& f : g->group) out << " " << f->sourceURL;
        out << " |";
        for (const auto& s : g->segments) out << " " << s.segmentId;
        out << "\n";
    }
    for (const auto& [id, paths] : info.iffyFiles) {
        out << "iffy " << id << ":";
        for (const auto& p : paths) out << " " << p;
        out << "\n";
    }
    return out.str();
}

}  // namespace sync_test
