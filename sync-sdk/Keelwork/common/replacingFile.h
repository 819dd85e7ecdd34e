// A file written beside its target and moved over it only once every byte is on disk, so an
// export that fails part way (full disk, quota, lost volume) leaves the file that was there
// before byte for byte, and no partial file behind.
#pragma once

#include <cstddef>
#include <string>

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
