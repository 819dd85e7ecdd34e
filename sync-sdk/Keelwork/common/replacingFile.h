// A file written beside its target and moved over it only once every byte is on disk, so an
// export that fails part way (full disk, quota, lost volume) leaves the file that was there
// before byte for byte, and no partial file behind.
#pragma once

#include <cstddef>
#include <string>

// The name of a hidden temporary that stands in for a file named name in the same folder: a dot,
// the start of name (at most kTemporaryStemBytes bytes, never cut inside a UTF-8 character) and
// tail. However long the name, the temporary's stays well inside the 255 bytes a name may hold.
inline constexpr std::size_t kTemporaryStemBytes = 40;
std::string HiddenTemporaryName(const std::string& name, const std::string& tail);

class ReplacingFile {
public:
    // Creates a hidden temporary file in the target's folder; see failed() and error().
    explicit ReplacingFile(const std::string& targetPath);
    // Removes the temporary file unless commit() moved it into place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Appends bytes; after the first failure every later call does nothing.
    void write(const void* data, std::size_t size);
    // Flushes to disk and renames over the target; false (and the temporary removed) on failure.
    bool commit();

    bool failed() const { return !_error.empty(); }
    // The reason of the first failure, e.g. "No space left on device"; empty while none.
    const std::string& error() const { return _error; }

private:
    void fail(const char* step);
    void discard() noexcept;

    std::string _target;
    std::string _temporary;
    std::string _error;
    int _fd = -1;
    bool _committed = false;
};
