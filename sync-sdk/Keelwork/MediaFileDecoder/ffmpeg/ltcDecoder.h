// Linear timecode (LTC, SMPTE 12M) from PCM samples: samples in, frames out.
//
// A zero-crossing slicer turns one channel into a text of "0"/"1" bits and remembers the sample
// at which each bit ended; frames are the 64 data bits between two sync words. Everything here is
// a pure function of its arguments: no logging, no shared state, safe on any thread. The probe
// (calculteAudioTC) builds on decodeLtcChannel and does the logging and the record writing.
//
// Sample types: int16_t, int32_t and float (the sign is all the slicer looks at, so level and
// polarity do not matter). A zero sample counts as a crossing in either direction.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sync_ltc {

// The 16-bit sync word (frame bits 64-79) as received when the recording plays forwards.
inline constexpr std::string_view g_kSyncKey = "0011111111111101";
inline constexpr int LTC_MAX_FPS = 30;
inline constexpr int kFrameDataBits = 64;
inline constexpr int kFrameBits = 80;

// bitPositions[i] = index of the sample at which bit i of the bit text ended.
using BitPositions = std::vector<unsigned long>;

// Run lengths (in samples, counted as in the slicer) that separate the bit cells.
struct SliceLimits {
    float bitPeriod = 0;  // samples per bit
    int longRun = 0;      // a run above this is a whole "0" bit
    int shortRun = 0;     // a run from this up to longRun is half of a "1" bit
};

// The LTC rate guessed from the file's picture rate: halved (at most twice) while above 30,
// 25 when below 23 (audio files have 0).
float guessLtcFrameRate(float fileFrameRate);

// Limits for LTC at ltcFps: bit period sampleRate / ltcFps / 80, long run 2/3 and short run 1/3
// of it, truncated. Zero limits when either argument is not positive.
SliceLimits sliceLimits(int sampleRate, float ltcFps);

// The slicer: the bit text of one channel; bitPositions is replaced by one entry per bit.
template <class T>
std::string audioDataToByte(std::span<const T> samples, int longRun, int shortRun,
                            BitPositions& bitPositions);

// Frame bits 0-63 packed with frame bit i at value bit i.
using FrameData = std::uint64_t;

// Packs 64 characters "0"/"1" (anything but "1" reads as 0); fewer than 64 give the rest as 0.
FrameData packFrameBits(std::string_view frameBits);

// One field of a frame: `count` bits from `first`, least significant first.
constexpr unsigned frameField(FrameData data, int first, int count) {
    return static_cast<unsigned>((data >> first) & ((FrameData{1} << count) - 1));
}

// User-bit group n (1..8) of a frame.
unsigned userBitsGroup(FrameData data, int group);

enum class FieldError { None, Frames, Seconds, Minutes, Hours };

// Why a frame was refused: the first field out of range and its text.
struct FrameCheck {
    FieldError error = FieldError::None;
    std::string fieldText;
    explicit operator bool() const { return error == FieldError::None; }
};

// Decodes one frame into "HH:MM:SS:FF" (":" also for drop frame), the user-bits label
// "87:65:43:21" (group numbers, no leading zeros) and the drop-frame flag. A field out of range
// (frames > 29, seconds or minutes > 59, hours > 23, or a digit above 9) leaves all three outputs
// unchanged and is reported.
FrameCheck getAudioTCAndAudioUbits(FrameData data, std::string& tc, std::string& ubits,
                                   bool& isDF);
FrameCheck getAudioTCAndAudioUbits(std::string_view frameBits, std::string& tc,
                                   std::string& ubits, bool& isDF);

// One complete frame: sync word, 64 data bits, sync word.
struct LtcFrame {
    FrameData data = 0;
    unsigned long firstBit = 0;     // index of frame bit 0 in the bit text
    unsigned long startSample = 0;  // sample at which frame bit 0 ended
    unsigned long endSample = 0;    // sample at which the closing sync word ended
};

// All complete frames of one channel, in order. Frame fields are not range-checked.
std::vector<LtcFrame> framesFromBits(std::string_view bitText, const BitPositions& bitPositions);

template <class T>
std::vector<LtcFrame> decodeLtcFrames(std::span<const T> samples, int sampleRate, float ltcFps);

// Outcome of one channel, in the order the checks run.
enum class ChannelStatus {
    Decoded,
    InvalidSampleRate,  // sampleRate < 1
    NoSyncWord,         // no sync word, or sync words that never frame 64 bits
    TooFewBits,         // fewer than 64 bits after the only sync word
    FieldOutOfRange,    // see `fieldError`
    NoSpacing,          // no second sync word to measure the rate from
    RateTooLow,         // measured rate below 23
};

struct ChannelDecode {
    ChannelStatus status = ChannelStatus::NoSyncWord;
    std::string bitText;              // the slicer's output, for the diagnostic line
    SliceLimits limits;
    unsigned long frameBit = 0;       // index of bit 0 of the decoded frame
    unsigned long frameSample = 0;    // bitPositions[frameBit]
    FrameCheck fieldError;
    std::string tc;                   // label of the decoded frame
    std::string ubits;
    bool isDF = false;
    float measuredFps = 0;            // mean sync-word spacing rate, DF rates snapped
    int offsetFrame = 0;              // -(whole frames at measuredFps from sample 0 to frameSample)
};

// Decodes one channel the way the probe needs it: the first complete frame (falling back to the
// frame after a lone sync word), the LTC rate measured from the spacing of the sync words from
// there on (values below 2 fps dropped; 23.5-24 and 29.5-30 snap to 23.98 and 29.97 for drop
// frame), and the frame distance back to sample 0. fileFrameRate is the picture rate (0 for an
// audio file) from which the slicer's bit period is guessed.
template <class T>
ChannelDecode decodeLtcChannel(std::span<const T> samples, int sampleRate, float fileFrameRate);

}  // namespace sync_ltc
