// Helpers shared by the engine tests: scratch folders and media made on the fly.
#pragma once

#include <chrono>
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

// A process that is not our child, held by a pidfd taken while it is known to run: once it has
// ended and its parent reaped it, its number may already belong to another process.
class HeldProcess {
public:
    explicit HeldProcess(int pid);
    ~HeldProcess();
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;

    bool held() const { return fd_ >= 0; }
    // Whether it ends within limit (0: whether it has ended).
    bool endsWithin(std::chrono::milliseconds limit) const;
    void kill() const;

private:
    int fd_;
};

// Makes folder the working folder for its lifetime (relative paths resolve there).
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// Standard input reads the given file for the object's lifetime.
class StdinFrom {
public:
    explicit StdinFrom(const std::filesystem::path& file);
    ~StdinFrom();
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

private:
    int saved_ = -1;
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
