/*
 * Gives each engine test its own directory, log file and lazily made engine, and builds the WAV
 * files and audio records they use. SetUp points the global logger at the test's log, which
 * logLines and logged read back, and TearDown restores it.
 */
#include "engineTestSupport.h"

#include <fstream>

#include "common/appPaths.h"

namespace engine_test {

void EngineTest::SetUp() {
    // Set before any engine exists, as the engine is made on first use.
    SetAppSupportPath(dir_.path().string());
    savedLog_ = Log::g_log;
    Log::g_log = keelwork_log::makeEngineLogger((dir_ / "engine.log").string());
}

void EngineTest::TearDown() {
    // The engine goes first, so that what it logs while ending still lands in this test's file.
    engine_.reset();
    Log::g_log = savedLog_;
}

SyncSDK& EngineTest::engine() {
    if (!engine_) engine_ = std::make_unique<SyncSDK>();
    return *engine_;
}

std::vector<std::string> EngineTest::logLines() {
    Log::flush();
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "engine.log");
    for (std::string line; std::getline(in, line);) {
        // "[date time] [tid:n] [level] message"
        const auto level = line.find("] [", line.find("[tid:"));
        // The + 3 steps over "] [" to find the end of the level. A line without this prefix is
        // kept whole.
        const auto start = level == std::string::npos ? std::string::npos : line.find("] ", level + 3);
        lines.push_back(start == std::string::npos ? line : line.substr(start + 2));
    }
    return lines;
}

bool EngineTest::logged(const std::string& text) {
    for (const auto& line : logLines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

fs::path EngineTest::wav(const std::string& name) {
    if (wavTemplate_.empty()) {
        wavTemplate_ = dir_ / "template.wav";
        keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.1", "-c:a",
                               "pcm_s16le", wavTemplate_.string()});
    }
    const fs::path file = dir_ / name;
    // The name may contain folders, as in "batch/f0.wav".
    fs::create_directories(file.parent_path());
    fs::copy_file(wavTemplate_, file, fs::copy_options::overwrite_existing);
    return file;
}

std::shared_ptr<MediaFileInfo> audioRecord(const std::string& path, const std::string& device,
                                           const std::string& date, const std::string& audioTC) {
    auto record = std::make_shared<MediaFileInfo>();
    record->sourceURL = path;
    record->file = fs::path(path).filename().string();
    record->fileType = MediaFileType::Audio;
    record->uniqueDeviceID = device;
    record->originalCreationDate = date;
    AudioTrack track;
    track.codecName = "pcm_s24le";
    track.sampleRate = 48000;
    track.bitDepth = 24;
    track.channelCount = 1;
    record->audioTracks.push_back(track);
    // User bits and rate are filled only along with a time code.
    if (!audioTC.empty()) {
        record->timeCode.audioTC = audioTC;
        record->timeCode.audioUbits = "00000000";
        record->timeCode.audioTcFPS = 25.0f;
    }
    return record;
}

}  // namespace engine_test
