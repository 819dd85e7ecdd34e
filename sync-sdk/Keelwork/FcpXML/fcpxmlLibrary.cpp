// The library: event, project timeline, multicam media and clip, keyword collections, and the
// small element writers that every timeline part shares.
#include <cmath>
#include <stdexcept>

#include "FcpXML/fcpxmlTexts.h"
#include "FcpXML/fcpxmlmaker.h"
#include "FcpXML/finalCutTiming.h"
#include "common/stringUtils.h"

using sync_timecode::Time;

namespace {

// Tolerance for gaps: a hole of this length or less is not worth a gap element and is left
// unwritten.
const Time kMillisecond(1, 1000);
// Each gap written here starts its own clock at 3600 s, so a clip placed 5 s into a gap gets the
// offset 3605 s.
const Time kGapStart(3600, 1);
const Time kLeaveOut(-1, 1);  // offset / tcStart not written

bool isDavinci(FcpXMLVersion version) { return static_cast<int>(version) == 100; }

// 48000 gives "48k", 44100 "44.1k", 47952 "48.0k".
std::string audioRateText(std::int32_t audioRate) {
    const float x = static_cast<float>(audioRate) / 1000.0f;
    const float whole = std::trunc(x);
    if (x - whole < 0.001f) return std::to_string(static_cast<long long>(whole)) + "k";
    // Works in tenths and puts the point in afterwards: 47952 gives 47.952, then 479.52, which
    // rounds to 480 and reads "48.0".
    std::string tenths = std::to_string(static_cast<long long>(std::round(x * 10.0f)));
    // A rate below 1000 leaves a single digit, so 500 goes from "5" to "05" and ends as "0.5k".
    if (tenths.size() < 2) tenths.insert(0, "0");
    tenths.insert(tenths.size() - 1, ".");
    return tenths + "k";
}

bool hasPlacedSegment(const SyncInfo& info) {
    for (const auto* tracks : {&info.videoSyncTracks, &info.audioSyncTracks}) {
        for (const auto& track : *tracks) {
            if (!track.empty()) return true;
        }
    }
    return false;
}

// The lowest lane - 1 over the clip children of the nodes, starting at -1.
std::int32_t laneBelowClips(std::initializer_list<pugi::xml_node> nodes) {
    // Clips in lanes -1 and -2 give -3, while positive lanes cannot raise the result above -1. A
    // null node has no children and so changes nothing, which lets the caller pass gaps that were
    // never created.
    std::int32_t lane = -1;
    for (pugi::xml_node node : nodes) {
        for (pugi::xml_node clip : node.children("clip")) lane = std::min(lane, clip.attribute("lane").as_int(0) - 1);
    }
    return lane;
}

}  // namespace

// Writes the whole event in document order and then post-processes it. appendMedia has to run
// first, because the multicam clip refers to the mediaId and audioAngleCount that it sets. A
// result without any placed segment throws before a single node is added.
void FcpXMLMaker::writeLibrary(const SyncInfo& info, const std::string& name, float fps, std::int32_t audioRate,
                               bool isLinearTimeMode, bool /*unused*/, bool includeSyncedClips) {
    if (!hasPlacedSegment(info)) throw std::invalid_argument(fcpxml_text::emptyResult);
    setting = info.syncSetting;
    libraryNode = rootNode.append_child("library");
    pugi::xml_node event = libraryNode.append_child("event");
    event.append_attribute("name") = (name + " [Brannick]").c_str();

    const Time syncedTotal = includeSyncedClips ? appendClipAndSyncClip(event, info, fps) : Time{};
    appendProject(event, info, name, fps, audioRate, isLinearTimeMode);

    // The multicam clip over the whole timeline.
    const Time timelineStart = isLinearTimeMode ? info.exactStartTime : Time{};
    // Sync types below 2 place the timeline at its start time. For the others the start attribute
    // is left off here, and appendProject and appendMedia likewise count offsets from zero.
    const bool startsOnTimecode = static_cast<int>(setting.syncType) < 2;
    pugi::xml_node mcClip = event.append_child("mc-clip");
    mcClip.append_attribute("name") = (name + " [Multicam]").c_str();
    pugi::xml_attribute duration = mcClip.append_attribute("duration");
    duration = info.exactLength.fcpx().c_str();
    mcClip.append_attribute("ref") = mediaId.c_str();
    if (startsOnTimecode) mcClip.append_attribute("start") = timelineStart.fcpx().c_str();
    // The DaVinci variant replaces the exact values just written with whole-frame ones, the same
    // rounding that alignDavinciTimeline applies to the multicam this clip refers to.
    if (isDavinci(version)) {
        const auto rate = sync_timecode::rate_from_float(fps, false);
        if (!rate) throw std::invalid_argument(fcpxml_text::davinciRate);
        const auto snap = [&](Time t) {
            return sync_timecode::frame_time(sync_timecode::nearest_frame(t, *rate), *rate);
        };
        duration = snap(info.exactLength).fcpx().c_str();
        if (pugi::xml_attribute start = mcClip.attribute("start")) start = snap(timelineStart).fcpx().c_str();
    }
    // Only angles the multicam has: the first video angle and every audio angle.
    if (!info.videoSyncTracks.empty()) {
        pugi::xml_node source = mcClip.append_child("mc-source");
        source.append_attribute("angleID") = "angle_v1";
        source.append_attribute("srcEnable") = "video";
    }
    // appendMedia numbers audio angles without holes and counts just those it wrote, so counting
    // up to audioAngleCount names existing angles even when some audio tracks were skipped.
    for (std::int32_t n = 1; n <= audioAngleCount; ++n) {
        pugi::xml_node source = mcClip.append_child("mc-source");
        source.append_attribute("angleID") = ("angle_a" + std::to_string(n)).c_str();
        source.append_attribute("srcEnable") = "audio";
    }
    const bool videoOnly = info.audioSyncTracks.empty() && !info.videoSyncTracks.empty();
    // The keyword covers the summed length of the paired groups. A project with video tracks but
    // no audio tracks has next to no such sum, so there the full timeline length is used instead.
    appendKeyword(mcClip, syncedTotal < kMillisecond && videoOnly ? info.exactLength : syncedTotal, timelineStart,
                  "synced");

    appendKeywordCollection(event);

    // Runs last because normalize works on the finished tree from the root. DaVinci output skips
    // it, having had its own frame alignment. The at() lookup throws when a file with an exact
    // video duration was never registered as an asset.
    if (!isDavinci(version)) {
        std::map<std::string, Time> exactDurations;
        for (const auto& [path, file] : info.fileInfoMap) {
            if (!file || !file->exactVideoDuration) continue;
            // keyed by the record's path: a multi-file clip is registered under its folder
            exactDurations[assetIds.at(file->sourceURL)] = *file->exactVideoDuration;
        }
        final_cut::normalize(rootNode, static_cast<int>(version), info.exactStartTime, startsOnTimecode,
                             exactDurations);
    }
}

// Lays the timeline out as one spine of at most three items: a gap, the first video segment that
// has a file, and another gap. The remaining segments hang off one of these as connected clips, on
// positive lanes for video and negative ones for audio.
pugi::xml_node FcpXMLMaker::appendProject(pugi::xml_node event, const SyncInfo& info, const std::string& name,
                                          float fps, std::int32_t audioRate, bool isLinearTimeMode) {
    const Time timelineStart = isLinearTimeMode ? info.exactStartTime : Time{};
    const bool tcTimeline = setting.syncType == SyncType::TC;
    // Spine offsets count from this value, while segment positions count from zero. The two are
    // added only for items directly in the spine, since connected clips use the clock of the item
    // that holds them.
    const Time base = static_cast<int>(setting.syncType) < 2 ? timelineStart : Time{};
    const Time length = info.exactLength;

    pugi::xml_node project = event.append_child("project");
    project.append_attribute("name") = (name + " [Project Overview]").c_str();
    pugi::xml_node sequence =
        appendSequence(project, length, "format_0", timelineStart, "stereo", audioRate, "synced", isDF);
    pugi::xml_node spine = sequence.append_child("spine");

    // Negative until a primary clip exists, so no segment position from zero upwards can compare
    // as lying before it.
    Time primaryStart = kLeaveOut;  // P
    Time primaryLength;             // Q
    Time primaryMediaStart;         // R
    Time trailingAt;                // S
    pugi::xml_node leadingGap;
    pugi::xml_node primary;
    pugi::xml_node trailingGap;

    // Where a connected clip goes: into the gap before or after the primary clip, or into the
    // primary clip itself (also when the gap it would need does not exist).
    const auto placeConnected = [&](const SyncFileInfo& segment, const std::string& clipName, Time st,
                                    std::int32_t lane) {
        const Time s = segment.exactStartPos;
        const bool isDFFile = segment.fileInfo->timeCode.isDF;
        // The leading gap begins at timeline zero, so the segment position is added to the gap's
        // start without correction.
        if (s < primaryStart && leadingGap) {
            return appendClip(leadingGap, clipName, kGapStart + s, segment.exactLength, st, lane, isDFFile, "",
                              kLeaveOut);
        }
        // With no primary clip at all the segment falls through to the trailing gap, which then
        // spans the whole timeline. With a primary but no trailing gap, even a segment past its
        // end is attached to the primary.
        const bool inPrimary = primary && (s < primaryStart + primaryLength || !trailingGap);
        if (inPrimary) {
            pugi::xml_node clip = primary.insert_child_after("clip", primary.child("video"));
            // Offsets inside the primary clip count in its media time. If the primary sits at 10 s
            // and its media starts at 100 s, a segment at 12 s gets the offset 102 s.
            appendBaseInfoToClip(clip, clipName, s - primaryStart + primaryMediaStart, segment.exactLength, st, lane,
                                 false, "", kLeaveOut);
            return clip;
        }
        // The trailing gap starts at trailingAt, so that is taken off first: with the gap at 40 s,
        // a segment at 55 s gets the offset 3615 s.
        return appendClip(trailingGap, clipName, kGapStart + s - trailingAt, segment.exactLength, st, lane, isDFFile,
                          "", kLeaveOut);
    };

    std::int32_t videoLane = 0;
    for (const auto& track : info.videoSyncTracks) {
        // Counts empty tracks too, so a video lane matches its track's position in the list. The
        // primary clip itself stays in lane 0, while later segments of the first track go to lane
        // 1.
        ++videoLane;
        for (const SyncFileInfo& segment : track) {
            const FilePtr& file = segment.fileInfo;
            if (!file) continue;
            const std::string clipName = Desuffix(file->file);
            const Time st = getStart(file) + segment.exactSourceIn;
            if (!primary) {
                primaryStart = segment.exactStartPos;
                primaryLength = segment.exactLength;
                if (primaryStart > kMillisecond) leadingGap = appendGap(spine, base, primaryStart, kGapStart);
                primary = appendClip(spine, clipName, base + primaryStart, primaryLength, st, 0, file->timeCode.isDF,
                                     "", kLeaveOut);
                primaryMediaStart = st;
                if (tcTimeline) {
                    appendLayoutData(primary, segment, fps, false);
                } else {
                    clipAppendData(primary, file, fps, false, pugi::xml_node(), Time{});
                }
                // The trailing gap has to be made together with the primary, before any further
                // segment is placed, because placeConnected chooses between the two by whether
                // this gap exists.
                if (length - primaryStart - primaryLength > kMillisecond) {
                    trailingAt = primaryStart + primaryLength;
                    trailingGap = appendGap(spine, base + trailingAt, length - trailingAt, kGapStart);
                }
                continue;
            }
            pugi::xml_node clip = placeConnected(segment, clipName, st, videoLane);
            if (tcTimeline) {
                appendLayoutData(clip, segment, fps, false);
            } else {
                clipAppendData(clip, file, fps, false, clip.parent(), final_cut::read(clip, "offset"));
            }
        }
    }
    // With no usable video, one gap over the full length carries the audio. trailingAt is still
    // zero then, so the offsets come out as 3600 s plus the segment position.
    if (!primary && !trailingGap) trailingGap = appendGap(spine, base, length, kGapStart);

    // Taken only after the video pass, so that lanes already used by clips inside the primary or
    // the gaps are counted and the audio tracks start below them.
    std::int32_t audioLane = laneBelowClips({primary, leadingGap, trailingGap});
    for (const auto& track : info.audioSyncTracks) {
        bool passed = false;
        for (const SyncFileInfo& segment : track) {
            const FilePtr& file = segment.fileInfo;
            // Outside timecode sync, sound belonging to a movie file is not placed again as audio.
            // appendMedia applies the same test, which keeps the project and the multicam angles
            // in step.
            if (!file || (file->fileType == MediaFileType::Movie && !tcTimeline)) continue;
            passed = true;
            const Time st = getStart(file) + segment.exactSourceIn;
            pugi::xml_node clip = placeConnected(segment, Desuffix(file->file), st, audioLane);
            if (tcTimeline) {
                appendLayoutData(clip, segment, fps, true);
            } else {
                clipAppendData(clip, file, fps, false, pugi::xml_node(), Time{});
            }
        }
        // A track that placed nothing gives its lane to the next one, so the audio lanes stay
        // contiguous.
        if (passed) --audioLane;
    }
    // Added after the connected clips because FCPXML fixes the order of child elements and expects
    // metadata behind them.
    if (leadingGap) leadingGap.append_child("metadata");
    if (trailingGap) trailingGap.append_child("metadata");
    // Must follow all placement, since it rewrites the offsets and durations that are in the tree
    // at this moment.
    if (isDavinci(version)) alignDavinciTimeline(sequence, fps);
    return project;
}

pugi::xml_node FcpXMLMaker::appendSequence(pugi::xml_node parent, Time duration, const std::string& format,
                                           Time tcStart, const std::string& audioLayout, std::int32_t audioRate,
                                           const std::string& keywords, bool isDF) {
    pugi::xml_node sequence = parent.append_child("sequence");
    sequence.append_attribute("duration") = duration.fcpx().c_str();
    sequence.append_attribute("format") = format.c_str();
    sequence.append_attribute("tcStart") = tcStart.fcpx().c_str();
    sequence.append_attribute("tcFormat") = isDF ? "DF" : "NDF";
    sequence.append_attribute("audioLayout") = audioLayout.c_str();
    sequence.append_attribute("audioRate") = audioRateText(audioRate).c_str();
    if (static_cast<int>(version) == 1) sequence.append_attribute("renderColorSpace") = "Rec. 709";
    sequence.append_attribute("keywords") = keywords.c_str();
    return sequence;
}

pugi::xml_node FcpXMLMaker::appendGap(pugi::xml_node parent, Time offset, Time duration, Time start) {
    pugi::xml_node gap = parent.append_child("gap");
    gap.append_attribute("name") = "Pause";
    gap.append_attribute("offset") = offset.fcpx().c_str();
    gap.append_attribute("duration") = duration.fcpx().c_str();
    gap.append_attribute("start") = start.fcpx().c_str();
    return gap;
}

pugi::xml_node FcpXMLMaker::appendClip(pugi::xml_node parent, const std::string& name, Time offset, Time duration,
                                       Time start, std::int32_t lane, bool isDF, const std::string& format,
                                       Time tcStart) {
    pugi::xml_node clip = parent.append_child("clip");
    appendBaseInfoToClip(clip, name, offset, duration, start, lane, isDF, format, tcStart);
    return clip;
}

void FcpXMLMaker::appendBaseInfoToClip(pugi::xml_node node, const std::string& name, Time offset, Time duration,
                                       Time start, std::int32_t lane, bool isDF, const std::string& format,
                                       Time tcStart) {
    node.append_attribute("name") = name.c_str();
    // A negative offset is dropped only in lane 0; a clip in any other lane is attached to
    // something and needs its offset. tcStart below has no such exception, and any negative value
    // leaves it out.
    if (!(offset < Time{}) || lane != 0) node.append_attribute("offset") = offset.fcpx().c_str();
    node.append_attribute("duration") = duration.fcpx().c_str();
    node.append_attribute("start") = start.fcpx().c_str();
    node.append_attribute("tcFormat") = isDF ? "DF" : "NDF";
    if (lane != 0) node.append_attribute("lane") = lane;
    if (!format.empty()) node.append_attribute("format") = format.c_str();
    if (!(tcStart < Time{})) node.append_attribute("tcStart") = tcStart.fcpx().c_str();
}

pugi::xml_node FcpXMLMaker::appendKeyword(pugi::xml_node parent, Time duration, Time start, const std::string& value) {
    pugi::xml_node keyword = parent.append_child("keyword");
    keyword.append_attribute("duration") = duration.fcpx().c_str();
    keyword.append_attribute("start") = start.fcpx().c_str();
    keyword.append_attribute("value") = value.c_str();
    return keyword;
}

void FcpXMLMaker::appendKeywordCollection(pugi::xml_node event) {
    event.append_child("keyword-collection").append_attribute("name") = "synced";
    if (hasRemainingAudio) event.append_child("keyword-collection").append_attribute("name") = "remaining audio";
    if (hasRemainingVideo) event.append_child("keyword-collection").append_attribute("name") = "remaining video";
}

// Writes the multicam and records its id and number of audio angles for writeLibrary. Angle
// positions use the same base rule as appendProject, so both views of the material line up.
pugi::xml_node FcpXMLMaker::appendMedia(pugi::xml_node resources, const SyncInfo& info, const std::string& name,
                                        float fps, bool isLinearTimeMode, std::int32_t index, bool isDF) {
    const Time timelineStart = isLinearTimeMode ? info.exactStartTime : Time{};
    const Time base = static_cast<int>(setting.syncType) < 2 ? timelineStart : Time{};
    mediaId = "media_" + std::to_string(index);
    pugi::xml_node media = resources.append_child("media");
    media.append_attribute("id") = mediaId.c_str();
    media.append_attribute("name") = (name + " [Multicam]").c_str();
    pugi::xml_node multicam = appendMulticam(media, "format_0", timelineStart, isDF);

    std::int32_t n = 0;
    for (const auto& track : info.videoSyncTracks) {
        // Counted for empty tracks as well, so angle_v1 exists whenever there is a video track,
        // which is the condition writeLibrary checks before referring to it.
        ++n;
        appendMcAngle(multicam, "Video Angle " + std::to_string(n), "angle_v" + std::to_string(n), track, fps,
                      info.exactLength, false, base);
    }
    audioAngleCount = 0;
    for (const auto& track : info.audioSyncTracks) {
        std::vector<SyncFileInfo> selected;
        for (const SyncFileInfo& segment : track) {
            if (!segment.fileInfo) continue;
            if (setting.syncType == SyncType::TC || segment.fileInfo->fileType != MediaFileType::Movie) {
                selected.push_back(segment);
            }
        }
        // A track left with nothing is skipped before the counter moves, which keeps the audio
        // angle ids consecutive.
        if (selected.empty()) continue;
        ++audioAngleCount;
        appendMcAngle(multicam, "Audio Angle " + std::to_string(audioAngleCount),
                      "angle_a" + std::to_string(audioAngleCount), selected, fps, info.exactLength, true, base);
    }
    if (isDavinci(version)) alignDavinciTimeline(multicam, fps);
    return media;
}

pugi::xml_node FcpXMLMaker::appendMulticam(pugi::xml_node parent, const std::string& formatId, Time tcStart,
                                           bool isDF) {
    pugi::xml_node multicam = parent.append_child("multicam");
    multicam.append_attribute("format") = formatId.c_str();
    multicam.append_attribute("tcStart") = tcStart.fcpx().c_str();
    multicam.append_attribute("tcFormat") = isDF ? "DF" : "NDF";
    return multicam;
}

// Unlike the project, an angle is a flat run of clips in lane 0 with gaps between them. The
// segments must come in order of start time, because each gap is measured from the end of the
// previous clip.
pugi::xml_node FcpXMLMaker::appendMcAngle(pugi::xml_node multicam, const std::string& angleName,
                                          const std::string& angleId, const std::vector<SyncFileInfo>& segments,
                                          float fps, Time timelineLength, bool audio, Time base) {
    pugi::xml_node angle = multicam.append_child("mc-angle");
    angle.append_attribute("name") = angleName.c_str();
    angle.append_attribute("angleID") = angleId.c_str();
    Time previousEnd;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const SyncFileInfo& segment = segments[i];
        const FilePtr& file = segment.fileInfo;
        if (!file) continue;
        const Time s = segment.exactStartPos;
        // If one clip ends at 10 s and the next starts at 12 s, a gap of 2 s goes in at base plus
        // 10 s. previousEnd starts at zero, so a late first clip gets a gap in front of it too.
        if (s - previousEnd > kMillisecond) appendGap(angle, base + previousEnd, s - previousEnd, kGapStart);
        pugi::xml_node clip = appendClip(angle, Desuffix(file->file), base + s, segment.exactLength,
                                         getStart(file) + segment.exactSourceIn, 0, file->timeCode.isDF, "", kLeaveOut);
        if (setting.syncType == SyncType::TC) {
            appendLayoutData(clip, segment, fps, audio);
        } else {
            clipAppendData(clip, file, fps, false, pugi::xml_node(), Time{});
        }
        const Time end = s + segment.exactLength;
        // Fills the angle up to the common timeline length after its last clip, so that angles of
        // differing content end together.
        if (i + 1 == segments.size() && timelineLength - end > kMillisecond) {
            appendGap(angle, base + end, timelineLength - end, kGapStart);
        }
        previousEnd = end;
    }
    return angle;
}
