#include "instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/fileDescriptor.h"

namespace {

using file_descriptor::Fd;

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

// The lock file's mode: the owner's alone, and sticky, so that no clean-up ages it away.
constexpr mode_t kLockMode = S_ISVTX | S_IRUSR | S_IWUSR;

std::string mode_text(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

}  // namespace

InstanceLock::InstanceLock(std::string folder, std::string name) : _folder(std::move(folder)), _name(std::move(name)) {}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Claim InstanceLock::unavailable(std::string why)
{
    _failure = std::move(why);
    return Claim::Unavailable;
}

InstanceLock::Claim InstanceLock::claim()
{
    if (held())
        return Claim::Taken;
    _failure.clear();
    // The folder is checked as opened, and the file made in that very folder: a folder renamed
    // or replaced in between changes nothing. No symbolic link is followed, to either.
    const Fd folder(::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return unavailable(std::string("the folder cannot be opened: ") + std::strerror(errno));
    struct stat info = {};
    if (::fstat(folder.get(), &info) != 0)
        return unavailable(std::string("the folder cannot be read: ") + std::strerror(errno));
    if (info.st_uid != ::geteuid())
        return unavailable("the folder belongs to another account (user id " + std::to_string(info.st_uid) + ")");
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return unavailable("other accounts may enter the folder (mode " + mode_text(info.st_mode) + ")");

    // Close-on-exec: a program this one starts never holds the lock.
    Fd file(::openat(folder.get(), _name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockMode));
    if (file.get() < 0)
        return unavailable(std::string("the file cannot be opened: ") + std::strerror(errno));
    if (::fstat(file.get(), &info) != 0)
        return unavailable(std::string("the file cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return unavailable("it is not a regular file");
    if (info.st_uid != ::geteuid())
        return unavailable("the file belongs to another account (user id " + std::to_string(info.st_uid) + ")");
    // Opened while a standard stream was closed, the file would take its number, and what the
    // process prints would land in it.
    if (const int lifted = file_descriptor::aboveStandardStreams(file.get()); lifted != file.get()) {
        if (lifted < 0)
            return unavailable(std::string("no descriptor is free: ") + std::strerror(errno));
        file = Fd(lifted);
    }
    // A file made before the sticky bit was set, or changed since. Should the mode not take,
    // the guard still works; only a clean-up could then remove the file under this instance.
    if ((info.st_mode & 07777) != kLockMode)
        (void)::fchmod(file.get(), kLockMode);

    struct flock lock = whole_file(F_WRLCK);
    if (::fcntl(file.get(), F_OFD_SETLK, &lock) != 0) {
        const int failure = errno;
        if (failure == EAGAIN || failure == EACCES)
            return Claim::HeldElsewhere;
        return unavailable(std::string("the file cannot be locked: ") + std::strerror(failure));
    }
    _fd = file.release();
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
    const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0)
        return false;
    struct flock probe = whole_file(F_WRLCK);
    return ::fcntl(file.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}
