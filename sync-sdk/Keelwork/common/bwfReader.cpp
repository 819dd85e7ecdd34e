/*
 * Walks the chunks of a RIFF or RF64 wave file, then turns the bext sample position and a timecode
 * rate into ticks, a frame count and a label. read_bwf calls readInto, which checks the header,
 * lets walkChunks hand the known chunks to their readers, and only then picks a rate, iXML before
 * bext. Facts needed only in between live in Chunks, the rest goes straight into BwfResult.
 * Helpers report a fault by throwing its status word, which read_bwf stores, so fields filled
 * before the fault stay in the result.
 */
#include "common/bwfReader.h"

#include "common/boundedFile.h"
#include "common/embeddedXmlBounds.h"
#include "common/timecodeLabel.h"

#include <pugixml.hpp>

#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

namespace sync_timecode {

namespace {

constexpr std::uint64_t kMaxIxmlBytes = 8388608;
constexpr std::uint32_t kMaxDs64Entries = 699050;  // about 8 MiB of table
// In an RF64 file this 32-bit size means that the real 64-bit size stands in the ds64 chunk.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFFu;
constexpr std::size_t kDs64FixedBytes = 28;
constexpr std::size_t kBextMinBytes = 602;
// Reads up to the end of the time reference, 338 + 8 bytes; the rest of the chunk is not needed.
constexpr std::size_t kBextReadBytes = 346;
constexpr std::size_t kDescriptionBytes = 256;
constexpr std::size_t kTimeReferenceOffset = 338;
// First value that no longer fits a signed 64-bit integer; readInto compares against it before its
// casts.
constexpr std::uint64_t kInt64Limit = std::uint64_t{1} << 63;
constexpr std::uint64_t kSecondsPerDay = 86400;

// Reads count bytes at offset or throws the status word for the failure.
void readExact(BoundedFile& file, std::uint64_t offset, void* buffer, std::size_t count) {
    if (!file.contains(offset, count)) throw std::runtime_error("truncated_chunk");
    if (!file.read(offset, buffer, count)) throw std::runtime_error("io_error");
}

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before the shift, so a top byte of 0x80 or more cannot run into the sign
// bit of an int. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint64_t le64(const unsigned char* p) {
    return std::uint64_t{le32(p)} | (std::uint64_t{le32(p + 4)} << 32);
}

std::string fourcc(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p), 4);
}

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void appendNote(std::string& warning, std::string_view note) {
    if (!warning.empty()) warning += "; ";
    warning += note;
}

// Compares the fields as they stand, without reducing the fraction: 25/1 and 50/2 count as
// different, and so do drop-frame and non-drop forms of 30000/1001.
bool sameRate(const Rate& a, const Rate& b) {
    return a.num == b.num && a.den == b.den && a.isDF == b.isDF;
}

// The text thrown here ends up unchanged as BwfResult::status, so it must be one of the words
// listed in the header.
[[noreturn]] void fail(const char* status) {
    throw std::runtime_error(status);
}

// What the chunk walk found besides the fields stored in the result.
struct Chunks {
    bool rf64 = false;
    bool ds64Seen = false;
    bool fmtSeen = false;
    bool bextSeen = false;
    bool ixmlSeen = false;
    bool dataSeen = false;
    std::uint16_t blockAlign = 0;
    std::uint64_t dataSize = 0;
    std::uint64_t ds64DataSize = 0;
    std::multimap<std::string, std::uint64_t> ds64Table;  // equal ids keep table order
    std::string description;
};

// Takes the 64-bit sizes of an RF64 file and moves riffEnd from the file's end to the stated end
// of the RIFF body. The chunk is accepted once only, as later sizes are looked up in what it
// stored.
void readDs64(BoundedFile& reader, std::uint64_t position, std::uint64_t body, std::uint64_t size,
              std::uint64_t pad, std::uint64_t& riffEnd, Chunks& chunks) {
    if (chunks.ds64Seen || size < kDs64FixedBytes) fail("invalid_ds64");
    std::array<unsigned char, kDs64FixedBytes> fixed{};
    readExact(reader, body, fixed.data(), fixed.size());
    const std::uint64_t riffSize = le64(fixed.data());
    const std::uint64_t chunkEnd = position + 8 + size + pad;
    // The upper bound keeps the new end inside the file and riffSize + 8 from wrapping. The last
    // test makes the body cover this chunk itself, so the walk's next position cannot lie past the
    // new riffEnd.
    if (riffSize < 4 || riffSize > reader.size() - 8 || riffSize + 8 < chunkEnd) {
        fail("invalid_ds64_size");
    }
    riffEnd = riffSize + 8;
    const std::uint32_t entries = le32(fixed.data() + 24);
    // Dividing instead of multiplying avoids overflow, and the cap limits the allocation below. A
    // chunk of 52 bytes has room for (52 - 28) / 12 = 2 entries.
    if (entries > kMaxDs64Entries || entries > (size - kDs64FixedBytes) / 12) {
        fail("invalid_ds64_table");
    }
    std::vector<unsigned char> table(std::size_t{entries} * 12);
    if (!table.empty()) readExact(reader, body + kDs64FixedBytes, table.data(), table.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const unsigned char* entry = table.data() + i * 12;
        chunks.ds64Table.emplace(fourcc(entry), le64(entry + 4));
    }
    chunks.ds64DataSize = le64(fixed.data() + 8);
    chunks.ds64Seen = true;
}

void readFmt(BoundedFile& reader, std::uint64_t body, std::uint64_t size, BwfResult& result,
             Chunks& chunks) {
    if (chunks.fmtSeen || size < 16) fail("invalid_fmt");
    std::array<unsigned char, 16> fmt{};
    readExact(reader, body, fmt.data(), fmt.size());
    const auto sampleRate = static_cast<std::int32_t>(le32(fmt.data() + 4));
    const std::uint16_t blockAlign = le16(fmt.data() + 12);
    // A rate above 2147483647 turns negative in the cast and is refused with zero. A zero block
    // size must not pass, because walkChunks and readInto divide by it.
    if (sampleRate <= 0 || blockAlign == 0) fail("invalid_sample_rate");
    result.sampleRate = sampleRate;
    chunks.blockAlign = blockAlign;
    chunks.fmtSeen = true;
}

void readBext(BoundedFile& reader, std::uint64_t body, std::uint64_t size, BwfResult& result,
              Chunks& chunks) {
    if (chunks.bextSeen || size < kBextMinBytes) fail("invalid_bext");
    std::array<unsigned char, kBextReadBytes> bext{};
    readExact(reader, body, bext.data(), bext.size());
    const auto* text = reinterpret_cast<const char*>(bext.data());
    // The description may fill all its 256 bytes without a terminating zero, so the search for one
    // is bounded.
    chunks.description.assign(text, strnlen(text, kDescriptionBytes));
    result.timeReference = le64(bext.data() + kTimeReferenceOffset);
    chunks.bextSeen = true;
}

void readIxml(BoundedFile& reader, std::uint64_t body, std::uint64_t size, BwfResult& result,
              Chunks& chunks) {
    if (chunks.ixmlSeen) fail("duplicate_ixml");
    // The size comes from the file, so it is checked before a buffer of that length is allocated.
    if (size > kMaxIxmlBytes) fail("ixml_too_large");
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!text.empty()) readExact(reader, body, text.data(), text.size());
    result.ixmlText = std::move(text);
    chunks.ixmlSeen = true;
}

// Walks the chunks of the RIFF/RF64 body; fails with the status word of the first fault.
void walkChunks(BoundedFile& reader, BwfResult& result, Chunks& chunks, std::uint32_t riffSize32) {
    const std::uint64_t fileSize = reader.size();
    // For RF64 the file's end serves as a provisional limit until readDs64 sets the real one; the
    // 32-bit size in the header is not used.
    std::uint64_t riffEnd = fileSize;
    if (!chunks.rf64) {
        riffEnd = std::uint64_t{riffSize32} + 8;
        if (riffEnd < 12 || riffEnd > fileSize) fail("invalid_riff_size");
    }
    if (riffEnd == 12) fail(chunks.rf64 ? "missing_ds64" : "missing_fmt");

    std::uint64_t position = 12;
    while (position < riffEnd) {
        // Ensures that the header fits, so that riffEnd - body below cannot go under zero.
        if (riffEnd - position < 8) fail("truncated_chunk_header");
        std::array<unsigned char, 8> header{};
        readExact(reader, position, header.data(), header.size());
        const std::string id = fourcc(header.data());
        std::uint64_t size = le32(header.data() + 4);

        if (chunks.rf64 && size == kSizeInDs64) {
            if (!chunks.ds64Seen) fail("missing_ds64");
            // The first data chunk has its own size field in ds64; other chunks marked this way
            // need a table entry.
            if (id == "data" && !chunks.dataSeen) {
                size = chunks.ds64DataSize;
            } else {
                const auto entry = chunks.ds64Table.find(id);
                if (entry == chunks.ds64Table.end()) fail("missing_ds64_entry");
                size = entry->second;
                // An entry serves one chunk only, so a second chunk with the same id needs an
                // entry of its own.
                chunks.ds64Table.erase(entry);
            }
        }

        const std::uint64_t body = position + 8;
        const std::uint64_t left = riffEnd - body;
        // Comparing with the bytes left, rather than adding first, keeps a huge 64-bit size from
        // wrapping the position.
        if (size > left) fail("chunk_out_of_range");
        // Chunks start on even offsets: a size of 5 is followed by one pad byte, so the next
        // header is at body + 6. The pad is missing only when an odd-sized chunk ends exactly at
        // riffEnd.
        std::uint64_t pad = size % 2;
        if (pad > left - size) {
            // Recorders often stop writing right after an odd-sized final data chunk.
            if (id != "data" || riffEnd != fileSize) fail("chunk_out_of_range");
            // Plain assignment loses nothing, since no other step of the walk writes a warning;
            // the rate notes are appended later.
            result.warning = "missing_final_data_pad";
            pad = 0;
        }

        if (id == "ds64") {
            // In a plain RIFF file a ds64 chunk is skipped like an unknown one.
            if (chunks.rf64) readDs64(reader, position, body, size, pad, riffEnd, chunks);
        } else if (id == "fmt ") {
            readFmt(reader, body, size, result, chunks);
        } else if (id == "bext") {
            readBext(reader, body, size, result, chunks);
        } else if (id == "iXML") {
            readIxml(reader, body, size, result, chunks);
        } else if (id == "data") {
            if (chunks.dataSeen) fail("duplicate_data");
            chunks.dataSize = size;
            chunks.dataSeen = true;
        }
        position = body + size + pad;
    }

    if (chunks.rf64 && !chunks.ds64Seen) fail("missing_ds64");
    // This test has to come before the modulo below, because blockAlign stays zero until a fmt
    // chunk was read.
    if (!chunks.fmtSeen) fail("missing_fmt");
    if (!chunks.dataSeen || chunks.dataSize % chunks.blockAlign != 0) fail("invalid_data_size");
}

// SPEED lines of the bext description; the first usable one gives the rate.
std::optional<Rate> rateFromDescription(const std::string& description, BwfResult& result) {
    // Works on a copy in which carriage returns become newlines, so CR, LF and CRLF all end a
    // line; the empty line that CRLF leaves has no "=" and is skipped.
    std::string text = description;
    for (char& c : text) {
        if (c == '\r') c = '\n';
    }
    std::optional<Rate> bextRate;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);

        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Keys match in any case and with blanks around them: " sSPEED = x" gives the key "sspeed"
        // and the value "x".
        const std::string key = lowerAscii(trim(line.substr(0, equals)));
        if (key != "aspeed" && key != "sspeed" && key != "speed" && key != "zspeed" &&
            key != "dframerate") {
            continue;
        }
        const std::string_view value = trim(line.substr(equals + 1));
        // Keeps the first value found even if it cannot be parsed, so the result shows what the
        // file said; the first usable value replaces it below.
        if (result.bextSpeed.empty()) result.bextSpeed = value;

        const std::optional<Rate> rate = parse_metadata_rate(value);
        if (!rate) {
            appendNote(result.warning, "invalid_bext_rate: " + std::string(trim(line)));
        } else if (!bextRate) {
            bextRate = rate;
            result.bextSpeed = value;
        } else if (!sameRate(*rate, *bextRate)) {
            // The first usable rate stays in force; a different one on a later line only raises
            // the flag and adds a note.
            result.conflict = true;
            appendNote(result.warning, "bext_rate_conflict: " + std::string(trim(line)));
        }
    }
    return bextRate;
}

// Rate of the iXML SPEED element, or the reason it gives none.
std::optional<Rate> rateFromIxml(BwfResult& result, std::string& reason) {
    // The bounds check runs on the raw text before pugixml builds a tree from it.
    if (const std::string_view refused = keelwork_xml::refusal(result.ixmlText); !refused.empty()) {
        reason = "ixml_" + std::string(refused);
        return std::nullopt;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(result.ixmlText.data(), result.ixmlText.size())) {
        reason = "invalid_ixml";
        return std::nullopt;
    }
    // pugixml returns an empty node for a missing element and empty text for that, so no null
    // checks are needed: a missing flag ends as "invalid_ixml_flag".
    const pugi::xml_node speed = doc.child("BWFXML").child("SPEED");
    // Both texts are stored before they are judged, so they can be read from the result even when
    // no rate comes out.
    result.ixmlRate = speed.child("TIMECODE_RATE").text().get();
    result.ixmlFlag = speed.child("TIMECODE_FLAG").text().get();
    const std::string_view flag = trim(result.ixmlFlag);
    if (flag != "DF" && flag != "NDF" && flag != "ND") {
        reason = "invalid_ixml_flag";
        return std::nullopt;
    }
    std::optional<Rate> rate = parse_rate(result.ixmlRate, flag == "DF");
    if (!rate) reason = "invalid_ixml_rate";
    return rate;
}

void readInto(const std::string& path, BwfResult& result) {
    BoundedFile reader(path);
    if (!reader.usable()) fail("io_error");
    // Leaving here or at the next check keeps the initial status "not_wave", with no fault
    // reported.
    if (reader.size() < 12) return;

    std::array<unsigned char, 12> header{};
    readExact(reader, 0, header.data(), header.size());
    const std::string id = fourcc(header.data());
    if ((id != "RIFF" && id != "RF64") || fourcc(header.data() + 8) != "WAVE") return;
    result.isWave = true;
    // Stands until a fault or a later step replaces it, and is the final status of a sound file
    // without a bext chunk.
    result.status = "missing_bext";

    Chunks chunks;
    chunks.rf64 = id == "RF64";
    walkChunks(reader, result, chunks, le32(header.data() + 4));

    const std::uint64_t sampleCount = chunks.dataSize / chunks.blockAlign;
    if (sampleCount >= kInt64Limit) throw std::overflow_error("sample_count_overflow");
    if (result.timeReference >= kInt64Limit) throw std::overflow_error("time_reference_overflow");
    result.sampleCount = static_cast<std::int64_t>(sampleCount);
    result.structureValid = true;

    std::optional<Rate> chosen = rateFromDescription(chunks.description, result);
    const std::optional<Rate> bextRate = chosen;
    if (chunks.bextSeen) result.source = "bext SPEED";
    if (chunks.ixmlSeen) {
        std::string reason;
        if (const std::optional<Rate> ixmlRate = rateFromIxml(result, reason)) {
            // iXML wins over bext when both give a rate, and a difference is only recorded.
            // Without a usable iXML rate the bext rate stays chosen, and the warning names the
            // reason.
            if (bextRate && !sameRate(*bextRate, *ixmlRate)) {
                result.conflict = true;
                appendNote(result.warning, "ixml_bext_rate_conflict");
            }
            chosen = ixmlRate;
            result.source = "iXML";
        } else {
            appendNote(result.warning, reason);
            if (bextRate) appendNote(result.warning, "bext_fallback");
        }
    }

    // A rate alone gives no start time, so the iXML source is dropped too. This comes after the
    // rate search so that the iXML texts and notes are still filled in.
    if (!chunks.bextSeen) {
        result.source.clear();
        return;
    }
    if (!chosen) {
        result.status = "invalid_or_missing_rate";
        return;
    }
    result.rate = *chosen;
    const Time start(static_cast<std::int64_t>(result.timeReference), result.sampleRate);
    result.ticks = sync_timecode::ticks(start, result.rate);
    // Whole frames only. At 48000 Hz a time reference of 172800000 is one hour: with 30000/1001
    // that is 108000000 ticks, and dividing by 1001 gives frame 107892.
    result.frameCount = result.ticks / result.rate.den;
    // A start in the last half frame before midnight counts to the next day's first frame; its
    // label is that of the day's timecode, which starts again at 00:00:00:00.
    const bool beforeMidnight = result.timeReference < static_cast<std::uint64_t>(result.sampleRate) * kSecondsPerDay;
    // At 48000 Hz and 25/1, sample 4147199999 rounds up to frame 2160000; with that many frames
    // per day the label is made from 0, while frameCount keeps 2160000. A start at or after
    // midnight is not wrapped, and the test for perDay avoids a modulo by zero.
    const std::int64_t perDay = sync_timecode::frames_per_day(result.rate);
    result.label = format(beforeMidnight && perDay > 0 ? result.frameCount % perDay : result.frameCount, result.rate);
    result.valid = true;
    result.status = "valid";
}

}  // namespace

Time BwfResult::time() const {
    if (!valid) throw std::runtime_error("no valid BWF timecode: " + status);
    return Time(static_cast<std::int64_t>(timeReference), sampleRate);
}

std::optional<Time> BwfResult::source_time() const {
    // A missing rate does not matter here, since the position is counted in samples. That status
    // is set only after the walk, the overflow checks and the bext test have passed, so
    // timeReference was really read and fits the signed cast.
    if (!isWave || !(valid || status == "invalid_or_missing_rate")) return std::nullopt;
    // Samples since midnight beyond one day are no time of day, as the probe reads them too:
    // such a start cannot be placed on a timeline.
    if (sampleRate < 1 || timeReference >= static_cast<std::uint64_t>(sampleRate) * kSecondsPerDay) {
        return std::nullopt;
    }
    return Time(static_cast<std::int64_t>(timeReference), sampleRate);
}

BwfResult read_bwf(const std::string& path) {
    BwfResult result;
    // The overflow handler must stand before the general one: std::overflow_error is a
    // std::exception too, and its message would otherwise become the status instead of "overflow".
    try {
        readInto(path, result);
    } catch (const std::overflow_error&) {
        result.structureValid = false;
        result.status = "overflow";
    } catch (const std::exception& e) {
        result.status = e.what();
    } catch (...) {
        result.status = "io_error";
    }
    return result;
}

}  // namespace sync_timecode
