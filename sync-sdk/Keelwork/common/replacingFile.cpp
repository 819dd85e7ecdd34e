/*
 * Collects output in a hidden temporary next to the target and puts it in place with one rename,
 * which needs both names on the same volume. The constructor opens the temporary, write() appends
 * to it, and commit() flushes, closes and renames. The first error text is the state that ties
 * them together: once it is set, the remaining steps are skipped. Success, failure and destruction
 * all end in discard(), which also drops the registration with export_pieces.
 */
#include "common/replacingFile.h"

#include "common/exportPieces.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kNameTries = 16;

// Six random bytes become 12 hex digits. If getrandom fails, the bytes not yet filled stay zero;
// O_EXCL in the constructor still refuses a name that is taken.
std::string randomSuffix() {
    unsigned char bytes[6] = {};
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

}  // namespace

std::string HiddenTemporaryName(const std::string& name, const std::string& tail) {
    // If a two-byte character occupies bytes 39 and 40, the cut at 40 would split it; byte 40 is a
    // continuation byte (10xxxxxx), so the stem shrinks to 39.
    std::size_t stem = std::min(name.size(), kTemporaryStemBytes);
    while (stem > 0 && stem < name.size() && (static_cast<unsigned char>(name[stem]) & 0xC0) == 0x80) --stem;
    return "." + name.substr(0, stem) + tail;
}

ReplacingFile::ReplacingFile(const std::string& targetPath) : _target(targetPath) {
    const auto slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    if (name.empty()) {
        _error = "no file name";
        return;
    }
    // A new file takes the usual mode (0666 less the umask); a replaced one keeps its own.
    struct stat existing {};
    const bool replaces = ::stat(targetPath.c_str(), &existing) == 0;
    // Registered as it is made: a process that must end before the commit takes it away.
    for (int attempt = 0; attempt < kNameTries && _fd < 0; ++attempt) {
        _temporary = folder + HiddenTemporaryName(name, "." + randomSuffix() + ".part");
        const bool made = export_pieces::make(false, _temporary, [this](std::string& path) {
            _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return _fd >= 0;
        });
        // Only a name that is already taken is worth another suffix.
        if (!made && errno != EEXIST) break;
    }
    if (_fd < 0) {
        fail("create");
        _temporary.clear();
        return;
    }
    // The umask has already narrowed the mode given to open, so the old file's permission bits are
    // set explicitly.
    if (replaces && S_ISREG(existing.st_mode)) ::fchmod(_fd, existing.st_mode & 07777);
}

ReplacingFile::~ReplacingFile() { discard(); }

// Reads errno, so it has to run directly after the call that failed.
void ReplacingFile::fail(const char* step) {
    if (_error.empty()) _error = std::string(step) + ": " + std::strerror(errno);
}

void ReplacingFile::discard() noexcept {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    if (!_temporary.empty()) {
        if (!_committed) ::unlink(_temporary.c_str());
        export_pieces::forget(_temporary);
    }
    _temporary.clear();
}

void ReplacingFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0 && !failed()) {
        const ssize_t written = ::write(_fd, bytes, size);
        if (written < 0) {
            // Interrupted by a signal before anything was written, so the same bytes are tried
            // again.
            if (errno == EINTR) continue;
            fail("write");
        } else if (written == 0) {
            // A write of zero bytes sets no errno; EIO gives the error a text and ends the loop.
            errno = EIO;
            fail("write");
        } else {
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }
}

bool ReplacingFile::commit() {
    if (!failed() && ::fsync(_fd) != 0) fail("flush");
    if (!failed()) {
        const int fd = _fd;
        // Cleared before close, so that discard() cannot close the same descriptor again when
        // close reports an error.
        _fd = -1;
        if (::close(fd) != 0) fail("close");
    }
    // Comes after the fsync, so the target's name never points at data that has not been flushed.
    if (!failed() && std::rename(_temporary.c_str(), _target.c_str()) != 0) fail("rename");
    _committed = !failed();
    discard();
    return _committed;
}
