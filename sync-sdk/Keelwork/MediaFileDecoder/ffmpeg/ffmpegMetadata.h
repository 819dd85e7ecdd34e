// Timecode, frame rate, reel, scene, take and device identity hidden in the free-form tags of
// a container and its streams.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/define.h"

struct AVDictionary;

// A stream's tags as a map (a repeated key keeps its last value). On the way, a "timecode" tag
// replaces timeCode.fileTC, and so does the text after the first "=" of an "artist" tag.
// Called by the stream reading (probe step 8) for every video, audio and data stream in
// container order, so the last stream with a timecode tag wins.
std::map<std::string, std::string> getMatedata(const AVDictionary* tags, MediaFileInfo& info);

// Probe step 11: copies the container's tags (formatContext->metadata; null is fine) into
// mateData and dispatches the known keys. Runs after the stream reading and read_bwf, because
// it reads the BWF reading's isWave and the first audio track's sample rate, and after
// ExifTool, whose original date it leaves alone.
void getFFmpegMateData(const AVDictionary* containerTags, MediaFileInfo& info);

// "num/den" read with stream extraction (blanks allowed before each part): num / den, or 0
// when the text has another shape or den is 0.
float fractionStringToFloat(const std::string& text);

// Value of a text of binary digits written least significant first (LTC user bits).
int32_t calculateValue(const std::string& bits);
