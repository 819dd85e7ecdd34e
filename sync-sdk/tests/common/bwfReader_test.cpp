/*
 * Tests read_bwf() on real ffmpeg output, on hand-built RIFF and RF64 bytes and on randomly
 * damaged copies. Small builders assemble chunks into a file image, readBytes() writes it to disk
 * and reads it back, and the tests compare status, rate, label, warning and start time. The status
 * word carries the outcome: faults in the file are expected to come back as a word from kStatuses,
 * not as an exception. Most cases start one hour after midnight at 48000 Hz, so a label other than
 * 01:00:00:00 points to the rate.
 */
#include "common/bwfReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/byteMutator.h"
#include "support/testSupport.h"

using namespace sync_timecode;
using keelwork_test::TempDir;

namespace {

// Lowest byte first, as RIFF stores numbers: le(258, 2) gives 02 01. Bits above the requested
// width are dropped.
std::string le(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The size field counts the body without its pad byte. Passing false for pad leaves an odd body
// unpadded, which the missing-pad cases need.
std::string chunk(const std::string& id, const std::string& body, bool pad = true) {
    std::string out = id + le(body.size(), 4) + body;
    if (pad && body.size() % 2 == 1) out += '\0';
    return out;
}

// A chunk header whose size field is given explicitly (for RF64 placeholders).
std::string chunkSized(const std::string& id, std::uint32_t size, const std::string& body) {
    return id + le(size, 4) + body;
}

std::string fmtChunk(std::int32_t sampleRate = 48000, std::uint16_t blockAlign = 4) {
    // Never zero, so the bit depth below can divide by it even for the zero block align case. A
    // block align of 4 gives two 16-bit channels, 6 gives two 24-bit ones and 1 gives a single
    // 8-bit one.
    const std::uint16_t channels = blockAlign >= 2 ? 2 : 1;
    return chunk("fmt ", le(1, 2) + le(channels, 2) + le(static_cast<std::uint32_t>(sampleRate), 4) +
                             le(static_cast<std::uint64_t>(sampleRate) * blockAlign, 4) +
                             le(blockAlign, 2) + le(blockAlign * 8 / channels, 2));
}

std::string bextChunk(const std::string& description, std::uint64_t timeReference,
                      std::size_t bodySize = 602) {
    std::string body(bodySize, '\0');
    // The description field is 256 bytes at the start of the body; longer text is cut and shorter
    // text is followed by zeros. Equal lengths are exchanged, so later offsets do not move.
    body.replace(0, std::min<std::size_t>(description.size(), 256), description.substr(0, 256));
    // The time reference takes bytes 338 to 345. A body that ends earlier goes without it, since
    // replace() would lengthen it or throw.
    if (bodySize >= 346) body.replace(338, 8, le(timeReference, 8));
    return chunk("bext", body);
}

std::string ixmlChunk(const std::string& rate, const std::string& flag) {
    return chunk("iXML", "<?xml version=\"1.0\"?><BWFXML><SPEED><TIMECODE_RATE>" + rate +
                             "</TIMECODE_RATE><TIMECODE_FLAG>" + flag +
                             "</TIMECODE_FLAG></SPEED></BWFXML>");
}

std::string dataChunk(std::size_t bytes) {
    return chunk("data", std::string(bytes, '\x11'));
}

std::string riff(const std::string& chunks) {
    // The four extra bytes are the WAVE mark, which the RIFF size includes.
    return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

// One row of the ds64 table, giving the real size of a chunk whose own size field is all ones. The
// id has to be four characters, because it is written as it stands.
struct Ds64Entry {
    std::string id;
    std::uint64_t size;
};

// RF64 with a ds64 chunk first; riffSize defaults to the real size.
std::string rf64(const std::string& chunks, std::uint64_t dataSize,
                 const std::vector<Ds64Entry>& table = {},
                 std::optional<std::uint64_t> riffSize = std::nullopt) {
    std::string tableBytes;
    for (const auto& e : table) tableBytes += e.id + le(e.size, 8);
    // Header 12, ds64 chunk header 8, and a fixed body of 28: three 64-bit numbers and the 32-bit
    // row count. Each row adds 12 bytes. Offsets patched by hand in later tests rely on this
    // layout.
    const std::size_t total = 12 + 8 + 28 + tableBytes.size() + chunks.size();
    const std::string ds64 = chunk("ds64", le(riffSize.value_or(total - 8), 8) + le(dataSize, 8) +
                                               le(0, 8) + le(table.size(), 4) + tableBytes);
    return "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64 + chunks;
}

constexpr std::uint64_t kOneHourAt48k = 172800000;

// Overwrites the same file on each call, so the result depends on the bytes just given.
BwfResult readBytes(const TempDir& dir, const std::string& bytes) {
    const auto file = dir / "take.wav";
    keelwork_test::writeFile(file, bytes);
    return read_bwf(file.string());
}

// The full vocabulary the damage test accepts. A new status word in read_bwf() has to be added
// here, or that test fails once it turns up.
const std::set<std::string> kStatuses = {
    "valid", "not_wave", "io_error", "truncated_chunk", "invalid_riff_size",
    "truncated_chunk_header", "chunk_out_of_range", "missing_ds64", "missing_ds64_entry",
    "invalid_ds64", "invalid_ds64_size", "invalid_ds64_table", "invalid_fmt",
    "invalid_sample_rate", "invalid_bext", "duplicate_ixml", "ixml_too_large", "duplicate_data",
    "missing_fmt", "invalid_data_size", "overflow", "missing_bext", "invalid_or_missing_rate"};

}  // namespace

// Files written by ffmpeg's WAV muxer, in both header forms, read against ffprobe.
TEST(BwfReader, ReadsFfmpegBroadcastWave) {
    TempDir dir;
    for (const bool useRf64 : {false, true}) {
        SCOPED_TRACE(useRf64 ? "RF64" : "RIFF");
        const auto file = dir / (useRf64 ? "rf64.wav" : "riff.wav");
        std::vector<std::string> args{"-f", "lavfi", "-i", "sine=d=0.1:r=48000", "-ac", "2",
                                      "-c:a", "pcm_s24le", "-write_bext", "1",
                                      "-metadata", "time_reference=172800000",
                                      "-metadata", "description=sSPEED=025.000-ND"};
        if (useRf64) args.insert(args.end(), {"-rf64", "always"});
        args.push_back(file.string());
        ASSERT_TRUE(keelwork_test::ffmpeg(args));

        const BwfResult r = read_bwf(file.string());
        EXPECT_EQ(r.status, "valid");
        EXPECT_TRUE(r.isWave);
        EXPECT_TRUE(r.valid);
        EXPECT_TRUE(r.structureValid);
        EXPECT_EQ(r.sampleRate, 48000);
        // The count is checked against ffprobe and not a constant, so it holds whatever length
        // ffmpeg gives the tone.
        EXPECT_EQ(std::to_string(r.sampleCount),
                  keelwork_test::ffprobeEntry(file, "stream=duration_ts", "a:0"));
        EXPECT_EQ(r.timeReference, kOneHourAt48k);
        EXPECT_EQ(r.rate.num, 25);
        EXPECT_EQ(r.rate.den, 1);
        // Ticks are the start time multiplied by the rate's numerator: 3600 s * 25 = 90000.
        // Dividing by the denominator gives frames, here the same number because the denominator
        // is 1.
        EXPECT_EQ(r.ticks, 90000);
        EXPECT_EQ(r.frameCount, 90000);
        EXPECT_EQ(r.label, "01:00:00:00");
        EXPECT_EQ(r.source, "bext SPEED");
        EXPECT_EQ(r.bextSpeed, "025.000-ND");
        EXPECT_EQ(r.warning, "");
        EXPECT_EQ(r.time(), Time(3600, 1));
    }
}

// Real inputs that carry no usable BWF start: no bext, AIFF, truncated files.
TEST(BwfReader, FfmpegFilesWithoutTimecode) {
    TempDir dir;
    const auto plain = dir / "plain.wav";
    const auto aiff = dir / "take.aiff";
    const auto rf64File = dir / "rf64.wav";
    const std::vector<std::string> tone{"-f", "lavfi", "-i", "sine=d=0.1:r=48000"};
    auto with = [&tone](std::vector<std::string> extra) {
        // The tone input goes in front, since ffmpeg applies options that follow an input to the
        // next output.
        extra.insert(extra.begin(), tone.begin(), tone.end());
        return extra;
    };
    ASSERT_TRUE(keelwork_test::ffmpeg(with({plain.string()})));
    ASSERT_TRUE(keelwork_test::ffmpeg(with({aiff.string()})));
    ASSERT_TRUE(keelwork_test::ffmpeg(
        with({"-write_bext", "1", "-rf64", "always", "-metadata", "time_reference=48000",
              rf64File.string()})));

    const BwfResult noBext = read_bwf(plain.string());
    EXPECT_EQ(noBext.status, "missing_bext");
    EXPECT_TRUE(noBext.isWave);
    EXPECT_TRUE(noBext.structureValid);
    EXPECT_FALSE(noBext.valid);
    EXPECT_EQ(noBext.source, "");
    EXPECT_FALSE(noBext.source_time().has_value());
    // time() throws where source_time() returns nothing, and the message carries the status word,
    // so callers that cannot be sure of a valid reading should use the latter.
    try {
        (void)noBext.time();
        ADD_FAILURE() << "time() of a file without bext must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no valid BWF timecode: missing_bext");
    }

    const BwfResult aiffResult = read_bwf(aiff.string());
    EXPECT_EQ(aiffResult.status, "not_wave");
    EXPECT_FALSE(aiffResult.isWave);

    // ffmpeg wrote no SPEED line: the time reference alone still places the file.
    const BwfResult noRate = read_bwf(rf64File.string());
    EXPECT_EQ(noRate.status, "invalid_or_missing_rate");
    EXPECT_EQ(noRate.source, "bext SPEED");
    // 48000 samples at 48000 Hz are one second; no frame rate is needed for that.
    EXPECT_EQ(noRate.source_time(), Time(1, 1));

    // Cut copies: the header claims more than the file holds.
    const std::string riffBytes = keelwork_test::readFile(plain);
    const std::string rf64Bytes = keelwork_test::readFile(rf64File);
    struct Cut {
        const std::string* bytes;
        std::size_t keep;
        const char* status;
    };
    // Eleven bytes stop short of the full WAVE mark and twelve just hold it, leaving the size
    // field to fail. In the RF64 file, 30 bytes end inside the ds64 chunk, which needs 48. Half
    // the file leaves ds64 whole, but the size it states is then larger than the file.
    const Cut cuts[] = {
        {&riffBytes, 11, "not_wave"},
        {&riffBytes, 12, "invalid_riff_size"},
        {&riffBytes, riffBytes.size() - 1, "invalid_riff_size"},
        {&rf64Bytes, 30, "chunk_out_of_range"},
        {&rf64Bytes, rf64Bytes.size() / 2, "invalid_ds64_size"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.keep);
        const BwfResult r = readBytes(dir, cut.bytes->substr(0, cut.keep));
        EXPECT_EQ(r.status, cut.status);
        EXPECT_FALSE(r.valid);
    }

    EXPECT_EQ(read_bwf((dir / "absent.wav").string()).status, "io_error");
    // A directory can be named but not read as a file, and counts as an input error like an absent
    // one.
    EXPECT_EQ(read_bwf(dir.path().string()).status, "io_error");
}

struct RateCase {
    const char* name;
    std::string description;
    std::string ixml;  // a whole chunk, or empty
    bool withBext;
    const char* status;
    Rate rate;
    const char* label;
    const char* source;
    const char* warning;
    bool conflict;
};

// Where the rate comes from, and the notes left when sources disagree or fail.
TEST(BwfReader, RateSourcesAndNotes) {
    const Rate none{0, 1, 0, false};
    const Rate r25{25, 1, 25, false};
    // A usable iXML rate wins over bext. If iXML is broken, has an unknown rate or a flag other
    // than DF or NDF, bext steps in and the warning gives the reason. Within bext the first
    // readable line decides. The conflict flag needs two readable rates that differ: SPEED=fast
    // leaves a warning but no conflict. In the first case, 3600 s at 24000/1001 hold 86313 whole
    // frames, which count as 3596 s and 9 frames.
    const RateCase cases[] = {
        {"ntsc film speed", "sSPEED=023.976-ND", "", true, "valid", {24000, 1001, 24, false},
         "00:59:56:09", "bext SPEED", "", false},
        {"ixml drop frame wins", "sSPEED=025.000-ND", ixmlChunk("30000/1001", "DF"), true,
         "valid", {30000, 1001, 30, true}, "01:00:00;00", "iXML", "ixml_bext_rate_conflict",
         true},
        {"ixml agrees", "sSPEED=025.000-ND", ixmlChunk("25/1", " NDF "), true, "valid", r25,
         "01:00:00:00", "iXML", "", false},
        {"lower-case ixml flag", "sSPEED=025.000-ND", ixmlChunk("30000/1001", "df"), true,
         "valid", r25, "01:00:00:00", "bext SPEED", "invalid_ixml_flag; bext_fallback", false},
        {"empty ixml flag", "sSPEED=025.000-ND", ixmlChunk("25", ""), true, "valid", r25,
         "01:00:00:00", "bext SPEED", "invalid_ixml_flag; bext_fallback", false},
        {"bad ixml rate", "sSPEED=025.000-ND", ixmlChunk("26", "NDF"), true, "valid", r25,
         "01:00:00:00", "bext SPEED", "invalid_ixml_rate; bext_fallback", false},
        {"broken ixml", "sSPEED=025.000-ND", chunk("iXML", "<BWFXML><SPEED>"), true, "valid",
         r25, "01:00:00:00", "bext SPEED", "invalid_ixml; bext_fallback", false},
        {"ixml only", "", ixmlChunk("24", "NDF"), true, "valid", {24, 1, 24, false},
         "01:00:00:00", "iXML", "", false},
        {"two speed lines", "sSPEED=25\r\n zSPEED = 24.000-ND \r\nnote=x", "", true, "valid",
         r25, "01:00:00:00", "bext SPEED", "bext_rate_conflict: zSPEED = 24.000-ND", true},
        {"unreadable then good line", "SPEED=fast\ndFRAMERATE=29.97DF", "", true, "valid",
         {30000, 1001, 30, true}, "01:00:00;00", "bext SPEED", "invalid_bext_rate: SPEED=fast",
         false},
        {"no rate anywhere", "recorded on set", "", true, "invalid_or_missing_rate", none, "",
         "bext SPEED", "", false},
        {"ixml without bext", "", ixmlChunk("25", "NDF"), false, "missing_bext", none, "", "",
         "", false},
    };
    TempDir dir;
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string chunks = fmtChunk();
        if (c.withBext) chunks += bextChunk(c.description, kOneHourAt48k);
        chunks += c.ixml + dataChunk(4000);
        const BwfResult r = readBytes(dir, riff(chunks));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.valid, std::string(c.status) == "valid");
        EXPECT_TRUE(r.structureValid);
        // 4000 bytes of audio at 4 bytes per sample frame.
        EXPECT_EQ(r.sampleCount, 1000);
        EXPECT_EQ(r.rate.num, c.rate.num);
        EXPECT_EQ(r.rate.den, c.rate.den);
        EXPECT_EQ(r.rate.isDF, c.rate.isDF);
        EXPECT_EQ(r.label, c.label);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.warning, c.warning);
        EXPECT_EQ(r.conflict, c.conflict);
        // Whole-number division drops the part of a frame that has begun: 86400000 ticks / 1001
        // give 86313 frames.
        if (r.valid) EXPECT_EQ(r.frameCount, r.ticks / r.rate.den);
        // Holds for the case without a rate too, as the start in seconds comes from the sample
        // count alone.
        if (c.withBext) EXPECT_EQ(r.source_time(), Time(3600, 1));
    }
}

// A start of one day or more is no time of day: it places nothing, whatever its rate.
TEST(BwfReader, SourceTimeOnlyWithinOneDay) {
    TempDir dir;
    // 4147200000 samples. The last one before midnight is still a start; the next is not.
    const std::uint64_t day = 86400ULL * 48000;
    const struct {
        std::uint64_t timeReference;
        std::optional<Time> start;
    } cases[] = {
        {day - 1, Time(static_cast<std::int64_t>(day - 1), 48000)},
        {day, std::nullopt},
        {(1ULL << 63) - 1, std::nullopt},
    };
    for (const auto& c : cases) {
        // Once with a rate and once without, to show that the limit does not depend on it.
        for (const char* description : {"sSPEED=25", ""}) {
            const BwfResult r =
                readBytes(dir, riff(fmtChunk() + bextChunk(description, c.timeReference) + dataChunk(8)));
            EXPECT_EQ(r.source_time(), c.start) << c.timeReference << " " << r.status;
        }
    }
}

// A start whose count reaches the next day's first frame is labelled as the day's timecode
// labels it; the frame count and the time keep the exact start.
TEST(BwfReader, LabelOfAStartJustBeforeMidnightWraps) {
    TempDir dir;
    const std::uint64_t day = 86400ULL * 48000;
    const struct {
        std::uint64_t timeReference;
        const char* description;
        const char* label;
        std::int64_t frameCount;
    } cases[] = {
        {day - 960, "sSPEED=25", "00:00:00:00", 2160000},        // half a frame before midnight
        {day - 961, "sSPEED=25", "23:59:59:24", 2159999},
        {4147195853, "sSPEED=029.970-DF", "00:00:00;00", 2589408},  // past the drop-frame day's end
        {4147195000, "sSPEED=029.970-DF", "23:59:59;29", 2589407},
    };
    for (const auto& c : cases) {
        const BwfResult r = readBytes(dir, riff(fmtChunk() + bextChunk(c.description, c.timeReference) + dataChunk(8)));
        ASSERT_TRUE(r.valid) << r.status;
        EXPECT_EQ(r.label, c.label) << c.timeReference;
        EXPECT_EQ(r.frameCount, c.frameCount) << c.timeReference;
        EXPECT_EQ(r.time(), Time(static_cast<std::int64_t>(c.timeReference), 48000));
    }
}

TEST(BwfReader, KeepsRawFieldTexts) {
    TempDir dir;
    const BwfResult r = readBytes(
        dir, riff(fmtChunk() + bextChunk("sSPEED=bad\nzSPEED=23.976ND\nsSPEED=29.97", 0) +
                  ixmlChunk(" 30000/1001 ", "DF") + dataChunk(8)));
    EXPECT_EQ(r.bextSpeed, "23.976ND");  // the value of the line that gave the rate
    EXPECT_EQ(r.ixmlRate, " 30000/1001 ");
    EXPECT_EQ(r.ixmlFlag, "DF");
    EXPECT_NE(r.ixmlText.find("<BWFXML>"), std::string::npos);
    EXPECT_EQ(r.ticks, 0);
    EXPECT_EQ(r.label, "00:00:00;00");
}

struct StructureCase {
    const char* name;
    std::string bytes;
    const char* status;
    const char* warning = "";
};

// Chunk-walk faults, each ending in its own status word.
TEST(BwfReader, StructureStatuses) {
    const std::string fmt = fmtChunk();
    const std::string bext = bextChunk("sSPEED=25", kOneHourAt48k);
    const std::string data = dataChunk(4000);
    const std::string good = fmt + bext + data;
    const std::string ff = le(0xFFFFFFFF, 4);
    // One byte per sample, so three bytes of audio are whole frames and the absent pad is the sole
    // irregularity.
    std::string oddTail = riff(fmtChunk(48000, 1) + bext + chunk("data", "abc", false));
    std::string riffTooBig = riff(good);
    // The true size is good.size() + 4, so this claims one byte more than the file has.
    riffTooBig.replace(4, 4, le(good.size() + 5, 4));
    std::string riffTooSmall = riff(good);
    // Less than the four bytes of the WAVE mark that the size has to cover.
    riffTooSmall.replace(4, 4, le(3, 4));
    // One more than the largest signed 64-bit number.
    std::string bigTimeReference = riff(fmt + bextChunk("sSPEED=25", 1ULL << 63) + data);

    // A missing pad is forgiven for a final data chunk but not for other chunks. A size of all
    // ones means "look in ds64" in RF64, yet is a plain size in RIFF. A table row serves one
    // chunk, so a second junk chunk finds none left. With sample rate 1, the largest time
    // reference fits by itself, but 25 ticks per sample do not. A ds64 RIFF size of 20 ends the
    // file at byte 28, inside the ds64 chunk.
    const StructureCase cases[] = {
        {"eleven bytes", "RIFF" + le(4, 4) + "WAV", "not_wave"},
        {"aiff", "FORM" + le(4, 4) + "AIFF", "not_wave"},
        {"riff of another form", riff("").replace(8, 4, "AVI "), "not_wave"},
        {"padded odd chunk mid-file", riff(fmt + chunk("junk", "abc") + bext + data), "valid"},
        {"final data without pad", oddTail, "valid", "missing_final_data_pad"},
        {"other final chunk without pad", riff(good + chunk("junk", "abc", false)),
         "chunk_out_of_range"},
        {"riff size beyond file", riffTooBig, "invalid_riff_size"},
        {"riff size below four", riffTooSmall, "invalid_riff_size"},
        {"riff without chunks", riff(""), "missing_fmt"},
        {"rf64 without chunks", "RF64" + le(4, 4) + "WAVE", "missing_ds64"},
        {"chunk header cut", riff(good + "LIST"), "truncated_chunk_header"},
        {"chunk beyond riff end", riff(fmt + bext + chunkSized("data", 4008, std::string(4000, 0))),
         "chunk_out_of_range"},
        {"short fmt", riff(chunk("fmt ", std::string(14, 0)) + data), "invalid_fmt"},
        {"second fmt", riff(fmt + fmt + data), "invalid_fmt"},
        {"zero sample rate", riff(fmtChunk(0) + data), "invalid_sample_rate"},
        {"zero block align", riff(fmtChunk(48000, 0) + data), "invalid_sample_rate"},
        {"short bext", riff(fmt + bextChunk("", 0, 400) + data), "invalid_bext"},
        {"second bext", riff(fmt + bext + bext + data), "invalid_bext"},
        {"second ixml", riff(good + ixmlChunk("25", "NDF") + ixmlChunk("25", "NDF")),
         "duplicate_ixml"},
        {"second data", riff(good + data), "duplicate_data"},
        {"no fmt", riff(bext + data), "missing_fmt"},
        {"no data", riff(fmt + bext), "invalid_data_size"},
        {"data not whole frames", riff(fmt + bext + dataChunk(1001)), "invalid_data_size"},
        {"time reference beyond int64", bigTimeReference, "overflow"},
        {"ticks beyond int64",
         riff(fmtChunk(1) + bextChunk("sSPEED=25", (1ULL << 63) - 1) + data), "overflow"},
        {"rf64 data size from ds64", rf64(fmt + bext + chunkSized("data", 0xFFFFFFFF,
                                                                   std::string(4000, 0)), 4000),
         "valid"},
        {"rf64 sized chunk from table",
         rf64(fmt + chunkSized("junk", 0xFFFFFFFF, "12") + bext +
                  chunkSized("data", 0xFFFFFFFF, std::string(4000, 0)),
              4000, {{"junk", 2}}),
         "valid"},
        {"rf64 table entry spent",
         rf64(fmt + chunkSized("junk", 0xFFFFFFFF, "12") + chunkSized("junk", 0xFFFFFFFF, "34") +
                  bext + data,
              4000, {{"junk", 2}}),
         "missing_ds64_entry"},
        {"rf64 placeholder before ds64", "RF64" + ff + "WAVE" + chunkSized("data", 0xFFFFFFFF, ""),
         "missing_ds64"},
        {"rf64 without ds64", "RF64" + ff + "WAVE" + good, "missing_ds64"},
        {"short ds64", "RF64" + ff + "WAVE" + chunk("ds64", std::string(20, 0)) + good,
         "invalid_ds64"},
        {"ds64 riff size beyond file", rf64(good, 4000, {}, 1ULL << 40), "invalid_ds64_size"},
        {"ds64 riff size cuts ds64", rf64(good, 4000, {}, 20), "invalid_ds64_size"},
        {"ds64 table longer than body", [&] {
             std::string b = rf64(good, 4000);
             // Byte 44 is the row count, after the file header, the chunk header and three 64-bit
             // numbers. It now promises a 12-byte row that the body lacks.
             b.replace(12 + 8 + 24, 4, le(1, 4));
             return b;
         }(),
         "invalid_ds64_table"},
        {"riff treats all-ones size as a size", riff(fmt + chunkSized("junk", 0xFFFFFFFF, "")),
         "chunk_out_of_range"},
    };
    TempDir dir;
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BwfResult r = readBytes(dir, c.bytes);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.warning, c.warning);
        // A damaged wave file is still a wave. getFileTC() relies on this to tell damaged waves
        // from other formats.
        EXPECT_EQ(r.isWave, std::string(c.status) != "not_wave");
        if (std::string(c.status) == "valid") {
            EXPECT_TRUE(r.structureValid);
            // Valid cases share one start and rate, so a wrong label would mean that skipping a
            // chunk went off by some bytes.
            EXPECT_EQ(r.label, "01:00:00:00");
        } else {
            EXPECT_FALSE(r.valid);
        }
        if (std::string(c.status) == "overflow") EXPECT_FALSE(r.structureValid);
    }
}

// An 8 GiB RF64 whose audio is a hole: only headers are read, so this returns at once.
TEST(BwfReader, LargeSparseRf64ReadsHeadersOnly) {
    TempDir dir;
    const auto file = dir / "long.wav";
    const std::string chunks = fmtChunk(96000, 6) + bextChunk("sSPEED=25", 96000ULL * 36000);
    // The last 8 are the header of the data chunk, whose audio is never written.
    const std::uint64_t headerBytes = 12 + 8 + 28 + chunks.size() + 8;
    // Rounded down to whole 6-byte frames, since a remainder would end in invalid_data_size:
    // 8589933902 bytes become 8589933900, or 1431655650 frames.
    const std::uint64_t dataSize = ((8ULL << 30) - headerBytes) / 6 * 6;
    const std::uint64_t total = headerBytes + dataSize;
    std::string head = rf64(chunks + chunkSized("data", 0xFFFFFFFF, ""), dataSize);
    // rf64() measured just the headers, so its size is replaced at byte 20, where the ds64 body
    // begins.
    head.replace(20, 8, le(total - 8, 8));  // the RIFF size covers the whole file
    ASSERT_EQ(head.size(), headerBytes);
    {
        // The inner block closes the stream, so the header is on disk before the file is
        // stretched.
        std::ofstream out(file, std::ios::binary);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
    }
    // Extends the file without writing audio; where the file system supports holes, it takes up
    // almost no space.
    std::filesystem::resize_file(file, total);

    const auto started = std::chrono::steady_clock::now();
    const BwfResult r = read_bwf(file.string());
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(r.status, "valid");
    EXPECT_EQ(r.sampleRate, 96000);
    EXPECT_EQ(static_cast<std::uint64_t>(r.sampleCount), dataSize / 6);
    EXPECT_GT(r.sampleCount, std::int64_t{1} << 30);  // beyond what a 32-bit size can hold
    EXPECT_EQ(r.label, "10:00:00:00");
    EXPECT_EQ(r.warning, "");
    EXPECT_LT(elapsed, std::chrono::seconds(5));  // reading 8 GiB would take far longer
}

// Damaged copies of valid files never throw and always end in a known status.
TEST(BwfReader, SurvivesRandomDamage) {
    const std::string bext = bextChunk("sSPEED=23.976-ND\r\nzSPEED=25", kOneHourAt48k);
    const std::string ixml = ixmlChunk("30000/1001", "DF");
    // Between them the seeds hold an odd chunk with its pad, two differing SPEED lines, iXML, size
    // placeholders and a table row that no chunk uses, so damage can reach many branches of the
    // reader.
    const std::vector<std::string> seeds = {
        riff(fmtChunk() + chunk("junk", "abc") + bext + ixml + dataChunk(64)),
        rf64(fmtChunk() + chunkSized("junk", 0xFFFFFFFF, "12") + bext + ixml +
                 chunkSized("data", 0xFFFFFFFF, std::string(64, 0)),
             64, {{"junk", 2}, {"LIST", 4}}),
    };
    TempDir dir;
    const auto file = dir / "damaged.wav";
    // A fixed seed makes the same damage on each run, so the input number in a failure message is
    // enough to find the case again.
    std::mt19937 rng(20240611);
    int valid = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string bytes = keelwork_test::mutateBytes(seeds[i % seeds.size()], rng);
        keelwork_test::writeFile(file, bytes);
        BwfResult r;
        // The assignment sits inside the check, so a throw is reported with its input number and
        // ends the test.
        ASSERT_NO_THROW(r = read_bwf(file.string())) << "input " << i;
        ASSERT_TRUE(kStatuses.count(r.status)) << "input " << i << ": " << r.status;
        if (r.valid) {
            ++valid;
            // A reading called valid also has to come with a sound structure and a label, however
            // the bytes were changed.
            ASSERT_TRUE(r.structureValid);
            ASSERT_FALSE(r.label.empty());
        }
    }
    EXPECT_GT(valid, 0);  // the damage left some files readable, so both paths ran
}
