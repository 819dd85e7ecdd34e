// A binary file opened for random reads that never reads past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace sync_timecode {

class BoundedFile {
public:
    explicit BoundedFile(const std::string& path);

    // False when the file could not be opened or its size not learned.
    bool usable() const { return usable_; }
    std::uint64_t size() const { return size_; }

    // True when count bytes at offset lie inside the file.
    bool contains(std::uint64_t offset, std::size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }

    // False when the range passes the end or the read itself fails.
    bool read(std::uint64_t offset, void* buffer, std::size_t count);

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
    bool usable_ = false;
};

}  // namespace sync_timecode
