// A lock that another account holds: what any account can do to a file of a folder that every
// account may write to. Header only.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace velmora_test {

inline constexpr uid_t kNobody = 65534;

// Another process holds a POSIX record lock (lockf) on path, made with mode 0666: a process of
// another account (nobody) when the caller runs as root, else of the caller's own. It lets go
// when the object goes.
class ForeignLock {
public:
    explicit ForeignLock(const std::filesystem::path& path)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(_release) != 0)
            return;
        _child = ::fork();
        if (_child == 0) {
            // Only system calls here: the caller may have threads.
            ::close(ready[0]);
            ::close(_release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
            bool held = fd >= 0 && ::fchmod(fd, 0666) == 0;
            if (held && ::geteuid() == 0)
                held = ::fchown(fd, kNobody, kNobody) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
            held = held && ::lockf(fd, F_TLOCK, 0) == 0;
            const char answer = held ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &answer, 1);
            char byte;
            [[maybe_unused]] const ssize_t ended = ::read(_release[0], &byte, 1);  // until the parent closes it
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(_release[0]);
        char answer = 'n';
        _held = _child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~ForeignLock()
    {
        ::close(_release[1]);
        if (_child > 0)
            ::waitpid(_child, nullptr, 0);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

    bool held() const { return _held; }

private:
    int _release[2] = {-1, -1};
    pid_t _child = -1;
    bool _held = false;
};

}  // namespace velmora_test
