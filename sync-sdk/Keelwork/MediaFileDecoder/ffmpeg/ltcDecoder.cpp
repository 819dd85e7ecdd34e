/*
 * Turns the samples of one channel into bits by the length of the runs between zero crossings,
 * then finds sync words to cut the bits into frames. The slicer hands on a bit text and a list of
 * sample positions of equal length, so a place found in the one indexes the other. decodeLtcFrames
 * collects the frames with a sync word at both ends, while decodeLtcChannel settles on one frame,
 * measures the rate and reports where it stopped.
 */
#include "MediaFileDecoder/ffmpeg/ltcDecoder.h"

#include <algorithm>
#include <cmath>

namespace sync_ltc {

namespace {

// The sync word as the last 16 bits of a shift register that takes each new bit at the bottom.
constexpr std::uint32_t kSyncPattern = 0x3FFD;
// Spacings that work out below this are left out of the mean: at 25 fps, a gap of 13 frames
// without a readable sync word gives about 1.92.
constexpr float kMinSpacingFps = 2.0f;
constexpr float kMinLtcFps = 23.0f;

// Text of a BCD field: tens digit then units value, each without leading zeros.
std::string fieldText(unsigned tens, unsigned units) {
    return std::to_string(tens) + std::to_string(units);
}

// The length test catches units above 9, which the sum alone can miss: tens 1 and units 12 add up
// to 22 but give the text "112".
bool fieldInRange(const std::string& text, unsigned tens, unsigned units, unsigned maxValue) {
    return text.size() <= 2 && tens * 10 + units <= maxValue;
}

}  // namespace

// 59.94 gives 29.97, 120 gives 30 after two halvings, and 0 gives 25. A NaN fails each comparison
// and comes back as it is, to be refused by sliceLimits.
float guessLtcFrameRate(float fileFrameRate) {
    float f = fileFrameRate;
    if (f > 30) {
        f /= 2;
        if (f > 30) f /= 2;
    }
    if (f < 23) f = 25;
    return f;
}

SliceLimits sliceLimits(int sampleRate, float ltcFps) {
    SliceLimits limits;
    if (sampleRate < 1 || !(ltcFps > 0)) return limits;
    // At 48000 Hz and 25 fps a bit lasts 24 samples, so longRun is 16 and shortRun is 8.
    limits.bitPeriod = static_cast<float>(sampleRate) / ltcFps / kFrameBits;
    limits.longRun = static_cast<int>(limits.bitPeriod * 0.6666667f);
    limits.shortRun = static_cast<int>(limits.bitPeriod * 0.33333334f);
    return limits;
}

// The runs between crossings are scanned in tight loops; the comparisons are written so that a
// NaN sample never counts as a crossing.
template <class T>
std::string audioDataToByte(std::span<const T> samples, int longRun, int shortRun,
                            BitPositions& bitPositions) {
    std::string bits;
    bitPositions.clear();
    const std::size_t n = samples.size();
    if (n == 0) return bits;
    // Only a size estimate for the reserves; the lower bound of 2 keeps the division valid when
    // shortRun is 0.
    const std::size_t expected = n / static_cast<std::size_t>(std::max(2 * shortRun, 2)) + 16;
    bits.reserve(expected);
    bitPositions.reserve(expected);

    const T* s = samples.data();
    bool high = s[0] > 0;
    // True once the first half of a "1" was seen and its second half is still awaited.
    bool half = false;
    std::size_t runStart = 0;  // run length r = j - runStart
    std::size_t j = 0;
    while (true) {
        if (high) {
            while (j < n && !(s[j] <= 0)) ++j;
        } else {
            while (j < n && !(s[j] >= 0)) ++j;
        }
        if (j == n) break;
        const auto r = static_cast<long long>(j - runStart);
        // With limits 16 and 8, a crossing 24 samples after the last one gives r = 23 and a "0";
        // two crossings 12 apart give r = 11 twice and a "1". A long run also drops a half that
        // never got its partner.
        if (r > longRun) {
            bits.push_back('0');
            bitPositions.push_back(j);
            half = false;
        } else if (r < shortRun || !half) {
            // A run below shortRun leaves half as it was, so a brief glitch does not use up a half
            // already counted.
            if (r >= shortRun) half = true;
        } else {
            bits.push_back('1');
            bitPositions.push_back(j);
            half = false;
        }
        high = !high;
        // The crossing sample belongs to neither run, which makes r one less than the distance
        // between crossings.
        runStart = ++j;
    }
    return bits;
}

FrameData packFrameBits(std::string_view frameBits) {
    FrameData data = 0;
    const std::size_t count = std::min<std::size_t>(frameBits.size(), kFrameDataBits);
    for (std::size_t i = 0; i < count; ++i) {
        if (frameBits[i] == '1') data |= FrameData{1} << i;
    }
    return data;
}

unsigned userBitsGroup(FrameData data, int group) {
    // The groups sit between the time digits. group must be 1 to 8, as it picks the table entry
    // directly.
    static constexpr std::array<int, 8> kFirstBit{4, 12, 20, 28, 36, 44, 52, 60};
    return frameField(data, kFirstBit[static_cast<std::size_t>(group - 1)], 4);
}

FrameCheck getAudioTCAndAudioUbits(FrameData data, std::string& tc, std::string& ubits,
                                   bool& isDF) {
    const unsigned frameUnits = frameField(data, 0, 4), frameTens = frameField(data, 8, 2);
    const unsigned secUnits = frameField(data, 16, 4), secTens = frameField(data, 24, 3);
    const unsigned minUnits = frameField(data, 32, 4), minTens = frameField(data, 40, 3);
    const unsigned hourUnits = frameField(data, 48, 4), hourTens = frameField(data, 56, 2);

    const std::string frames = fieldText(frameTens, frameUnits);
    const std::string secs = fieldText(secTens, secUnits);
    const std::string mins = fieldText(minTens, minUnits);
    const std::string hours = fieldText(hourTens, hourUnits);
    if (!fieldInRange(frames, frameTens, frameUnits, LTC_MAX_FPS - 1))
        return {FieldError::Frames, frames};
    if (!fieldInRange(secs, secTens, secUnits, 59)) return {FieldError::Seconds, secs};
    if (!fieldInRange(mins, minTens, minUnits, 59)) return {FieldError::Minutes, mins};
    if (!fieldInRange(hours, hourTens, hourUnits, 23)) return {FieldError::Hours, hours};

    tc = hours + ":" + mins + ":" + secs + ":" + frames;
    auto pair = [data](int hi, int lo) {
        return std::to_string(userBitsGroup(data, hi)) + std::to_string(userBitsGroup(data, lo));
    };
    ubits = pair(8, 7) + ":" + pair(6, 5) + ":" + pair(4, 3) + ":" + pair(2, 1);
    isDF = frameField(data, 10, 1) == 1;
    return {};
}

FrameCheck getAudioTCAndAudioUbits(std::string_view frameBits, std::string& tc,
                                   std::string& ubits, bool& isDF) {
    return getAudioTCAndAudioUbits(packFrameBits(frameBits), tc, ubits, isDF);
}

std::vector<LtcFrame> framesFromBits(std::string_view bitText, const BitPositions& bitPositions) {
    std::vector<LtcFrame> frames;
    if (bitPositions.size() < bitText.size()) return frames;
    std::uint32_t reg = 0;
    std::size_t lastSyncEnd = 0;  // index after the previous sync word; 0 = none yet
    for (std::size_t i = 0; i < bitText.size(); ++i) {
        reg = (reg << 1) | (bitText[i] == '1' ? 1u : 0u);
        // The register starts as zeros and the sync word begins with two, so its last 14 bits
        // alone would match; the count test waits for 16 real bits.
        if ((reg & 0xFFFF) != kSyncPattern || i + 1 < g_kSyncKey.size()) continue;
        const std::size_t syncEnd = i + 1;
        // Sync words ending 80 bits apart leave exactly 64 data bits between them. With ends at 20
        // and 100, the data is bits 20 to 83 and endSample comes from bit 99.
        if (lastSyncEnd != 0 && syncEnd - lastSyncEnd == static_cast<std::size_t>(kFrameBits)) {
            LtcFrame frame;
            frame.firstBit = lastSyncEnd;
            frame.data = packFrameBits(bitText.substr(lastSyncEnd, kFrameDataBits));
            frame.startSample = bitPositions[lastSyncEnd];
            frame.endSample = bitPositions[i];
            frames.push_back(frame);
        }
        lastSyncEnd = syncEnd;
    }
    return frames;
}

template <class T>
std::vector<LtcFrame> decodeLtcFrames(std::span<const T> samples, int sampleRate, float ltcFps) {
    const SliceLimits limits = sliceLimits(sampleRate, ltcFps);
    if (limits.bitPeriod <= 0) return {};
    BitPositions positions;
    const std::string bits = audioDataToByte(samples, limits.longRun, limits.shortRun, positions);
    return framesFromBits(bits, positions);
}

template <class T>
ChannelDecode decodeLtcChannel(std::span<const T> samples, int sampleRate, float fileFrameRate) {
    ChannelDecode out;
    if (sampleRate < 1) {
        out.status = ChannelStatus::InvalidSampleRate;
        return out;
    }
    out.limits = sliceLimits(sampleRate, guessLtcFrameRate(fileFrameRate));
    BitPositions positions;
    out.bitText = audioDataToByte(samples, out.limits.longRun, out.limits.shortRun, positions);
    const std::string_view bits = out.bitText;
    const std::size_t syncLen = g_kSyncKey.size();

    // The first frame that a sync word closes 64 bits later. Without one, a lone sync word still
    // gets its following bits read (and the missing second sync word reported); several sync
    // words that never frame a whole frame are not LTC, or too damaged to trust.
    const std::size_t first = bits.find(g_kSyncKey);
    if (first == std::string_view::npos) return out;
    std::size_t frameSync = std::string_view::npos;
    bool severalSyncs = false;
    for (std::size_t q = first;;) {
        const std::size_t next = bits.find(g_kSyncKey, q + syncLen);
        if (next == std::string_view::npos) break;
        severalSyncs = true;
        if (next == q + kFrameBits) {
            frameSync = q;
            break;
        }
        q = next;
    }
    if (frameSync == std::string_view::npos) {
        if (severalSyncs) return out;
        frameSync = first;
    }
    const std::size_t i0 = frameSync + syncLen;

    // Rate from the distance between the starts of successive frames.
    double spacingSum = 0;
    int spacingCount = 0;
    for (std::size_t cur = i0; cur + syncLen <= bits.size();) {
        const std::size_t q = bits.find(g_kSyncKey, cur);
        if (q == std::string_view::npos) break;
        const std::size_t nxt = q + syncLen;
        if (nxt >= bits.size()) break;  // a sync word that ends the text measures nothing
        const float fps = static_cast<float>(sampleRate) *
                          (1.0f / static_cast<float>(positions[nxt] - positions[cur]));
        if (fps >= kMinSpacingFps) {
            spacingSum += fps;
            ++spacingCount;
        }
        cur = nxt;
    }

    // Only a lone sync word can fail here, because a framed one has at least 80 bits after it. The
    // test must come before positions[i0], which needs one more bit to exist.
    if (bits.size() - i0 < static_cast<std::size_t>(kFrameDataBits)) {
        out.status = ChannelStatus::TooFewBits;
        return out;
    }
    out.frameBit = i0;
    out.frameSample = positions[i0];
    out.fieldError = getAudioTCAndAudioUbits(bits.substr(i0, kFrameDataBits), out.tc, out.ubits,
                                             out.isDF);
    if (!out.fieldError) {
        out.status = ChannelStatus::FieldOutOfRange;
        return out;
    }
    // Reached, for example, after a lone sync word or when the closing sync word is the last thing
    // in the text; tc and ubits are already filled by then.
    if (spacingCount == 0) {
        out.status = ChannelStatus::NoSpacing;
        return out;
    }
    float m = static_cast<float>(spacingSum / spacingCount);
    // Set before the test so that a refused rate can still be reported.
    out.measuredFps = m;
    if (m < kMinLtcFps) {
        out.status = ChannelStatus::RateTooLow;
        return out;
    }
    if (out.isDF) {
        if (m > 23.5f && m < 24.0f) m = 23.98f;
        else if (m > 29.5f && m < 30.0f) m = 29.97f;
    }
    // The snapped rate also feeds the offset below. frameSample 9600 at 48000 Hz and 25 fps gives
    // -5; a part frame is cut off, so 9599 gives -4.
    out.measuredFps = m;
    // Whole frames at the measured rate: the guessed bit period only tunes the slicer, and
    // counting in it would move 30 fps LTC of an audio file by 25 fps frames.
    out.offsetFrame = -static_cast<int>(static_cast<double>(out.frameSample) * m / sampleRate);
    out.status = ChannelStatus::Decoded;
    return out;
}

// The templates are defined in this source file, so callers can link only against the sample types
// listed below.
#define SYNC_LTC_INSTANTIATE(T)                                                                  \
    template std::string audioDataToByte<T>(std::span<const T>, int, int, BitPositions&);       \
    template std::vector<LtcFrame> decodeLtcFrames<T>(std::span<const T>, int, float);          \
    template ChannelDecode decodeLtcChannel<T>(std::span<const T>, int, float);

SYNC_LTC_INSTANTIATE(std::int16_t)
SYNC_LTC_INSTANTIATE(std::int32_t)
SYNC_LTC_INSTANTIATE(float)

#undef SYNC_LTC_INSTANTIATE

}  // namespace sync_ltc
