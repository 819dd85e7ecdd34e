// Copies one audio stream of a media file, packet for packet, into a new audio-only MOV.
// Used by the DaVinci export to deliver each audio stream of a multi-stream movie as its own
// file. Runs on the calling thread; holds no shared state.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace audio_stream_copy {

// One QuickTime box: file offset, size (header included) and four-character type.
struct MovBox {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::string type;
};

// Throws std::runtime_error "<step>: <FFmpeg message>" when result is negative.
void check(int result, const char* step);

// Boxes lying one after the other in [from, to). Boxes with a 64-bit size are stepped over.
std::vector<MovBox> movBoxes(std::istream& in, std::uint64_t from, std::uint64_t to);
// First child of box with the given type; throws when there is none.
MovBox childBox(std::istream& in, const MovBox& box, const std::string& type);
// moov, trak, mdia, minf, stbl, stsd and the one sample-description entry of the n-th
// sound track (0-based).
std::vector<MovBox> audioEntryPath(std::istream& in, std::uint64_t fileSize, int n);

// Replaces the sample description of the only sound track of destination (a MOV whose moov
// is its last box) by that of the n-th sound track of source, byte for byte, fixing the sizes
// of the enclosing boxes.
void transplantSampleDescription(const std::string& source, int n, const std::string& destination);

}  // namespace audio_stream_copy

// Copies the n-th audio stream (0-based, audio streams only) of source into a new MOV file at
// destination, overwriting it. Every failure is an exception (std::runtime_error,
// std::bad_alloc or std::filesystem::filesystem_error); a partly written destination is left
// for the caller to remove.
void copyAudioStream(const std::string& source, int n, const std::string& destination);
