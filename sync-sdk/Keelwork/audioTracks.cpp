#include "audioTracks.h"

#include "common/stringUtils.h"
#include "syncOverlap.h"

namespace keelwork_sync {

std::optional<size_t> AudioTrackMap::firstCollision(const FilePtr& file, const std::string& name) {
    const auto& list = tracks_.at(name);
    if (state_.walk == WalkMode::Plain) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (hasTrackIntersection(state_, file, list[i].fileInfo)) return i;
        }
        return std::nullopt;
    }
    const auto span = trackSpan(state_, file);
    if (!span) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (hasTrackIntersection(state_, file, list[i].fileInfo)) return i;
        }
        return std::nullopt;
    }
    std::vector<size_t> candidates;
    index_[name].overlapping(span->first, span->second,
                             [&](size_t i) { candidates.push_back(i); });
    std::sort(candidates.begin(), candidates.end());
    for (size_t i : candidates) {
        if (hasTrackIntersection(state_, file, list[i].fileInfo)) return i;
    }
    return std::nullopt;
}

void AudioTrackMap::append(const std::string& name, const SyncFileInfo& segment) {
    auto& list = tracks_[name];
    list.push_back(segment);
    if (state_.walk == WalkMode::Indexed) {
        if (const auto span = trackSpan(state_, segment.fileInfo)) {
            index_[name].add(span->first, span->second, list.size() - 1);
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
        if (!tracks_.count(name)) return true;
        const auto hit = firstCollision(file, name);
        if (!hit) return false;
        const std::string other = KW_REF(tracks_.at(name)[*hit].fileInfo).sourceURL;
        name += "_1";
        KW_LOG_INFO("{} overlapping {} ", KW_REF(file).sourceURL, other);
        return getAudioIffyName(file, name);
    }
    KW_CATCH_LOG(return true)
}

IffyGroups getIffyGroups(const IffyMap& iffyMap) {
    IffyGroups out;
    for (const auto& [id, paths] : iffyMap) out[id] = {paths.begin(), paths.end()};
    return out;
}

}  // namespace keelwork_sync
