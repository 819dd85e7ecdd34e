#include "audioTracks.h"

#include <algorithm>

#include "common/stringUtils.h"

namespace keelwork_sync {

namespace {

// Writes a walk's lines when it ends, also by an error (before the error's own line).
struct LinesWrittenAtEnd {
    keelwork_log::LineBatch& lines;
    ~LinesWrittenAtEnd() { lines.write(); }
};

}  // namespace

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

const AudioTrackMap::Probe& AudioTrackMap::probe(const FilePtr& file) {
    if (probe_.file != file.get() || probe_.file == nullptr) {
        const TrackTiming* fileTiming = timing(file);
        probe_ = {file.get(), fileTiming, span(file)};
    }
    return probe_;
}

bool AudioTrackMap::collides(const FilePtr& file, const TrackTiming* a, const FilePtr& other,
                             const TrackTiming* b) {
    if (a != nullptr && b != nullptr) {
        try {
            return timingsOverlap(*a, *b);
        } catch (const std::exception&) {
            // The full test below logs the error and answers as it always did.
        }
    }
    return exactCollision(file, other);
}

bool AudioTrackMap::exactCollision(const FilePtr& file, const FilePtr& other) {
    // The exact test logs what goes wrong: the walk's lines so far come first.
    lines_.write();
    return hasTrackIntersection(state_, file, other);
}

AudioTrackMap::Track* AudioTrackMap::find(const std::string& name) {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &it->second;
}

std::optional<AudioTrackMap::Hit> AudioTrackMap::firstCollision(const FilePtr& file, const Track& track) {
    const std::vector<SyncFileInfo>& list = *track.list;
    auto hit = [&](size_t i) { return Hit{i, KW_REF(list[i].fileInfo).sourceURL}; };
    if (state_.walk == WalkMode::Plain) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (exactCollision(file, list[i].fileInfo)) return hit(i);
        }
        return std::nullopt;
    }
    const Probe& p = probe(file);
    if (!p.span) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (collides(file, p.timing, list[i].fileInfo, timing(list[i].fileInfo))) return hit(i);
        }
        return std::nullopt;
    }
    candidates_.clear();
    track.spans.overlapping(p.span->first, p.span->second, [&](const Entry& e) { candidates_.push_back(&e); });
    std::sort(candidates_.begin(), candidates_.end(), [](const Entry* a, const Entry* b) { return a->index < b->index; });
    for (const Entry* e : candidates_) {
        const TrackTiming* other = e->timing ? &*e->timing : nullptr;
        if (collides(file, p.timing, list[e->index].fileInfo, other)) {
            return Hit{e->index, std::string_view(paths_).substr(e->pathAt, e->pathSize)};
        }
    }
    return std::nullopt;
}

void AudioTrackMap::append(const std::string& name, const SyncFileInfo& segment) {
    Track* track = find(name);
    if (track == nullptr) {
        std::vector<SyncFileInfo>& list = tracks_[name];
        track = &byName_[name];
        track->list = &list;
        track->extended = find(name + "_1");
        if (name.ends_with("_1")) {
            if (Track* shorter = find(name.substr(0, name.size() - 2))) shorter->extended = track;
        }
    }
    track->list->push_back(segment);
    if (state_.walk == WalkMode::Indexed) {
        if (const auto segmentSpan = span(segment.fileInfo)) {
            const std::string& path = KW_REF(segment.fileInfo).sourceURL;
            Entry entry{track->list->size() - 1, std::nullopt, paths_.size(), path.size()};
            paths_ += path;
            if (const TrackTiming* t = timing(segment.fileInfo)) entry.timing = *t;
            track->spans.add(segmentSpan->first, segmentSpan->second, std::move(entry));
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
        const Track* named = find(name);
        if (named == nullptr || !firstCollision(file, *named)) {
            append(name, segment);
            continue;
        }
        name += "_1";
        const bool free = getAudioIffyName(file, name);
        KW_LOG_INFO("{} audioTrackID: {} audioGroupID: {} neTrack: {}", f.sourceURL, k + 1, name,
                    free);
        if (!free && find(name) == nullptr) {
            KW_LOG_ERROR("Tracks not find {}", name);
            Log::flush();
        }
        append(name, segment);
    }
}

bool AudioTrackMap::getAudioIffyName(const FilePtr& file, std::string& name) {
    try {
        // Every step logs the same line but for the other file's path: the head is formatted
        // once, and the lines go to the log together, at the time of the first step (the
        // steps of one walk follow each other within microseconds): when the walk ends, or
        // before anything else of the walk may log.
        const LinesWrittenAtEnd pending{lines_};
        bool headed = false;
        // One step per track of the "_1" chain that the file collides with; days of a shoot
        // that repeat their times of day make these chains long.
        for (const Track* track = find(name); track != nullptr;
             track = state_.walk == WalkMode::Plain ? find(name) : track->extended) {
            const auto hit = firstCollision(file, *track);
            if (!hit) return false;
            name += "_1";
            if (lines_.enabled()) {
                if (!headed) lines_.begin(KW_LOG_HEAD() + KW_REF(file).sourceURL + " overlapping ");
                headed = true;
                lines_.add({hit->path, " "});
            }
        }
        return true;
    }
    KW_CATCH_LOG(return true)
}

IffyGroups getIffyGroups(const IffyMap& iffyMap) {
    IffyGroups out;
    for (const auto& [id, paths] : iffyMap) out[id] = {paths.begin(), paths.end()};
    return out;
}

}  // namespace keelwork_sync
