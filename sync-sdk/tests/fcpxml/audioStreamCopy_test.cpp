/*
 * Tests copying one audio stream into a MOV file without re-encoding, and the box-level helpers
 * that deal with its sample description. Media made by ffmpeg is checked through packet digests
 * and ffprobe, while hand-built byte strings exercise the box walker on malformed input. The
 * helpers build on one notion: movBoxes lists the boxes in a byte range, audioEntryPath gives the
 * chain from moov down to one sound track's description, and transplantSampleDescription replaces
 * that description in another file. Failures are exceptions whose messages are compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "FcpXML/audioStreamCopy.h"
#include "fcpxmlTestSupport.h"
#include "support/testSupport.h"

namespace {

using fcpxml_test::packetDigest;
using keelwork_test::TempDir;

// Returns the message of the exception, or an empty string if nothing was thrown, so comparing
// with an expected message also fails when the call wrongly succeeds.
std::string failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(AudioStreamCopy, CopiesEachStreamPacketForPacket) {
    TempDir dir;
    const auto movie = dir / "two streams.mov";
    // The two tones differ in pitch, so picking the wrong stream changes the digest.
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=1", "-f", "lavfi",
                                       "-i", "sine=f=440:duration=1", "-f", "lavfi", "-i", "sine=f=880:duration=1",
                                       "-map", "0", "-map", "1", "-map", "2", "-ac", "2", "-c:v", "mpeg4", "-c:a",
                                       "pcm_s24le", movie.string()}));
    for (int stream = 0; stream < 2; ++stream) {
        const auto copy = dir / ("copy" + std::to_string(stream) + ".mov");
        copyAudioStream(movie.string(), stream, copy.string());
        const std::string packets = packetDigest(copy, 0);
        // Without this, two digests that both came back empty would count as equal.
        EXPECT_FALSE(packets.empty());
        EXPECT_EQ(packets, packetDigest(movie, stream));
        EXPECT_EQ(keelwork_test::ffprobeEntry(copy, "stream=codec_type"), "audio");
    }
    // The index counts audio streams only: the movie has three streams in all, but 2 is already
    // past the second sound stream.
    EXPECT_EQ(failure([&] { copyAudioStream(movie.string(), 2, (dir / "x.mov").string()); }),
              "Source audio stream is missing");
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(failure([&] { copyAudioStream((dir / "none.mov").string(), 0, (dir / "y.mov").string()); })
                  .rfind("Open source audio: ", 0),
              0u);
}

TEST(AudioStreamCopy, NamesThatLookLikeProtocolsAreFilesOnDisk) {
    TempDir dir;
    const auto movie = dir / "movie.mov";
    const auto other = dir / "other.wav";
    // The sample rates tell the sources apart: 32000 in the copy means the file on disk was read,
    // 8000 would mean standard input.
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:sample_rate=32000:duration=0.5", "-c:a",
                                       "pcm_s16le", movie.string()}));
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=f=880:sample_rate=8000:duration=0.5", "-c:a",
                                       "pcm_s16le", other.string()}));
    std::filesystem::rename(movie, dir / "pipe:0.mov");
    keelwork_test::StdinFrom input(other);  // what "pipe:0" would read
    // The names must be passed bare, since a folder in front would hide the "pipe:" prefix. That
    // is why the working folder is changed.
    keelwork_test::WorkingFolder here(dir.path());

    copyAudioStream("pipe:0.mov", 0, "pipe:1.mov");
    // Had the target been taken for a protocol, the data would have gone to standard output and no
    // such file would exist.
    ASSERT_TRUE(std::filesystem::exists(dir / "pipe:1.mov"));
    EXPECT_EQ(keelwork_test::ffprobeEntry(dir / "pipe:1.mov", "stream=sample_rate", "a:0"), "32000");
    EXPECT_EQ(packetDigest(dir / "pipe:1.mov", 0), packetDigest(dir / "pipe:0.mov", 0));
}

TEST(AudioStreamCopy, MovesTheAudioToTheStartOfTheCopy) {
    TempDir dir;
    const auto late = dir / "late.ts";
    // The offset makes the source timestamps start late, so a copy that kept them would not report
    // a start of zero.
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-output_ts_offset", "10", "-c:a",
                                       "mp2", late.string()}));
    const auto copy = dir / "copy.mov";
    copyAudioStream(late.string(), 0, copy.string());
    EXPECT_EQ(keelwork_test::ffprobeEntry(copy, "stream=start_time", "a:0"), "0.000000");
}

// Builds a box with a 32-bit big-endian size that counts its own 8-byte header. For "ftyp" with a
// 4-byte body the size is 12, written as 00 00 00 0C. The type must have exactly four characters.
std::string box(const std::string& type, const std::string& body) {
    const std::uint32_t size = static_cast<std::uint32_t>(8 + body.size());
    std::string out = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return out + type + body;
}

TEST(AudioStreamCopy, WalksBoxesAndRefusesBrokenOnes) {
    using audio_stream_copy::movBoxes;
    // a box with a 64-bit size is stepped over
    std::string large = std::string("\0\0\0\1mdat", 8) + std::string("\0\0\0\0\0\0\0\x18", 8) + std::string(8, 'x');
    // The boxes lie at 0 (12 bytes), 12 (24 bytes) and 36 (8 bytes). In the middle one, a size
    // field of 1 announces a 64-bit size, 0x18 = 24: two 8-byte header parts and 8 bytes of body.
    // It is passed over without being listed, hence two results, and moov at 36 proves the full
    // length was skipped.
    std::istringstream good(box("ftyp", "qt  ") + large + box("moov", ""));
    const auto boxes = movBoxes(good, 0, 12 + 24 + 8);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].type, "ftyp");
    EXPECT_EQ(boxes[1].type, "moov");
    EXPECT_EQ(boxes[1].offset, 36u);

    // After the zero size come three stray bytes, too few for a header; a 64-bit size of 8, less
    // than its own 16-byte header; and a size of 64 in a range of 8 bytes. Explicit lengths are
    // needed because the literals contain zero bytes.
    const std::pair<std::string, const char*> broken[] = {
        {std::string("\0\0\0\0mdat", 8), "Invalid MOV box size"},  // size 0: up to the end
        {box("free", "") + "abc", "Invalid MOV box header"},
        {std::string("\0\0\0\1mdat\0\0\0\0\0\0\0\x08", 16), "Invalid large MOV box size"},
        {std::string("\0\0\0\x40moov", 8), "Invalid MOV box size"},
    };
    for (const auto& [bytes, message] : broken) {
        std::istringstream in(bytes);
        EXPECT_EQ(failure([&] { movBoxes(in, 0, bytes.size()); }), message);
    }
    std::istringstream noMoov(box("ftyp", "qt  "));
    EXPECT_EQ(failure([&] { audio_stream_copy::audioEntryPath(noMoov, 12, 0); }),
              "Opaque audio requires MOV sample metadata");
}

TEST(AudioStreamCopy, FindsTheSampleDescriptionOfTheNthSoundTrack) {
    TempDir dir;
    const auto movie = dir / "m.mov";
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=0.2", "-f", "lavfi",
                                       "-i", "sine=duration=0.2", "-f", "lavfi", "-i", "sine=duration=0.2", "-map",
                                       "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a:0", "pcm_s16le",
                                       "-c:a:1", "pcm_s24le", movie.string()}));
    std::ifstream in(movie, std::ios::binary);
    const auto size = std::filesystem::file_size(movie);
    const auto first = audio_stream_copy::audioEntryPath(in, size, 0);
    const auto second = audio_stream_copy::audioEntryPath(in, size, 1);
    // Six enclosing boxes plus the description entry itself, outermost first.
    ASSERT_EQ(first.size(), 7u);
    const char* path[] = {"moov", "trak", "mdia", "minf", "stbl", "stsd"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(first[i].type, path[i]);
    // The entry's type is the codec tag, here the one for 16-bit little-endian PCM. The video
    // track comes first in the file and is not counted.
    EXPECT_EQ(first.back().type, "sowt");
    // Both paths pass through the same moov but must enter different tracks.
    EXPECT_NE(first[1].offset, second[1].offset);
    EXPECT_EQ(failure([&] { audio_stream_copy::audioEntryPath(in, size, 2); }),
              "Opaque audio sample description is missing");
}

}  // namespace

namespace {

TEST(AudioStreamCopy, TransplantsTheSourceSampleDescription) {
    TempDir dir;
    const auto source = dir / "source.mov";
    const auto target = dir / "target.mov";
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "pcm_s24be",
                                       "-write_tmcd", "0", source.string()}));
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "pcm_s16le",
                                       target.string()}));
    // Opens the file anew on each call, because the target is rewritten between the calls and old
    // offsets would no longer hold.
    const auto pathOf = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return audio_stream_copy::audioEntryPath(in, std::filesystem::file_size(file), 0);
    };
    const auto sourcePath = pathOf(source);
    const auto before = pathOf(target);
    const auto sizeBefore = std::filesystem::file_size(target);
    // Signed, since the new description may be shorter than the old one and unsigned subtraction
    // would wrap around.
    const std::int64_t delta = std::int64_t(sourcePath.back().size) - std::int64_t(before.back().size);
    // With equal sizes the checks below would pass even if no box size had been updated.
    ASSERT_NE(delta, 0);

    audio_stream_copy::transplantSampleDescription(source.string(), 0, target.string());
    const auto after = pathOf(target);
    EXPECT_EQ(std::int64_t(std::filesystem::file_size(target)), std::int64_t(sizeBefore) + delta);
    // Index 6, the entry itself, is left out: its bytes are compared further down. The six boxes
    // around it must each grow or shrink by the same delta, or a reader would lose its place.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(std::int64_t(after[i].size), std::int64_t(before[i].size) + delta) << after[i].type;
    }
    const std::string sourceBytes = keelwork_test::readFile(source).substr(sourcePath.back().offset, sourcePath.back().size);
    const std::string targetBytes = keelwork_test::readFile(target).substr(after.back().offset, after.back().size);
    EXPECT_EQ(targetBytes, sourceBytes);
    // The target was encoded as pcm_s16le, so the codec reported now comes from the transplanted
    // description alone.
    EXPECT_EQ(keelwork_test::ffprobeEntry(target, "stream=codec_name"), "pcm_s24be");
}

}  // namespace
