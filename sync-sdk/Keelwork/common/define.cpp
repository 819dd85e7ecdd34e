/*
 * Renders a media record as readable text and prints a line when a record is destroyed.
 * MediaFileInfo::toString builds one string section by section, and the append helpers write to
 * the end of that same string, so the order of calls is the order of the text. Values go in as
 * they are, without escaping, so the result is meant for reading and cannot be parsed back
 * reliably. Absent values mostly print as an empty text or their default number; a few lines are
 * left out instead.
 */
#include "common/define.h"

#include <fmt/format.h>

#include <iostream>
#include <iterator>

#include "common/timecodeText.h"

namespace {

// Fixed notation whatever the size: 1.5 gives "1.500000", and a long duration never turns into an
// exponent.
std::string sixDecimals(double value) { return fmt::format("{:.6f}", value); }

const char* dfMark(bool isDF) { return isDF ? "DF" : "NDF"; }

// The map yields its keys in sorted order, so the lines do not follow the order of the tags in the
// file. An empty map adds nothing.
void appendTags(std::string& out, const std::map<std::string, std::string>& tags) {
    for (const auto& [key, value] : tags) {
        fmt::format_to(std::back_inserter(out), "    {}: {},\n", key, value);
    }
}

// Pass an ending to put a unit before the comma, as toString does for bytes, seconds and
// milliseconds; it must then bring its own line break.
void appendLine(std::string& out, const char* label, const std::string& value,
                const char* ending = ",\n") {
    out += label;
    out += value;
    out += ending;
}

// "<opening>" then one line per tag, then "}".
void appendTagBlock(std::string& out, const char* opening,
                    const std::map<std::string, std::string>& tags) {
    out += opening;
    appendTags(out, tags);
    out += "}\n";
}

// The lines a video and an audio track both start with.
template <typename Track>
void appendTrackIdentity(std::string& out, const Track& t) {
    // Relies on field names that VideoTrack and AudioTrack have in common, so renaming one of
    // these in a single struct stops the template from compiling.
    appendLine(out, "TrackNumber: ", std::to_string(t.trackNumber));
    appendLine(out, "SourceTrackID: ", std::to_string(t.sourceTrackID));
    appendLine(out, "MediaTrackID: ", std::to_string(t.mediaTrackID));
    appendLine(out, "CodecName: ", t.codecName);
    appendLine(out, "FourCC: ", t.fourCC);
}

void appendVideoTrack(std::string& out, const VideoTrack& v) {
    appendTrackIdentity(out, v);
    appendLine(out, "VideoWidth: ", std::to_string(v.videoWidth));
    appendLine(out, "VideoHeight: ", std::to_string(v.videoHeight));
    appendLine(out, "DisplayRotation: ", std::to_string(v.displayRotation));
    appendLine(out, "DisplayWidth: ", std::to_string(v.displayWidth));
    appendLine(out, "DisplayHeight: ", std::to_string(v.displayHeight));
    appendLine(out, "FrameRate: ", FpsToString(v.frameRate));
    appendLine(out, "TimeRange: ", sixDecimals(v.startTime) + " - " + sixDecimals(v.endTime));
    // Zero is the default of profile and level and counts as unknown here, so the line is dropped.
    if (v.profile != 0) appendLine(out, "profile: ", std::to_string(v.profile));
    if (v.level != 0) appendLine(out, "level: ", std::to_string(v.level));
    appendTagBlock(out, "video mateData: {\n", v.mateData);
}

void appendAudioTrack(std::string& out, const AudioTrack& a) {
    appendTrackIdentity(out, a);
    appendLine(out, "ChannelCount: ", std::to_string(a.channelCount));
    appendLine(out, "SampleRate: ", std::to_string(a.sampleRate));
    appendLine(out, "BitDepth: ", std::to_string(a.bitDepth));
    appendLine(out, "TimeRange: ", sixDecimals(a.startTime) + " - " + sixDecimals(a.endTime));
    // Despite the name this is a channel number, not a bit mask: 2 means the second channel, 0
    // none.
    appendLine(out, "ChannelMuteMask: ", std::to_string(a.channelMuteMask));
    appendTagBlock(out, "audio mateData: {\n", a.mateData);
    // Each entry brings its own separator, so channels 2 and 3 print as "[2, 3, ]" and an empty
    // list as "[]".
    out += "channelMuteMaskExpand: [";
    for (int16_t channel : a.channelMuteMaskExpand) {
        out += std::to_string(channel);
        out += ", ";
    }
    out += "]\n";
}

void appendTimeCode(std::string& out, const TimeCode& tc) {
    // The marks print even when there is no timecode, so NDF alone does not show that one exists;
    // look at whether fileTC or audioTC is empty.
    appendLine(out, "TimecodeType: ", dfMark(tc.isDF));
    appendLine(out, "audio-TimecodeType: ", dfMark(tc.isDFAudioTC));
    appendLine(out, "fileTcFPS: ", FpsToString(tc.fileTcFPS));
    appendLine(out, "audioTcFPS: ", FpsToString(tc.audioTcFPS));
    appendLine(out, "fileTC: ", tc.fileTC);
    appendLine(out, "audioTC: ", tc.audioTC);
    // Stays at -1 when no reference was set, which keeps it apart from 0, a start at midnight.
    appendLine(out, "timeReference: ", std::to_string(tc.timeReference));
    appendLine(out, "fileUbits: ", tc.fileUbits);
    appendLine(out, "audioUbits: ", tc.audioUbits);
    appendTagBlock(out, "audio mateData: {\n", tc.timecodeTrackTags);

    out += "audioTCExpand: [\n";
    for (const AudioTCInfo& info : tc.audioTCExpand) {
        // Doubled braces come out as single ones. The arguments must stay in the order of the
        // placeholders, since they are matched by position.
        fmt::format_to(std::back_inserter(out),
                       "  {{\n    audioTC: {}\n    audioUbits: {}\n    audioTcFPS: {} {}\n"
                       "    audioTrackID: {}\n    audioChannelID: {}\n  }}",
                       info.audioTC, info.audioUbits, FpsToString(info.audioTcFPS),
                       dfMark(info.isDFAudioTC), info.audioTrackID, info.audioChannelID);
        out += ", \n";
    }
    out += "]\n";
}

}  // namespace

// Runs when the last shared owner lets go. Linked records refer to each other, so the line appears
// only after those references are dropped.
MediaFileInfo::~MediaFileInfo() { std::cout << "~MediaFileInfo()\n"; }

// Reads the record without taking a lock, so the caller must keep it from being changed during the
// call.
std::string MediaFileInfo::toString() const {
    std::string out = "\n+++ general +++ \n";
    appendLine(out, "File: ", file);
    appendLine(out, "FileCreationDate: ", fileCreationDate);
    appendLine(out, "OriginalCreationDate: ", originalCreationDate);
    appendLine(out, "FileSize: ", std::to_string(fileSize), " bytes,\n");
    appendLine(out, "r3dFileListCount: ", std::to_string(r3dFileListCount));
    appendLine(out, "r3dReelIDFull: ", r3dReelIDFull);
    appendLine(out, "FileDuration: ", sixDecimals(fileDuration), " s,\n");
    // Every value other than Audio is shown as Movie.
    appendLine(out, "FileType: ", fileType == MediaFileType::Audio ? "Audio" : "Movie");
    appendLine(out, "FileUTI: ", fileUTI);
    appendLine(out, "FileTypeDescription: ", fileTypeDescription);
    appendLine(out, "FileContainerType: ", fileContainerType);
    appendLine(out, "OffsetTime: ", std::to_string(offsetTime), " ms,\n");
    appendLine(out, "frameRate: ", FpsToString(frameRate));
    appendLine(out, "UniqueDeviceID: ", uniqueDeviceID);
    appendLine(out, "sourceURL: ", sourceURL);
    appendLine(out, "isSync: ", isSync ? "true" : "false");
    appendLine(out, "groupID: ", std::to_string(groupID));

    out += "channelNames: [";
    for (size_t i = 0; i < channelNames.size(); ++i) {
        // Puts the comma before each name but the first, so two names give "[a,b]" with nothing
        // trailing.
        if (i > 0) out += ",";
        out += channelNames[i];
    }
    out += "], \n";

    out += "\n+++ video tracks +++ \n";
    for (const VideoTrack& v : videoTracks) appendVideoTrack(out, v);

    out += "\n+++ audio tracks +++ \n";
    for (const AudioTrack& a : audioTracks) appendAudioTrack(out, a);

    out += "\n+++ time code +++ \n";
    appendTimeCode(out, timeCode);

    out += "\n+++ mate data +++ \n";
    appendTagBlock(out, "{\n", mateData);

    out += "\n+++ Used Matedata +++ \n";
    // Holds pointers to the members, which avoids copying the strings; they stay valid because the
    // record outlives the call.
    const std::pair<const char*, const std::string*> used[] = {
        {"Reel/Tape: ", &reelOrTape},         {"Scene: ", &scene},
        {"Take: ", &take},                    {"Manufacturer: ", &manufacturer},
        {"ModelName: ", &modelName},          {"SerialNumber: ", &serialNumber},
        {"File UUID: ", &fileUID},
    };
    for (const auto& [label, value] : used) {
        // Unset fields are skipped here, so the section may consist of its heading alone.
        if (!value->empty()) appendLine(out, label, *value);
    }

    out += "\n+++ XML mate data +++ \n";
    // Appended raw and last, with no line break added after it.
    out += xmlMateData;
    return out;
}
