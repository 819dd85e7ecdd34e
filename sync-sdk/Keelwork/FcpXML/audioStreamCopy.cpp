/*
 * Remuxes one audio stream into a new MOV without decoding it and, for a codec FFmpeg reports as
 * AV_CODEC_ID_NONE, patches the finished file afterwards. copyAudioStream drives the run: pick the
 * stream, reopen the source in the opaque case, copy packets, close both files, then call
 * transplantSampleDescription. That step walks the box trees of both files through audioEntryPath,
 * movBoxes and childBox, and splices the source's sample description into the destination's moov.
 * The patch must come last because it reads box sizes and offsets from the completed file.
 */
#include "FcpXML/audioStreamCopy.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>

#include "MediaFileDecoder/ffmpeg/ffmpegHandles.h"
#include "MediaFileDecoder/ffmpeg/ffmpegLocalFile.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace {

// Error texts of this unit.
namespace text {
constexpr const char* openSource = "Open source audio";
constexpr const char* readSource = "Read source audio";
constexpr const char* opaqueOptions = "Set opaque audio demux options";
constexpr const char* reopenOpaque = "Reopen opaque source audio";
constexpr const char* readOpaque = "Read opaque source audio";
constexpr const char* createMov = "Create audio MOV";
constexpr const char* copyCodec = "Copy audio codec";
constexpr const char* openMov = "Open audio MOV";
constexpr const char* writeHeader = "Write audio MOV header";
constexpr const char* copyPacket = "Copy audio packet";
constexpr const char* readPacket = "Read audio packet";
constexpr const char* finishMov = "Finish audio MOV";
constexpr const char* closeMov = "Close audio MOV";
constexpr const char* streamMissing = "Source audio stream is missing";
constexpr const char* opaqueStreamMissing = "Opaque source audio stream is missing";
constexpr const char* entryTooLarge = "Opaque audio sample description is too large";
constexpr const char* cannotReadEntry = "Cannot read opaque audio sample description";
constexpr const char* moovNotLast = "Opaque audio MOV metadata must follow media data";
constexpr const char* moovTooLarge = "Opaque audio MOV metadata is too large";
constexpr const char* cannotReadMoov = "Cannot read audio MOV metadata";
constexpr const char* cannotWriteMoov = "Cannot preserve opaque audio metadata";
constexpr const char* cannotClose = "Cannot close opaque audio MOV";
constexpr const char* noMoov = "Opaque audio requires MOV sample metadata";
constexpr const char* badHandler = "Invalid MOV media handler";
constexpr const char* notOneEntry = "Opaque audio requires one sample description";
constexpr const char* noEntry = "Opaque audio sample description is missing";
constexpr const char* childMissing = "Required MOV metadata is missing";
constexpr const char* badHeader = "Invalid MOV box header";
constexpr const char* badLarge = "Invalid large MOV box";
constexpr const char* badLargeSize = "Invalid large MOV box size";
constexpr const char* badSize = "Invalid MOV box size";
}  // namespace text

// Bounds the memory that a size field read from the source can make transplantSampleDescription
// allocate.
constexpr std::uint64_t kMaxEntrySize = 16 * 1024 * 1024;
// Largest value the 32-bit size field of a box can hold; a moov grown beyond it could not be
// described by its own header.
constexpr std::uint64_t kMaxBoxSize = 0xFFFFFFFFull;

using ffmpeg_handles::InputPtr;
using ffmpeg_handles::PacketPtr;
using ffmpeg_handles::PacketUnref;

// Closes the output file (when still open) and frees the muxer.
struct OutputFreer {
    // On success copyAudioStream has already closed pb, and avio_closep set it to null, so the
    // close here acts on the error paths.
    void operator()(AVFormatContext* ctx) const {
        if (ctx->pb != nullptr && !(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFreer>;

struct DictFreer {
    void operator()(AVDictionary* dict) const { av_dict_free(&dict); }
};

InputPtr openInput(const std::string& path, AVDictionary** options, const char* step) {
    InputPtr input;
    audio_stream_copy::check(ffmpeg_local::openInput(input, path, options), step);
    return input;
}

std::uint32_t readBigEndian32(const unsigned char* p) {
    // Each byte is widened before the shift, because an unsigned char promotes to int and 0x80 <<
    // 24 would not fit a signed 32-bit int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void writeBigEndian32(unsigned char* p, std::uint32_t value) {
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

bool readAt(std::istream& in, std::uint64_t offset, char* out, std::size_t size) {
    // A previous short read leaves failbit set, which would make this seek and later reads fail.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return false;
    in.read(out, static_cast<std::streamsize>(size));
    return in.gcount() == static_cast<std::streamsize>(size);
}

}  // namespace

namespace audio_stream_copy {

// A codec FFmpeg does not know keeps the source's own description byte for byte.
void transplantSampleDescription(const std::string& source, int n, const std::string& destination) {
    // The entry is copied to memory in its own scope, so the source is closed before the
    // destination is opened for writing.
    std::vector<char> entryBytes;
    {
        std::ifstream in(source, std::ios::binary);
        const auto path = audioEntryPath(in, std::filesystem::file_size(source), n);
        const MovBox& entry = path.back();
        if (entry.size > kMaxEntrySize) throw std::runtime_error(text::entryTooLarge);
        entryBytes.resize(entry.size);
        if (!readAt(in, entry.offset, entryBytes.data(), entryBytes.size())) {
            throw std::runtime_error(text::cannotReadEntry);
        }
    }

    const std::uint64_t fileSize = std::filesystem::file_size(destination);
    std::fstream io(destination, std::ios::binary | std::ios::in | std::ios::out);
    const auto path = audioEntryPath(io, fileSize, 0);
    const MovBox& moov = path.front();
    const MovBox& entry = path.back();
    // With moov at the end, changing its length moves no media data, so the chunk offsets stored
    // inside it stay valid. A box after it would be overwritten or shifted.
    if (moov.offset + moov.size != fileSize) throw std::runtime_error(text::moovNotLast);
    // Signed, because the new entry may be shorter. Replacing 88 bytes by 120 gives +32, so a moov
    // of 1000 bytes becomes 1032; the reverse gives -32.
    const std::int64_t delta = static_cast<std::int64_t>(entryBytes.size()) - std::int64_t(entry.size);
    const std::int64_t newMoovSize = std::int64_t(moov.size) + delta;
    if (newMoovSize > std::int64_t(kMaxBoxSize)) throw std::runtime_error(text::moovTooLarge);

    std::vector<char> moovBytes(moov.size);
    if (!readAt(io, moov.offset, moovBytes.data(), moovBytes.size())) {
        throw std::runtime_error(text::cannotReadMoov);
    }
    const auto entryAt = moovBytes.begin() + static_cast<std::ptrdiff_t>(entry.offset - moov.offset);
    moovBytes.erase(entryAt, entryAt + entry.size);
    // The position is computed afresh because erase has invalidated entryAt.
    moovBytes.insert(moovBytes.begin() + static_cast<std::ptrdiff_t>(entry.offset - moov.offset),
                     entryBytes.begin(), entryBytes.end());
    // Every enclosing box from moov to stsd changes by delta. The last path element is left out,
    // as the transplanted entry brings its own size field. The offsets still hold after the splice
    // because each enclosing header lies before the entry.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        auto* sizeField = reinterpret_cast<unsigned char*>(moovBytes.data() + (path[i].offset - moov.offset));
        writeBigEndian32(sizeField, static_cast<std::uint32_t>(std::int64_t(path[i].size) + delta));
    }

    io.clear();
    // A file stream needs a seek between reading and writing, and this one also puts the patched
    // moov exactly over the old one.
    io.seekp(static_cast<std::streamoff>(moov.offset));
    if (!io) throw std::runtime_error(text::cannotWriteMoov);
    io.write(moovBytes.data(), static_cast<std::streamsize>(moovBytes.size()));
    if (!io) throw std::runtime_error(text::cannotWriteMoov);
    // Closing flushes the buffer, so a full disk may show up only here. It must also precede the
    // resize, which works on the path.
    io.close();
    if (io.fail()) throw std::runtime_error(text::cannotClose);
    // Cuts off the tail of the old moov when the new one is shorter; after growth the file already
    // has this length.
    std::filesystem::resize_file(destination, moov.offset + moovBytes.size());
}

void check(int result, const char* step) {
    if (result >= 0) return;
    throw std::runtime_error(std::string(step) + ": " + ffmpeg_handles::errorText(result));
}

// Each accepted size is at least 8 and at most the bytes left, so the loop always advances and
// ends exactly at to. A size of 0, which QuickTime uses for "until the end of the file", is
// rejected.
std::vector<MovBox> movBoxes(std::istream& in, std::uint64_t from, std::uint64_t to) {
    std::vector<MovBox> boxes;
    for (std::uint64_t at = from; at < to;) {
        unsigned char header[8];
        // One to seven leftover bytes cannot hold a header and count as an error, not as padding.
        if (to - at < 8 || !readAt(in, at, reinterpret_cast<char*>(header), 8)) {
            throw std::runtime_error(text::badHeader);
        }
        std::uint64_t size = readBigEndian32(header);
        // Size 1 announces a 64-bit size after the type, hence the minimum of 16. Such a box is
        // not returned, since MovBox holds 32-bit sizes; callers can therefore assume an 8-byte
        // header on each box they get.
        if (size == 1) {
            unsigned char large[8];
            if (!readAt(in, at + 8, reinterpret_cast<char*>(large), 8)) {
                throw std::runtime_error(text::badLarge);
            }
            size = (std::uint64_t(readBigEndian32(large)) << 32) | readBigEndian32(large + 4);
            if (size < 16 || size > to - at) throw std::runtime_error(text::badLargeSize);
        } else {
            if (size < 8 || size > to - at) throw std::runtime_error(text::badSize);
            boxes.push_back({at, static_cast<std::uint32_t>(size),
                             std::string(reinterpret_cast<const char*>(header + 4), 4)});
        }
        at += size;
    }
    return boxes;
}

// Suits containers whose children follow the 8-byte header directly. stsd has further fields
// first, so audioEntryPath lists its entries itself.
MovBox childBox(std::istream& in, const MovBox& box, const std::string& type) {
    for (const MovBox& child : movBoxes(in, box.offset + 8, box.offset + box.size)) {
        if (child.type == type) return child;
    }
    throw std::runtime_error(text::childMissing);
}

std::vector<MovBox> audioEntryPath(std::istream& in, std::uint64_t fileSize, int n) {
    const MovBox* moov = nullptr;
    const auto top = movBoxes(in, 0, fileSize);
    for (const MovBox& box : top) {
        if (box.type == "moov") {
            moov = &box;
            break;
        }
    }
    if (moov == nullptr) throw std::runtime_error(text::noMoov);

    for (const MovBox& trak : movBoxes(in, moov->offset + 8, moov->offset + moov->size)) {
        if (trak.type != "trak") continue;
        const MovBox mdia = childBox(in, trak, "mdia");
        const MovBox hdlr = childBox(in, mdia, "hdlr");
        char handler[4];
        // The handler type follows 8 header bytes, 4 of version and flags and 4 of another field,
        // so it occupies bytes 16 to 19 and the box needs at least 20.
        if (hdlr.size < 20 || !readAt(in, hdlr.offset + 16, handler, 4)) {
            throw std::runtime_error(text::badHandler);
        }
        if (std::memcmp(handler, "soun", 4) != 0) continue;
        // n counts down over sound tracks only: with video, sound, sound and n = 1, the first
        // sound track lowers n to 0 and the second is taken.
        if (n > 0) {
            --n;
            continue;
        }
        const MovBox minf = childBox(in, mdia, "minf");
        const MovBox stbl = childBox(in, minf, "stbl");
        const MovBox stsd = childBox(in, stbl, "stsd");
        // Entries start after the 8-byte header, version and flags, and the entry count. An stsd
        // shorter than 16 bytes gives an empty range and fails the check below.
        const auto entries = movBoxes(in, stsd.offset + 16, stsd.offset + stsd.size);
        if (entries.size() != 1) throw std::runtime_error(text::notOneEntry);
        // Ordered from outermost to innermost; transplantSampleDescription relies on moov being
        // first and the entry last.
        return {*moov, trak, mdia, minf, stbl, stsd, entries.front()};
    }
    throw std::runtime_error(text::noEntry);
}

}  // namespace audio_stream_copy

void copyAudioStream(const std::string& source, int n, const std::string& destination) {
    using audio_stream_copy::check;

    InputPtr input = openInput(source, nullptr, text::openSource);
    check(avformat_find_stream_info(input.get(), nullptr), text::readSource);

    AVStream* chosen = nullptr;
    int audioCount = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        // Counts audio streams only: for video, audio, audio and n = 1 this picks stream 2. A
        // negative n matches nothing and ends in the missing-stream error.
        if (audioCount++ == n) {
            chosen = input->streams[i];
            break;
        }
    }
    if (chosen == nullptr) throw std::runtime_error(text::streamMissing);

    const bool opaque = chosen->codecpar->codec_id == AV_CODEC_ID_NONE;
    if (opaque) {
        // The edit list would trim packets of a codec the demuxer cannot interpret.
        const int index = chosen->index;
        // Closing the input frees the stream chosen points to, so only its index is carried over
        // to the reopened file.
        input.reset();
        AVDictionary* rawOptions = nullptr;
        check(av_dict_set(&rawOptions, "ignore_editlist", "1", 0), text::opaqueOptions);
        std::unique_ptr<AVDictionary, DictFreer> options(rawOptions);
        // The open call may free or replace the dictionary through its pointer, so ownership is
        // given up for the call. What is left is taken back before check can throw.
        AVDictionary* passed = options.release();
        InputPtr reopened;
        const int opened = ffmpeg_local::openInput(reopened, source, &passed);
        options.reset(passed);
        check(opened, text::reopenOpaque);
        input = std::move(reopened);
        check(avformat_find_stream_info(input.get(), nullptr), text::readOpaque);
        if (index >= static_cast<int>(input->nb_streams)) throw std::runtime_error(text::opaqueStreamMissing);
        chosen = input->streams[index];
    }

    OutputPtr output;
    {
        AVFormatContext* raw = nullptr;
        check(avformat_alloc_output_context2(&raw, nullptr, "mov", destination.c_str()), text::createMov);
        output.reset(raw);
    }
    AVStream* outStream = avformat_new_stream(output.get(), nullptr);
    if (outStream == nullptr) throw std::bad_alloc();
    check(avcodec_parameters_copy(outStream->codecpar, chosen->codecpar), text::copyCodec);
    // Zero lets the MOV muxer pick a tag for the known codec. An opaque stream keeps the source
    // tag, because no codec id exists to derive one from.
    if (!opaque) outStream->codecpar->codec_tag = 0;
    // Only a hint: writing the header may change the output time base, which is why the packet
    // loop rescales to the value found in outStream.
    outStream->time_base = chosen->time_base;

    check(ffmpeg_local::openOutput(&output->pb, destination), text::openMov);
    check(avformat_write_header(output.get(), nullptr), text::writeHeader);

    // Moves the container's start to zero, not the stream's own, so an audio stream that begins
    // later than the file keeps its delay. A start of 500000 microseconds at 1/48000 gives a shift
    // of 24000 ticks.
    const std::int64_t shift = input->start_time != AV_NOPTS_VALUE
                                   ? av_rescale_q(input->start_time, AV_TIME_BASE_Q, chosen->time_base)
                                   : 0;

    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    int read = 0;
    while ((read = av_read_frame(input.get(), packet.get())) >= 0) {
        PacketUnref unref(packet.get());
        if (packet->stream_index != chosen->index) continue;
        // Timestamps are shifted while still in source ticks, the unit of shift, and rescaled
        // afterwards.
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
        av_packet_rescale_ts(packet.get(), chosen->time_base, outStream->time_base);
        packet->stream_index = outStream->index;
        // The byte position belonged to the source file; -1 marks it as unknown for the new one.
        packet->pos = -1;
        check(av_interleaved_write_frame(output.get(), packet.get()), text::copyPacket);
    }
    // End of file is the normal way out of the loop; other negative results are read errors.
    if (read != AVERROR_EOF) check(read, text::readPacket);

    check(av_write_trailer(output.get()), text::finishMov);
    // Closed explicitly because a failed final flush must be reported, which the deleter cannot
    // do.
    check(avio_closep(&output->pb), text::closeMov);
    output.reset();
    input.reset();

    if (opaque) audio_stream_copy::transplantSampleDescription(source, n, destination);
}
