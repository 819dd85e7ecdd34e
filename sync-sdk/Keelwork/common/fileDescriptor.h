// An open file descriptor owned by one object, closed when it goes, and the move of a new
// descriptor above the standard streams. Header only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace file_descriptor {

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

// A descriptor for fd above the standard streams: fd itself when it is, else a close-on-exec
// duplicate (-1 when none could be made), fd staying open. When the process was started with one
// of them closed, a new descriptor can be 0, 1 or 2, and what is printed, or the next dup2 onto
// that number, would land in it. Async-signal-safe.
inline int aboveStandardStreams(int fd) { return fd > STDERR_FILENO ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

}  // namespace file_descriptor
