#include "instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// The whole file, as one write lock. Open file description locks need l_pid 0.
struct flock whole_file(short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

}  // namespace

InstanceLock::InstanceLock(std::string path) : _path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Claim InstanceLock::claim()
{
    if (held())
        return Claim::Taken;
    // Close-on-exec: a program this one starts never holds the lock. No symbolic link is
    // followed: the lock is on a file of the temporary folder itself.
    const int fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Claim::Unavailable;
    struct flock lock = whole_file(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int failure = errno;
        ::close(fd);
        return failure == EAGAIN || failure == EACCES ? Claim::HeldElsewhere : Claim::Unavailable;
    }
    _fd = fd;
    return Claim::Taken;
}

void InstanceLock::release()
{
    if (!held())
        return;
    struct flock unlock = whole_file(F_UNLCK);
    ::fcntl(_fd, F_OFD_SETLK, &unlock);
    ::close(_fd);
    _fd = -1;
}

bool InstanceLock::is_held(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock probe = whole_file(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}
