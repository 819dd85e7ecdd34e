// Running ExifTool as a child process and collecting its "-json" answer.
//
// The program is always started from an absolute path with an argument vector (no shell),
// and the media path is made absolute first, so a file name starting with "-" can never be
// read as an option. Every run is bounded in time and output; a child that overruns is
// killed and reaped, so no zombie is left behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <sys/types.h>

namespace exiftool {

struct Limits {
    std::chrono::milliseconds timeout{30000};  // per file
    std::size_t maxOutput = 64u << 20;         // bytes of JSON per file
};

enum class Status {
    Ok,           // the child answered (the text may still be empty)
    StartFailed,  // the program could not be started
    TimedOut,     // no complete answer within Limits::timeout; the child was killed
    TooLarge,     // the answer passed Limits::maxOutput; the child was killed
    IoError,      // reading from or writing to the child failed
};

struct Answer {
    Status status = Status::StartFailed;
    std::string json;  // standard output of ExifTool for the file
};

// ExifTool as shipped beside the program (the bundle layouts "../Resources/exiftool/exiftool"
// and "exiftool/exiftool" relative to the executable's folder), then the system install.
// The working directory is never searched: the folder a user starts from must not pick the
// program that runs. Returns an empty optional when no candidate is an executable file.
std::optional<std::filesystem::path> findExecutable(const std::filesystem::path& executableDir);

// The folder of the running program (from /proc/self/exe); empty when it cannot be read.
std::filesystem::path executableDir();

// The media path as ExifTool receives it: absolute, so that it never starts with "-".
std::string absoluteMediaPath(const std::string& mediaPath);

// One child per call: `exe -json <absolute media path>`.
Answer runOnce(const std::filesystem::path& exe, const std::string& mediaPath, const Limits& limits = {});

// One long-lived `exe -stay_open True -@ -` that answers the same "-json" query as runOnce.
// query() is safe to call from several threads: one mutex guards the process, so queries are
// answered one after another. A child that died, timed out or overran is reaped and a new one
// is started by the next query. shutdown() (and the destructor) ends the child cleanly.
class Session {
public:
    explicit Session(std::filesystem::path exe, Limits limits = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Answer query(const std::string& mediaPath);
    void shutdown();

    // Process id of the running child, -1 when none (for tests).
    pid_t childPid() const;

private:
    bool startLocked();
    void stopLocked(bool graceful);

    const std::filesystem::path exe_;
    const Limits limits_;
    mutable std::mutex mutex_;
    pid_t pid_ = -1;
    int toChild_ = -1;    // the child's standard input (argument lines)
    int fromChild_ = -1;  // the child's standard output
    std::uint64_t sequence_ = 0;
};

}  // namespace exiftool
