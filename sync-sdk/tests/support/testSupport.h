// Helpers shared by the engine tests: scratch folders and media made on the fly.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace keelwork_test {

// A fresh folder under the system temp folder, removed with everything in it on destruction by
// the process that made it (a forked child that ends leaves it to its parent).
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::filesystem::path& parent);  // in parent, made when missing
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    int owner_;
};

// The temporary folder of one test process: made in the temporary folder the process was given,
// it becomes the process's TMPDIR, and its "runtime" folder (mode 0700) the process's
// XDG_RUNTIME_DIR, for the process and everything it starts. Whatever the tests make in either
// (media, data homes, what a child that ends by _exit leaves) then goes when this object goes,
// in the process that made it: a forked child that ends leaves it to its parent, and a test
// process that another one started (a death test's fresh run, a child case) uses the folder of
// the one that started it and leaves it to that one. One per test program, made by its main
// before any test.
class ProcessTempFolder {
public:
    ProcessTempFolder();
    ~ProcessTempFolder();
    ProcessTempFolder(const ProcessTempFolder&) = delete;
    ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int owner_;
};

// Removes folder and everything in it, entering folders a test made unreadable or unwritable.
void removeTree(const std::filesystem::path& folder);

// Makes folder (and what is missing above it) a folder that only its owner may enter, as a
// session's runtime folder is; returns it.
std::filesystem::path privateFolder(const std::filesystem::path& folder);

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
