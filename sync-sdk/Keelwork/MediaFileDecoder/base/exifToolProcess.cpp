#include "MediaFileDecoder/base/exifToolProcess.h"

#include <cerrno>
#include <csignal>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace exiftool {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        // The child starts with no blocked signals and a default SIGPIPE, whatever the host set.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

struct Child {
    pid_t pid = -1;
    Fd input;   // our end of the child's standard input (a socket, so writes never raise SIGPIPE)
    Fd output;  // our end of the child's standard output
};

// Starts exe with args (args[0] is the program name). Our pipe ends are close-on-exec, so
// children started by other threads at the same time do not inherit them.
std::optional<Child> spawn(const std::filesystem::path& exe, const std::vector<std::string>& args,
                           bool withInput) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    Fd outRead(out[0]);
    Fd outWrite(out[1]);

    Fd inOurs;
    Fd inChild;
    if (withInput) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
        inOurs = Fd(pair[0]);
        inChild = Fd(pair[1]);
    }

    SpawnActions actions;
    if (withInput)
        posix_spawn_file_actions_adddup2(actions.get(), inChild.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    SpawnAttributes attributes;

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    Child child;
    if (::posix_spawn(&child.pid, exe.c_str(), actions.get(), attributes.get(), argv.data(), environ) != 0)
        return std::nullopt;
    child.input = std::move(inOurs);
    child.output = std::move(outRead);
    return child;
}

// Waits for the child until the deadline, then kills it; always reaps it.
void reap(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        if (r == 0 && Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void killAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 60000 ? 60000 : static_cast<int>(left);
}

enum class ReadEnd { Done, Eof, Timeout, TooLarge, Error };

// Appends the child's output to buffer until done(buffer) holds, the pipe ends, the deadline
// passes or the output grows beyond maxOutput.
template <typename DoneTest>
ReadEnd readUntil(int fd, std::string& buffer, Clock::time_point deadline, std::size_t maxOutput,
                  DoneTest done) {
    char chunk[65536];
    for (;;) {
        if (done(buffer)) return ReadEnd::Done;
        if (buffer.size() > maxOutput) return ReadEnd::TooLarge;
        int wait = millisecondsLeft(deadline);
        if (wait == 0) return ReadEnd::Timeout;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ReadEnd::Error;
        }
        if (ready == 0) continue;
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return ReadEnd::Error;
        }
        if (n == 0) return done(buffer) ? ReadEnd::Done : ReadEnd::Eof;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, std::string_view text, Clock::time_point deadline) {
    while (!text.empty()) {
        int wait = millisecondsLeft(deadline);
        if (wait == 0) return false;
        pollfd p{fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool isExecutableFile(const std::filesystem::path& candidate) {
    std::error_code ec;
    return std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0;
}

// An argument line of the stay-open protocol cannot carry a line break.
bool fitsOnArgumentLine(const std::string& path) {
    return path.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

std::filesystem::path executableDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.is_absolute()) return {};
    return exe.parent_path();
}

std::optional<std::filesystem::path> findExecutable(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> candidates;
    if (!dir.empty() && dir.is_absolute()) {
        candidates.push_back(dir / ".." / "Resources" / "exiftool" / "exiftool");
        candidates.push_back(dir / "exiftool" / "exiftool");
    }
    candidates.emplace_back("/usr/bin/exiftool");
    for (const auto& candidate : candidates)
        if (isExecutableFile(candidate)) return candidate.lexically_normal();
    return std::nullopt;
}

std::string absoluteMediaPath(const std::string& mediaPath) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(mediaPath, ec);
    return ec ? mediaPath : absolute.string();
}

Answer runOnce(const std::filesystem::path& exe, const std::string& mediaPath, const Limits& limits) {
    Answer answer;
    const auto deadline = Clock::now() + limits.timeout;
    auto child = spawn(exe, {exe.string(), "-json", absoluteMediaPath(mediaPath)}, false);
    if (!child) return answer;

    ReadEnd end = readUntil(child->output.get(), answer.json, deadline, limits.maxOutput,
                            [](const std::string&) { return false; });
    child->output.reset();
    switch (end) {
        case ReadEnd::Eof:
        case ReadEnd::Done:
            reap(child->pid, deadline);
            answer.status = Status::Ok;
            break;
        case ReadEnd::Timeout:
            killAndReap(child->pid);
            answer.status = Status::TimedOut;
            break;
        case ReadEnd::TooLarge:
            killAndReap(child->pid);
            answer.status = Status::TooLarge;
            break;
        case ReadEnd::Error:
            killAndReap(child->pid);
            answer.status = Status::IoError;
            break;
    }
    if (answer.status != Status::Ok) answer.json.clear();
    return answer;
}

Session::Session(std::filesystem::path exe, Limits limits) : exe_(std::move(exe)), limits_(limits) {}

Session::~Session() { shutdown(); }

pid_t Session::childPid() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

bool Session::startLocked() {
    auto child = spawn(exe_, {exe_.string(), "-stay_open", "True", "-@", "-"}, true);
    if (!child) return false;
    pid_ = child->pid;
    toChild_ = child->input.release();
    fromChild_ = child->output.release();
    return true;
}

void Session::stopLocked(bool graceful) {
    if (pid_ < 0) return;
    Fd input(toChild_);
    Fd output(fromChild_);
    toChild_ = fromChild_ = -1;
    if (graceful) {
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        writeAll(input.get(), "-stay_open\nFalse\n", deadline);
        input.reset();
        std::string rest;
        readUntil(output.get(), rest, deadline, limits_.maxOutput, [](const std::string&) { return false; });
        output.reset();
        reap(pid_, deadline);
    } else {
        killAndReap(pid_);
    }
    pid_ = -1;
}

void Session::shutdown() {
    std::lock_guard lock(mutex_);
    stopLocked(true);
}

Answer Session::query(const std::string& mediaPath) {
    const std::string path = absoluteMediaPath(mediaPath);
    if (!fitsOnArgumentLine(path)) return runOnce(exe_, path, limits_);

    std::lock_guard lock(mutex_);
    Answer answer;
    // A child that ended since the last query (killed from outside, crashed) is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pid_ < 0 && !startLocked()) {
            answer.status = Status::StartFailed;
            return answer;
        }
        const auto deadline = Clock::now() + limits_.timeout;
        const std::string number = std::to_string(++sequence_);
        if (!writeAll(toChild_, "-json\n" + path + "\n-execute" + number + "\n", deadline)) {
            stopLocked(false);
            answer.status = Status::IoError;
            continue;
        }
        const std::string marker = "{ready" + number + "}\n";
        std::string buffer;
        ReadEnd end = readUntil(fromChild_, buffer, deadline, limits_.maxOutput + marker.size(),
                                [&marker](const std::string& text) {
                                    if (text.size() < marker.size()) return false;
                                    if (text.compare(text.size() - marker.size(), marker.size(), marker) != 0)
                                        return false;
                                    return text.size() == marker.size() || text[text.size() - marker.size() - 1] == '\n';
                                });
        switch (end) {
            case ReadEnd::Done:
                buffer.resize(buffer.size() - marker.size());
                answer.status = Status::Ok;
                answer.json = std::move(buffer);
                return answer;
            case ReadEnd::Timeout:
                stopLocked(false);
                answer.status = Status::TimedOut;
                return answer;
            case ReadEnd::TooLarge:
                stopLocked(false);
                answer.status = Status::TooLarge;
                return answer;
            case ReadEnd::Eof:
            case ReadEnd::Error:
                stopLocked(false);
                answer.status = Status::IoError;
                // The child died while it had this file: do not feed the file to another one.
                return answer;
        }
    }
    return answer;
}

}  // namespace exiftool
