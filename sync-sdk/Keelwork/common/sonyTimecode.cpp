/*
 * Finds the camera's XML inside an MP4-style box structure and turns its LTC table into a start
 * label and a rate. The two entry points are separate steps: read_sony_xml walks the boxes through
 * find_meta, read_atom and metaXml and returns text, while parse_sony_timecode takes the root node
 * of XML that the caller has parsed. Both are strict, so anything inconsistent yields an empty
 * result instead of a guess. A single box budget is passed by reference through the whole walk, so
 * nested levels draw on the same allowance.
 */
#include "common/sonyTimecode.h"

#include "common/boundedFile.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace sync_timecode {

namespace {

constexpr int kBoxReadBudget = 10000;
// 8388612 is 8 * 1024 * 1024 plus the 4 bytes of the version word.
constexpr std::uint64_t kMaxXmlBoxBody = 8388612;  // 8 MiB of text after the version word
constexpr std::string_view kNrtmNamespace = "urn:schemas-professionalDisc:nonRealTimeMeta:";

struct Atom {
    std::string type;
    std::uint64_t body = 0;
    std::uint64_t end = 0;
};

// Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint64_t be64(const unsigned char* p) {
    return (std::uint64_t{be32(p)} << 32) | be32(p + 4);
}

// Reads the header at position and returns the box's type and the bounds of its body, which lie
// inside the parent's end. An accepted box is at least as long as its header, so its end lies past
// position and the loops that continue there always advance.
std::optional<Atom> read_atom(BoundedFile& file, std::uint64_t position, std::uint64_t end,
                              int& budget) {
    if (budget <= 0 || end < position || end - position < 8) return std::nullopt;
    --budget;
    std::array<unsigned char, 16> header{};
    if (!file.read(position, header.data(), 8)) return std::nullopt;
    std::uint64_t size = be32(header.data());
    std::uint64_t headerLength = 8;
    // A size of 1 means that the real size follows the type as 64 bits; a size of 0 means that the
    // box runs to the end of its parent.
    if (size == 1) {
        headerLength = 16;
        if (end - position < 16 || !file.read(position + 8, header.data() + 8, 8)) {
            return std::nullopt;
        }
        size = be64(header.data() + 8);
    } else if (size == 0) {
        size = end - position;
    }
    // Compared with the space that is left, not as position + size, which could wrap around for a
    // huge 64-bit size.
    if (size < headerLength || size > end - position) return std::nullopt;
    return Atom{std::string(reinterpret_cast<const char*>(header.data() + 4), 4),
                position + headerLength, position + size};
}

bool zeroWordAt(BoundedFile& file, std::uint64_t offset) {
    std::array<unsigned char, 4> word{};
    return file.read(offset, word.data(), word.size()) && be32(word.data()) == 0;
}

// The XML of one `meta` box, or "" unless it is a sound NonRealTimeMeta box.
std::string metaXml(BoundedFile& file, const Atom& meta, int& budget) {
    // The children of `meta` start after a 4-byte version and flags word, which must be zero here.
    if (meta.end - meta.body <= 4 || !zeroWordAt(file, meta.body)) return {};
    bool nrtm = false;
    std::optional<Atom> xml;
    std::uint64_t position = meta.body + 4;
    while (position < meta.end) {
        const std::optional<Atom> child = read_atom(file, position, meta.end, budget);
        if (!child) return {};
        if (child->type == "hdlr") {
            std::array<unsigned char, 12> hdlr{};
            if (child->end - child->body < hdlr.size() ||
                !file.read(child->body, hdlr.data(), hdlr.size())) {
                return {};
            }
            // The handler type sits at offset 8 of the body, after the version word and another
            // 4-byte field.
            nrtm = std::string_view(reinterpret_cast<const char*>(hdlr.data() + 8), 4) == "nrtm";
        } else if (child->type == "xml ") {
            // With two XML boxes it would be unclear which one counts, so the whole `meta` box is
            // refused.
            if (xml) return {};
            xml = child;
        }
        position = child->end;
    }
    // Decided only after the loop, so `hdlr` and `xml ` may come in either order.
    if (!xml || !nrtm) return {};
    const std::uint64_t length = xml->end - xml->body;
    // At least 5 bytes: the version word and one byte of text. The upper limit is checked before
    // the string is allocated.
    if (length < 5 || length > kMaxXmlBoxBody || !zeroWordAt(file, xml->body)) return {};
    std::string text(static_cast<std::size_t>(length - 4), '\0');
    if (!file.read(xml->body + 4, text.data(), text.size())) return {};
    return text;
}

// Walks one level of boxes; with descend, also the boxes directly inside `moov`.
std::string find_meta(BoundedFile& file, std::uint64_t begin, std::uint64_t end, bool descend,
                      int& budget) {
    std::uint64_t position = begin;
    while (position < end) {
        const std::optional<Atom> atom = read_atom(file, position, end, budget);
        if (!atom) return {};
        std::string text;
        if (atom->type == "meta") {
            text = metaXml(file, *atom, budget);
        } else if (atom->type == "moov" && descend) {
            // Passing false keeps the recursion one level deep: a `moov` inside `moov` is skipped.
            text = find_meta(file, atom->body, atom->end, false, budget);
        }
        // A `meta` box without usable XML does not end the search; an unreadable box header does.
        if (!text.empty()) return text;
        position = atom->end;
    }
    return {};
}

// Whole text as digits of the base; no sign, no prefix.
std::optional<std::uint32_t> number(std::string_view text, int base) {
    std::uint32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc{} || end != last) return std::nullopt;
    return value;
}

std::optional<std::pair<std::string, Rate>> decodeLtcTable(pugi::xml_node root, float fps) {
    if (std::string_view(root.name()) != "NonRealTimeMeta") return std::nullopt;
    if (!std::string_view(root.attribute("xmlns").value()).starts_with(kNrtmNamespace)) {
        return std::nullopt;
    }

    const pugi::xml_node table = root.child("LtcChangeTable");
    const std::string_view halfStep = table.attribute("halfStep").value();
    const std::string_view subFrames = table.attribute("subFrames").value();
    if (halfStep != "" && halfStep != "true" && halfStep != "false") return std::nullopt;
    if (subFrames != "" && subFrames != "1" && subFrames != "2") return std::nullopt;
    // A missing attribute reads as empty. At least one of the two has to be there, and if both are
    // they must agree: "true" goes with "2", "false" with "1".
    if (halfStep.empty() && subFrames.empty()) return std::nullopt;
    if (!halfStep.empty() && !subFrames.empty() && (halfStep == "true") != (subFrames == "2")) {
        return std::nullopt;
    }
    const bool halfStepMode = halfStep == "true" || subFrames == "2";
    const std::uint32_t multiplier = halfStepMode ? 2 : 1;

    // Exactly one entry may have frameCount 0. Entries whose frameCount is missing or not a number
    // are passed over, while a second entry at 0 makes the table ambiguous.
    pugi::xml_node start;
    for (const pugi::xml_node change : table.children("LtcChange")) {
        const std::optional<std::uint32_t> frameCount =
            number(change.attribute("frameCount").value(), 10);
        if (!frameCount || *frameCount != 0) continue;
        if (start) return std::nullopt;
        start = change;
    }
    if (!start || std::string_view(start.attribute("status").value()) != "increment") {
        return std::nullopt;
    }
    const std::string_view value = start.attribute("value").value();
    // Eight hex digits are four bytes in binary-coded decimal, lowest unit first: "12345607" reads
    // as frames 12, seconds 34, minutes 56, hours 07.
    if (value.size() != 8) return std::nullopt;

    std::array<std::uint32_t, 4> bytes{};  // frames, seconds, minutes, hours
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::optional<std::uint32_t> byte = number(value.substr(i * 2, 2), 16);
        // The low four bits are a decimal digit in each byte; the high bits also carry flags and
        // are masked further down.
        if (!byte || (*byte & 0x0F) > 9) return std::nullopt;
        bytes[i] = *byte;
    }
    const std::uint32_t framesByte = bytes[0];
    const std::uint32_t secondsByte = bytes[1];
    const std::uint32_t minutesByte = bytes[2];
    const std::uint32_t hoursByte = bytes[3];

    // Bit 6 of the frames byte is the drop-frame flag, above the two bits of the tens digit.
    const bool dropFlag = (framesByte & 0x40) != 0;
    const std::optional<Rate> rate = rate_from_float(fps, dropFlag);
    const std::optional<std::uint32_t> tcFps = number(table.attribute("tcFps").value(), 10);
    if (!rate || !tcFps || *tcFps > 30) return std::nullopt;
    const std::uint32_t fieldRate = multiplier * *tcFps;
    // tcFps counts the frames of the LTC, which in half-step mode run at half the picture rate: 25
    // with a multiplier of 2 must meet a nominal 50 fps.
    if (static_cast<std::int64_t>(fieldRate) != rate->nominalFPS) return std::nullopt;
    if (halfStepMode && fieldRate != 50 && fieldRate != 60) return std::nullopt;

    // The masks keep the tens digit and remove the flag bits: 2 bits for hours and frames, 3 for
    // minutes and seconds. They still allow values such as 79 minutes, hence the range check
    // below.
    const std::uint32_t hours = ((hoursByte >> 4) & 0x3) * 10 + (hoursByte & 0x0F);
    const std::uint32_t minutes = ((minutesByte >> 4) & 0x7) * 10 + (minutesByte & 0x0F);
    const std::uint32_t seconds = ((secondsByte >> 4) & 0x7) * 10 + (secondsByte & 0x0F);
    std::uint32_t frames = ((framesByte >> 4) & 0x3) * 10 + (framesByte & 0x0F);
    if (hours > 23 || minutes > 59 || seconds > 59 || frames >= *tcFps) return std::nullopt;
    if (halfStepMode) {
        // One LTC frame covers two pictures, and bit 7 tells which: in the hours byte at 50, in
        // the seconds byte at 60. Frame 12 with the bit set becomes 12 * 2 + 1 = 25.
        const std::uint32_t fieldByte = fieldRate == 50 ? hoursByte : secondsByte;
        frames = frames * 2 + ((fieldByte >> 7) & 0x1);
    }

    std::string label = "00:00:00:00";
    const std::array<std::uint32_t, 4> fields{hours, minutes, seconds, frames};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The fields start at 0, 3, 6 and 9, so the separators stay untouched. Two digits are
        // enough, as the highest frame is 29 * 2 + 1 = 59.
        label[i * 3] = static_cast<char>('0' + fields[i] / 10);
        label[i * 3 + 1] = static_cast<char>('0' + fields[i] % 10);
    }
    if (rate->isDF) label[8] = ';';
    // The ranges were checked field by field; this makes sure that the label as a whole can be
    // read back at its rate.
    if (!parse_label(label, *rate)) return std::nullopt;
    return std::make_pair(std::move(label), *rate);
}

}  // namespace

std::string read_sony_xml(const std::string& path) {
    try {
        BoundedFile file(path);
        if (!file.usable() || file.size() < 8) return {};
        int budget = kBoxReadBudget;
        return find_meta(file, 0, file.size(), true, budget);
    } catch (...) {
        return {};  // only allocation can fail here; the caller treats it as no XML
    }
}

// Building the label can throw when memory runs out; the catch turns that into nullopt as well.
std::optional<std::pair<std::string, Rate>> parse_sony_timecode(pugi::xml_node root, float fps) {
    try {
        return decodeLtcTable(root, fps);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace sync_timecode
