// Reads a media file line by line ("\n" ends a line and is dropped) within a byte budget, so
// that a file without line breaks (binary audio or video) is never pulled whole into memory.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

class LineReader {
public:
    LineReader(std::istream& in, std::size_t byteBudget) : in_(in), budget_(byteBudget) {}

    // The next line; false at the end of the stream or once the budget is spent (a line cut
    // by the budget is not returned).
    bool next(std::string& line);

    // Every byte of the stream has been handed out (not stopped early by the caller or the budget).
    bool reachedEnd() const { return in_.eof() && offset_ >= buffer_.size(); }

private:
    bool fill();

    std::istream& in_;
    std::size_t budget_;
    std::string buffer_;
    std::size_t offset_ = 0;    // start of the next line in buffer_
    std::size_t searched_ = 0;  // buffer_ holds no "\n" between offset_ and here
    bool ended_ = false;
};
