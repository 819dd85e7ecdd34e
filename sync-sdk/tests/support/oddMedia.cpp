/*
 * Writes ordinary and extreme media for export tests and returns their paths. le() and chunk()
 * build RIFF pieces as byte strings, writeWave() joins them into a file, and writeOddShoot() uses
 * it for the recorders and ffmpeg for the movies. The target folder must already exist.
 */
#include "support/oddMedia.h"

#include "support/testSupport.h"

namespace keelwork_test {

namespace {

// Least significant byte first, as RIFF stores numbers; higher bits beyond the given byte count
// are dropped.
std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string chunk(const std::string& id, const std::string& body) { return id + le(body.size(), 4) + body; }

// 1,728,000,000 samples, which starts a 48 kHz recorder at 10:00:00:00 like the camera.
constexpr std::uint64_t kTenHoursAt48k = 48000ULL * 36000;

}  // namespace

void writeWave(const std::filesystem::path& file, std::uint32_t sampleRate, std::uint16_t channels,
               std::uint16_t bits, std::uint32_t frames, std::optional<std::uint64_t> timeReference) {
    // Bits round up to whole bytes: 2 channels of 16 bits take 4 bytes a frame.
    const std::uint64_t blockAlign = std::uint64_t{channels} * ((bits + 7) / 8);
    std::string chunks;
    if (timeReference) {
        // The fixed part of a bext chunk: the description comes first, and the 64-bit sample count
        // since midnight sits at offset 338.
        std::string bext(602, '\0');
        bext.replace(0, 17, "sSPEED=025.000-ND");
        bext.replace(338, 8, le(*timeReference, 8));
        chunks += chunk("bext", bext);
    }
    chunks += chunk("fmt ", le(1, 2) + le(channels, 2) + le(sampleRate, 4) + le(sampleRate * blockAlign, 4) +
                                le(blockAlign, 2) + le(bits, 2));
    chunks += chunk("data", std::string(blockAlign * frames, '\0'));
    // The RIFF size counts "WAVE" and the chunks, not its own 8-byte header.
    writeFile(file, "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks);
}

OddShoot writeOddShoot(const std::filesystem::path& folder) {
    OddShoot shoot;
    const std::string camera = (folder / "A001.mov").string();
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=2", "-c:v", "mpeg4", "-timecode",
            "10:00:00:00", camera});
    const std::string recorder = (folder / "S001.wav").string();
    writeWave(recorder, 48000, 2, 16, 96000, kTenHoursAt48k);
    shoot.ordinary = {camera, recorder};

    const auto odd = [&](const std::string& name, const std::string& what) {
        const std::string path = (folder / name).string();
        shoot.odd[path] = what;
        return path;
    };
    writeWave(odd("R1HZ.wav", "1 Hz"), 1, 1, 16, 2, 36000);
    writeWave(odd("RHIGH.wav", "2^31-1 Hz"), 2147483647, 1, 16, 480, 2147483647ULL * 36000);
    writeWave(odd("R65535.wav", "65,535 channels"), 48000, 65535, 8, 1, kTenHoursAt48k);
    writeWave(odd("RTREF.wav", "time reference 2^63-1"), 48000, 2, 16, 4800, (1ULL << 63) - 1);
    // Only a subtitle stream: the probe finds neither picture nor sound.
    const std::filesystem::path subtitles = folder / "cue.srt";
    writeFile(subtitles, "1\n00:00:00,000 --> 00:00:01,000\ncue\n");
    ffmpeg({"-i", subtitles.string(), "-c:s", "mov_text", odd("NOTRACK.mov", "no track")});
    std::filesystem::remove(subtitles);
    return shoot;
}

}  // namespace keelwork_test
