// Media that a timeline writer may not be able to represent, beside ordinary media, for the
// tests that check one such file never costs the rest of an export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace keelwork_test {

// A PCM WAVE file whose header says exactly what is given (any rate or channel count), with
// silent samples and, when timeReference is given, a bext chunk with a 25 fps SPEED line.
void writeWave(const std::filesystem::path& file, std::uint32_t sampleRate, std::uint16_t channels,
               std::uint16_t bits, std::uint32_t frames, std::optional<std::uint64_t> timeReference);

struct OddShoot {
    std::vector<std::string> ordinary;       // a camera and a recorder, both from 10:00:00:00
    std::map<std::string, std::string> odd;  // path -> what is odd about it
};

// Writes the shoot into folder: the ordinary pair, recorders at 1 Hz and at 2^31-1 Hz, one
// with 65,535 channels, one whose time reference is 2^63-1, and a movie with no picture or
// sound stream.
OddShoot writeOddShoot(const std::filesystem::path& folder);

}  // namespace keelwork_test
