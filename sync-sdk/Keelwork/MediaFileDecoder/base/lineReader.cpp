#include "MediaFileDecoder/base/lineReader.h"

#include <algorithm>

bool LineReader::fill() {
    if (budget_ == 0 || !in_) return false;
    char chunk[65536];
    in_.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, budget_)));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (got == 0) return false;
    budget_ -= got;
    buffer_.erase(0, offset_);
    searched_ -= offset_;
    offset_ = 0;
    buffer_.append(chunk, got);
    return true;
}

bool LineReader::next(std::string& line) {
    if (ended_) return false;
    for (;;) {
        const auto end = buffer_.find('\n', searched_);
        if (end != std::string::npos) {
            line.assign(buffer_, offset_, end - offset_);
            offset_ = searched_ = end + 1;
            return true;
        }
        searched_ = buffer_.size();  // a long line is searched once, not once per chunk
        if (!fill()) break;
    }
    ended_ = true;
    // The last line of a file need not end in "\n"; a line cut by the budget is dropped.
    if (offset_ < buffer_.size() && in_.eof()) {
        line.assign(buffer_, offset_, std::string::npos);
        offset_ = buffer_.size();
        return true;
    }
    return false;
}
