// Engine enumerations and the media record: one MediaFileInfo per imported file,
// with its streams, its timecodes and the state that grouping, linking and syncing attach.
//
// Sharing: a MediaFileInfo is always created as std::shared_ptr<MediaFileInfo> and never
// copied; the registry, link sets, sync groups, sync results and the main program hold the
// same object. Outside the engine it is handed out as std::shared_ptr<const MediaFileInfo>.
// The record has no lock of its own: the import worker that creates it fills it before it is
// registered; afterwards only engine commands change it, under the engine's locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/bwfReader.h"
#include "common/timecodeMath.h"

enum class SyncType : int32_t {
    TC = 0,
    TC_Date = 1,
    TC_Ubits = 2,
    TC_Soundroll = 3,
};

// Which timecode of a record counts. Any value outside the list behaves as Auto.
enum class DoubleTimecodeMode : int32_t {
    Auto = 0,     // audio timecode when present and (no file timecode or audio preferred)
    FileTC = 1,
    AudioTC = 2,
};

enum class MediaFileType : int32_t {
    Movie = 0,
    Audio = 1,
};

enum class SyncedClipsNameMode : int32_t {
    Video = 0,
    Audio = 1,
    Video_Audio = 2,
    Audio_Video = 3,
};

enum class SyncedClipsMatadataMode : int32_t {
    Video_only = 0,
    Audio_only = 1,
    Audio_VideoReel = 2,
    Audio_Video = 3,
    Audio_nonVideo = 4,
    Video_nonAudio = 5,
};

enum class MXFImportAudioType : int32_t {
    All = 0,
    OneTwo = 1,
    OneToFour = 2,
    OneToEight = 3,
};

struct SyncGroup;  // sync result records

// One further LTC reading (a channel after the first that also carries LTC).
struct AudioTCInfo {
    bool isDFAudioTC = false;
    int32_t audioTrackID = 0;
    int32_t audioChannelID = 0;  // 1-based
    float audioTcFPS = 0.0f;
    std::string audioTC;
    std::string audioUbits;
};

struct VideoTrack {
    int16_t trackNumber = 0;  // from 1 within the record
    int16_t sourceTrackID = 0;
    int16_t mediaTrackID = 0;
    int16_t profile = 0;
    int16_t level = 0;
    std::string codecName;
    std::string fourCC;
    int32_t videoWidth = 0;
    int32_t videoHeight = 0;
    int32_t displayRotation = 0;  // clockwise degrees: 0, 90, 180, 270
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    float frameRate = 0.0f;
    double startTime = 0.0;
    double endTime = 0.0;
    std::map<std::string, std::string> mateData;  // stream tags
};

struct AudioTrack {
    int16_t trackNumber = 0;
    int16_t sourceTrackID = 0;
    int16_t mediaTrackID = 0;
    int16_t channelMuteMask = 0;  // 1-based LTC channel muted on export; 0 = none
    int16_t bitDepth = 0;
    int16_t channelCount = 0;
    int32_t sampleRate = 0;
    std::vector<int16_t> channelMuteMaskExpand;  // further 1-based LTC channels
    double startTime = 0.0;
    double endTime = 0.0;
    std::string codecName;
    std::string fourCC;
    std::map<std::string, std::string> mateData;  // stream tags
};

// Every timecode read from a file. A timecode text counts as present exactly when it is
// not empty. fileTC uses ";" before the frames for drop frame; audioTC (LTC) always ":".
struct TimeCode {
    sync_timecode::BwfResult bwf;
    bool isSonyXmlTimecode = false;
    bool isDF = false;
    bool isDFAudioTC = false;
    int32_t audioTrackID = -1;    // container index of the stream that carried the LTC
    int32_t audioChannelID = -1;  // 1-based channel of that stream
    float fileTcFPS = 0.0f;
    float audioTcFPS = 0.0f;      // measured LTC rate
    int64_t timeReference = -1;   // samples since midnight
    std::string fileTC;
    std::string audioTC;
    std::string fileUbits;
    std::string audioUbits;
    std::map<std::string, std::string> timecodeTrackTags;
    std::vector<AudioTCInfo> audioTCExpand;
};

class MediaFileInfo {
public:
    MediaFileInfo() = default;
    ~MediaFileInfo();
    MediaFileInfo(const MediaFileInfo&) = delete;
    MediaFileInfo& operator=(const MediaFileInfo&) = delete;

    // Text dump of the whole record (the main program's string form of a record).
    std::string toString() const;

    // Time accessors. They never change the record.
    bool usesAudioTimecode(DoubleTimecodeMode mode) const;
    std::optional<sync_timecode::Rate> exactRate(DoubleTimecodeMode mode) const;
    // Start of the selected timecode (+ offsetTime when offset); empty when the timecode is
    // missing, its rate is unknown or its label does not parse. Time overflow propagates.
    std::optional<sync_timecode::Time> exactTime(DoubleTimecodeMode mode, bool offset) const;
    // exactTime as (numerator, denominator) for the main program.
    std::optional<std::pair<int64_t, int64_t>> getExactTime(
        DoubleTimecodeMode mode = DoubleTimecodeMode::Auto, bool offset = true) const;
    sync_timecode::Time getSyncTime() const;
    sync_timecode::Time exactDuration() const;

    double getTimecodeDouble() const;
    double getOffsetTimecodeDouble() const;
    double getOffsetFileTimecodeDouble() const;
    double getOffsetAudioTimecodeDouble() const;
    std::string getOffsetTimecodeString(DoubleTimecodeMode mode) const;
    std::string getPlaybackTimecodeString(double positionSeconds, float fallbackFps = 25.0f) const;
    std::string getDurationTimecodeString(float fallbackFps = 25.0f) const;
    double preferredTimecodeFps() const;
    float preferredFps() const;
    double getDFDuration() const;

    bool isExifOriginalDate = false;
    bool isSync = false;
    bool isPreferenceAudioTC = true;
    int16_t r3dFileListCount = 0;
    int16_t groupID = 0;  // 0 = no group
    float frameRate = 0.0f;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t videoTrackNum = 0;
    std::shared_ptr<SyncGroup> syncGroup;
    bool hasTimecodeTrack = false;
    TimeCode timeCode;
    MediaFileType fileType = MediaFileType::Audio;
    uint64_t fileSize = 0;
    double fileDuration = 0.0;  // seconds
    std::optional<sync_timecode::Time> exactVideoDuration;
    std::string exifDuration;
    int64_t offsetTime = 0;  // milliseconds added to the timecode start
    std::string file;        // name after the last "/" or "\"
    std::string exifFileSize;
    std::string fileUTI;
    std::string fileTypeDescription;
    std::string fileContainerType;
    std::string sourceURL;  // full path as imported
    std::string fileCreationDate;
    std::string originalCreationDate;
    std::string localCreationDate;
    std::string fileCreationDateUTC;
    std::string uniqueDeviceID;
    std::string r3dReelIDFull;
    std::string manufacturer;
    std::string modelName;
    std::string serialNumber;
    std::string reelOrTape;
    std::string scene;
    std::string take;
    std::string fileUID;
    std::string xmlMateData;
    std::vector<uint8_t> imageData;  // 4 bytes per pixel, rows top to bottom
    std::vector<std::string> channelNames;
    std::vector<int32_t> otherTracks;
    std::vector<VideoTrack> videoTracks;
    std::vector<AudioTrack> audioTracks;
    bool isLinkSource = false;
    bool isLinked = false;
    // Link-group references form cycles on purpose; removing a file drops them.
    std::shared_ptr<MediaFileInfo> linkSource;
    std::set<std::shared_ptr<MediaFileInfo>> linkedFiles;
    std::map<std::string, std::string> mateData;  // container tags
};

// Seconds forms of the timecode, parsed from the label text.
double GetDoubleTimecode(const MediaFileInfo* info, DoubleTimecodeMode mode, bool offset);
double GetDoubleTimecode(const std::shared_ptr<const MediaFileInfo>& info, DoubleTimecodeMode mode,
                         bool offset);
int64_t GetInt64Timecode(const std::shared_ptr<const MediaFileInfo>& info, float fps);
int64_t GetInt64Timecode(const std::shared_ptr<const MediaFileInfo>& info, int32_t fps);
bool IsNoTimecode(const std::shared_ptr<const MediaFileInfo>& info);

// Export helpers; raise std::invalid_argument when fps is not a standard rate.
int64_t ExactEditUnits(sync_timecode::Time t, float fps);
std::string ExactTimecode(sync_timecode::Time t, float fps, bool isDF);
