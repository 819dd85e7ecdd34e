#include "MediaFileDecoder/base/exifToolProcess.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <future>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/fileDescriptor.h"

extern char** environ;

namespace exiftool {
namespace {

using Clock = std::chrono::steady_clock;

using file_descriptor::aboveStandardStreams;
using file_descriptor::Fd;

struct Child {
    pid_t pid = -1;
    pid_t watcher = -1;  // the watcher of a stay-open child, -1 when none runs
    Fd input;   // our end of the child's standard input (a socket, so writes never raise SIGPIPE)
    Fd output;  // our end of the child's standard output
};

// ExifTool keeps polling its command input at the end of it (and after a read error), so a
// stay-open child whose host is gone would wait for ever. The watcher, a small process of its
// own, treats the end of the command socket (no writer left: the host ended or closed it) as
// the end: after a grace for a child that is ending anyway, it ends the child's process
// group, which also reaches an ExifTool started by a wrapper. It ends itself (and what is left
// of the group) when the child ends, and holds nothing but the child's end of the socket and a
// handle on the child.
// Returns its pid, -1 when it could not start (the parent-death signal still holds).
pid_t startWatcher(pid_t target, int commandSocket) {
    Fd handle(static_cast<int>(::syscall(SYS_pidfd_open, target, 0)));
    if (handle.get() < 0) return -1;
    const pid_t watcher = ::fork();
    if (watcher != 0) return watcher;
    // Only async-signal-safe calls from here on.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(signal, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int command = aboveStandardStreams(commandSocket);
    const int child = aboveStandardStreams(handle.get());
    if (command < 0 || child < 0 || ::dup2(command, 0) < 0 || ::dup2(child, 1) < 0) ::_exit(1);
    ::close_range(2, ~0U, 0);
    ::prctl(PR_SET_NAME, "exiftool-watch");
    pollfd watched[2] = {{0, POLLRDHUP, 0}, {1, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ::_exit(1);
        }
        if (watched[0].revents != 0) break;  // the host's end is gone
        if (watched[1].revents != 0) {
            // The child ended. A dying host's thread that started it can send the child its
            // parent-death signal before the host's descriptors close, so this can come first
            // when the host is gone too: whatever a wrapper left in the group goes with it.
            ::kill(-target, SIGKILL);
            ::_exit(0);
        }
    }
    pollfd ended{1, POLLIN, 0};
    while (::poll(&ended, 1, 2000) < 0 && errno == EINTR) {
    }
    ::kill(-target, SIGKILL);
    ::_exit(0);
}

// Starts exe with args (args[0] is the program name). Our descriptors are close-on-exec, so
// children started by other threads at the same time do not inherit them. The child ends with
// the thread that started it (parent-death signal); a child with a command socket also gets a
// watcher.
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
    } else {
        inChild = Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    Fd errors(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    int report[2];  // the child's exec error, if exec fails
    if (inChild.get() < 0 || errors.get() < 0 || ::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    Fd reportRead(report[0]);
    Fd reportWrite(report[1]);

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    Child child;
    child.pid = ::fork();
    if (child.pid < 0) return std::nullopt;
    if (child.pid == 0) {
        // Only async-signal-safe calls from here to exec.
        int error = 0;
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        // A group of its own, which the watcher can end as a whole.
        if (withInput && ::setpgid(0, 0) != 0) ::_exit(127);
        const int in = aboveStandardStreams(inChild.get());
        const int outFd = aboveStandardStreams(outWrite.get());
        const int errFd = aboveStandardStreams(errors.get());
        const int reportFd = aboveStandardStreams(reportWrite.get());
        // The child starts with no blocked signals and a default SIGPIPE, whatever the host set.
        sigset_t none;
        sigemptyset(&none);
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        if (in < 0 || outFd < 0 || errFd < 0 || reportFd < 0 || ::dup2(in, STDIN_FILENO) < 0 ||
            ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0 ||
            ::sigaction(SIGPIPE, &defaultAction, nullptr) != 0 || ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0 ||
            // Nothing but the three streams reaches the program, whatever the host left open
            // without close-on-exec (the engine log, say).
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            error = errno;
        } else {
            ::execve(exe.c_str(), argv.data(), environ);
            error = errno;
        }
        [[maybe_unused]] auto written = ::write(reportFd, &error, sizeof error);
        ::_exit(127);
    }
    reportWrite.reset();
    int error = 0;
    ssize_t n;
    while ((n = ::read(reportRead.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n != 0) {  // exec failed (or the report broke): the child is gone or about to be
        while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    if (withInput) child.watcher = startWatcher(child.pid, inChild.get());
    child.input = std::move(inOurs);
    child.output = std::move(outRead);
    return child;
}

// Starts every long-lived child on one thread that lasts as long as the process: the
// parent-death signal follows the thread that forked, and import workers come and go.
class Launcher {
public:
    static Launcher& instance() {
        static std::mutex mutex;
        static Launcher* launcher = nullptr;
        static pid_t owner = -1;
        std::lock_guard lock(mutex);
        // Never destroyed: the thread must outlive every session. A forked copy of the host
        // has no such thread and gets its own.
        if (launcher == nullptr || owner != ::getpid()) {
            launcher = new Launcher;
            owner = ::getpid();
        }
        return *launcher;
    }

    std::optional<Child> spawn(const std::filesystem::path& exe, const std::vector<std::string>& args) {
        std::packaged_task<std::optional<Child>()> task([&] { return exiftool::spawn(exe, args, true); });
        auto result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        return result.get();
    }

private:
    Launcher() { std::thread([this] { run(); }).detach(); }

    [[noreturn]] void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<std::optional<Child>()>> tasks_;
};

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

// An argument line of the stay-open protocol cannot carry a line break, and ExifTool trims
// white space at the start of a line (some versions also at its end): such a path goes to
// ExifTool as a program argument instead, which it reads whole.
bool fitsOnArgumentLine(const std::string& path) {
    static constexpr const char* kWhiteSpace = " \t\n\v\f\r";
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return false;
    return std::strchr(kWhiteSpace, path.front()) == nullptr && std::strchr(kWhiteSpace, path.back()) == nullptr;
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

pid_t Session::childPid() const { return pid_; }

bool Session::startLocked() {
    auto child = Launcher::instance().spawn(exe_, {exe_.string(), "-stay_open", "True", "-@", "-"});
    if (!child) return false;
    pid_ = child->pid;
    watcher_ = child->watcher;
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
    // The watcher ends as soon as the child has.
    if (watcher_ > 0) reap(watcher_, Clock::now() + std::chrono::seconds(3));
    watcher_ = -1;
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
    // A child that ended (killed from outside, crashed) before or while it had this file is
    // replaced and asked again, once: a file that ends every child it meets costs two children.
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
                continue;
        }
    }
    return answer;
}

SessionPool::SessionPool(std::filesystem::path exe, std::size_t maxSessions, Limits limits)
    : exe_(std::move(exe)), limits_(limits), maxSessions_(std::max<std::size_t>(maxSessions, 1)) {}

SessionPool::~SessionPool() { shutdown(); }

Answer SessionPool::query(const std::string& mediaPath) {
    std::shared_ptr<Session> session;
    std::uint64_t generation = 0;
    {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [this] { return !idle_.empty() || sessions_.size() < maxSessions_; });
        if (!idle_.empty()) {
            session = std::move(idle_.back());
            idle_.pop_back();
        } else {
            session = std::make_shared<Session>(exe_, limits_);
            sessions_.push_back(session);
        }
        generation = generation_;
    }
    Answer answer = session->query(mediaPath);
    {
        std::lock_guard lock(mutex_);
        // A session taken out by shutdown() while it answered is not handed out again.
        if (generation == generation_) idle_.push_back(std::move(session));
    }
    returned_.notify_one();
    return answer;
}

void SessionPool::shutdown() {
    std::vector<std::shared_ptr<Session>> ending;
    {
        std::lock_guard lock(mutex_);
        ending = std::move(sessions_);
        sessions_.clear();
        idle_.clear();
        ++generation_;
    }
    returned_.notify_all();
    // Each waits for its query in flight, if any, which its time limit bounds.
    for (const auto& session : ending) session->shutdown();
}

std::vector<pid_t> SessionPool::childPids() const {
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        sessions = sessions_;
    }
    std::vector<pid_t> pids;
    for (const auto& session : sessions)
        if (const pid_t pid = session->childPid(); pid > 0) pids.push_back(pid);
    return pids;
}

}  // namespace exiftool
