// Document frame, bins, master clips, file elements, rates and timecodes, and save.
// Sequences, clip items and merged clips are in xmlSequence.cpp.
#include "XML/xmlmaker.h"

#include <stdexcept>
#include <vector>

#include "common/dateLayout.h"
#include "common/formatKeys.h"
#include "common/log.h"
#include "common/stringUtils.h"
#include "common/xmlFileSave.h"
#include "common/timecodeText.h"

namespace xmeml {

// The byte is xored in before the multiply, the order that makes this the 1a variant; swapping the
// two would change the file ids built from it. The product wraps modulo 2^64, which is well
// defined for unsigned values. Empty text returns the starting value unchanged.
std::uint64_t PathHash(const std::string& text) noexcept {
    std::uint64_t hash = 14695981039346656037ull;
    // Where plain char is signed, a byte above 127 would sign-extend and flip the upper bits of
    // the hash, so non-ASCII paths would hash differently from platform to platform.
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The ratio stays a pair of integers until one rounded division. Example: 2880x1620 in 1920x1080
// ties, so the heights stay: (20000 * 1080 + 1620) / 3240 = 6667, written as "66.67".
std::string ScaleText(int32_t sourceWidth, int32_t sourceHeight, int32_t sequenceWidth,
                      int32_t sequenceHeight) {
    // The smaller of the two ratios, compared exactly: qh/sh < qw/sw <=> qh*sw < qw*sh.
    int64_t num = sequenceHeight;
    int64_t den = sourceHeight;
    // The products are taken in 64 bits because two large int32_t sizes can overflow 32. On a tie
    // the height ratio stays, which gives the same result since the ratios are equal.
    if (int64_t(sequenceWidth) * sourceHeight < int64_t(sequenceHeight) * sourceWidth) {
        num = sequenceWidth;
        den = sourceWidth;
    }
    // num/den x 10000 to the nearest integer, halves away from zero (both are positive).
    const int64_t hundredths = (20000 * num + den) / (2 * den);
    std::string digits = std::to_string(hundredths);
    // At least three digits leave one in front of the point: 5 becomes "005" and then "0.05".
    // Without the padding, a single digit would make the insert position below wrap around and
    // throw.
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    digits.insert(digits.size() - 2, ".");
    return digits;
}

}  // namespace xmeml

// rootNode is a handle into document, valid as long as this object lives. save appends to it
// without clearing, so a second save would put a second top bin into the same tree.
XmlMaker::XmlMaker(XMLType type) : xmlType(type) {
    Node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    rootNode = document.append_child("xmeml");
    rootNode.append_attribute("version") = "4";
}

XmlMaker::~XmlMaker() = default;

XmlMaker::Node XmlMaker::appendValueNode(Node parent, const char* name, const std::string& value) {
    Node node = parent.append_child(name);
    node.text().set(value.c_str());
    return node;
}

// This overload is needed for string literals: a pointer converts to bool more readily than to
// std::string, so without it "add" would pick the bool overload and be written as TRUE.
XmlMaker::Node XmlMaker::appendValueNode(Node parent, const char* name, const char* value) {
    Node node = parent.append_child(name);
    node.text().set(value);
    return node;
}

XmlMaker::Node XmlMaker::appendValueNode(Node parent, const char* name, bool value) {
    return appendValueNode(parent, name, value ? "TRUE" : "FALSE");
}

// Callers cast to int64_t or int32_t where needed, because other integer types, such as size_t,
// would be ambiguous between the integer and bool overloads.
XmlMaker::Node XmlMaker::appendValueNode(Node parent, const char* name, int64_t value) {
    return appendValueNode(parent, name, std::to_string(value));
}

XmlMaker::Node XmlMaker::appendValueNode(Node parent, const char* name, int32_t value) {
    return appendValueNode(parent, name, std::to_string(value));
}

XmlMaker::Node XmlMaker::appendBin(Node parent, const std::string& name) {
    Node bin = parent.append_child("bin");
    appendValueNode(bin, "name", name);
    appendValueNode(bin, "updatebehavior", "add");
    appendValueNode(bin, "uuid", MakeUuid());
    return bin;
}

// XMEML states a rate as a whole timebase plus an ntsc flag, so 29.97 fps is timebase 30 with ntsc
// TRUE. The two must come from the same rate, as neither is enough alone.
XmlMaker::Node XmlMaker::appendRate(Node parent, float rate) {
    Node node = parent.append_child("rate");
    appendValueNode(node, "ntsc", IsNTSCFPS(rate));
    appendValueNode(node, "timebase", int32_t(FpsFloatToInt(rate)));
    return node;
}

// For the TC and TC_Date sync types the caller's text and frame are replaced; for other types both
// are written as passed, so there the caller must make them agree.
XmlMaker::Node XmlMaker::appendTimecode(Node parent, const std::string& text, float rate,
                                        int64_t frame, bool drop, const std::string& reel) {
    std::string label = text;
    if (setting.syncType == SyncType::TC || setting.syncType == SyncType::TC_Date) {
        const auto standard = sync_timecode::rate_from_float(rate, drop);
        if (!standard) throw std::invalid_argument(xmeml::kInvalidTimecodeRate);
        frame = sync_date::wrapFrames(frame, *standard);
        // The label is made from the wrapped frame, not the original one, so that the string and
        // frame elements name the same position.
        label = sync_timecode::format(frame, *standard);
    }
    Node timecode = parent.append_child("timecode");
    appendRate(timecode, rate);
    appendValueNode(timecode, "string", label);
    appendValueNode(timecode, "frame", frame);
    appendValueNode(timecode, "source", "source");
    appendValueNode(timecode, "displayformat", drop ? "DF" : "NDF");
    if (!reel.empty()) appendValueNode(timecode.append_child("reel"), "name", reel);
    return timecode;
}

// Returns an empty node and adds nothing when the file has no exact time or rate; appendFile then
// writes the file element without a timecode. Otherwise the text is formatted here and may be
// formatted again by the other overload, depending on the sync type.
XmlMaker::Node XmlMaker::appendTimecode(Node parent, const MediaFileInfo& file,
                                        const std::string& reel) {
    const auto time = file.exactTime(DoubleTimecodeMode::FileTC, false);
    const auto rate = file.exactRate(DoubleTimecodeMode::FileTC);
    if (!time || !rate) return {};
    const int64_t frame = sync_timecode::frame_count(*time, *rate);
    // The fraction is divided as floats, so 30000/1001 arrives as about 29.97; integer division
    // would give 29. The drop flag travels separately because the float cannot carry it.
    return appendTimecode(parent, sync_timecode::format(frame, *rate),
                          float(rate->num) / float(rate->den), frame, rate->isDF, reel);
}

// Returns the inner effect so that parameters can be added to it; the enclosing filter is reached
// through parent().
XmlMaker::Node XmlMaker::appendEffect(Node parent, const char* name, const char* effectId,
                                      const char* category, const char* type,
                                      const char* mediaType) {
    Node effect = parent.append_child("filter").append_child("effect");
    appendValueNode(effect, "name", name);
    appendValueNode(effect, "effectid", effectId);
    appendValueNode(effect, "effectcategory", category);
    appendValueNode(effect, "effecttype", type);
    appendValueNode(effect, "mediatype", mediaType);
    return effect;
}

XmlMaker::Node XmlMaker::appendEffectParameter(Node effect, const char* name, const char* id,
                                               const char* min, const char* max,
                                               const std::string& value) {
    Node parameter = effect.append_child("parameter");
    appendValueNode(parameter, "name", name);
    appendValueNode(parameter, "parameterid", id);
    appendValueNode(parameter, "valuemin", min);
    appendValueNode(parameter, "valuemax", max);
    appendValueNode(parameter, "value", value);
    return parameter;
}

// The clip item stays in place with its level at 0.00, so muting does not shift channels or track
// numbers. Returns the filter, not the effect.
XmlMaker::Node XmlMaker::appendMuteFilter(Node parent) {
    Node effect =
        appendEffect(parent, "Audio Levels", "audiolevels", "audiolevels", "audiolevels", "audio");
    appendEffectParameter(effect, "Level", "level", "0", "3.98109", "0.00");
    return effect.parent();
}

// A file at 12 fps, for instance, is counted at the export's rate. That reads fps, which is 0
// until save sets it, so save must do so before building any clip.
float XmlMaker::clipRate(const MediaFileInfo& file) const {
    return file.frameRate >= 23.0f ? file.frameRate : fps;
}

// The count is in frames of clipRate, the same rate that callers write beside it; using another
// rate for either would change the clip's length in seconds. Wave files are counted from their
// exact duration, others from getDFDuration.
int64_t XmlMaker::clipDuration(const MediaFileInfo& file) const {
    const float rate = clipRate(file);
    if (file.timeCode.bwf.isWave) return ExactEditUnits(file.exactDuration(), rate);
    return TimeToTotalFps(file.getDFDuration(), rate);
}

// channel counts from 1 within its own track, unlike the file-wide channel number used for source
// tracks.
bool XmlMaker::isMuted(const AudioTrack& track, int32_t channel) const {
    return setting.autoMuteAudioTCChannel && ChannelIsMute(track, channel);
}

// The first call for a source writes the full element; later calls write just an empty one with
// the same id, which refers back to it. The lookup is by sourceURL, so the full description must
// be built where it comes first in the document.
XmlMaker::Node XmlMaker::appendFile(Node parent, const MediaFileInfo& file) {
    Node node = parent.append_child("file");
    if (const auto known = fileIds.find(file.sourceURL); known != fileIds.end()) {
        node.append_attribute("id") = known->second.c_str();
        return node;
    }
    // The hash of the whole path keeps apart files that share a name in different folders, which
    // the stem alone would not.
    const std::string id = Desuffix(file.file) + "_" +
                           std::to_string(xmeml::PathHash(file.sourceURL)) + "_file";
    fileIds.emplace(file.sourceURL, id);
    node.append_attribute("id") = id.c_str();

    const int64_t duration = clipDuration(file);
    appendValueNode(node, "name", file.file);
    appendValueNode(node, "pathurl", UrlEncode("file://" + file.sourceURL));
    appendValueNode(node, "duration", duration);
    appendRate(node, clipRate(file));
    appendTimecode(node, file, file.reelOrTape);

    Node media = node.append_child("media");
    if (file.fileContainerType == "Redcode") media.append_attribute("hasDiscreteStreams") = "true";
    if (!file.videoTracks.empty()) {
        Node video = media.append_child("video");
        appendValueNode(video, "duration", duration);
        Node characteristics = video.append_child("samplecharacteristics");
        appendValueNode(characteristics, "width", file.videoTracks.front().videoWidth);
        appendValueNode(characteristics, "height", file.videoTracks.front().videoHeight);
    }
    // A file without audio ends here; its media element stays, even when it has no video either.
    if (file.audioTracks.empty()) return node;

    // Premiere reads mono and stereo sources at the first track's rate.
    const AudioTrack& first = file.audioTracks.front();
    // The choice matters when there are several tracks and the first is mono: tracks at 48000 and
    // 44100 are then both written as 48000. If the first of several tracks is stereo, each keeps
    // its own rate.
    const bool firstRateForAll = xmlType != FinalCutPro7 && first.channelCount <= 2 &&
                                 (file.audioTracks.size() == 1 || first.channelCount <= 1);
    // Not reset between tracks: tracks with two channels and one channel give source channels 1, 2
    // and 3, each in its own mono audio element.
    int32_t channel = 1;
    for (const AudioTrack& track : file.audioTracks) {
        for (int32_t i = 0; i < track.channelCount; ++i, ++channel) {
            Node audio = media.append_child("audio");
            Node characteristics = audio.append_child("samplecharacteristics");
            appendValueNode(characteristics, "samplerate",
                            firstRateForAll ? first.sampleRate : track.sampleRate);
            if (track.bitDepth > 0) appendValueNode(characteristics, "depth", int32_t(track.bitDepth));
            appendValueNode(audio, "channelcount", int32_t(1));
            appendValueNode(audio, "layout", "mono");
            Node audioChannel = audio.append_child("audiochannel");
            appendValueNode(audioChannel, "sourcechannel", channel);
            appendValueNode(audioChannel, "channellabel", "discrete");
        }
    }
    return node;
}

// file must not be null. A channel of 0 or below means no sourcetrack element, which is how
// appendClip asks for a video item. The id is unique just within its scope until applyScopes adds
// a prefix.
XmlMaker::Node XmlMaker::appendClipItem(Node parent, const std::string& id, const File& file,
                                        int32_t channel, bool mute, bool withMasterClipId) {
    Node item = parent.append_child("clipitem");
    item.append_attribute("id") = id.c_str();
    if (withMasterClipId) {
        // A source without a master clip gets an empty masterclipid; find is used so that the
        // lookup does not add an entry to the map.
        const auto master = masterClipIds.find(file->sourceURL);
        appendValueNode(item, "masterclipid",
                        master != masterClipIds.end() ? master->second : std::string());
    }
    appendValueNode(item, "name", Desuffix(file->file));
    appendRate(item, clipRate(*file));
    appendValueNode(item, "duration", clipDuration(*file));
    appendFile(item, *file);
    if (channel > 0) {
        Node sourceTrack = item.append_child("sourcetrack");
        appendValueNode(sourceTrack, "mediatype", "audio");
        appendValueNode(sourceTrack, "trackindex", channel);
    }
    if (mute) appendMuteFilter(item);
    return item;
}

XmlMaker::Node XmlMaker::appendTrack(Node parent, const std::string& id, const File& file,
                                     int32_t channel, bool mute) {
    Node track = parent.append_child("track");
    Node item = appendClipItem(track, id, file, channel, mute, true);
    appendValueNode(item, "in", int64_t(0));
    appendValueNode(item, "out", clipDuration(*file));
    return track;
}

XmlMaker::Node XmlMaker::appendClip(Node parent, const File& file) {
    const std::string stem = Desuffix(file->file);
    const std::string id = stem + "_clip_" + std::to_string(idCounter++);
    // Registered before the tracks are built, because appendClipItem looks the id up for the items
    // inside this clip. A second clip for the same source replaces the entry.
    masterClipIds[file->sourceURL] = id;

    const int64_t duration = clipDuration(*file);
    Node clip = parent.append_child("clip");
    clip.append_attribute("id") = id.c_str();
    appendValueNode(clip, "name", stem);
    appendRate(clip, clipRate(*file));
    appendValueNode(clip, "duration", duration);
    appendValueNode(clip, "in", int64_t(0));
    appendValueNode(clip, "out", duration);
    appendValueNode(clip, "masterclipid", id);
    appendValueNode(clip, "ismasterclip", "TRUE");
    Node logging = clip.append_child("logginginfo");
    appendValueNode(logging, "scene", file->scene);
    appendValueNode(logging, "shottake", file->take);
    logging.append_child("lognote");

    Node media = clip.append_child("media");
    if (!file->videoTracks.empty()) {
        Node video = media.append_child("video");
        for (size_t k = 1; k <= file->videoTracks.size(); ++k) {
            appendTrack(video, stem + "_V" + std::to_string(k) + "_1", file, -1, false);
        }
    }
    if (!file->audioTracks.empty()) {
        Node audio = media.append_child("audio");
        int32_t channel = 1;
        for (const AudioTrack& track : file->audioTracks) {
            for (int32_t j = 1; j <= track.channelCount; ++j, ++channel) {
                // Two numberings meet here. For tracks with two channels and one channel, the last
                // item is named "_A3_1" and has track index 3, while isMuted is asked about
                // channel 1 of the second track.
                appendTrack(audio, stem + "_A" + std::to_string(channel) + "_1", file, channel,
                            isMuted(track, j));
            }
        }
    }
    return clip;
}

// Must run once, after the whole tree is built: items added later would get no prefix, and a
// second run would prefix them twice.
void XmlMaker::applyScopes() {
    // Sequences first, then clips that hold media, each group in document order: a link
    // always names a clip item of its own scope.
    std::vector<Node> scopes;
    for (const auto& found : document.select_nodes("//sequence")) scopes.push_back(found.node());
    for (const auto& found : document.select_nodes("//clip[media]")) scopes.push_back(found.node());
    int32_t n = 0;
    for (Node scope : scopes) {
        // In the second scope "A001_V1_1" becomes "scope_2_A001_V1_1", so the same stem can occur
        // in a master clip and in a sequence. File and master clip ids are left alone because they
        // are referred to across scopes.
        const std::string prefix = "scope_" + std::to_string(++n) + "_";
        for (const auto& found : scope.select_nodes(".//clipitem")) {
            pugi::xml_attribute id = found.node().attribute("id");
            id.set_value((prefix + id.value()).c_str());
        }
        for (const auto& found : scope.select_nodes(".//linkclipref")) {
            pugi::xml_text text = found.node().text();
            // The reference gets the same prefix as the clip item ids of its scope; otherwise the
            // link would point to an id that no longer exists.
            text.set((prefix + text.get()).c_str());
        }
    }
}

bool XmlMaker::save(const std::string& path, const std::string& name, const SyncInfo& info,
                    float rate, bool isDF, int32_t audioRate, int32_t width, int32_t height,
                    bool includeSyncedClips, bool isLinearTimeMode) {
    KW_LOG_INFO("path: {} name: {} type: {} fps: {} isDF: {} files: {}", path, name,
                int32_t(xmlType), rate, isDF, info.fileInfoMap.size());
    // Set before any element is built: the clip rate, timecode and mute helpers read these members
    // instead of taking them as arguments.
    setting = info.syncSetting;
    fps = rate;

    Node top = appendBin(rootNode, name);
    Node topChildren = top.append_child("children");
    Node original = appendBin(topChildren, "Original Media");
    Node originalChildren = original.append_child("children");

    const sync_timecode::Time start = isLinearTimeMode ? info.exactStartTime : sync_timecode::Time();
    const std::string sequenceName = name + " SyncMap";
    // The counter is read but not advanced, so the first clip may carry the same number; "_seq_"
    // and "_clip_" keep the ids apart.
    const std::string sequenceId = sequenceName + "_seq_" + std::to_string(idCounter);
    const int64_t duration = ExactEditUnits(info.exactLength, fps);
    const std::string tc = ExactTimecode(start, fps, isDF);
    Node sequence = appendSequence(topChildren, sequenceId, sequenceName, duration, fps, tc, isDF,
                                   false);
    Node sequenceMedia = sequence.append_child("media");
    if (!info.videoSyncTracks.empty()) {
        appendVideoFormat(sequenceMedia.append_child("video"), width, height, fps);
    }
    if (!info.audioSyncTracks.empty()) {
        Node audio = sequenceMedia.append_child("audio");
        appendAudioFormat(audio, audioRate);
        appendValueNode(audio, "in", int64_t(-1));
        appendValueNode(audio, "out", int64_t(-1));
    }

    for (const auto& entry : info.fileInfoMap) {
        // Master clips come before the sequence tracks so that their ids can be looked up and the
        // full file elements land in the Original Media bin, ahead of the sequence in the
        // document. Null entries are skipped.
        if (entry.second) appendClip(originalChildren, entry.second);
    }
    if (includeSyncedClips) {
        appendSyncedAndRemainingMedia(topChildren, info, fps, isDF, audioRate, width, height);
    }
    appendSequenceTracks(sequenceMedia, info, width, height);
    applyScopes();

    // Cleared just before writing, so afterwards the text belongs to this write. An error thrown
    // while building leaves save before this point.
    saveFailure.clear();
    return SaveXmlDocument(document, path, "\t", pugi::format_indent, &saveFailure);
}
