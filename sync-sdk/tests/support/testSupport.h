// Helpers shared by the engine tests: scratch folders and media made on the fly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace keelwork_test {

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct CommandResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program with an argument vector (no shell) and collects its output.
CommandResult runCommand(const std::vector<std::string>& argv);

// Runs the ffmpeg command line with "-y -v error -nostdin" before the given arguments;
// fails the current test (and returns false) when ffmpeg reports an error.
bool ffmpeg(const std::vector<std::string>& args);

// The ffprobe value of one entry, e.g. ffprobeEntry(f, "format=duration").
std::string ffprobeEntry(const std::filesystem::path& file, const std::string& entry,
                         const std::string& streamSelector = "");

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace keelwork_test
