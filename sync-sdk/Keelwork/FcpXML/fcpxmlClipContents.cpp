// What goes inside a clip: video, camera audio, audio-file channels, roles, channel sources,
// the "remaining" keywords and the reel, scene and shot metadata.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <optional>

#include "FcpXML/fcpxmlmaker.h"
#include "common/formatKeys.h"
#include "common/stringUtils.h"

using sync_timecode::Time;

namespace {

constexpr const char* kCameraRole = "dialogue.Camera";
// Nine characters long; both appendAudioChannelSource overloads cut a role at position 9 to get
// the bare name, so the lengths must stay in step.
constexpr const char* kDialoguePrefix = "dialogue.";

bool isDavinci(FcpXMLVersion version) { return static_cast<int>(version) == 100; }
bool isLegacy(FcpXMLVersion version) { return static_cast<int>(version) == 0; }

// {1, 3} gives "1, 3". An empty list gives an empty string, for which the text overload of
// appendAudioChannelSource writes nothing.
std::string joinChannels(const std::vector<std::int32_t>& channels) {
    std::string text;
    for (std::int32_t channel : channels) {
        if (!text.empty()) text += ", ";
        text += std::to_string(channel);
    }
    return text;
}

// Channels before the track: lanes and names count across all tracks of a file.
std::int32_t channelsBefore(const std::vector<AudioTrack>& tracks, std::size_t index) {
    // Tracks with 2, 1 and 4 channels give 0, 2 and 3 for indexes 0, 1 and 2.
    std::int32_t count = 0;
    for (std::size_t i = 0; i < index; ++i) count += tracks[i].channelCount;
    return count;
}

// "25" for whole rates, else two decimals: 23.976 gives "23.98".
std::string sourceRateText(double rate) {
    if (static_cast<double>(std::floor(static_cast<float>(rate))) == rate) {
        return std::to_string(static_cast<long long>(rate));
    }
    // Without the locale: a host under a decimal-comma locale must still write "23.98".
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the string is built from the pointer range.
    return std::string(text, written.ptr);
}

}  // namespace

// A file without an entry in assetIds yields an empty reference, not an exception.
std::string FcpXMLMaker::refOf(const FilePtr& file) const {
    const auto found = assetIds.find(file->sourceURL);
    return found == assetIds.end() ? std::string() : found->second;
}

// n is 1-based and counts across all tracks of the file. With two stored names, n = 3 falls back
// to the prefix followed by "3".
std::string FcpXMLMaker::channelName(const FilePtr& file, std::int32_t n) const {
    if (n >= 1 && static_cast<std::size_t>(n) <= file->channelNames.size()) return file->channelNames[n - 1];
    return setting.unnamedTrackSubrolePrefix + std::to_string(n);
}

// channel is 1-based within its track. Callers skip an excluded channel but channelsBefore still
// counts it, so the names and lanes of later tracks do not shift.
bool FcpXMLMaker::isExcluded(const AudioTrack& track, std::int32_t channel) const {
    return setting.autoMuteAudioTCChannel && ChannelIsMute(track, channel);
}

void FcpXMLMaker::appendDavinciFormat(pugi::xml_node clip, const FilePtr& file, float fps) {
    // An existing format attribute wins, so calling this on a clip that already has one changes
    // nothing.
    if (!isDavinci(version) || clip.attribute("format")) return;
    const auto exportRate = sync_timecode::rate_from_float(fps, false);
    const auto fileRate = sync_timecode::rate_from_float(file->frameRate, false);
    // The format is named only when both rates are recognised and differ. The lookup then needs an
    // id registered under this key, or at throws.
    if (exportRate && fileRate && !(*exportRate == *fileRate)) {
        clip.append_attribute("format") = formatIds.at(makeFormatKey(file, nullptr, nullptr, nullptr, nullptr)).c_str();
    }
}

// DaVinci reads an audio clip whose start lies between frames at the wrong place; such a clip
// starts at zero instead.
void FcpXMLMaker::davinciOffGridStart(pugi::xml_node clip, const FilePtr& file, float fps, Time st,
                                      pugi::xml_node onlyAudio) {
    if (!isDavinci(version) || clip.attribute("format")) return;
    // Limited to files with a BWF time source and exactly one track; others keep their start.
    if (!file->timeCode.bwf.source_time() || file->audioTracks.size() != 1) return;
    const auto rate = sync_timecode::rate_from_float(fps, false);
    if (!rate) return;
    // Converts the start to a frame number and back; only a time on the frame grid survives
    // unchanged. At 25 fps, 1.02 s is 25.5 frames and comes back as a different time, while 1.04 s
    // is frame 26 and stays.
    if (sync_timecode::frame_time(sync_timecode::frame_count(st, *rate), *rate) == st) return;
    // The offset of a direct audio child is measured on the clip's own time line, so it must move
    // to zero with the clip's start. The child's start attribute is kept, so it still plays the
    // same part of the file.
    clip.attribute("start").set_value("0/1s");
    if (onlyAudio) {
        onlyAudio.attribute("offset").set_value("0/1s");
        return;
    }
    // Only direct children need this: audio nested in the primary element is placed relative to
    // that element's start, which has not changed.
    for (pugi::xml_node audio : clip.children("audio")) audio.attribute("offset").set_value("0/1s");
}

void FcpXMLMaker::appendStudioMetadata(pugi::xml_node clip, const FilePtr& file) {
    std::map<std::string, std::string> entries;
    if (!file->reelOrTape.empty()) entries["com.apple.proapps.studio.reel"] = file->reelOrTape;
    if (!file->scene.empty()) entries["com.apple.proapps.studio.scene"] = file->scene;
    // The take is stored under the shot key. With all three fields empty, no metadata element is
    // written.
    if (!file->take.empty()) entries["com.apple.proapps.studio.shot"] = file->take;
    if (!entries.empty()) appendMetadata(clip, entries);
}

// Movies and audio files take separate branches, and each appends children in the order the format
// expects: media, connected clips, keyword, channel sources, metadata. When anchor is set, the
// connected camera clips of a movie go into it at offset base instead of into clip at the file's
// start.
void FcpXMLMaker::clipAppendData(pugi::xml_node clip, const FilePtr& file, float fps, bool remaining,
                                 pugi::xml_node anchor, Time base) {
    const Time st = getStart(file);
    const Time d = file->exactDuration();
    const std::string ref = refOf(file);
    const auto& tracks = file->audioTracks;

    if (file->fileType == MediaFileType::Movie) {
        appendDavinciFormat(clip, file, fps);
        pugi::xml_node video = appendVideo(clip, st, d, st, ref);
        if (file->frameRate != fps) appendConformRate(video, file->frameRate);

        // d2 gives the audio of a multi-track DaVinci movie its own connected clips. dm goes
        // further when some track has several channels: each track then refers to a separate audio
        // asset. appendLayoutData repeats the dm condition as sidecar, and the two must agree for
        // both to use the same asset.
        const bool d2 = isDavinci(version) && tracks.size() >= 2;
        const bool dm = d2 && std::any_of(tracks.begin(), tracks.end(),
                                          [](const AudioTrack& track) { return track.channelCount > 1; });
        pugi::xml_node holder = anchor ? anchor : clip;
        // lanes below the holder's clips; only connected camera clips need them (the scan is
        // linear in the holder's children, so it runs only then)
        std::optional<std::int32_t> lane;
        const auto nextLane = [&]() {
            if (!lane) {
                // Starts one below the lowest lane in use, but never above -1: existing lanes -1
                // and -2 give -3, then -4 on the next call. With no connected clip, or only
                // positive lanes, the first is -1.
                lane = -1;
                for (pugi::xml_node child : holder.children("clip")) {
                    lane = std::min(*lane, child.attribute("lane").as_int(0) - 1);
                }
            }
            return (*lane)--;
        };

        const auto connectedClip = [&](Time start) {
            pugi::xml_node connected =
                appendClip(holder, Desuffix(file->file), anchor ? base : st, d, start, nextLane(), file->timeCode.isDF, "",
                           Time(-1, 1));
            // Unwanted camera audio stays in the timeline as a disabled clip instead of being left
            // out.
            if (!setting.keepCameraAudio) connected.append_attribute("enabled") = "0";
            // The holder may already have its keyword, channel sources or metadata, and connected
            // clips must stand before those. The move changes the sibling list being walked, so
            // the loop stops right after it.
            for (pugi::xml_node child : holder.children()) {
                const std::string_view childName = child.name();
                if (childName == "audio-channel-source" || childName == "metadata" || childName == "keyword") {
                    holder.insert_move_before(connected, child);
                    break;
                }
            }
            return connected;
        };

        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const AudioTrack& track = tracks[k];
            const std::int32_t before = channelsBefore(tracks, k);
            const std::int32_t trackNumber = static_cast<std::int32_t>(k + 1);
            if (dm) {
                std::vector<std::int32_t> channels;
                for (std::int32_t c = 1; c <= track.channelCount; ++c) {
                    if (!isExcluded(track, c)) channels.push_back(c);
                }
                if (channels.empty()) continue;
                // The separate audio asset counts from zero, whereas the movie itself starts at
                // st.
                pugi::xml_node connected = connectedClip(Time{});
                appendAudio(connected, Time{}, d, Time{}, ref + "_audio_" + std::to_string(trackNumber),
                            joinChannels(channels), 0, 0, "");
                // The audio element names channels of the asset, the channel source names
                // positions within this clip: with channels 1 and 3 excluded out of four, the
                // first gets "2, 4" and the second "1, 2".
                std::vector<std::int32_t> numbered(channels.size());
                for (std::size_t i = 0; i < numbered.size(); ++i) numbered[i] = static_cast<std::int32_t>(i + 1);
                appendAudioChannelSource(connected, kCameraRole, joinChannels(numbered));
                continue;
            }
            for (std::int32_t c = 1; c <= track.channelCount; ++c) {
                if (isExcluded(track, c)) continue;
                if (d2) {
                    pugi::xml_node connected = connectedClip(st);
                    // Here the movie asset itself is referenced and no track number is given, so
                    // channels count across the file: the third mono track is "3". The connected
                    // clip holds just that channel, hence source "1".
                    appendAudio(connected, st, d, st, ref, std::to_string(before + c), 0, 0, "");
                    appendAudioChannelSource(connected, kCameraRole, "1");
                } else {
                    // Audio nests under the video, with the channel counted inside its track and
                    // the lane across the file. After a stereo track, the first channel of track 2
                    // has srcCh 1, srcID 2 and lane -3.
                    appendAudio(video, st, d, st, ref, std::to_string(c), -(before + c), trackNumber,
                                isLegacy(version) ? kCameraRole : "");
                }
            }
        }
        if (remaining) {
            hasRemainingVideo = true;
            appendKeyword(clip, d, file->exactTime(DoubleTimecodeMode::FileTC, false).value_or(Time{}),
                          "remaining video");
        }
        // In the d2 case the connected clips already carry their own channel sources.
        if (!d2) {
            for (std::size_t k = 0; k < tracks.size(); ++k) {
                const std::int32_t before = channelsBefore(tracks, k);
                std::vector<std::int32_t> channels;
                for (std::int32_t c = 1; c <= tracks[k].channelCount; ++c) {
                    // Numbered across the file, one source per track: a stereo track followed by a
                    // mono one gives "1, 2" and "3". A track with all channels excluded gives an
                    // empty list and no source.
                    if (!isExcluded(tracks[k], c)) channels.push_back(before + c);
                }
                appendAudioChannelSource(clip, kCameraRole, joinChannels(channels));
            }
        }
        if (!file->reelOrTape.empty()) appendMetadata(clip, {{"com.apple.proapps.studio.reel", file->reelOrTape}});
        return;
    }

    // The format wants note ahead of all other clip children, so it is prepended.
    clip.prepend_child("note");
    // A single multichannel WAV in DaVinci becomes one audio element listing all its channels;
    // other files get one element per channel.
    const bool polyphonic = isDavinci(version) && file->timeCode.bwf.isWave && tracks.size() == 1 &&
                            tracks.front().channelCount > 1;
    if (polyphonic) {
        std::vector<std::int32_t> channels;
        for (std::int32_t c = 1; c <= tracks.front().channelCount; ++c) {
            if (!isExcluded(tracks.front(), c)) channels.push_back(c);
        }
        if (!channels.empty()) appendAudio(clip, st, d, st, ref, joinChannels(channels), 0, 0, "");
    } else if (!tracks.empty()) {
        const AudioTrack& first = tracks.front();
        // The primary element carries the others, so it cannot be a muted channel. If channel 1
        // alone is masked, channel 2 takes over, which needs a first track of at least two
        // channels.
        const std::int32_t primaryChannel = first.channelMuteMask == 1 && setting.autoMuteAudioTCChannel ? 2 : 1;
        if (primaryChannel == 1 || first.channelCount >= 2) {
            pugi::xml_node primary =
                appendAudio(clip, st, d, st, ref, std::to_string(primaryChannel), 0, 0,
                            isLegacy(version) ? kDialoguePrefix + channelName(file, primaryChannel) : "");
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                const std::int32_t before = channelsBefore(tracks, i);
                for (std::int32_t j = 1; j <= tracks[i].channelCount; ++j) {
                    // The primary channel is already written. The rest hang below it by file-wide
                    // number: for a stereo and a mono track with channel 1 as primary, the lanes
                    // are -2 and -3.
                    if ((i == 0 && j == primaryChannel) || isExcluded(tracks[i], j)) continue;
                    const std::int32_t m = before + j;
                    appendAudio(primary, st, d, st, ref, std::to_string(j), -m, static_cast<std::int32_t>(i + 1),
                                isLegacy(version) ? kDialoguePrefix + channelName(file, m) : "");
                }
            }
        }
    }
    if (remaining) {
        hasRemainingAudio = true;
        appendKeyword(clip, d, st, "remaining audio");
    }
    // Counts the channels actually listed in a polyphonic clip. With channel 1 of four excluded,
    // the sources keep the names of channels 2, 3 and 4 but get srcCh 1, 2 and 3; otherwise the
    // number within the track is used.
    std::int32_t written = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const std::int32_t before = channelsBefore(tracks, t);
        for (std::int32_t l = 1; l <= tracks[t].channelCount; ++l) {
            if (isExcluded(tracks[t], l)) continue;
            appendAudioChannelSource(clip, kDialoguePrefix + channelName(file, before + l), polyphonic ? ++written : l,
                                     false);
        }
    }
    appendStudioMetadata(clip, file);
    // Has to run after the audio elements exist, since it rewrites their offsets. The empty node
    // asks for all direct audio children.
    davinciOffGridStart(clip, file, fps, st, pugi::xml_node());
}

// Fills a clip with a single piece of one file, either its picture or one audio track, beginning
// at the segment's source-in point.
void FcpXMLMaker::appendLayoutData(pugi::xml_node clip, const SyncFileInfo& segment, float fps, bool audio) {
    const FilePtr& file = segment.fileInfo;
    const Time st = getStart(file) + segment.exactSourceIn;
    const std::string ref = refOf(file);
    if (!audio) {
        appendDavinciFormat(clip, file, fps);
        pugi::xml_node video = appendVideo(clip, st, segment.exactLength, st, ref);
        if (file->frameRate != fps) appendConformRate(video, file->frameRate);
        return;
    }

    const auto& tracks = file->audioTracks;
    const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const AudioTrack& track) {
        return track.sourceTrackID == segment.audioTrackId;
    });
    // A segment whose track id is not in the file leaves the clip without content.
    if (found == tracks.end()) return;
    const std::size_t index = static_cast<std::size_t>(found - tracks.begin());
    const std::int32_t k = static_cast<std::int32_t>(index + 1);
    const std::int32_t before = channelsBefore(tracks, index);

    const bool sidecar = isDavinci(version) && file->fileType == MediaFileType::Movie && tracks.size() >= 2 &&
                         std::any_of(tracks.begin(), tracks.end(),
                                     [](const AudioTrack& track) { return track.channelCount > 1; });
    // The separate audio asset starts at zero, so only the in point counts; the original file also
    // needs its own start added. The offset stays st in both cases, because it follows the clip.
    const Time audioStart = sidecar ? segment.exactSourceIn : st;
    const std::string reference = sidecar ? ref + "_audio_" + std::to_string(k) : ref;

    std::vector<std::int32_t> channels;
    std::vector<std::int32_t> listed;
    for (std::int32_t c = 1; c <= found->channelCount; ++c) {
        if (isExcluded(*found, c)) continue;
        // channels holds numbers within the track for names and roles, listed the numbers written
        // to srcCh. For the second track after a stereo one, channel 1 is listed as 3 in DaVinci
        // without a separate asset and as 1 otherwise.
        channels.push_back(c);
        listed.push_back(isDavinci(version) && !sidecar ? c + before : c);
    }
    if (channels.empty()) return;

    std::vector<std::string> roles;
    for (std::int32_t c : channels) {
        roles.push_back(file->fileType == MediaFileType::Audio ? kDialoguePrefix + channelName(file, before + c)
                                                               : std::string(kCameraRole));
    }
    // DaVinci gets track number 0, which suppresses srcID: its channel numbers or its asset
    // already identify the track. One element carries all channels, so the legacy role can only be
    // that of the first.
    pugi::xml_node audioNode = appendAudio(clip, st, segment.exactLength, audioStart, reference, joinChannels(listed),
                                           0, isDavinci(version) ? 0 : k, isLegacy(version) ? roles.front() : "");
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // Numbered by position in the audio element, so excluded channels leave no gap.
        appendAudioChannelSource(clip, roles[i], static_cast<std::int32_t>(i + 1), false);
    }
    appendStudioMetadata(clip, file);
    // The clip has a single audio element, passed directly so that no other audio child is
    // touched.
    davinciOffGridStart(clip, file, fps, st, audioNode);
}

pugi::xml_node FcpXMLMaker::appendVideo(pugi::xml_node parent, Time offset, Time duration, Time start,
                                        const std::string& ref) {
    pugi::xml_node video = parent.append_child("video");
    video.append_attribute("offset") = offset.fcpx().c_str();
    video.append_attribute("duration") = duration.fcpx().c_str();
    video.append_attribute("start") = start.fcpx().c_str();
    video.append_attribute("ref") = ref.c_str();
    return video;
}

pugi::xml_node FcpXMLMaker::appendAudio(pugi::xml_node parent, Time offset, Time duration, Time start,
                                        const std::string& ref, const std::string& srcCh, std::int32_t lane,
                                        std::int32_t srcID, const std::string& role) {
    pugi::xml_node audio = parent.append_child("audio");
    audio.append_attribute("offset") = offset.fcpx().c_str();
    audio.append_attribute("duration") = duration.fcpx().c_str();
    audio.append_attribute("start") = start.fcpx().c_str();
    audio.append_attribute("ref") = ref.c_str();
    // The first track is the default source, so srcID appears from 2 upward; 0 also leaves it out.
    if (srcID >= 2) audio.append_attribute("srcID") = srcID;
    audio.append_attribute("srcCh") = srcCh.c_str();
    if (!role.empty()) audio.append_attribute("role") = role.c_str();
    // Lane 0 means no lane: the element lies directly in its parent instead of being connected to
    // it.
    if (lane != 0) audio.append_attribute("lane") = lane;
    return audio;
}

void FcpXMLMaker::appendConformRate(pugi::xml_node video, double sourceRate) {
    pugi::xml_node conform = video.append_child("conform-rate");
    conform.append_attribute("srcFrameRate") = sourceRateText(sourceRate).c_str();
    conform.append_attribute("scaleEnabled") = "0";
}

// Passing active as true does not switch the source on: it allows active="0" to be written, which
// happens unless this is camera audio to be kept. With false the attribute is left out. The legacy
// form ignores the setting.
void FcpXMLMaker::appendAudioChannelSource(pugi::xml_node parent, const std::string& role, std::int32_t srcCh,
                                           bool active) {
    if (isLegacy(version)) {
        pugi::xml_node source = parent.append_child("audio-source");
        // "dialogue.Boom" becomes "Boom"; a role of nine characters or fewer gives an empty name.
        // The temporary string lives until the assignment has copied it.
        source.append_attribute("name") = role.size() > 9 ? role.substr(9).c_str() : "";
        source.append_attribute("srcCh") = srcCh;
        return;
    }
    pugi::xml_node source = parent.append_child("audio-channel-source");
    source.append_attribute("role") = role.c_str();
    if (active && !(role == kCameraRole && setting.keepCameraAudio)) source.append_attribute("active") = "0";
    source.append_attribute("srcCh") = srcCh;
}

// Takes a list such as "1, 2" for one source covering several channels, and applies the same
// activity rule as the other overload with active set.
void FcpXMLMaker::appendAudioChannelSource(pugi::xml_node parent, const std::string& role, const std::string& srcCh) {
    // Reached when all channels of a track are excluded; a source without channels would be
    // meaningless.
    if (srcCh.empty()) return;
    if (isLegacy(version)) {
        pugi::xml_node source = parent.append_child("audio-source");
        source.append_attribute("name") = role.size() > 9 ? role.substr(9).c_str() : "";
        source.append_attribute("srcCh") = srcCh.c_str();
        return;
    }
    pugi::xml_node source = parent.append_child("audio-channel-source");
    source.append_attribute("role") = role.c_str();
    // Camera sources stay listed but inactive unless the setting keeps camera audio.
    if (!(role == kCameraRole && setting.keepCameraAudio)) source.append_attribute("active") = "0";
    source.append_attribute("srcCh") = srcCh.c_str();
}
