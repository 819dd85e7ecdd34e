// Device identity, file and recording dates, sizes and Panasonic clip XML of a media file,
// as ExifTool reports them ("exiftool -json <file>").
#pragma once

#include <string>

#include "common/define.h"

enum class ExifToolRun {
    Shared,   // the process-wide stay-open ExifTool sessions (at most one per import worker)
    PerFile,  // a new ExifTool process for this file
};

// Step 7 of the FFmpeg probe, right after setFileProperty and before the stream, container
// and embedded-XML steps: those fill most fields only while they are empty, so ExifTool's
// device identity and original date win. Safe to call from several import workers at once.
// false when ExifTool is missing, could not run or printed nothing; true otherwise, also
// after a JSON error (logged). The probe goes on either way.
bool getFileInfoByExifTool(const std::string& path, MediaFileInfo& info,
                           ExifToolRun run = ExifToolRun::Shared);

// Applies ExifTool's "-json" output (an array of one object per file) to the record.
// A parse error or a value of the wrong type is logged and ends the reading; fields written
// before it keep their values. path only names the file in the log.
void readExifToolJson(const std::string& path, const std::string& output, MediaFileInfo& info);

// "YYYY:MM:DD HH:MM:SS", optionally followed by a zone "+hh:mm" or by ".mmm", becomes
// "YYYY-MM-DD HH:MM:SS" (zone and milliseconds dropped); a zero year, month or day gives "";
// any other text comes back unchanged.
std::string exifDateToText(const std::string& text);

// Ends the shared stay-open ExifTool sessions, if any run (the engine calls it when it is
// destroyed; they also end at program exit). A later probe starts new ones.
void shutdownExifTool();
