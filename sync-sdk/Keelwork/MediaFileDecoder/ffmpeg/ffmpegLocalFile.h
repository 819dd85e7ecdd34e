// FFmpeg opens media as local files only. A path is never read as a protocol ("pipe:0.mov" is a
// file in the working folder, not standard input): FFmpeg gets "file:" and the absolute path,
// and may use no protocol but "file", also for anything the container refers to.
#pragma once

#include <string>

#include "MediaFileDecoder/ffmpeg/ffmpegHandles.h"

namespace ffmpeg_local {

// avformat_open_input on the file at path, with the protocols limited to "file"; options may
// be null. Only a regular file is opened: a directory, FIFO, socket or device (whose open could
// wait for ever) gives AVERROR(EINVAL). Returns FFmpeg's code; input holds the context on success.
int openInput(ffmpeg_handles::InputPtr& input, const std::string& path, AVDictionary** options = nullptr);

// avio_open2 for writing the file at path, with the protocols limited to "file".
int openOutput(AVIOContext** io, const std::string& path);

}  // namespace ffmpeg_local
