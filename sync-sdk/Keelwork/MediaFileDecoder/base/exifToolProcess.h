// Running ExifTool as a child process and collecting its "-json" answer.
//
// The program is always started from an absolute path with an argument vector (no shell),
// and the media path is made absolute first, so a file name starting with "-" can never be
// read as an option. Every run is bounded in time and output; a child that overruns is
// killed and reaped, so no zombie is left behind. A child never outlives the host: it gets
// a parent-death signal, and a watcher process ends a stay-open child once its command socket
// has no writer left (ExifTool itself waits for more input at the end of it).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
// answered one after another. A child that timed out or overran is killed and reaped, and the
// next query starts a new one; a child that died before or while answering is replaced and
// asked again once. shutdown() (and the destructor) ends the child cleanly.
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
    std::atomic<pid_t> pid_{-1};  // read without the lock by childPid()
    pid_t watcher_ = -1;           // the child's watcher, if one runs
    int toChild_ = -1;    // the child's standard input (argument lines)
    int fromChild_ = -1;  // the child's standard output
    std::uint64_t sequence_ = 0;
};

// Stay-open sessions for several threads at once: a query takes an idle session, starts a new
// one while fewer than maxSessions exist, or waits for one to come back. So a slow file holds
// up only its own session, and no more children run than threads ask at the same time.
// shutdown() (and the destructor) ends every session, after the query it is answering; a
// later query starts new ones.
class SessionPool {
public:
    SessionPool(std::filesystem::path exe, std::size_t maxSessions, Limits limits = {});
    ~SessionPool();
    SessionPool(const SessionPool&) = delete;
    SessionPool& operator=(const SessionPool&) = delete;

    Answer query(const std::string& mediaPath);
    void shutdown();

    // Process ids of the running children (for tests).
    std::vector<pid_t> childPids() const;

private:
    const std::filesystem::path exe_;
    const Limits limits_;
    const std::size_t maxSessions_;
    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::shared_ptr<Session>> sessions_;  // every session of this generation
    std::vector<std::shared_ptr<Session>> idle_;
    std::uint64_t generation_ = 0;  // counts shutdowns
};

}  // namespace exiftool
