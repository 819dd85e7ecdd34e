// Fixtures for the decoder tests: a captured engine log and media files made once per run.
#pragma once

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"
#include "support/testSupport.h"

namespace probe_test {

// Lines the engine logged since the last clear(), message text only.
std::string loggedLines();
void clearLog();

// Media made by the ffmpeg command line, each made once per test run on first use.
const std::filesystem::path& mediaFolder();
std::filesystem::path mediaFile(const std::string& name);

// ffprobe's view of a file: {"format": {...}, "streams": [...]}, side data included.
nlohmann::json ffprobeJson(const std::filesystem::path& file);

struct Probed {
    int32_t result = -1;
    std::shared_ptr<MediaFileInfo> info = std::make_shared<MediaFileInfo>();
};

Probed probe(const std::filesystem::path& file, MXFImportAudioType type = MXFImportAudioType::All,
             int32_t width = 360, int32_t height = 200);

// One canvas pixel as blue, green, red, alpha.
struct Pixel {
    int b, g, r, a;
};
Pixel pixelAt(const MediaFileInfo& info, int x, int y);

}  // namespace probe_test
