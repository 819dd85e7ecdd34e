/*
 * Finds the XML that describes a clip, parses it and copies what it says into the media record.
 * The text comes from one source: the Sony reader for XAVC files, else XML already in the record,
 * else a scan of the file's first lines and then its last bytes. It must pass a refusal check
 * before it is parsed, and each known root element then goes to its own reader. Finally the parsed
 * document is written back to the record, where a later call can find it.
 */
#include "MediaFileDecoder/ffmpeg/embeddedXml.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string_view>

#include <pugixml.hpp>

#include "MediaFileDecoder/base/lineReader.h"
#include "MediaFileDecoder/ffmpeg/ffmpegMetadata.h"
#include "common/embeddedXmlBounds.h"
#include "common/log.h"
#include "common/sonyTimecode.h"
#include "common/stringUtils.h"

namespace {

// Opening and closing markers of the XML blocks looked for, index for index.
constexpr std::array<std::string_view, 3> kOpenMarkers = {"<ClipMain", "<BWFXML>", "<NonRealTimeMeta"};
// Two opening markers lack their ">" so that a tag with attributes matches as well; closing tags
// are matched whole.
constexpr std::array<std::string_view, 3> kCloseMarkers = {"</ClipMain>", "</BWFXML>", "</NonRealTimeMeta>"};

constexpr int kHeadLines = 500;
constexpr std::streamoff kTailBytes = 5000;
// An open block may run past the head's line limit up to this size (the iXML chunk limit);
// the head scan reads at most kHeadBytes in all, whatever the line lengths.
constexpr std::size_t kMaxBlockBytes = 8u << 20;
constexpr std::size_t kHeadBytes = 32u << 20;

// Collects one block, which may span lines. Feeding must stop once feed returns true, since a
// further line could add more text behind the finished block.
class BlockScanner {
public:
    // Feeds one line; true once a block is complete.
    bool feed(const std::string& line) {
        if (!inside_) {
            // Markers are tried in table order, not by position, so on a line that holds several
            // the first in the table wins.
            for (std::size_t i = 0; i < kOpenMarkers.size(); ++i) {
                const auto column = line.find(kOpenMarkers[i]);
                if (column == std::string::npos) continue;
                const auto close = line.find(kCloseMarkers[i], column + kOpenMarkers[i].size());
                if (close != std::string::npos) {
                    text_.append(line, column, close + kCloseMarkers[i].size() - column);
                    return true;
                }
                text_.append(line, column, std::string::npos);
                inside_ = true;
                index_ = i;
                return false;
            }
            return false;
        }
        // Only the closing marker of the kind that opened the block ends it; other markers inside
        // are plain text.
        const auto close = line.find(kCloseMarkers[index_]);
        if (close != std::string::npos) {
            text_.append(line, 0, close + kCloseMarkers[index_].size());
            return true;
        }
        text_ += line;
        return false;
    }

    bool inside() const { return inside_; }
    const std::string& text() const { return text_; }

private:
    bool inside_ = false;
    std::size_t index_ = 0;
    std::string text_;
};

std::string scanFile(const std::string& path) {
    // Binary mode keeps bytes and offsets as they are in the file, which the seek to the tail
    // relies on.
    std::ifstream in(Utf8StringToLocalString(path), std::ios::binary);
    if (!in) return "";

    BlockScanner head;
    bool reachedEnd = false;
    {
        LineReader lines(in, kHeadBytes);
        std::string line;
        int count = 0;
        while (lines.next(line)) {
            if (head.feed(line)) return head.text();
            ++count;
            if (count >= kHeadLines && !(head.inside() && head.text().size() < kMaxBlockBytes)) break;
        }
        reachedEnd = lines.reachedEnd();
    }
    // Text left here belongs to a block that never closed; it is returned as it is and the tail is
    // not tried. When the whole file was already read, the tail has nothing new.
    if (!head.text().empty() || reachedEnd) return head.text();

    // Reading ahead in chunks can hit the end of a short file before the line limit stops the
    // loop. The stream's state must be cleared or the seeks would fail.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return "";
    // A file of 12000 bytes is read from offset 7000; one of 5000 bytes or less from its start.
    in.seekg(size > kTailBytes ? size - kTailBytes : 0, std::ios::beg);
    BlockScanner tail;
    LineReader lines(in, static_cast<std::size_t>(kTailBytes));
    std::string line;
    while (lines.next(line))
        if (tail.feed(line)) break;
    return tail.text();
}

std::string textOf(const pugi::xml_node& node) { return node.text().get(); }

void readBwfXml(const pugi::xml_node& root, MediaFileInfo& info) {
    TimeCode& tc = info.timeCode;
    if (!tc.bwf.isWave) {  // the BWF reader owns rate and flag in WAVE files
        const auto speed = root.child("SPEED");
        if (const auto flag = speed.child("TIMECODE_FLAG")) tc.isDF = textOf(flag) == "DF";
        if (const auto rate = speed.child("TIMECODE_RATE")) tc.fileTcFPS = fractionStringToFloat(textOf(rate));
    }
    if (const auto ubits = root.child("UBITS")) tc.fileUbits = textOf(ubits);
    if (const auto trackList = root.child("TRACK_LIST")) {
        // TRACK_COUNT caps the names read: with a count of 2 and three TRACK elements the third is
        // ignored, and a missing count reads as 0 and gives none. A track without NAME still uses
        // up one place.
        const int count = trackList.child("TRACK_COUNT").text().as_int(0);
        int seen = 0;
        for (const auto track : trackList.children("TRACK")) {
            if (seen++ >= count) break;
            if (const auto name = track.child("NAME")) info.channelNames.push_back(textOf(name));
        }
    }
    if (const auto take = root.child("TAKE")) info.take = textOf(take);
    if (const auto scene = root.child("SCENE")) info.scene = textOf(scene);
    if (const auto tape = root.child("TAPE")) info.reelOrTape = textOf(tape);
    if (const auto uid = root.child("FILE_UID")) info.fileUID = textOf(uid);
}

void readClipMain(const pugi::xml_node& content, MediaFileInfo& info) {
    // Any value but "NonDrop" sets drop frame, an empty one included.
    if (const auto type = content.child("EssenceList").child("Video").child("TimecodeType"))
        info.timeCode.isDF = textOf(type) != "NonDrop";
    const auto device = content.child("ClipMetadata").child("Device");
    if (const auto manufacturer = device.child("Manufacturer")) info.manufacturer += textOf(manufacturer);
    if (const auto model = device.child("ModelName")) info.modelName += textOf(model);
}

void readNonRealTimeMeta(const pugi::xml_node& root, const std::string& path, bool fromCamera, MediaFileInfo& info) {
    TimeCode& tc = info.timeCode;
    if (fromCamera) {
        // A start time from a timecode track outranks the XML, so the Sony value is used only when
        // there is no such track or its text is empty.
        if (info.hasTimecodeTrack && !tc.fileTC.empty()) {
            KW_LOG_INFO("SONY_XML_TIMECODE_RETAIN_TMCD path={} retained={}", path, tc.fileTC);
        } else if (auto start = sync_timecode::parse_sony_timecode(root, info.frameRate)) {
            const auto& [label, rate] = *start;
            KW_LOG_INFO("SONY_XML_TIMECODE path={} previous={} selected={} rate={}/{} df={}", path, tc.fileTC, label,
                        rate.num, rate.den, rate.isDF);
            // Label, rate and flag are replaced together so that they describe the same timecode;
            // 30000/1001, for instance, gives about 29.97.
            tc.fileTC = label;
            tc.fileTcFPS = static_cast<float>(rate.num) / static_cast<float>(rate.den);
            tc.isDF = rate.isDF;
            tc.isSonyXmlTimecode = true;
        } else if (root.child("LtcChangeTable")) {
            KW_LOG_WARN("SONY_XML_TIMECODE_UNSUPPORTED path={} retained={}", path, tc.fileTC);
        }
    }
    // Unlike the timecode above, device and date fill only empty fields, so values from earlier
    // steps stay.
    if (const auto device = root.child("Device")) {
        if (const auto a = device.attribute("manufacturer"); a && info.manufacturer.empty()) info.manufacturer = a.value();
        if (const auto a = device.attribute("modelName"); a && info.modelName.empty()) info.modelName = a.value();
        if (const auto a = device.attribute("serialNo"); a && info.serialNumber.empty()) info.serialNumber = a.value();
    }
    if (const auto date = root.child("CreationDate")) {
        if (const auto value = date.attribute("value"); value && info.originalCreationDate.empty())
            info.originalCreationDate = value.value();
    }
}

}  // namespace

void getFileXMLMateData(const std::string& path, MediaFileInfo& info) {
    // A WAVE file is never scanned here: its XML has to be in the record already.
    if (info.timeCode.bwf.isWave && info.xmlMateData.empty()) return;

    std::string text;
    bool fromCamera = false;
    bool fromRecord = false;
    const auto brand = info.mateData.find("major_brand");
    if (brand != info.mateData.end() && brand->second == "XAVC") {
        text = sync_timecode::read_sony_xml(path);
        fromCamera = true;
    } else if (!info.xmlMateData.empty()) {
        text = info.xmlMateData;
        fromRecord = true;
    } else {
        text = scanFile(path);
    }

    if (const std::string_view refused = keelwork_xml::refusal(text); !refused.empty()) {
        KW_LOG_WARN("EMBEDDED_XML_REFUSED path={} reason={} bytes={}", path, refused, text.size());
        // Only text that came from the record is removed from it; refused text from the other
        // sources was never stored there.
        if (fromRecord) info.xmlMateData.clear();
        return;
    }

    pugi::xml_document doc;
    // When parsing fails the record stays as it was, its XML text included.
    if (!doc.load_buffer(text.data(), text.size())) return;

    if (const auto root = doc.child("BWFXML")) readBwfXml(root, info);
    if (const auto content = doc.child("ClipMain").child("ClipContent")) readClipMain(content, info);
    if (const auto root = doc.child("NonRealTimeMeta")) readNonRealTimeMeta(root, path, fromCamera, info);

    // Any document that parses is stored, even one without a known root, and replaces the text the
    // record held.
    std::ostringstream saved;
    doc.save(saved, "\t", pugi::format_indent);
    info.xmlMateData = saved.str();
}
