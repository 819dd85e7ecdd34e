// The "<name> SyncMap" sequence with its clip items and links, and the merged clips of the
// "Synced Media" and "Remaining Media" bins.
#include <unordered_map>

#include "XML/xmlmaker.h"
#include "common/stringUtils.h"

namespace {

using sync_timecode::Time;

std::string Stem(const MediaFileInfo& file) { return Desuffix(file.file); }

// Index of the first audio track of file that came from source stream id; -1 when none.
int32_t FindAudioTrack(const MediaFileInfo& file, int16_t sourceTrackId) {
    for (size_t i = 0; i < file.audioTracks.size(); ++i) {
        if (file.audioTracks[i].sourceTrackID == sourceTrackId) return int32_t(i);
    }
    return -1;
}

// Channels of the audio tracks before track index: channel ch of that track is channel
// offset + ch among all channels of the file, whatever the other tracks' channel counts.
int32_t ChannelOffset(const MediaFileInfo& file, size_t index) {
    // With tracks of 2, 1 and 2 channels, index 2 gives offset 3, so the first channel of the
    // third track is channel 4 of the file. An index past the end gives the file's total.
    int32_t offset = 0;
    for (size_t i = 0; i < index && i < file.audioTracks.size(); ++i) {
        offset += file.audioTracks[i].channelCount;
    }
    return offset;
}

// Clip items with equal keys show the same piece of the same media and are linked.
std::string LinkGroupKey(const SyncFileInfo& segment) {
    // Dereferences fileInfo unchecked, so callers must skip segments without a file first.
    const MediaFileInfo& file = *segment.fileInfo;
    // A linked file counts under its link source's URL, so it gets the same path part as the
    // source itself.
    const std::string& path =
        file.isLinked && file.linkSource ? file.linkSource->sourceURL : file.sourceURL;
    // The times are compared as text with no tolerance: a difference in position, source in or
    // length that shows in the text puts two items in separate groups.
    return path + "|" + segment.exactStartPos.fcpx() + "|" + segment.exactSourceIn.fcpx() + "|" +
           segment.exactLength.fcpx();
}

// One link target. Track and clip count from 1, and track numbers run separately for video and
// audio, so isVideo is needed to tell video track 1 from audio track 1.
struct LinkEntry {
    int32_t track;
    int32_t clip;
    bool isVideo;
    std::string id;
};

// The clip items that share one key, and the link target of each. The items are pugixml handles,
// so a copy stored here still refers to the element in the document and can be extended later.
struct LinkGroup {
    std::vector<LinkEntry> entries;
    std::vector<pugi::xml_node> items;
};

}  // namespace

// Writes one of two shapes: a merged clip for Final Cut Pro 7 becomes a "clip" that is its own
// master clip, and everything else becomes a "sequence" with timecode. The id, name, duration and
// rate that follow are common to both.
XmlMaker::Node XmlMaker::appendSequence(Node parent, const std::string& id,
                                        const std::string& name, int64_t duration, float rate,
                                        const std::string& tc, bool drop, bool merged) {
    Node node;
    if (xmlType == FinalCutPro7 && merged) {
        node = parent.append_child("clip");
        appendValueNode(node, "ismasterclip", "TRUE");
        appendValueNode(node, "masterclipid", id);
    } else {
        node = parent.append_child("sequence");
        if (merged) node.append_attribute("BE.Sequence.IsMergedClip") = "true";
        appendValueNode(node, "updatebehavior", "add");
        // Stays 0 when the rate matches no known standard or the label can't be parsed, so the
        // timecode is written either way.
        int64_t frame = 0;
        if (const auto standard = sync_timecode::rate_from_float(rate, drop)) {
            frame = sync_timecode::parse_label(tc, *standard).value_or(0);
        }
        appendTimecode(node, tc, rate, frame, drop, std::string());
        appendValueNode(node, "in", int64_t(-1));
        appendValueNode(node, "out", int64_t(-1));
    }
    node.append_attribute("id") = id.c_str();
    appendValueNode(node, "name", name);
    appendValueNode(node, "duration", duration);
    appendRate(node, rate);
    return node;
}

// Only the size and the rate come from the caller; the codec block is the same for every sequence,
// whatever the source media is.
XmlMaker::Node XmlMaker::appendVideoFormat(Node parent, int32_t width, int32_t height,
                                           float rate) {
    Node format = parent.append_child("format");
    Node characteristics = format.append_child("samplecharacteristics");
    appendValueNode(characteristics, "width", width);
    appendValueNode(characteristics, "height", height);
    appendValueNode(characteristics, "anamorphic", "FALSE");
    appendValueNode(characteristics, "pixelaspectratio", "Square");
    appendValueNode(characteristics, "fielddominance", "none");
    appendRate(characteristics, rate);
    appendValueNode(characteristics, "colordepth", int32_t(24));
    Node codec = characteristics.append_child("codec");
    appendValueNode(codec, "name", "Apple ProRes 422");
    Node app = codec.append_child("appspecificdata");
    appendValueNode(app, "appname", "Final Cut Pro");
    appendValueNode(app, "appmanufacturer", "Apple Inc.");
    appendValueNode(app, "appversion", "7.0");
    Node qtcodec = app.append_child("data").append_child("qtcodec");
    appendValueNode(qtcodec, "codecname", "Apple ProRes 422");
    appendValueNode(qtcodec, "codectypename", "Apple ProRes 422");
    appendValueNode(qtcodec, "codectypecode", "apcn");
    appendValueNode(qtcodec, "codecvendorcode", "appl");
    appendValueNode(qtcodec, "spatialquality", "1024");
    appendValueNode(qtcodec, "temporalquality", "0");
    appendValueNode(qtcodec, "keyframerate", "0");
    appendValueNode(qtcodec, "datarate", "0");
    return format;
}

XmlMaker::Node XmlMaker::appendAudioFormat(Node parent, int32_t sampleRate) {
    Node format = parent.append_child("format");
    Node characteristics = format.append_child("samplecharacteristics");
    appendValueNode(characteristics, "depth", int32_t(16));
    appendValueNode(characteristics, "samplerate", sampleRate);
    return format;
}

// The source range is written in the clip's own rate and the place on the timeline in the sequence
// rate. With a clip rate of 50 and fps 25, a clip at 2 s with length 4 s and source in 1 s gets in
// 50, out 250, start 50 and end 150.
void XmlMaker::clipItemAppendCommonData(Node item, Time start, Time length, Time in,
                                        const MediaFileInfo& file) {
    const float rate = clipRate(file);
    appendValueNode(item, "in", ExactEditUnits(in, rate));
    appendValueNode(item, "out", ExactEditUnits(in + length, rate));
    appendValueNode(item, "start", ExactEditUnits(start, fps));
    // The end is converted from the exact sum, not added up from converted units. A clip that ends
    // exactly where the next one starts therefore gets the same number for both edges.
    appendValueNode(item, "end", ExactEditUnits(start + length, fps));
}

void XmlMaker::clipItemAppendVideoData(Node item, int32_t sourceWidth, int32_t sourceHeight,
                                       int32_t sequenceWidth, int32_t sequenceHeight) {
    // An unknown size writes nothing at all, which also keeps zero dimensions away from the scale
    // calculation.
    if (sourceWidth <= 0 || sourceHeight <= 0 || sequenceWidth <= 0 || sequenceHeight <= 0) return;
    appendValueNode(item, "pixelaspectratio", "Square");
    appendValueNode(item, "anamorphic", "FALSE");
    appendValueNode(item, "alphatype", "none");
    appendValueNode(item, "fielddominance", "none");
    appendValueNode(item.append_child("sourcetrack"), "mediatype", "video");
    // A picture that already has the sequence's size needs no scaling effect.
    if (sourceWidth == sequenceWidth && sourceHeight == sequenceHeight) return;

    Node effect = appendEffect(item, "Basic Motion", "basic", "motion", "motion", "video");
    appendEffectParameter(effect, "Scale", "scale", "0", "1000",
                          xmeml::ScaleText(sourceWidth, sourceHeight, sequenceWidth, sequenceHeight));
}

void XmlMaker::clipItemAppendLink(Node item, const std::string& id, int32_t track, int32_t clip,
                                  bool isVideo) {
    Node link = item.append_child("link");
    appendValueNode(link, "linkclipref", id);
    appendValueNode(link, "mediatype", isVideo ? "video" : "audio");
    appendValueNode(link, "trackindex", track);
    appendValueNode(link, "clipindex", clip);
}

// Links the audio items from up to but not including to, plus the video item on request. Stem
// "A001" with 1, 3 and true gives A001_V1_1, A001_A1_1 and A001_A2_1. These ids must match the
// ones syncedAndRemainingAppendData builds, where each track holds a single clip, hence the fixed
// clip index 1.
void XmlMaker::clipItemAppendLinks(Node item, const std::string& stem, int32_t from, int32_t to,
                                   bool withVideo) {
    if (withVideo) clipItemAppendLink(item, stem + "_V1_1", 1, 1, true);
    for (int32_t k = from; k < to; ++k) {
        clipItemAppendLink(item, stem + "_A" + std::to_string(k) + "_1", k, 1, false);
    }
}

// Writes the video tracks, then the audio tracks, and adds links last, because an item can only be
// linked once the ids and positions of all its partners are known. The "video" and "audio"
// children must exist already: pugixml returns an empty handle for a missing child, and appending
// to that writes nothing.
void XmlMaker::appendSequenceTracks(Node sequenceMedia, const SyncInfo& info, int32_t width,
                                    int32_t height) {
    std::unordered_map<std::string, LinkGroup> links;
    auto registerItem = [&links](const SyncFileInfo& segment, LinkEntry entry, Node item) {
        LinkGroup& group = links[LinkGroupKey(segment)];
        group.entries.push_back(std::move(entry));
        group.items.push_back(item);
    };

    Node video = sequenceMedia.child("video");
    int32_t t = 1;
    for (const auto& syncTrack : info.videoSyncTracks) {
        Node track = video.append_child("track");
        int32_t c = 1;
        for (const SyncFileInfo& segment : syncTrack) {
            // A skipped segment doesn't use up a clip number, so c keeps matching the item's real
            // place in the track that the links refer to.
            if (!segment.fileInfo) continue;
            const MediaFileInfo& file = *segment.fileInfo;
            const std::string id = Stem(file) + "_V" + std::to_string(t) + "_" + std::to_string(c);
            Node item = appendClipItem(track, id, segment.fileInfo, -1, false, false);
            clipItemAppendCommonData(item, segment.exactStartPos, segment.exactLength,
                                     segment.exactSourceIn, file);
            int32_t w = 0;
            int32_t h = 0;
            if (!file.videoTracks.empty()) {
                const VideoTrack& picture = file.videoTracks.front();
                // The display size is used only when both of its sides are known, so the two sizes
                // are never mixed. Without a video track w and h stay 0 and no video data is
                // written.
                const bool display = picture.displayWidth > 0 && picture.displayHeight > 0;
                w = display ? picture.displayWidth : picture.videoWidth;
                h = display ? picture.displayHeight : picture.videoHeight;
            }
            clipItemAppendVideoData(item, w, h, width, height);
            registerItem(segment, {t, c, true, id}, item);
            ++c;
        }
        ++t;
    }

    Node audio = sequenceMedia.child("audio");
    // Audio tracks are numbered from 1 again, independent of the video tracks.
    t = 1;
    for (const auto& syncTrack : info.audioSyncTracks) {
        // One lane per channel of the files, keyed by the channel's place among all of the
        // file's channels.
        std::map<int32_t, std::vector<const SyncFileInfo*>> lanes;
        for (const SyncFileInfo& segment : syncTrack) {
            if (!segment.fileInfo) continue;
            const MediaFileInfo& file = *segment.fileInfo;
            const int32_t index = FindAudioTrack(file, segment.audioTrackId);
            // A segment whose source stream isn't among the file's audio tracks is left out of the
            // sequence.
            if (index < 0) continue;
            const AudioTrack& source = file.audioTracks[size_t(index)];
            const int32_t offset = ChannelOffset(file, size_t(index));
            for (int32_t ch = 1; ch <= source.channelCount; ++ch) {
                if (isMuted(source, ch)) continue;
                // Muting doesn't shift the other channels. For a segment on the second of two
                // stereo tracks the offset is 2, so its channels go to lanes 3 and 4, and muting
                // the first leaves just lane 4. The stored pointers stay valid because info isn't
                // changed while the lanes are in use.
                lanes[offset + ch].push_back(&segment);
            }
        }
        // The map yields the lanes in ascending channel order. t runs on across sync tracks: if
        // the first one fills two lanes, the next starts at audio track 3. A sync track with no
        // lanes writes no track.
        for (const auto& [channel, segments] : lanes) {
            Node track = audio.append_child("track");
            int32_t c = 1;
            for (const SyncFileInfo* segment : segments) {
                const MediaFileInfo& file = *segment->fileInfo;
                const std::string id =
                    Stem(file) + "_A" + std::to_string(t) + "_" + std::to_string(c);
                Node item = appendClipItem(track, id, segment->fileInfo, channel, false, false);
                clipItemAppendCommonData(item, segment->exactStartPos, segment->exactLength,
                                         segment->exactSourceIn, file);
                registerItem(*segment, {t, c, false, id}, item);
                ++c;
            }
            ++t;
        }
    }

    // The map's order is unspecified but doesn't matter here, since each group writes only to its
    // own items.
    for (const auto& entry : links) {
        const LinkGroup& group = entry.second;
        if (group.items.size() < 2) continue;
        for (Node item : group.items) {
            // Each item gets the full list, itself included: a picture with two audio channels
            // makes three items with three links each.
            for (const LinkEntry& link : group.entries) {
                clipItemAppendLink(item, link.id, link.track, link.clip, link.isVideo);
            }
        }
    }
}

// Makes one merged clip per movie of a group, each with all of the group's chosen audio files, or
// a single clip without picture when the group has no movie. Two movies and one recording give two
// clips that both contain the recording.
void XmlMaker::appendSyncedAndRemainingMedia(Node parent, const SyncInfo& info, float rate,
                                             bool drop, int32_t audioRate, int32_t width,
                                             int32_t height) {
    Node synced = appendBin(parent, "Synced Media").append_child("children");
    Node remaining = appendBin(parent, "Remaining Media").append_child("children");
    for (const auto& entry : info.syncMap) {
        for (const auto& group : entry.second) {
            if (!group) continue;
            std::vector<File> videos;
            std::vector<File> audios;
            for (const File& file : group->group) {
                if (!file) continue;
                const bool movie = file->fileType == MediaFileType::Movie;
                if (movie) videos.push_back(file);
                // A movie can land in both lists: with keepCameraAudio its own sound is treated as
                // one more audio file.
                if (!movie || setting.keepCameraAudio) audios.push_back(file);
            }
            if (videos.empty()) {
                syncedAndRemainingAppendData(synced, remaining, rate, drop, audioRate, width,
                                             height, *group, nullptr, audios);
            }
            for (const File& video : videos) {
                syncedAndRemainingAppendData(synced, remaining, rate, drop, audioRate, width,
                                             height, *group, video, audios);
            }
        }
    }
}

void XmlMaker::syncedAndRemainingAppendData(Node synced, Node remaining, float rate, bool drop,
                                            int32_t audioRate, int32_t width, int32_t height,
                                            const SyncGroup& group, const File& video,
                                            const std::vector<File>& audios) {
    // Judged by the group's files, not by the audios passed in, so a group of movies alone goes to
    // the remaining bin even when camera audio is kept.
    bool hasMovie = false;
    bool hasAudio = false;
    for (const File& file : group.group) {
        if (!file) continue;
        (file->fileType == MediaFileType::Movie ? hasMovie : hasAudio) = true;
    }
    const std::string name = makeSyncClipName(video, audios);
    const std::string id = name + (xmlType == FinalCutPro7 ? "_clip_" : "_seq_") +
                           std::to_string(idCounter);
    const int64_t duration = ExactEditUnits(group.exactLength, rate);
    const std::string tc = ExactTimecode(group.exactStartTime, rate, drop);
    Node node = appendSequence(hasMovie && hasAudio ? synced : remaining, id, name, duration, rate,
                               tc, drop, true);
    // Raised after each clip so that clips with the same name still get different ids.
    ++idCounter;
    Node media = node.append_child("media");
    Node videoNode;
    Node audioNode;
    if (video) {
        videoNode = media.append_child("video");
        appendVideoFormat(videoNode, width, height, rate);
    }
    if (!audios.empty()) {
        audioNode = media.append_child("audio");
        appendAudioFormat(audioNode, audioRate);
        if (xmlType == FinalCutPro7) {
            appendValueNode(audioNode, "in", int64_t(-1));
            appendValueNode(audioNode, "out", int64_t(-1));
        }
    }

    // Places the file relative to the start of the group and uses it from its beginning at full
    // length. In a group that starts at 100 s, a file with sync time 103.5 s starts at 3.5 s.
    auto appendTiming = [&](Node item, const MediaFileInfo& file) {
        if (xmlType == FinalCutPro7) appendValueNode(item, "masterclipid", id);
        clipItemAppendCommonData(item, file.getSyncTime() - group.exactStartTime,
                                 file.exactDuration(), Time(), file);
    };

    Node videoItem;
    if (video) {
        Node track = videoNode.append_child("track");
        videoItem = appendClipItem(track, Stem(*video) + "_V1_1", video, -1, false, false);
        appendTiming(videoItem, *video);
        if (xmlType != FinalCutPro7 && !video->videoTracks.empty()) {
            const VideoTrack& picture = video->videoTracks.front();
            const bool display = picture.displayWidth > 0 && picture.displayHeight > 0;
            clipItemAppendVideoData(videoItem, display ? picture.displayWidth : picture.videoWidth,
                                    display ? picture.displayHeight : picture.videoHeight, width,
                                    height);
        }
    }

    // The next audio track number, running on across all files: two channels of the first file
    // take tracks 1 and 2, and the next file starts at 3. After a file's channels are written, its
    // tracks are those from first up to but not including b.
    int32_t b = 1;
    for (const File& file : audios) {
        const std::string stem = Stem(*file);
        const int32_t first = b;
        std::vector<Node> items;
        int32_t channel = 0;  // the channel's place among all channels of the file
        for (const AudioTrack& track : file->audioTracks) {
            for (int32_t i = 1; i <= track.channelCount; ++i) {
                // Counted before the mute check, while b is raised only for written tracks. With
                // channel 2 of 4 muted, channels 1, 3 and 4 go to consecutive tracks, and each
                // still names its true channel.
                ++channel;
                if (isMuted(track, i)) continue;
                Node trackNode = audioNode.append_child("track");
                Node item = appendClipItem(trackNode, stem + "_A" + std::to_string(b) + "_1", file,
                                           channel, false, false);
                appendTiming(item, *file);
                items.push_back(item);
                ++b;
            }
        }
        // True when this audio comes from the same media as the picture, in which case the links
        // tie sound and picture together.
        const bool same = video && video->sourceURL == file->sourceURL;
        // A lone channel from a separate recording has no partner and gets no links, and neither
        // does a file whose channels are all muted.
        if (items.size() >= 2 || (items.size() == 1 && same)) {
            if (same) clipItemAppendLinks(videoItem, stem, first, b, true);
            for (Node item : items) clipItemAppendLinks(item, stem, first, b, same);
        }
    }
}

// Starts from the video's stem, or the first audio file's stem when there is no video, and lets
// the name mode replace it only if the parts it needs are there.
std::string XmlMaker::makeSyncClipName(const File& video, const std::vector<File>& audios) const {
    const std::string videoStem = video ? Stem(*video) : std::string();
    std::string name = video ? videoStem : (!audios.empty() ? Stem(*audios.front()) : std::string());
    std::string audioName;
    if (video) {
        for (const File& file : audios) {
            // Looks for the first separate recording. Camera audio doesn't count, so audioName
            // stays empty when the movie's own sound is all there is, and also when there is no
            // video.
            if (file->sourceURL != video->sourceURL && file->fileType == MediaFileType::Audio) {
                audioName = Stem(*file);
                break;
            }
        }
    }
    switch (setting.syncedClipsNameMode) {
        case SyncedClipsNameMode::Video:
            break;  // the video stem is the default already
        case SyncedClipsNameMode::Audio:
            if (!audios.empty() && !audioName.empty()) name = audioName;
            break;
        case SyncedClipsNameMode::Video_Audio:
            if (!audios.empty() && video) {
                // For stems "A001" and "REC1" this gives "A001+REC1", and the Audio_Video mode
                // gives "REC1+A001". Without a separate recording the video stem stands alone,
                // with no stray plus sign.
                name = audioName.empty() ? videoStem : videoStem + "+" + audioName;
            }
            break;
        case SyncedClipsNameMode::Audio_Video:
            if (!audios.empty() && video) {
                name = audioName.empty() ? videoStem : audioName + "+" + videoStem;
            }
            break;
    }
    if (setting.addSyncInfoSuffix) {
        // The condition covers both operands of &&, so "_synced" needs a video and a separate
        // recording. A video with only its own sound, or a clip with audio alone, gets the other
        // suffix.
        name += video && !audioName.empty() ? "_synced" : "_no_corresponding_files";
    }
    return name;
}
