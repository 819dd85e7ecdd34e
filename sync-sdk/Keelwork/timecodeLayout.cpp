/*
 * Turns the listed files into timeline positions in two ways, both placed by sync_date::arrange.
 * The timecode layout sorts the files, builds segments per track, cuts covered video, then hands
 * each distinct segment to arrange once and copies the positions back into the tracks. The date
 * layout hands over whole files, cuts nothing and builds no tracks. Both match arrange's answers
 * to their inputs by index alone, so inputs must not be reordered in between. Both append layout
 * groups to state.result without clearing it first.
 */
#include "timecodeLayout.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_map>

namespace keelwork_sync {

namespace {

// Segments with equal keys share one output track, and the field order sets the order of the
// tracks: group first, then video, camera audio, audio files. Two audio files with the same format
// and one track each share a track; if one runs at 44100 and the other at 48000, they get two.
struct TrackKey {
    int16_t group = 0;
    int32_t kind = 0;  // 0 video, 1 camera audio, 2 audio file
    int32_t index = 0;
    std::string format;
    int32_t sampleRate = 0;
    int32_t bitDepth = 0;
    int32_t channels = 0;

    bool video() const { return kind == 0; }
    auto tie() const {
        return std::tie(group, kind, index, format, sampleRate, bitDepth, channels);
    }
    bool operator<(const TrackKey& o) const { return tie() < o.tie(); }
};

// Cuts the parts of a video track's segments that a new segment covers, then appends it.
class VideoTrack {
public:
    explicit VideoTrack(bool indexed) : indexed_(indexed) {}

    void add(const SyncFileInfo& s) {
        // A negative length puts the end before the start, which the ordered walk cannot handle.
        // The flag never turns back on for this track.
        if (s.exactLength < Time{}) indexed_ = false;
        if (!indexed_) {
            addPlain(s);
            return;
        }
        const Time S = s.exactStartPos;
        const Time E = S + s.exactLength;
        // Live pieces never overlap, so ordered by (start, end) their ends rise too: walk
        // back from the first piece starting at or after E while pieces end after S.
        std::vector<size_t> hit;
        // Finds the first piece that sorts at or after E, so the walk starts just past the last
        // piece that can begin before E. Hits are only collected here, because cutting them
        // changes live_ while it is being walked.
        auto it = live_.lower_bound({E, Time{}, 0});
        while (it != live_.begin()) {
            --it;
            const auto& [P, Q, id] = *it;
            // Ends fall along the way back, so once one piece ends at or before S, all earlier
            // ones do too. Pieces that merely touch the new segment are left whole.
            if (!(S < Q)) break;
            if (P < E) hit.push_back(id);
        }
        for (size_t id : hit) {
            // A copy, not a reference: insert appends to pieces_ and may move its storage.
            Piece p = pieces_[id];
            const Time P = p.seg.exactStartPos;
            const Time Q = P + p.seg.exactLength;
            remove(id);
            if (P < S) {
                SyncFileInfo head = p.seg;
                head.exactLength = S - P;
                insert(head, p.stamp);
            }
            if (E < Q) {
                SyncFileInfo tail = p.seg;
                // The in-point moves by as much as the start does. A piece at 0 to 10 with
                // in-point 0, covered from 4 to 6, leaves a head 0 to 4 and a tail 6 to 10 with
                // in-point 6.
                tail.exactSourceIn = p.seg.exactSourceIn + (E - P);
                tail.exactStartPos = E;
                tail.exactLength = Q - E;
                insert(tail, p.stamp);
            }
        }
        insert(s, nextStamp_++);
    }

    std::vector<SyncFileInfo> take() {
        if (!indexed_) return std::move(plain_);
        std::vector<const Piece*> order;
        for (const auto& p : pieces_) {
            if (p.alive) order.push_back(&p);
        }
        // Pieces of one segment stay where it stood, in time order.
        std::stable_sort(order.begin(), order.end(), [](const Piece* a, const Piece* b) {
            if (a->stamp != b->stamp) return a->stamp < b->stamp;
            return a->seg.exactStartPos < b->seg.exactStartPos;
        });
        std::vector<SyncFileInfo> out;
        out.reserve(order.size());
        for (const Piece* p : order) out.push_back(p->seg);
        return out;
    }

private:
    struct Piece {
        SyncFileInfo seg;
        // Rank of the add call the piece came from. Head and tail inherit it, so take() can put
        // them back where the uncut segment stood.
        size_t stamp = 0;
        bool alive = true;
    };

    void addPlain(const SyncFileInfo& s) {
        if (!pieces_.empty()) {  // switching from indexed: carry the pieces over in order
            plain_ = take();
            pieces_.clear();
            live_.clear();
        }
        const Time S = s.exactStartPos;
        const Time E = S + s.exactLength;
        std::vector<SyncFileInfo> next;
        next.reserve(plain_.size() + 2);
        for (const SyncFileInfo& p : plain_) {
            const Time P = p.exactStartPos;
            const Time Q = P + p.exactLength;
            // Untouched pieces and the remains of cut ones keep their place in the list, and the
            // new segment goes last.
            if (!(P < E && S < Q)) {
                next.push_back(p);
                continue;
            }
            if (P < S) {
                SyncFileInfo head = p;
                head.exactLength = S - P;
                next.push_back(std::move(head));
            }
            if (E < Q) {
                SyncFileInfo tail = p;
                tail.exactSourceIn = p.exactSourceIn + (E - P);
                tail.exactStartPos = E;
                tail.exactLength = Q - E;
                next.push_back(std::move(tail));
            }
        }
        next.push_back(s);
        plain_ = std::move(next);
    }

    void insert(const SyncFileInfo& seg, size_t stamp) {
        const size_t id = pieces_.size();
        pieces_.push_back({seg, stamp, true});
        live_.insert({seg.exactStartPos, seg.exactStartPos + seg.exactLength, id});
    }
    void remove(size_t id) {
        Piece& p = pieces_[id];
        // The set entry is rebuilt from the segment's own times, so a live piece's start and
        // length must not be edited in place, or the erase finds nothing.
        live_.erase({p.seg.exactStartPos, p.seg.exactStartPos + p.seg.exactLength, id});
        p.alive = false;
    }

    bool indexed_;
    size_t nextStamp_ = 0;
    std::vector<Piece> pieces_;
    std::set<std::tuple<Time, Time, size_t>> live_;
    std::vector<SyncFileInfo> plain_;
};

std::shared_ptr<LayoutGroup> layoutGroupOf(const sync_date::Span& span) {
    auto g = std::make_shared<LayoutGroup>();
    g->exactStartTime = span.start;
    g->exactEndTime = span.start + span.length;
    g->exactLength = span.length;
    g->exactStartPos = span.position;
    g->startTime = g->endTime = g->length = g->startPos = 0.0;
    return g;
}

}  // namespace

std::string rationalKey(Time t) { return std::to_string(t.num) + "/" + std::to_string(t.den); }

// Uses the segment's current start, so the text changes once the arranged position is written into
// it.
std::string segmentKey(const SyncFileInfo& s) {
    return KW_REF(s.fileInfo).sourceURL + "|" + rationalKey(s.exactStartPos) + "|" +
           rationalKey(s.exactSourceIn) + "|" + rationalKey(s.exactLength);
}

void makeTimecodeLayout(SyncState& state) {
    const bool keepCameraAudio = state.setting.keepCameraAudio;
    const bool indexed = state.walk == WalkMode::Indexed;

    // 1. File order: group, undated first, recording instant, file name, path.
    struct Entry {
        FilePtr file;
        // Points into state.creationDates, which must not lose entries while the sorted list is in
        // use.
        const std::optional<sync_date::CreationDate>* date;
    };
    std::vector<Entry> files;
    files.reserve(state.fileList.size());
    for (const FilePtr& f : state.fileList) {
        // Every listed file needs an entry in creationDates, even an empty one: at() throws when
        // the path is absent.
        files.push_back({f, &state.creationDates.at(KW_REF(f).sourceURL)});
    }
    // The order decides which movie wins an overlap, since later ones cut earlier ones. Of two
    // movies in a group with the same timecode, recorded at 10:00 and 12:00, the 12:00 one stays
    // whole; a movie without a recording date yields to both.
    std::stable_sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
        const MediaFileInfo& fa = *a.file;
        const MediaFileInfo& fb = *b.file;
        if (fa.groupID != fb.groupID) return fa.groupID < fb.groupID;
        const bool da = a.date->has_value();
        const bool db = b.date->has_value();
        if (da != db) return !da;
        if (da && !((*a.date)->instant == (*b.date)->instant)) {
            return (*a.date)->instant < (*b.date)->instant;
        }
        if (fa.file != fb.file) return fa.file < fb.file;
        return fa.sourceURL < fb.sourceURL;
    });

    // 2-4. Segments per track key; undated ones wait until every dated one is placed.
    std::unordered_map<std::string, bool> dated;
    std::map<TrackKey, std::vector<SyncFileInfo>> audio;
    std::map<TrackKey, VideoTrack> video;
    std::vector<std::pair<TrackKey, SyncFileInfo>> undated;
    auto addSegment = [&](const TrackKey& key, const SyncFileInfo& s, bool isDated) {
        // Segments without a time skip the cutting, as their start means nothing yet and would
        // cover real material.
        if (!isDated) {
            undated.emplace_back(key, s);
        } else if (key.video()) {
            video.try_emplace(key, indexed).first->second.add(s);
        } else {
            audio[key].push_back(s);
        }
    };
    for (const Entry& e : files) {
        MediaFileInfo& f = KW_REF(e.file);
        SyncFileInfo base;
        base.exactSourceIn = Time{};
        base.exactStartTime = f.getSyncTime();
        base.exactLength = f.exactDuration();
        base.sourceTrackId = 1;
        base.audioTrackId = 0;
        base.fileInfo = e.file;
        // Timecode wins over the recording date's time of day, which serves only as the fallback.
        const auto t = f.exactTime(DoubleTimecodeMode::Auto, true);
        if (t) {
            base.exactStartPos = sync_date::wrapDay(*t);
        } else if (e.date->has_value()) {
            base.exactStartPos = (*e.date)->timeOfDay;
        } else {
            KW_LOG_WARN("No timecode or usable date; append independently: {}", f.sourceURL);
        }
        // A timecode alone is enough to count as dated here; the date layout asks for a recording
        // date instead.
        const bool isDated = t.has_value() || e.date->has_value();
        dated[f.sourceURL] = isDated;
        const bool movie = f.fileType == MediaFileType::Movie;
        // Only the group varies in a movie's key, so each group gets a single video track.
        if (movie) addSegment(TrackKey{f.groupID, 0, 0, "", 0, 0, 0}, base, isDated);
        if (!movie || keepCameraAudio) {
            for (size_t i = 0; i < f.audioTracks.size(); ++i) {
                const AudioTrack& a = f.audioTracks[i];
                SyncFileInfo s = base;
                s.sourceTrackId = s.audioTrackId = a.sourceTrackID;
                addSegment(TrackKey{f.groupID, movie ? 1 : 2, static_cast<int32_t>(i),
                                    a.codecName + ":" + a.fourCC, a.sampleRate, a.bitDepth,
                                    a.channelCount},
                           s, isDated);
            }
        }
    }
    std::map<TrackKey, std::vector<SyncFileInfo>> tracks;
    for (auto& [key, track] : video) tracks[key] = track.take();
    for (auto& [key, list] : audio) tracks[key] = std::move(list);
    // Appended uncut behind the placed segments; a track is created here if its key has none yet.
    for (auto& [key, s] : undated) tracks[key].push_back(std::move(s));

    // 5-6. One input per distinct segment key; equal keys share a position.
    std::unordered_map<std::string, size_t> inputIndex;
    std::vector<sync_date::Input> inputs;
    // One id list per track, in the map's iteration order, each parallel to that track's segments.
    // The track loop at the end counts on both orders being unchanged.
    std::vector<std::vector<size_t>> segmentInputs;
    for (auto& [key, list] : tracks) {
        auto& ids = segmentInputs.emplace_back();
        ids.reserve(list.size());
        for (const SyncFileInfo& s : list) {
            // An uncut movie and its two camera audio tracks have equal keys, so three segments
            // become one input and stay aligned. A cut video piece differs in start or length and
            // becomes an input of its own.
            auto [it, isNew] = inputIndex.try_emplace(segmentKey(s), inputs.size());
            if (isNew) {
                inputs.push_back({s.exactStartPos, s.exactLength,
                                  dated.at(KW_REF(s.fileInfo).sourceURL)});
            }
            ids.push_back(it->second);
        }
    }
    const sync_date::Arrangement arrangement =
        sync_date::arrange(inputs, state.setting.isLinearTimeMode);
    SyncInfo& result = state.result;
    result.exactStartTime = arrangement.start;
    result.exactLength = arrangement.length;

    // 7. Layout groups; their files and segments come later from the placed segments.
    for (const auto& span : arrangement.spans) result.layoutGroups.push_back(layoutGroupOf(span));

    // 8. Tracks.
    size_t k = 0;
    for (auto& [key, list] : tracks) {
        const auto& ids = segmentInputs[k++];
        for (size_t i = 0; i < list.size(); ++i) {
            // Must come before the sort, since ids[i] belongs to list[i] only in the old order.
            // The sort is needed because arranged positions can change the order of the segments.
            list[i].exactStartPos = arrangement.positions.at(ids[i]);
        }
        std::stable_sort(list.begin(), list.end(), [](const SyncFileInfo& a, const SyncFileInfo& b) {
            return a.exactStartPos < b.exactStartPos;
        });
        if (!key.video()) {
            result.audioSyncTracks.push_back(std::move(list));
            continue;
        }
        // Track numbers start at 1 and go on from tracks already in the result. A movie that is
        // fully covered has no segment left, so its videoTrackNum is not written here.
        const int32_t n = static_cast<int32_t>(result.videoSyncTracks.size()) + 1;
        for (const SyncFileInfo& s : list) KW_REF(s.fileInfo).videoTrackNum = n;
        result.videoSyncTracks.push_back(std::move(list));
    }
}

void makeDateLayout(SyncState& state) {
    // 1. Earliest recording day.
    std::optional<int64_t> earliest;
    for (const auto& [path, date] : state.creationDates) {
        if (date && (!earliest || date->day < *earliest)) earliest = date->day;
    }
    // The fallback 0 is never used in a start time: without any date, every file below is undated.
    const int64_t firstDay = earliest.value_or(0);

    // 2. One input per file, in list order.
    const std::vector<FilePtr> files = state.fileList;
    std::vector<sync_date::Input> inputs;
    inputs.reserve(files.size());
    for (const FilePtr& fp : files) {
        const MediaFileInfo& f = KW_REF(fp);
        const auto& date = state.creationDates.at(f.sourceURL);
        Time start;
        if (date) {
            const auto t = f.exactTime(DoubleTimecodeMode::Auto, true);
            const Time ofDay = t ? sync_date::wrapDay(*t) : date->timeOfDay;
            // Days count from the earliest one. With first day 100, a file of day 102 at 01:00:00
            // starts at 3600 + 2 * 86400 = 176400 seconds.
            start = ofDay + Time{(date->day - firstDay) * 86400, 1};
        }
        // Exactly one input per file, with no merging of equal ones, so an input's index is also
        // the file's index in files. A file with timecode but no recording date goes in as
        // undated.
        inputs.push_back({start, f.exactDuration(), date.has_value()});
    }

    // 3-6.
    const sync_date::Arrangement arrangement =
        sync_date::arrange(inputs, state.setting.isLinearTimeMode);
    SyncInfo& result = state.result;
    result.exactStartTime = arrangement.start;
    result.exactLength = arrangement.length;
    for (size_t i = 0; i < files.size(); ++i) {
        state.dateLayoutStarts[files[i]->sourceURL] = arrangement.positions.at(i);
    }
    for (const auto& span : arrangement.spans) {
        auto g = layoutGroupOf(span);
        // Members are input indexes and therefore index files directly.
        for (uint64_t m : span.members) g->group.push_back(files.at(m));
        result.layoutGroups.push_back(std::move(g));
    }
}

}  // namespace keelwork_sync
