#include "audioTracks.h"

#include <algorithm>

#include "common/stringUtils.h"

namespace keelwork_sync {

const TrackTiming* AudioTrackMap::timing(const FilePtr& file) {
    if (state_.setting.syncType == SyncType::TC_Date) return nullptr;
    const MediaFileInfo* f = &KW_REF(file);
    auto it = timings_.find(f);
    if (it == timings_.end()) it = timings_.emplace(f, syncTiming(*f)).first;
    return it->second ? &*it->second : nullptr;
}

std::optional<std::pair<Time, Time>> AudioTrackMap::span(const FilePtr& file) {
    if (const TrackTiming* t = timing(file)) return std::pair{t->start, t->end};
    return trackSpan(state_, file);
}

bool AudioTrackMap::collides(const FilePtr& file, const TrackTiming* a, const FilePtr& other) {
    const TrackTiming* b = timing(other);
    if (a != nullptr && b != nullptr) {
        try {
            return timingsOverlap(*a, *b);
        } catch (const std::exception&) {
            // The full test below logs the error and answers as it always did.
        }
    }
    return hasTrackIntersection(state_, file, other);
}

std::optional<size_t> AudioTrackMap::firstCollision(const FilePtr& file, const std::string& name) {
    return firstCollision(file, name, tracks_.at(name));
}

std::optional<size_t> AudioTrackMap::firstCollision(const FilePtr& file, const std::string& name,
                                                    const std::vector<SyncFileInfo>& list) {
    if (state_.walk == WalkMode::Plain) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (hasTrackIntersection(state_, file, list[i].fileInfo)) return i;
        }
        return std::nullopt;
    }
    const TrackTiming* fileTiming = timing(file);
    const auto fileSpan = span(file);
    if (!fileSpan) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (collides(file, fileTiming, list[i].fileInfo)) return i;
        }
        return std::nullopt;
    }
    const auto index = index_.find(name);
    if (index == index_.end()) return std::nullopt;
    candidates_.clear();
    index->second.overlapping(fileSpan->first, fileSpan->second, [&](size_t i) { candidates_.push_back(i); });
    std::sort(candidates_.begin(), candidates_.end());
    for (size_t i : candidates_) {
        if (collides(file, fileTiming, list[i].fileInfo)) return i;
    }
    return std::nullopt;
}

void AudioTrackMap::append(const std::string& name, const SyncFileInfo& segment) {
    auto& list = tracks_[name];
    list.push_back(segment);
    if (state_.walk == WalkMode::Indexed) {
        if (const auto segmentSpan = span(segment.fileInfo)) {
            index_[name].add(segmentSpan->first, segmentSpan->second, list.size() - 1);
        }
    }
}

void AudioTrackMap::configurationAudioTrack(SyncFileInfo& segment) {
    const FilePtr file = segment.fileInfo;
    const MediaFileInfo& f = KW_REF(file);
    const std::string prefix = VectorToString(f.channelNames, "_") + std::to_string(f.groupID);
    for (size_t k = 0; k < f.audioTracks.size(); ++k) {
        const AudioTrack& track = f.audioTracks[k];
        std::string name = prefix + "_" + std::to_string(track.channelCount);
        if (k > 0) name += "_" + std::to_string(k);
        segment.sourceTrackId = static_cast<int16_t>(segment.sourceTrackId + track.sourceTrackID);
        segment.audioTrackId = track.sourceTrackID;
        if (!tracks_.count(name)) {
            append(name, segment);
            continue;
        }
        if (!firstCollision(file, name)) {
            append(name, segment);
            continue;
        }
        name += "_1";
        const bool free = getAudioIffyName(file, name);
        KW_LOG_INFO("{} audioTrackID: {} audioGroupID: {} neTrack: {}", f.sourceURL, k + 1, name,
                    free);
        if (!free && !tracks_.count(name)) {
            KW_LOG_ERROR("Tracks not find {}", name);
            Log::flush();
        }
        append(name, segment);
    }
}

bool AudioTrackMap::getAudioIffyName(const FilePtr& file, std::string& name) {
    try {
        // One step per track of the "_1" chain that the file collides with; days of a shoot
        // that repeat their times of day make these chains long.
        for (;;) {
            const auto track = tracks_.find(name);
            if (track == tracks_.end()) return true;
            const auto hit = firstCollision(file, name, track->second);
            if (!hit) return false;
            const std::string& other = KW_REF(track->second[*hit].fileInfo).sourceURL;
            name += "_1";
            KW_LOG_INFO("{} overlapping {} ", KW_REF(file).sourceURL, other);
        }
    }
    KW_CATCH_LOG(return true)
}

IffyGroups getIffyGroups(const IffyMap& iffyMap) {
    IffyGroups out;
    for (const auto& [id, paths] : iffyMap) out[id] = {paths.begin(), paths.end()};
    return out;
}

}  // namespace keelwork_sync
