// Text dump of a media record and its defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/define.h"

namespace {

// The text between the first occurrence of `from` and the following `to`.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    // A missing marker comes back as a text that names it, so the comparison in the calling test
    // fails and shows which label was absent. The search for the end starts behind the first
    // marker, so earlier occurrences of it don't count.
    const size_t start = text.find(from);
    if (start == std::string::npos) return "<missing " + from + ">";
    const size_t valueStart = start + from.size();
    const size_t end = text.find(to, valueStart);
    if (end == std::string::npos) return "<missing " + to + ">";
    return text.substr(valueStart, end - valueStart);
}

TEST(MediaFileInfoDump, FreshRecordShowsDefaults) {
    const auto info = std::make_shared<MediaFileInfo>();
    EXPECT_TRUE(info->isPreferenceAudioTC);
    EXPECT_EQ(info->timeCode.audioTrackID, -1);
    EXPECT_EQ(info->timeCode.audioChannelID, -1);
    EXPECT_FALSE(info->timeCode.bwf.isWave);
    EXPECT_FALSE(info->exactVideoDuration.has_value());

    const std::string dump = info->toString();
    // rfind with position 0 can only match at the very start, so this is a prefix check: nothing
    // may come before the general heading.
    EXPECT_EQ(dump.rfind("\n+++ general +++ \nFile: ,\n", 0), 0u);
    EXPECT_EQ(between(dump, "FileType: ", ",\n"), "Audio");
    EXPECT_EQ(between(dump, "isSync: ", ",\n"), "false");
    EXPECT_EQ(between(dump, "groupID: ", ",\n"), "0");
    EXPECT_EQ(between(dump, "frameRate: ", ",\n"), "0");
    EXPECT_EQ(between(dump, "timeReference: ", ",\n"), "-1");
    // The label also occurs inside "audio-TimecodeType: ", which the dump writes after this one;
    // the first occurrence is therefore the file's own type.
    EXPECT_EQ(between(dump, "TimecodeType: ", ",\n"), "NDF");
    EXPECT_EQ(between(dump, "FileDuration: ", ",\n"), "0.000000 s");
    EXPECT_NE(dump.find("channelNames: [], \n"), std::string::npos);
    // Without tracks each heading stays in the dump and is followed at once by the next one, so a
    // reader finds the same sections in every record.
    EXPECT_NE(dump.find("\n+++ video tracks +++ \n\n+++ audio tracks +++ \n\n+++ time code +++ \n"),
              std::string::npos);
    EXPECT_NE(dump.find("audioTCExpand: [\n]\n"), std::string::npos);
    EXPECT_NE(dump.find("\n+++ Used Matedata +++ \n\n+++ XML mate data +++ \n"), std::string::npos);
    EXPECT_TRUE(dump.ends_with("\n+++ XML mate data +++ \n"));
}

TEST(MediaFileInfoDump, FilledRecordWritesEveryBlock) {
    const auto info = std::make_shared<MediaFileInfo>();
    info->file = "A001.mov";
    // Larger than 32 bits can hold, so a size narrowed on its way to the text would show up as
    // another number.
    info->fileSize = 123456789012ull;
    info->fileDuration = 2.5;
    info->fileType = MediaFileType::Movie;
    info->offsetTime = -40;
    info->frameRate = 29.97f;
    info->isSync = true;
    info->groupID = 3;
    info->channelNames = {"L", "R"};
    // Given as b before a, while the dump is expected to list a first.
    info->mateData = {{"b", "2"}, {"a", "1"}};
    info->scene = "12";
    info->fileUID = "uid";
    info->xmlMateData = "<x/>";

    VideoTrack video;
    video.trackNumber = 1;
    video.codecName = "prores";
    video.videoWidth = 1920;
    // Differs from the record's own rate of 29.97, so the two can't be mixed up. It is expected as
    // 23.98 in the track block.
    video.frameRate = 23.976f;
    video.startTime = 0.5;
    video.endTime = 10.25;
    // The level is set and the profile is not, so the expected track block has a level line and no
    // profile line.
    video.level = 4;
    video.mateData = {{"handler_name", "Video"}};
    info->videoTracks.push_back(video);

    AudioTrack audio;
    audio.channelCount = 2;
    audio.sampleRate = 48000;
    audio.channelMuteMask = 2;
    audio.channelMuteMaskExpand = {3, 4};
    info->audioTracks.push_back(audio);

    info->timeCode.isDF = true;
    info->timeCode.fileTC = "01:00:00;00";
    info->timeCode.fileTcFPS = 29.97f;
    info->timeCode.timecodeTrackTags = {{"timecode", "01:00:00;00"}};
    // Only the rate, texts and IDs are set here; the drop-frame flag keeps its default, which is
    // why the entry's rate prints as "25 NDF" although the file's time code is DF.
    AudioTCInfo extra;
    extra.audioTC = "10:00:00:00";
    extra.audioUbits = "00000000";
    extra.audioTcFPS = 25.0f;
    extra.audioTrackID = 1;
    extra.audioChannelID = 2;
    info->timeCode.audioTCExpand.push_back(extra);

    const std::string dump = info->toString();
    EXPECT_EQ(between(dump, "FileSize: ", ",\n"), "123456789012 bytes");
    EXPECT_EQ(between(dump, "FileDuration: ", ",\n"), "2.500000 s");
    EXPECT_EQ(between(dump, "FileType: ", ",\n"), "Movie");
    EXPECT_EQ(between(dump, "OffsetTime: ", ",\n"), "-40 ms");
    // The search is case-sensitive: this label belongs to the general block, while the video track
    // writes "FrameRate: ".
    EXPECT_EQ(between(dump, "frameRate: ", ",\n"), "29.97");
    EXPECT_EQ(between(dump, "isSync: ", ",\n"), "true");
    EXPECT_NE(dump.find("channelNames: [L,R], \n"), std::string::npos);

    // The whole block between two headings is compared, so a field that is added, dropped, renamed
    // or moved in the dump fails here. Fields not set above appear with their zero or empty
    // defaults.
    EXPECT_EQ(between(dump, "\n+++ video tracks +++ \n", "\n+++ audio tracks +++ \n"),
              "TrackNumber: 1,\nSourceTrackID: 0,\nMediaTrackID: 0,\nCodecName: prores,\n"
              "FourCC: ,\nVideoWidth: 1920,\nVideoHeight: 0,\nDisplayRotation: 0,\n"
              "DisplayWidth: 0,\nDisplayHeight: 0,\nFrameRate: 23.98,\n"
              "TimeRange: 0.500000 - 10.250000,\nlevel: 4,\n"
              "video mateData: {\n    handler_name: Video,\n}\n");
    // The mute list ends in a comma and a space after its last number, unlike channelNames, which
    // prints as [L,R].
    EXPECT_EQ(between(dump, "\n+++ audio tracks +++ \n", "\n+++ time code +++ \n"),
              "TrackNumber: 0,\nSourceTrackID: 0,\nMediaTrackID: 0,\nCodecName: ,\nFourCC: ,\n"
              "ChannelCount: 2,\nSampleRate: 48000,\nBitDepth: 0,\n"
              "TimeRange: 0.000000 - 0.000000,\nChannelMuteMask: 2,\n"
              "audio mateData: {\n}\nchannelMuteMaskExpand: [3, 4, ]\n");
    // The tags of the time code track come out under the label "audio mateData", and the audio
    // time code fields of the record itself stay at their defaults because only the extra entry
    // was filled.
    EXPECT_EQ(between(dump, "\n+++ time code +++ \n", "\n+++ mate data +++ \n"),
              "TimecodeType: DF,\naudio-TimecodeType: NDF,\nfileTcFPS: 29.97,\naudioTcFPS: 0,\n"
              "fileTC: 01:00:00;00,\naudioTC: ,\ntimeReference: -1,\nfileUbits: ,\n"
              "audioUbits: ,\naudio mateData: {\n    timecode: 01:00:00;00,\n}\n"
              "audioTCExpand: [\n  {\n    audioTC: 10:00:00:00\n    audioUbits: 00000000\n"
              "    audioTcFPS: 25 NDF\n    audioTrackID: 1\n    audioChannelID: 2\n  }, \n]\n");
    // Tags in key order; only the metadata that is set.
    EXPECT_EQ(between(dump, "\n+++ mate data +++ \n", "\n+++ Used Matedata +++ \n"),
              "{\n    a: 1,\n    b: 2,\n}\n");
    EXPECT_EQ(between(dump, "\n+++ Used Matedata +++ \n", "\n+++ XML mate data +++ \n"),
              "Scene: 12,\nFile UUID: uid,\n");
    // The XML is the last thing in the dump and is written as it is, with no line break after it.
    EXPECT_TRUE(dump.ends_with("\n+++ XML mate data +++ \n<x/>"));
}

TEST(MediaFileInfoDump, ProfileAndLevelOnlyWhenSetAndUnknownTypeIsMovie) {
    MediaFileInfo info;
    info.videoTracks.emplace_back();
    // A number other than the types set in the tests above still has to give a readable name, and
    // the dump falls back to Movie.
    info.fileType = static_cast<MediaFileType>(7);
    const std::string dump = info.toString();
    // The search covers the whole dump, so these labels may not turn up in any other block either.
    EXPECT_EQ(dump.find("profile: "), std::string::npos);
    EXPECT_EQ(dump.find("level: "), std::string::npos);
    EXPECT_EQ(between(dump, "FileType: ", ",\n"), "Movie");
}

}  // namespace
