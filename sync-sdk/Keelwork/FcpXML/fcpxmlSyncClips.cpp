// Per-group entries of the event: a sync-clip per camera file of a paired group, a plain
// "remaining" clip per file of an unpaired group.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "FcpXML/fcpxmlTexts.h"
#include "FcpXML/fcpxmlmaker.h"
#include "common/log.h"
#include "common/stringUtils.h"

using sync_timecode::Time;

namespace {

const Time kMillisecond(1, 1000);
const Time kGapStart(3600, 1);
const Time kLeaveOut(-1, 1);

// The rate has to be one that rate_from_float recognises; otherwise this throws and the export
// stops, as no exact frame length can be given.
Time oneFrame(float fps) {
    const auto rate = sync_timecode::rate_from_float(fps, false);
    if (!rate) throw std::invalid_argument("synced clip needs a standard export frame rate");
    return sync_timecode::frame_time(1, *rate);
}

// Position on the shared sync clock, as opposed to getStart, which supplies the start within the
// media. A file without a usable time counts as zero.
Time syncStart(const std::shared_ptr<MediaFileInfo>& file) {
    return file->exactTime(DoubleTimecodeMode::Auto, true).value_or(Time{});
}

// The set has already removed duplicates and sorted the items, so reels B2, A1 and A1 read "A1,
// B2".
std::string joinSet(const std::set<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text;
}

}  // namespace

// Returns the summed length of the paired groups. A group counts once however many camera files it
// has, although each of those files gets a sync clip of its own.
Time FcpXMLMaker::appendClipAndSyncClip(pugi::xml_node event, const SyncInfo& info, float fps) {
    Time total;
    for (const auto& [key, groups] : info.syncMap) {
        for (const auto& group : groups) {
            if (!group) continue;
            std::vector<FilePtr> audios;
            std::vector<FilePtr> movies;
            const auto metadata = getMateDataAndVideoAudioInfos(*group, audios, movies);
            if (audios.empty() || movies.empty()) {
                for (const FilePtr& file : group->group) {
                    if (!file) continue;
                    std::string clipName = Desuffix(file->file);
                    if (setting.addSyncInfoSuffix) clipName += "_no_corresponding_files";
                    const Time start = getStart(file);
                    const std::string key = makeFormatKey(file, nullptr, nullptr, nullptr, nullptr);
                    const std::string& formatId = formatIds[key];
                    // These clips stand directly in the event, so the offset is left out. Movies
                    // also get their media start as tcStart; sound files go without it.
                    pugi::xml_node clip =
                        appendClip(event, clipName, kLeaveOut, file->exactDuration(), start, 0, file->timeCode.isDF,
                                   formatId, file->fileType == MediaFileType::Movie ? start : kLeaveOut);
                    clipAppendData(clip, file, fps, true, pugi::xml_node(), Time{});
                }
                continue;
            }
            total = total + group->exactLength;
            Time duration = group->exactLength;
            for (const FilePtr& movie : movies) {
                const Time movieLength = movie->exactDuration();
                const Time movieStart = syncStart(movie);
                // Applies when the camera file fills the group from start to end. At 25 fps a 10 s
                // group with a 10 s file grows to 10.04 s. The longer value carries over to the
                // group's later movies, so a second 10 s file no longer meets the test and adds
                // nothing.
                if (!hasWaveFile && movieStart - group->exactStartTime <= kMillisecond &&
                    duration - movieLength <= kMillisecond) {
                    duration = duration + oneFrame(fps);
                }
                const std::string& formatId = formatIds[makeFormatKey(movie, nullptr, nullptr, nullptr, nullptr)];
                pugi::xml_node syncClip =
                    appendSyncClip(event, makeSyncClipName(movie, audios), duration, group->exactStartTime, formatId);
                appendSpine(syncClip, fps, group->exactStartTime, duration, movie, audios);
                appendKeyword(syncClip, movieLength, movieStart, "synced");
                ++syncGroupCounter;
                appendMetadata(syncClip, metadata);
            }
        }
    }
    return total;
}

// Appends the group's files to the two lists and collects their metadata in the same pass.
// Whatever is not a movie counts as audio. Scene and take come from audio files alone, and
// Video_only mode leaves them out.
std::map<std::string, std::string> FcpXMLMaker::getMateDataAndVideoAudioInfos(const SyncGroup& group,
                                                                              std::vector<FilePtr>& audios,
                                                                              std::vector<FilePtr>& movies) {
    std::set<std::string> movieReels;
    std::set<std::string> audioReels;
    std::set<std::string> scenes;
    std::set<std::string> takes;
    const bool audioDetails = setting.syncedClipsMatadataMode != SyncedClipsMatadataMode::Video_only;
    for (const FilePtr& file : group.group) {
        if (!file) continue;
        if (file->fileType == MediaFileType::Movie) {
            movies.push_back(file);
            if (!file->reelOrTape.empty()) movieReels.insert(file->reelOrTape);
            continue;
        }
        audios.push_back(file);
        if (!file->reelOrTape.empty()) audioReels.insert(file->reelOrTape);
        if (audioDetails) {
            if (!file->scene.empty()) scenes.insert(file->scene);
            if (!file->take.empty()) takes.insert(file->take);
        }
    }
    const std::string movieText = joinSet(movieReels);
    const std::string audioText = joinSet(audioReels);
    std::string reel;
    switch (setting.syncedClipsMatadataMode) {
        case SyncedClipsMatadataMode::Audio_only: reel = audioText; break;
        case SyncedClipsMatadataMode::Audio_Video:
            reel = movieText;
            // The separator depends on the movie text, so neither a leading nor a trailing comma
            // appears when one side has no reel.
            if (!audioText.empty()) reel += (movieText.empty() ? "" : ", ") + audioText;
            break;
        // This mode prefers the movie reel and falls back to the audio reel; the next one does the
        // reverse.
        case SyncedClipsMatadataMode::Audio_nonVideo: reel = movieText.empty() ? audioText : movieText; break;
        case SyncedClipsMatadataMode::Video_nonAudio: reel = audioText.empty() ? movieText : audioText; break;
        default: reel = movieText; break;  // Video_only, Audio_VideoReel
    }
    std::map<std::string, std::string> metadata;
    if (!reel.empty()) metadata["com.apple.proapps.studio.reel"] = reel;
    if (!scenes.empty()) metadata["com.apple.proapps.studio.scene"] = joinSet(scenes);
    if (!takes.empty()) metadata["com.apple.proapps.studio.shot"] = joinSet(takes);
    metadata["com.apple.proapps.studio.angle"] = "Sync Group " + std::to_string(syncGroupCounter);
    return metadata;
}

// Just the first audio file contributes to the name. With A001.mov and T01.wav, Audio_Video gives
// "T01+A001" and Video_Audio "A001+T01". A null movie is allowed and leaves the audio name.
std::string FcpXMLMaker::makeSyncClipName(const FilePtr& movie, const std::vector<FilePtr>& audios) const {
    const std::string movieName = movie ? Desuffix(movie->file) : std::string();
    const std::string audioName = audios.empty() ? std::string() : Desuffix(audios.front()->file);
    std::string name = movie ? movieName : audioName;
    if (!audios.empty()) {
        switch (setting.syncedClipsNameMode) {
            case SyncedClipsNameMode::Audio_Video:
                if (movie) name = audioName + "+" + movieName;
                break;
            case SyncedClipsNameMode::Video_Audio:
                if (movie) name = movieName + "+" + audioName;
                break;
            case SyncedClipsNameMode::Audio: name = audioName; break;
            default: break;
        }
    }
    if (setting.addSyncInfoSuffix) name += movie && !audios.empty() ? "_synced" : "_no_corresponding_files";
    return name;
}

pugi::xml_node FcpXMLMaker::appendSyncClip(pugi::xml_node parent, const std::string& name, Time duration, Time start,
                                           const std::string& formatId) {
    pugi::xml_node clip = parent.append_child(static_cast<int>(version) == 0 ? "clip" : "sync-clip");
    clip.append_attribute("name") = name.c_str();
    clip.append_attribute("duration") = duration.fcpx().c_str();
    clip.append_attribute("start") = start.fcpx().c_str();
    clip.append_attribute("format") = formatId.c_str();
    clip.append_attribute("tcFormat") = "NDF";
    return clip;
}

// Builds one camera file's spine on the group's clock: a gap up to the camera start, the camera
// clip, and a gap to the group's end. Sound files are attached to the first gap or to the camera
// clip, depending on when they start.
pugi::xml_node FcpXMLMaker::appendSpine(pugi::xml_node syncClip, float fps, Time groupStart, Time duration,
                                        const FilePtr& movie, const std::vector<FilePtr>& audios) {
    const Time movieLength = movie->exactDuration();
    Time movieAt = syncStart(movie);
    const Time lead = movieAt - groupStart;
    if (lead < Time{}) {
        KW_LOG_WARN("{} beginLength < 0 clipStart: {} GroupStart: {}", movie->sourceURL, movieAt.fcpx(),
                    groupStart.fcpx());
    }
    const bool anyWave = std::any_of(audios.begin(), audios.end(),
                                     [](const FilePtr& audio) { return audio->timeCode.bwf.isWave; });
    // Lengthens the spine by a frame and moves the camera clip one frame later. A duration that
    // the caller has already stretched is normally a frame longer than the movie, so it fails the
    // last test and is not stretched twice.
    if (!anyWave && lead <= kMillisecond && duration - movieLength <= kMillisecond) {
        const Time frame = oneFrame(fps);
        duration = duration + frame;
        movieAt = movieAt + frame;
    }
    pugi::xml_node spine = syncClip.append_child("spine");
    pugi::xml_node leadingGap;
    if (lead > kMillisecond) leadingGap = appendGap(spine, groupStart, lead, kGapStart);

    const Time movieStart = getStart(movie);
    pugi::xml_node primary = appendClip(spine, Desuffix(movie->file), movieAt, movieLength, movieStart, 0,
                                        movie->timeCode.isDF, "", kLeaveOut);
    clipAppendData(primary, movie, fps, false, pugi::xml_node(), Time{});

    std::int32_t lane = -1;
    // Read after clipAppendData, so that clips it put inside the primary keep their lanes and the
    // sound files go below them.
    for (pugi::xml_node child : primary.children("clip")) lane = std::min(lane, child.attribute("lane").as_int(0) - 1);
    // Moves along with each inserted clip, so the sound files keep their list order right behind
    // the video element and ahead of whatever follows it.
    pugi::xml_node insertAfter = primary.child("video");
    std::vector<FilePtr> early;
    bool connectedToPrimary = false;
    for (const FilePtr& audio : audios) {
        const Time audioAt = syncStart(audio);
        // Without a leading gap a sound file that starts with the camera has nowhere else to go.
        if (!(movieAt < audioAt) && leadingGap) {
            early.push_back(audio);
            continue;
        }
        pugi::xml_node clip = primary.insert_child_after("clip", insertAfter);
        insertAfter = clip;
        // The camera clip's children count in its media time: sound starting 5 s after a camera
        // whose media starts at 100 s gets the offset 105 s.
        appendBaseInfoToClip(clip, Desuffix(audio->file), audioAt - movieAt + movieStart, audio->exactDuration(),
                             getStart(audio), lane--, false, "", kLeaveOut);
        clipAppendData(clip, audio, fps, false, pugi::xml_node(), Time{});
        connectedToPrimary = true;
    }
    if (leadingGap) {
        gapAppendAudio(leadingGap, early, Time{}, fps);
        leadingGap.append_child("metadata");
    }
    // clipAppendData may already have written a metadata element, and a second one must not be
    // added.
    if (connectedToPrimary && !primary.child("metadata")) primary.append_child("metadata");

    const Time end = movieAt + movieLength;
    // Measured from where the camera clip really ends, including a shift by one frame, up to the
    // end of the possibly lengthened group.
    const Time rest = groupStart + duration - end;
    if (rest > kMillisecond) appendGap(spine, end, rest, kGapStart).append_child("metadata");
    return spine;
}

// Attaches sound files to a gap, one lane further down for each. base shifts them along when the
// gap does not begin at the group's start; appendSpine passes zero because its gap does.
void FcpXMLMaker::gapAppendAudio(pugi::xml_node gap, const std::vector<FilePtr>& audios, Time base, float fps) {
    std::int32_t lane = -1;
    // For version 100 the lanes continue below clips already in the gap; otherwise they start at
    // -1 regardless of its content.
    if (static_cast<int>(version) == 100) {
        for (pugi::xml_node child : gap.children("clip")) lane = std::min(lane, child.attribute("lane").as_int(0) - 1);
    }
    for (const FilePtr& audio : audios) {
        const Time groupStart = audio->syncGroup ? audio->syncGroup->exactStartTime : Time{};
        // With the group at 100 s and the sound at 102 s, the offset is 3602 s on the gap's clock.
        // A file without a group is measured from zero.
        const Time offset = kGapStart + syncStart(audio) - groupStart + base;
        pugi::xml_node clip = appendClip(gap, Desuffix(audio->file), offset, audio->exactDuration(), getStart(audio),
                                         lane--, audio->timeCode.isDF, "", kLeaveOut);
        clipAppendData(clip, audio, fps, false, pugi::xml_node(), Time{});
    }
}
