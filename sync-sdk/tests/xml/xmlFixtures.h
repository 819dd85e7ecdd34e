// Hand-made media records and sync results for the XMEML writer tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "XML/xmlmaker.h"

namespace xml_test {

using File = std::shared_ptr<MediaFileInfo>;
using sync_timecode::Time;

inline std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A camera file: one picture stream (source track 1) and one audio stream per entry of
// channels (source tracks 2, 3, ...), 48 kHz 24-bit.
inline File Movie(const std::string& path, float fps, int w, int h, const std::string& tc,
                  double seconds, const std::vector<int16_t>& channels = {2}) {
    auto f = std::make_shared<MediaFileInfo>();
    f->sourceURL = path;
    f->file = NameOf(path);
    f->fileType = MediaFileType::Movie;
    f->frameRate = fps;
    f->fileDuration = seconds;
    f->timeCode.fileTC = tc;
    f->timeCode.fileTcFPS = fps;
    VideoTrack video;
    video.sourceTrackID = 1;
    video.videoWidth = w;
    video.videoHeight = h;
    video.frameRate = fps;
    f->videoTracks.push_back(video);
    int16_t id = 2;
    for (int16_t n : channels) {
        AudioTrack audio;
        audio.sourceTrackID = id++;
        audio.channelCount = n;
        audio.sampleRate = 48000;
        audio.bitDepth = 24;
        f->audioTracks.push_back(audio);
    }
    return f;
}

// A Broadcast Wave file with one audio stream; tc counted at 25 fps.
inline File Wav(const std::string& path, const std::string& tc, double seconds, int16_t channels,
                int16_t ltcChannel = 0) {
    auto f = std::make_shared<MediaFileInfo>();
    f->sourceURL = path;
    f->file = NameOf(path);
    f->fileType = MediaFileType::Audio;
    f->fileDuration = seconds;
    f->timeCode.fileTC = tc;
    f->timeCode.fileTcFPS = 25.0f;
    f->timeCode.bwf.isWave = true;
    f->timeCode.bwf.sampleRate = 48000;
    f->timeCode.bwf.sampleCount = static_cast<int64_t>(seconds * 48000);
    AudioTrack audio;
    audio.sourceTrackID = 1;
    audio.channelCount = channels;
    audio.sampleRate = 48000;
    audio.bitDepth = 24;
    audio.channelMuteMask = ltcChannel;
    f->audioTracks.push_back(audio);
    return f;
}

inline SyncFileInfo Segment(const File& file, Time startPos, Time length, Time sourceIn = Time(),
                            int16_t audioTrackId = 0) {
    SyncFileInfo s;
    s.fileInfo = file;
    s.exactStartPos = startPos;
    s.exactLength = length;
    s.exactSourceIn = sourceIn;
    s.exactStartTime = file->getSyncTime() + sourceIn;
    s.audioTrackId = audioTrackId;
    return s;
}

// A whole-file segment placed relative to the timeline start.
inline SyncFileInfo Whole(const File& file, Time timelineStart, int16_t audioTrackId = 0) {
    return Segment(file, file->getSyncTime() - timelineStart, file->exactDuration(), Time(),
                   audioTrackId);
}

inline void AddGroup(SyncInfo& info, const std::string& key, const std::vector<File>& files) {
    auto group = std::make_shared<SyncGroup>();
    group->group = files;
    Time start = files.front()->getSyncTime();
    Time end = start + files.front()->exactDuration();
    for (const File& f : files) {
        start = std::min(start, f->getSyncTime());
        end = std::max(end, f->getSyncTime() + f->exactDuration());
        info.fileInfoMap[f->sourceURL] = f;
    }
    group->exactStartTime = start;
    group->exactEndTime = end;
    group->exactLength = end - start;
    info.syncMap[key].push_back(group);
}

// Camera A (HD, stereo on source track 2), camera C (UHD, no sound) and a four-channel
// recorder B whose channel 4 carries LTC, in one group. With cameraAudio the camera's own
// sound is an audio track too.
inline SyncInfo Shoot(bool cameraAudio) {
    SyncInfo info;
    const File a = Movie("/shoot/Day 1/A001.mov", 25.0f, 1920, 1080, "10:00:02:00", 10.0);
    const File c = Movie("/shoot/Day 1/C001.mov", 25.0f, 3840, 2160, "10:00:05:10", 4.0, {});
    const File b = Wav("/shoot/Sound/B001.wav", "10:00:00:00", 20.0, 4, 4);
    AddGroup(info, "day1", {a, c, b});
    const Time start = b->getSyncTime();
    info.exactStartTime = start;
    info.exactLength = Time(20, 1);
    info.videoSyncTracks = {{Whole(a, start)}, {Whole(c, start)}};
    if (cameraAudio) {
        info.syncSetting.keepCameraAudio = true;
        info.audioSyncTracks.push_back({Whole(a, start, 2)});
    }
    info.audioSyncTracks.push_back({Whole(b, start, 1)});
    return info;
}

inline pugi::xml_document Load(const std::string& path) {
    pugi::xml_document doc;
    doc.load_file(path.c_str());
    return doc;
}

}  // namespace xml_test
