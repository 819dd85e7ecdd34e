// Hand-made media records and sync results for the FCPXML tests: a camera and recorder shoot
// laid out the way the engine lays out a timecode sync.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/define.h"
#include "syncRecords.h"

namespace fcpxml_test {

using sync_timecode::Time;
using FilePtr = std::shared_ptr<MediaFileInfo>;

// 48 kHz 24-bit audio tracks of the given channel counts, numbered from firstId.
inline void addAudioTracks(MediaFileInfo& file, std::int16_t firstId, const std::vector<int>& channels) {
    std::int16_t id = firstId;
    for (int count : channels) {
        AudioTrack track;
        track.sourceTrackID = id++;
        track.channelCount = static_cast<std::int16_t>(count);
        track.sampleRate = 48000;
        track.bitDepth = 24;
        file.audioTracks.push_back(track);
    }
}

// A camera file with timecode tc at fps, seconds long, with audio tracks of the given channel
// counts (48 kHz).
inline FilePtr camera(const std::string& path, const std::string& tc, float fps, double seconds,
                      std::vector<int> channels = {2}) {
    auto file = std::make_shared<MediaFileInfo>();
    file->sourceURL = path;
    file->file = path.substr(path.find_last_of('/') + 1);
    file->fileType = MediaFileType::Movie;
    file->frameRate = fps;
    file->timeCode.fileTC = tc;
    file->timeCode.fileTcFPS = fps;
    file->fileDuration = seconds;
    VideoTrack video;
    video.sourceTrackID = 1;
    video.videoWidth = 1920;
    video.videoHeight = 1080;
    video.frameRate = fps;
    file->videoTracks.push_back(video);
    addAudioTracks(*file, 2, channels);
    return file;
}

// A Broadcast Wave recording starting at startSeconds since midnight (48 kHz, 25 fps timecode).
inline FilePtr recorder(const std::string& path, std::int64_t startSamples, double seconds,
                        std::vector<int> channels = {2}) {
    auto file = std::make_shared<MediaFileInfo>();
    file->sourceURL = path;
    file->file = path.substr(path.find_last_of('/') + 1);
    file->fileType = MediaFileType::Audio;
    file->fileDuration = seconds;
    auto& bwf = file->timeCode.bwf;
    bwf.isWave = true;
    bwf.valid = true;
    bwf.structureValid = true;
    bwf.status = "valid";
    bwf.timeReference = static_cast<std::uint64_t>(startSamples);
    bwf.sampleRate = 48000;
    bwf.sampleCount = static_cast<std::int64_t>(seconds * 48000);
    bwf.rate = {25, 1, 25, false};
    file->timeCode.fileTC = "00:00:00:00";  // filled from bext by the probe
    file->timeCode.fileTcFPS = 25;
    addAudioTracks(*file, 1, channels);
    return file;
}

inline Time startOf(const FilePtr& file) { return file->getSyncTime(); }

// A timecode sync of the files: timeline from the earliest start to the latest end, one video
// track per camera in order, one audio track per audio stream of each recorder (and the
// cameras' own audio on further tracks), every file in one group under one key.
inline SyncInfo timecodeSync(const std::vector<FilePtr>& cameras, const std::vector<FilePtr>& recorders,
                             SyncType type = SyncType::TC) {
    SyncInfo info;
    info.syncSetting.syncType = type;
    std::vector<FilePtr> all = cameras;
    all.insert(all.end(), recorders.begin(), recorders.end());
    Time first = startOf(all.front());
    Time last = first + all.front()->exactDuration();
    for (const FilePtr& file : all) {
        if (startOf(file) < first) first = startOf(file);
        if (last < startOf(file) + file->exactDuration()) last = startOf(file) + file->exactDuration();
    }
    info.exactStartTime = first;
    info.exactLength = last - first;
    const auto segment = [&](const FilePtr& file, std::int16_t audioTrackId) {
        SyncFileInfo s;
        s.exactStartTime = startOf(file);
        s.exactStartPos = startOf(file) - first;
        s.exactLength = file->exactDuration();
        s.audioTrackId = audioTrackId;
        s.fileInfo = file;
        return s;
    };
    for (const FilePtr& cam : cameras) info.videoSyncTracks.push_back({segment(cam, 0)});
    for (const FilePtr& rec : recorders) {
        for (const AudioTrack& track : rec->audioTracks) {
            info.audioSyncTracks.push_back({segment(rec, track.sourceTrackID)});
        }
    }
    if (type == SyncType::TC) {
        for (const FilePtr& cam : cameras) {
            for (const AudioTrack& track : cam->audioTracks) {
                info.audioSyncTracks.push_back({segment(cam, track.sourceTrackID)});
            }
        }
    }
    auto group = std::make_shared<SyncGroup>();
    group->exactStartTime = first;
    group->exactEndTime = last;
    group->exactLength = last - first;
    group->group = all;
    // the files point at a member-less twin of their group, so that no reference cycle
    // outlives the test (the writer reads only the group's times through a file)
    auto twin = std::make_shared<SyncGroup>(*group);
    twin->group.clear();
    for (const FilePtr& file : all) {
        file->syncGroup = twin;
        info.fileInfoMap[file->sourceURL] = file;
    }
    info.syncMap["key"] = {group};
    return info;
}

}  // namespace fcpxml_test
