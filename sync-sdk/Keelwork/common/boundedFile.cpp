/*
 * Opens the file at its end to learn the size once, then checks each read against that size before
 * touching the stream.
 */
#include "common/boundedFile.h"

namespace sync_timecode {

BoundedFile::BoundedFile(const std::string& path) : in_(path, std::ios::binary | std::ios::ate) {
    if (!in_.is_open()) return;
    const auto end = in_.tellg();
    if (end < 0) return;
    size_ = static_cast<std::uint64_t>(static_cast<std::streamoff>(end));
    usable_ = true;
}

bool BoundedFile::read(std::uint64_t offset, void* buffer, std::size_t count) {
    if (!contains(offset, count)) return false;
    // Clears the failure bits an earlier read may have left, which would make this read fail too.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<bool>(in_);
}

}  // namespace sync_timecode
