// Settles a record's file timecode once every tag and XML source has been read.
#pragma once

#include <string>

#include "common/define.h"

// Probe step 13, after the container tags (step 11) and the embedded XML (step 12).
// WAVE files: the BWF reading decides, with the timecode found so far as the fallback while
// its label is valid at its rate. Other files: a time reference within one day becomes a
// label when nothing gave one. A time reference beyond one day leaves the file untimed.
// Also sets timeReference and, for files without a picture, the record's frameRate.
// filePath is read only for the iXML rate of a non-WAVE file.
void getFileTC(MediaFileInfo& info, const std::string& filePath);

// Frame rate from the first "<TIMECODE_RATE>num/den" line among the file's first 100 lines;
// 0 when there is none or it is not a fraction.
float calculateFileTcFPS(const std::string& path);

// Label of the record's time reference at its first audio track's sample rate and fileTcFPS;
// "" when there is no positive time reference or no sample rate.
std::string calculateFileTC2(const MediaFileInfo& info);
