/*
 * Rewrites the times of a finished FCPXML tree in place, so that picture elements sit on whole
 * frames while audio elements keep their exact position. normalize runs a Writer, which first
 * fills lookup tables from the resources and then conforms the multicams, the projects and the
 * clips of each event. For each of these, collect reads the elements into a tree of items holding
 * exact and conformed times, and apply writes the conformed ones back from the top down, reshaping
 * audio where needed. The tables must be filled first, since the later steps look up rates, assets
 * and multicam lengths there.
 */
#include "FcpXML/finalCutTiming.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

namespace final_cut {

namespace {

constexpr const char* kRangeExceedsAsset = "Final Cut source range exceeds asset";
constexpr const char* kBadTime = "invalid FCPXML time";

Time nearest(Time t, const Rate& r) { return sync_timecode::frame_time(sync_timecode::nearest_frame(t, r), r); }

Time floorGrid(Time t, const Rate& r) {
    const auto frame = sync_timecode::nearest_frame(t, r);
    const Time n = sync_timecode::frame_time(frame, r);
    return t < n ? sync_timecode::frame_time(frame - 1, r) : n;
}

// First frame boundary at or after t: at 25 fps, 0.05 s is nearest to frame 1 (0.04 s), so the
// result is frame 2, 0.08 s.
Time ceilGrid(Time t, const Rate& r) {
    const auto frame = sync_timecode::nearest_frame(t, r);
    const Time n = sync_timecode::frame_time(frame, r);
    return n < t ? sync_timecode::frame_time(frame + 1, r) : n;
}

Time maxTime(Time a, Time b) { return a < b ? b : a; }
Time minTime(Time a, Time b) { return b < a ? b : a; }

bool named(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

// Reads the leading integer and ignores what follows it, so "1001/30000s" gives 1001. Blanks and a
// plus sign are skipped by hand because from_chars accepts neither. Text without a number throws.
std::int64_t parseInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    if (at < text.size() && text[at] == '+') ++at;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) throw std::out_of_range(kBadTime);
    if (ec != std::errc()) throw std::invalid_argument(kBadTime);
    (void)end;
    return value;
}

// Latest end among the item and its descendants. collect sets mediaEnd only for video and audio
// elements, so a trailing gap does not lengthen its container.
Time mediaEnd(const Item& item) {
    Time end = item.mediaEnd;
    for (const Item& child : item.children) end = maxTime(end, mediaEnd(child));
    return end;
}

// Channel numbers of a "1, 2" list.
std::vector<int> channelNumbers(std::string_view text) {
    std::vector<int> numbers;
    std::size_t at = 0;
    // The bound includes size(), so empty text or a trailing comma yields an empty piece, on which
    // parseInteger throws. The caller rejects an empty list beforehand.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        numbers.push_back(static_cast<int>(parseInteger(text.substr(at, comma - at))));
        at = comma + 1;
    }
    return numbers;
}

int laneOf(pugi::xml_node node) { return node.attribute("lane").as_int(0); }

// The lowest lane below every child of parent, at most -1.
int laneBelowChildren(pugi::xml_node parent) {
    // A child without a lane counts as lane 0: children in lanes 0 and -2 give -3, a single child
    // in lane 1 gives -1.
    int lane = -1;
    for (pugi::xml_node child : parent.children()) lane = std::min(lane, laneOf(child) - 1);
    return lane;
}

void setAttribute(pugi::xml_node node, const char* name, const char* value) {
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) attribute = node.append_attribute(name);
    attribute.set_value(value);
}

// Every audio element of the clip: its audio children and, depth first, theirs.
void gatherAudio(pugi::xml_node node, std::vector<pugi::xml_node>& out) {
    for (pugi::xml_node child : node.children("audio")) {
        out.push_back(child);
        gatherAudio(child, out);
    }
}

}  // namespace

// A missing attribute has an empty value in pugixml and therefore reads as zero time.
Time read(pugi::xml_node node, const char* name) { return parseTime(node.attribute(name).value()); }

Time parseTime(std::string_view text) {
    if (text.empty()) return Time{};
    const std::int64_t num = parseInteger(text);
    const std::size_t slash = text.find('/');
    // Whole seconds come without a slash: "5s" is 5/1, while "1001/30000s" is 1001 over 30000.
    const std::int64_t den = slash == std::string_view::npos ? 1 : parseInteger(text.substr(slash + 1));
    return Time(num, den);
}

void write(pugi::xml_node node, const char* name, Time time) {
    setAttribute(node, name, time.fcpx().c_str());
}

// Elements whose own offset, start and duration are read and rewritten. spine and mc-angle are not
// among them; callers name these separately to walk through them.
bool timed(pugi::xml_node node) {
    return named(node, "gap") || named(node, "clip") || named(node, "video") || named(node, "audio") ||
           named(node, "asset-clip");
}

Writer::Writer(pugi::xml_node root, int version) : root_(root), version_(version) {}

const Asset* Writer::assetOf(pugi::xml_node refNode) const {
    const auto found = assets_.find(refNode.attribute("ref").value());
    return found == assets_.end() ? nullptr : &found->second;
}

// Formats come before assets and containers because scope needs the rates, and multicams before
// events because mc-clips copy the times found for their media.
void Writer::run(Time timelineStart, bool useTimelineStart, const std::map<std::string, Time>& exactDurations) {
    const pugi::xml_node resources = root_.child("resources");
    for (pugi::xml_node format : resources.children("format")) {
        if (!format.attribute("frameDuration")) continue;
        const Time d = read(format, "frameDuration");
        // The rate is the inverse of the frame duration: 1001/30000s becomes "30000/1001". Formats
        // without a duration or a standard rate stay out of the table, and scope throws for a
        // container that uses one.
        const std::string rateText = std::to_string(d.den) + "/" + std::to_string(d.num);
        if (const auto rate = sync_timecode::parse_rate(rateText, false)) {
            formats_[format.attribute("id").value()] = *rate;
        }
    }
    for (pugi::xml_node node : resources.children("asset")) {
        Asset asset;
        asset.node = node;
        asset.writtenDuration = read(node, "duration");
        const std::string id = node.attribute("id").value();
        const auto exact = exactDurations.find(id);
        // The caller's exact length replaces the written one. The old value is kept as well,
        // because collect needs it to recognise elements that ran to the old end of the asset.
        asset.duration = exact != exactDurations.end() ? exact->second : asset.writtenDuration;
        asset.start = read(node, "start");
        if (!(asset.duration == asset.writtenDuration)) write(node, "duration", asset.duration);
        assets_[id] = asset;
    }
    for (pugi::xml_node media : resources.children("media")) {
        const pugi::xml_node multicam = media.child("multicam");
        if (!multicam) continue;
        const Time t = read(multicam, "tcStart");
        // The second argument is the origin from which the children's offsets count: tcStart if
        // useTimelineStart is set, otherwise zero.
        const Time end = scope(multicam, useTimelineStart ? t : Time{}, t, timelineStart);
        // tcStart is read again because scope has just replaced it with the value rounded to a
        // frame.
        mediaTimes_[media.attribute("id").value()] = {read(multicam, "tcStart"), end};
    }
    for (pugi::xml_node event : root_.child("library").children("event")) {
        for (pugi::xml_node project : event.children("project")) {
            const pugi::xml_node sequence = project.child("sequence");
            const Time t = read(sequence, "tcStart");
            scope(sequence, useTimelineStart ? t : Time{}, t, timelineStart);
        }
        for (pugi::xml_node syncClip : event.children("sync-clip")) {
            const Time t = read(syncClip, "start");
            // A synced clip is conformed against its own start, independent of the start of the
            // timeline.
            scope(syncClip, t, t, t);
        }
        for (pugi::xml_node clip : event.children("clip")) {
            // A spine makes the clip a container with its own timeline; any other clip is
            // conformed as a single element.
            if (clip.child("spine")) {
                const Time t = read(clip, "start");
                scope(clip, t, t, t);
            } else {
                conformStandaloneClip(clip);
            }
        }
        for (pugi::xml_node mcClip : event.children("mc-clip")) {
            const auto media = mediaTimes_.find(mcClip.attribute("ref").value());
            if (media == mediaTimes_.end()) throw std::out_of_range("Final Cut multicam clip without its media");
            const auto& [start, duration] = media->second;
            write(mcClip, "start", start);
            write(mcClip, "duration", duration);
        }
    }
}

void Writer::conformStandaloneClip(pugi::xml_node clip) {
    auto format = formats_.find(clip.attribute("format").value());
    if (format == formats_.end()) format = formats_.find("format_0");
    if (format == formats_.end()) throw std::out_of_range("Final Cut clip format has no frame rate");
    const Rate rate = format->second;
    // apply writes an offset on each timed element, so one that was not there before is taken off
    // again at the end.
    const bool hadOffset = static_cast<bool>(clip.attribute("offset"));
    Item item = collect(clip, Time{}, Time{}, Time{}, rate);
    const Time end = ceilGrid(mediaEnd(item), rate);
    apply(item, Time{}, Time{}, end, rate);
    if (!hadOffset && item.node) item.node.remove_attribute("offset");
}

Time Writer::scope(pugi::xml_node container, Time base, Time start, Time reference) {
    const std::string formatId = container.attribute("format").value();
    const auto format = formats_.find(formatId);
    if (format == formats_.end()) throw std::out_of_range("Final Cut format without a standard frame rate: " + formatId);
    const Rate rate = format->second;
    const Time newStart = floorGrid(start, rate);
    // Part of a frame lost when the reference is rounded down; collect adds it to each position
    // before rounding. At 25 fps a reference of 10.01 s leaves 0.01 s, so a child at 1.02 s is
    // rounded from 1.03 s, to 1.04 s.
    const Time frac = reference - floorGrid(reference, rate);

    // Collected completely before anything is applied: the duration depends on all children, and
    // apply may move or remove nodes that this loop walks over.
    std::vector<Item> items;
    Time end;
    for (pugi::xml_node child : container.children()) {
        if (!timed(child) && !named(child, "spine") && !named(child, "mc-angle")) continue;
        items.push_back(collect(child, Time{}, base, frac, rate));
        end = maxTime(end, mediaEnd(items.back()));
    }
    const Time duration = ceilGrid(end, rate);
    for (Item& item : items) apply(item, Time{}, newStart, duration, rate);

    const bool clipLike = named(container, "sync-clip") || named(container, "clip");
    write(container, clipLike ? "start" : "tcStart", newStart);
    // A multicam gets no duration attribute; its length reaches the mc-clips through the return
    // value.
    if (!named(container, "multicam")) write(container, "duration", duration);

    // Has to follow apply, since it works with the offsets written there.
    rewrapAngles(container, newStart, duration);

    // Gaps that shrank to nothing are dropped, unless they carry timed elements or a spine that
    // would vanish with them.
    const pugi::xpath_node_set zeroGaps = container.select_nodes(".//gap[@duration='0/1s']");
    for (const pugi::xpath_node& found : zeroGaps) {
        const pugi::xml_node gap = found.node();
        bool holdsContent = false;
        for (pugi::xml_node child : gap.children()) {
            if (timed(child) || named(child, "spine")) holdsContent = true;
        }
        if (!holdsContent) gap.parent().remove_child(gap);
    }
    return duration;
}

// Turns an angle made up of clips and gaps into one clip over the full duration, which holds a
// single gap with the old clips attached in lanes. Angles with other children or without a clip
// stay as they are. The old gaps can go because each clip keeps its place through its offset.
void Writer::rewrapAngles(pugi::xml_node container, Time newStart, Time duration) {
    for (pugi::xml_node angle : container.children("mc-angle")) {
        bool onlyTimeline = true;
        bool hasClip = false;
        for (pugi::xml_node child : angle.children()) {
            const bool clip = named(child, "clip") || named(child, "asset-clip");
            hasClip = hasClip || clip;
            onlyTimeline = onlyTimeline && (clip || named(child, "gap"));
        }
        if (!onlyTimeline || !hasClip) continue;

        pugi::xml_node wrapper = angle.prepend_child("clip");
        wrapper.append_attribute("name") = angle.attribute("name").value();
        wrapper.append_attribute("format") = container.attribute("format").value();
        write(wrapper, "offset", newStart);
        write(wrapper, "start", Time{});
        write(wrapper, "duration", duration);
        pugi::xml_node pause = wrapper.append_child("gap");
        pause.append_attribute("name") = "Pause";
        write(pause, "offset", Time{});
        write(pause, "start", Time{});
        write(pause, "duration", duration);

        // Gathered first, because append_move below changes the sibling links this walk depends
        // on.
        std::vector<pugi::xml_node> clips;
        for (pugi::xml_node child = wrapper.next_sibling(); child; child = child.next_sibling()) {
            if (named(child, "clip") || named(child, "asset-clip")) clips.push_back(child);
        }
        for (pugi::xml_node clip : clips) {
            // Offsets in the angle count from newStart, those in the new gap from zero: with a
            // newStart of 3600 s, 3610 s becomes 10 s.
            write(clip, "offset", read(clip, "offset") - newStart);
            setAttribute(clip, "lane", clip.child("video") ? "1" : "-1");
            pause.append_move(clip);
        }
        while (wrapper.next_sibling()) angle.remove_child(wrapper.next_sibling());
    }
}

// Builds the item tree without changing the XML. position is exact and measured from the start of
// the container; the conformed fields hold what apply will write.
Item Writer::collect(pugi::xml_node node, Time positionBase, Time parentStart, Time offset, const Rate& rate) {
    Item item;
    item.node = node;
    const bool isTimed = timed(node);
    std::optional<Time> remaining;  // media left in the asset after this element's start
    if (isTimed) {
        // A child's offset is given in its parent's own time. Under a parent at 10 s with start
        // 100 s, an offset of 103 s means position 13 s.
        item.position = positionBase + read(node, "offset") - parentStart;
        item.start = read(node, "start");
        item.duration = read(node, "duration");

        // An element without its own ref, such as a clip, is measured by its first video child, or
        // else by its first audio child.
        pugi::xml_node refNode = node;
        if (!node.attribute("ref")) {
            if (node.child("video").attribute("ref")) {
                refNode = node.child("video");
            } else if (node.child("audio").attribute("ref")) {
                refNode = node.child("audio");
            }
        }
        if (const Asset* asset = assetOf(refNode)) {
            // Audio taken from an asset with picture skips the limits below and keeps its written
            // duration.
            const bool audioOfPicture = named(refNode, "audio") && asset->node.attribute("hasVideo").as_int(0) != 0;
            if (!audioOfPicture) {
                const Time t = read(refNode, "start") - asset->start;
                // An element that ran to the old end of the asset now runs to the exact end;
                // others are only capped. With 10 s written and 10.02 s exact, 6 s from second 4
                // become 6.02 s, while 3 s stay 3 s.
                if (t + item.duration == asset->writtenDuration) {
                    item.duration = asset->duration - t;
                } else {
                    item.duration = minTime(item.duration, asset->duration - t);
                }
                if (item.duration < Time{}) throw std::invalid_argument(kRangeExceedsAsset);
                // where this element's own start lies in the asset
                const Time at = refNode == node ? t : t + item.start - read(refNode, "offset");
                // For a 10 s asset and a clip with start 2 s, whose video has offset 0 and begins
                // 5 s into the asset, the clip starts at second 7 and 3 s remain.
                remaining = asset->duration - at;
            }
        }
    } else {
        // spine and mc-angle place their children as their parent would
        item.position = positionBase;
        item.start = parentStart;
    }

    item.isVideo = named(node, "video");
    item.isAudio = named(node, "audio");
    item.isAudioOnlyClip = named(node, "clip") && node.child("audio") && !node.child("video") && !node.child("clip");

    // Exact values shifted by the lost fraction are the default; audio elements keep them, other
    // kinds are rounded below.
    item.conformedPosition = item.position + offset;
    item.conformedStart = item.start;
    item.conformedDuration = item.duration;

    const bool picture = (named(node, "clip") && node.child("video")) || item.isVideo || named(node, "gap");
    if (picture) {
        item.conformedPosition = nearest(item.conformedPosition, rate);
        if (!item.isVideo) {
            // The end is rounded, not the length, so neighbours still meet. At 25 fps two
            // successive clips of 1.025 s end at frames 25.625 and 51.25 and get 26 and 25 frames.
            item.conformedDuration = nearest(item.position + offset + item.duration, rate) - item.conformedPosition;
        }
    }
    if (item.isAudioOnlyClip) {
        // apply counts the children's offsets from this zero, and assetClipModern accepts a clip
        // only if its first audio then has offset zero.
        item.conformedStart = Time{};
        if (version_ == 0) {
            // Rounded outwards at both ends, so the whole-frame clip still covers all of its
            // audio.
            item.conformedPosition = floorGrid(item.position + offset, rate);
            item.conformedDuration = ceilGrid(item.position + offset + item.duration, rate) - item.conformedPosition;
        }
    }
    // Rounding the end must not reach past the media: keep the last whole frame inside it.
    if (remaining && !item.isVideo && !item.isAudio && *remaining < item.conformedDuration) {
        // With 1.03 s left at 25 fps, a clip at 0 rounded up to 1.04 s is cut to 1.00 s. If not
        // even one boundary fits after the position, the duration becomes zero instead of
        // negative.
        const Time end = floorGrid(item.conformedPosition + *remaining, rate);
        item.conformedDuration = maxTime(Time{}, end - item.conformedPosition);
    }
    if (named(node, "gap") && item.position == Time{}) {
        // A gap at the very beginning is stretched back to zero so that the shift leaves no hole
        // before it. The duration must grow before the position is reset.
        item.conformedDuration = item.conformedDuration + item.conformedPosition;
        item.conformedPosition = Time{};
    }
    if (item.isVideo) {
        item.mediaEnd = nearest(item.position + offset + item.duration, rate);
    } else if (item.isAudio) {
        item.mediaEnd = item.conformedPosition + item.conformedDuration;
    }

    for (pugi::xml_node child : node.children()) {
        if (!timed(child) && !named(child, "mc-angle") && !named(child, "spine")) continue;
        // Children get the exact position, not the rounded one, so rounding does not add up from
        // level to level.
        item.children.push_back(collect(child, item.position, item.start, offset, rate));
    }
    return item;
}

// Writes one item and then its children, whose offsets depend on the parent's conformed values.
// The audio steps come last because they read the times just written and may rename, move or
// remove nodes.
void Writer::apply(Item& item, Time parentPosition, Time parentStart, Time containerEnd, const Rate& rate) {
    const pugi::xml_node node = item.node;
    if (!timed(node)) {
        item.conformedPosition = parentPosition;
        item.conformedStart = parentStart;
    } else {
        if (named(node, "gap")) {
            const Time from = item.conformedPosition;
            // The last gap among its siblings is fitted to the end of the container; an earlier
            // one is only cut there.
            if (!node.next_sibling()) {
                item.conformedDuration = maxTime(Time{}, containerEnd - from);
            } else {
                item.conformedDuration = maxTime(Time{}, minTime(from + item.conformedDuration, containerEnd) - from);
            }
        }
        // Reverses the conversion in collect: under a parent at 10 s with start 100 s, position 13
        // s is written as 103 s.
        write(node, "offset", parentStart + item.conformedPosition - parentPosition);
        write(node, "start", item.conformedStart);
        write(node, "duration", item.conformedDuration);
        if (pugi::xml_node video = node.child("video")) {
            if (const Asset* asset = assetOf(video)) {
                setAttribute(node, "format", asset->node.attribute("format").value());
            }
        }
    }
    for (Item& child : item.children) {
        apply(child, item.conformedPosition, item.conformedStart, containerEnd, rate);
    }
    if (item.isVideo) {
        // Picture was rounded and audio was not, so an audio child may now begin at a different
        // time than its video.
        const bool misaligned = std::any_of(item.children.begin(), item.children.end(), [&](const Item& child) {
            return child.isAudio && !(child.conformedPosition == item.conformedPosition);
        });
        if (misaligned) splitAudio(item);
    }
    // Last step for this node, since assetClipLegacy may remove it from the tree.
    if (item.isAudioOnlyClip) assetClip(node, rate);
}

// Moves each direct audio child of the video into a clip of its own beside it, aligned or not,
// with one lane per audio going downwards. The new clips take over the parent's channel sources,
// which are deleted only after the loop because firstSource is still read in it.
void Writer::splitAudio(Item& video) {
    pugi::xml_node videoNode = video.node;
    pugi::xml_node parent = videoNode.parent();
    const char* sourceName = version_ == 0 ? "audio-source" : "audio-channel-source";
    const pugi::xml_node firstSource = parent.child(sourceName);
    int lane = laneBelowChildren(parent);
    for (const Item& child : video.children) {
        if (!child.isAudio) continue;
        pugi::xml_node audio = child.node;
        pugi::xml_node clip = parent.insert_child_after("clip", videoNode);
        clip.append_attribute("name") = parent.attribute("name").value();
        clip.append_attribute("lane") = lane;
        // Converts from the video's time to the parent's: with video offset 0 and start 5 s, an
        // audio offset of 5.01 s becomes 0.01 s.
        write(clip, "offset", read(videoNode, "offset") + read(audio, "offset") - read(videoNode, "start"));
        write(clip, "start", read(audio, "start"));
        write(clip, "duration", read(audio, "duration"));
        // The new clip's start equals the audio's, so this offset makes the audio begin right at
        // the clip's head.
        write(audio, "offset", read(audio, "start"));
        audio.remove_attribute("lane");
        clip.append_move(audio);
        // the role follows the channel the audio plays, not always the first one
        const char* channel = audio.attribute("srcCh").value();
        pugi::xml_node source = clip.append_child(sourceName);
        source.append_attribute("srcCh") = *channel != '\0' ? channel : "1";
        if (version_ == 0) {
            source.append_attribute("name") = firstSource.attribute("name").value();
        } else {
            const pugi::xml_node roleFrom = firstSource ? firstSource : audio;
            source.append_attribute("role") = roleFrom.attribute("role").value();
        }
        if (const pugi::xml_attribute active = firstSource.attribute("active")) {
            source.append_attribute("active") = active.value();
        }
        --lane;
    }
    while (pugi::xml_node source = parent.child(sourceName)) parent.remove_child(source);
}

void Writer::assetClip(pugi::xml_node clip, const Rate& rate) {
    if (!clip.child("audio")) return;
    if (version_ == 0) {
        assetClipLegacy(clip, rate);
    } else {
        assetClipModern(clip);
    }
}

// Turns a clip that plays one audio-only asset straight through into an asset-clip. All conditions
// are checked before the first change, so a clip that fails one of them is left as it was.
void Writer::assetClipModern(pugi::xml_node clip) {
    const pugi::xml_node first = clip.child("audio");
    const Asset* asset = assetOf(first);
    if (asset == nullptr) return;
    if (asset->node.attribute("hasVideo").as_int(0) != 0) return;
    if (std::string_view(asset->node.attribute("audioSources").value()) != "1") return;

    std::vector<pugi::xml_node> audios;
    gatherAudio(clip, audios);
    const std::string_view ref = first.attribute("ref").value();
    const Time start = read(first, "start");
    const Time duration = read(first, "duration");
    std::vector<int> channels;
    for (pugi::xml_node audio : audios) {
        const std::string_view srcCh = audio.attribute("srcCh").value();
        if (std::string_view(audio.attribute("ref").value()) != ref || audio.attribute("srcID").as_int(1) != 1 ||
            !(read(audio, "start") == start) || !(read(audio, "duration") == duration) || srcCh.empty()) {
            return;
        }
        for (int channel : channelNumbers(srcCh)) channels.push_back(channel);
    }
    if (!(read(first, "offset") == Time{}) || !(duration == read(clip, "duration"))) return;
    std::vector<pugi::xml_node> sources;
    for (pugi::xml_node source : clip.children("audio-channel-source")) sources.push_back(source);
    // Needs one source per channel played: audio with "1, 2" and audio with "3" require three,
    // which are then matched by position.
    if (sources.size() != channels.size()) return;

    clip.set_name("asset-clip");
    clip.append_attribute("ref") = asset->node.attribute("id").value();
    clip.remove_attribute("format");
    clip.remove_attribute("tcStart");
    clip.remove_attribute("tcFormat");
    // The child audio is about to go, so the clip itself has to carry the start within the asset.
    write(clip, "start", start);
    while (pugi::xml_node audio = clip.child("audio")) clip.remove_child(audio);
    for (std::size_t k = 0; k < sources.size(); ++k) {
        setAttribute(sources[k], "srcCh", std::to_string(channels[k]).c_str());
    }
    const std::set<int> used(channels.begin(), channels.end());
    const int assetChannels = asset->node.attribute("audioChannels").as_int(0);
    const pugi::xml_node last = sources.empty() ? pugi::xml_node() : sources.back();
    // Channels of the asset that the clip does not play are listed as inactive: with four channels
    // and 1 and 2 in use, 3 and 4 get active "0".
    for (int channel = 1; channel <= assetChannels; ++channel) {
        if (used.count(channel) != 0) continue;
        pugi::xml_node added = last ? clip.insert_child_after("audio-channel-source", last)
                                    : clip.append_child("audio-channel-source");
        added.append_attribute("srcCh") = channel;
        added.append_attribute("active") = "0";
    }
}

// Keeps the clip element for version 0. Nested audio is first lifted to the clip's level; then the
// clip is either dissolved into its parent, when it lies inside a clip with a spine, or given a
// gap that carries the audio.
void Writer::assetClipLegacy(pugi::xml_node clip, const Rate& rate) {
    std::vector<pugi::xml_node> walk;
    for (pugi::xml_node audio : clip.children("audio")) walk.push_back(audio);
    // Runs by index because the list grows during the walk, so nested audio found on the way is
    // searched in turn.
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const pugi::xml_node audio = walk[i];
        while (pugi::xml_node nested = audio.child("audio")) {
            write(nested, "offset", read(audio, "offset") + read(nested, "offset") - read(audio, "start"));
            clip.append_move(nested);
            walk.push_back(nested);
        }
    }

    bool insideSyncClip = false;
    for (pugi::xml_node up = clip.parent(); up && !named(up, "event"); up = up.parent()) {
        if (named(up, "clip") && up.child("spine")) insideSyncClip = true;
    }
    if (insideSyncClip) {
        pugi::xml_node parent = clip.parent();
        int lane = laneBelowChildren(parent);
        // Each audio takes over the clip's name and keywords and its place in the parent, as the
        // clip disappears. Moving it out is also what ends the loop.
        while (pugi::xml_node audio = clip.child("audio")) {
            write(audio, "offset", read(clip, "offset") + read(audio, "offset") - read(clip, "start"));
            setAttribute(audio, "lane", std::to_string(lane).c_str());
            audio.append_attribute("name") = clip.attribute("name").value();
            for (pugi::xml_node keyword : clip.children("keyword")) audio.append_copy(keyword);
            if (const Asset* asset = assetOf(audio)) {
                // Clip metadata moves to the asset, and only if the asset has none, so several
                // clips of one asset do not add it twice.
                if (!asset->node.child("metadata") && clip.child("metadata")) {
                    pugi::xml_node assetNode = asset->node;
                    assetNode.append_copy(clip.child("metadata"));
                }
            }
            parent.insert_move_before(audio, clip);
            --lane;
        }
        parent.remove_child(clip);
        return;
    }

    // The gap spans the whole clip and holds its audio in lanes -1, -2 and so on.
    pugi::xml_node pause = clip.insert_child_before("gap", clip.child("audio"));
    pause.append_attribute("name") = "Pause";
    write(pause, "offset", Time{});
    write(pause, "start", Time{});
    write(pause, "duration", read(clip, "duration"));
    int lane = -1;
    while (pugi::xml_node audio = clip.child("audio")) {
        setAttribute(audio, "lane", std::to_string(lane--).c_str());
        pause.append_move(audio);
    }
    clip.remove_attribute("tcFormat");
    clip.remove_attribute("tcStart");
    std::string formatId;
    bool found = false;
    // Gives the clip a format whose rate equals that of its container, whatever picture size that
    // format has.
    for (const auto& [id, formatRate] : formats_) {
        if (formatRate.num == rate.num && formatRate.den == rate.den) {
            formatId = id;
            found = true;
            break;
        }
    }
    // set_value does nothing on a missing attribute, so it is created first.
    if (!clip.attribute("format")) clip.append_attribute("format");
    if (found) clip.attribute("format").set_value(formatId.c_str());
}

// Entry point; exactDurations is keyed by asset id, and an asset not listed there keeps its
// written duration. Malformed times, missing rates and source ranges beyond an asset are thrown to
// the caller, possibly after part of the tree has been changed.
void normalize(pugi::xml_node root, int version, Time timelineStart, bool useTimelineStart,
               const std::map<std::string, Time>& exactDurations) {
    Writer writer(root, version);
    writer.run(timelineStart, useTimelineStart, exactDurations);
}

}  // namespace final_cut
