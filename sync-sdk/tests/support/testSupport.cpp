/*
 * Gives tests their temporary folders, child processes, redirected input and file access.
 * ProcessTempFolder points TMPDIR at a folder of its own, so a default TempDir made later lands
 * inside it and goes with it. The classes undo in their destructors what they set up, and the two
 * folder classes remember the process that made them, so that a forked copy deletes nothing. The
 * working directory and stdin belong to the whole process, so their guards must be nested, not
 * overlapped.
 */
#include "support/testSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

// Handed to spawned programs, which thereby see the TMPDIR set by ProcessTempFolder.
extern char** environ;

namespace keelwork_test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) : owner_(::getpid()) {
    std::random_device rd;
    std::filesystem::create_directories(base);
    for (;;) {
        auto candidate = base / ("keelwork-test-" + std::to_string(rd()));
        // False means that the name is taken, so another is drawn. Other failures throw, so the
        // loop cannot spin on a base that cannot be written.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    if (::getpid() == owner_) removeTree(path_);
}

namespace {

// Names the temporary folder of the test process that made it, for the test processes it starts.
constexpr const char* kProcessTempFolder = "KEELWORK_TEST_TEMPORARY_FOLDER";

}  // namespace

ProcessTempFolder::ProcessTempFolder() : owner_(::getpid()) {
    // A test process started by another (a death test's fresh run, a child case) keeps the
    // environment it was given, and what it makes goes with its parent's folder: a child that
    // ends by _exit removes nothing, and parent and child find the same files.
    std::error_code error;
    if (const char* parents = std::getenv(kProcessTempFolder);
        parents != nullptr && std::filesystem::is_directory(parents, error)) {
        path_ = parents;
        // No process has the ID -1, so the destructor leaves the inherited folder to its owner.
        owner_ = -1;
        return;
    }
    const std::filesystem::path given = std::filesystem::temp_directory_path(error);
    std::string pattern = ((error ? std::filesystem::path("/tmp") : given) / "velmora-test-XXXXXX").string();
    // mkdtemp() replaces the X's inside pattern, which holds the real path from here on.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror(("cannot make the test's temporary folder " + pattern).c_str());
        std::exit(EXIT_FAILURE);
    }
    path_ = pattern;
    const std::filesystem::path runtime = path_ / "runtime";
    // Mode 0700 because XDG_RUNTIME_DIR is meant to be open to its user alone.
    if (::mkdir(runtime.c_str(), 0700) != 0) {
        std::perror(("cannot make the test's runtime folder " + runtime.string()).c_str());
        std::exit(EXIT_FAILURE);
    }
    ::setenv("TMPDIR", path_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv(kProcessTempFolder, path_.c_str(), 1);
}

ProcessTempFolder::~ProcessTempFolder() {
    if (::getpid() == owner_) removeTree(path_);
}

// Works in two passes, the second after repairing permissions, and reports no failure, so
// destructors can call it.
void removeTree(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::remove_all(folder, error);
    if (!error) return;
    // A folder without the owner's rights (a test of an unreadable place): give them back, then
    // remove again. Links are not followed.
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    error.clear();
    for (auto entry = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        // The rights are given back before increment() steps into the directory, which could not
        // be listed otherwise. Plain files need none, since deleting them depends on their
        // directory.
        if (!entry->is_symlink(ignored) && entry->is_directory(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(folder, ignored);
}

std::filesystem::path privateFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // Replaces the mode with exactly 0700, whatever the umask or an existing folder had.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}

// A pidfd keeps meaning this process even if its number is used again later. A pid of 0 or less
// gives -1.
HeldProcess::HeldProcess(int pid) : fd_(pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1) {}

HeldProcess::~HeldProcess() {
    if (fd_ >= 0) ::close(fd_);
}

bool HeldProcess::endsWithin(std::chrono::milliseconds limit) const {
    pollfd ended{fd_, POLLIN, 0};
    int ready = 0;
    // A pidfd becomes readable when its process ends. A signal restarts the wait with the full
    // limit. poll() skips a negative descriptor, so without a process the limit runs out and the
    // answer is false.
    while ((ready = ::poll(&ended, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

void HeldProcess::kill() const { ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0); }

WorkingFolder::WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    // The error code keeps a vanished folder from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

StdinFrom::StdinFrom(const std::filesystem::path& file) : saved_(::dup(STDIN_FILENO)) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << file;
    // The expectation above is not fatal, so a file that does not open leaves stdin as it was.
    if (fd < 0) return;
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
}

StdinFrom::~StdinFrom() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
}

// Runs a program found through PATH and collects stdout and stderr in one string. argv must name
// at least the program.
CommandResult runCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to close, or the read loop below would never see the end of the
    // output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        result.output = "cannot start " + argv[0];
        return result;
    }
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(fds[0], buf.data(), buf.size())) > 0) result.output.append(buf.data(), n);
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained; a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    // A death by signal is reported the shell's way: SIGKILL, 9, gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ffmpeg", "-y", "-v", "error", "-nostdin"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = runCommand(argv);
    // Marks the test as failed but lets it go on, so callers that need the file check the result.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.exitCode == 0;
}

std::string ffprobeEntry(const std::filesystem::path& file, const std::string& entry,
                         const std::string& streamSelector) {
    std::vector<std::string> argv{"ffprobe", "-v", "error"};
    if (!streamSelector.empty()) {
        argv.push_back("-select_streams");
        argv.push_back(streamSelector);
    }
    argv.insert(argv.end(), {"-show_entries", entry, "-of", "default=noprint_wrappers=1:nokey=1",
                             file.string()});
    // The exit code is not looked at, and error messages come back as text too, since runCommand()
    // merges both streams.
    auto out = runCommand(argv).output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces earlier content and keeps zero bytes. The folder must exist, and a failed write is not
// reported.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace keelwork_test
