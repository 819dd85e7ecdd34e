// Writes one synchronised timeline as FCPXML for Final Cut Pro X (1.5, 1.6, 1.7) or as the
// variant DaVinci Resolve reads (version 100, with audio-only MOV copies beside the file).
//
// One maker per export, used on one thread in this order: constructor, writeResource,
// writeLibrary, save, destructor. The writer reads the sync result and the shared media records
// and never changes them. Errors while building are exceptions; save reports by its result.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/define.h"
#include "common/timecodeMath.h"
#include "syncRecords.h"
#include "syncSetting.h"

// 0: "1.5", 1: "1.6", 2: "1.7", 100: the DaVinci Resolve variant ("1.7"). Other values write
// no version attribute.
enum FcpXMLVersion : std::int32_t {};

class FcpXMLMaker {
public:
    // DaVinci: one audio stream of a movie that save copies into its own MOV file.
    struct AudioSidecar {
        std::string sourcePath;
        std::int32_t audioStreamIndex = 0;  // among the movie's audio streams, from 0
        pugi::xml_node assetNode;
    };
    using FilePtr = std::shared_ptr<MediaFileInfo>;
    using Time = sync_timecode::Time;

    explicit FcpXMLMaker(FcpXMLVersion version);
    ~FcpXMLMaker();
    FcpXMLMaker(const FcpXMLMaker&) = delete;
    FcpXMLMaker& operator=(const FcpXMLMaker&) = delete;

    // The resources element: project format, media formats and assets, the multicam media.
    void writeResource(const SyncInfo& info, const std::string& name, std::int32_t width, std::int32_t height,
                       float fps, bool isLinearTimeMode, bool isDF, bool isInterlacedScanning);
    // The library: per-group clips, project, multicam clip, keyword collections; then the
    // frame-grid conforming (Final Cut) . Throws std::invalid_argument for a result without any
    // placed segment.
    void writeLibrary(const SyncInfo& info, const std::string& name, float fps, std::int32_t audioRate,
                      bool isLinearTimeMode, bool unused, bool includeSyncedClips);
    // Writes the document (staged through a ".audio" folder when there are audio sidecars).
    // True on success; never throws.
    bool save(const std::string& path);
    // Why the last save wrote no file: the system's text for the destination (e.g. "write: No
    // space left on device") or the audio copy's; empty after a success.
    const std::string& failureReason() const { return saveFailure; }

    // Shared by the FCPXML parts.
    Time getStart(const FilePtr& file) const;
    std::string makeFormatKey(const FilePtr& file, std::string* formatName, std::string* frameDuration,
                              std::int32_t* width, std::int32_t* height) const;
    pugi::xml_node appendFormat(pugi::xml_node parent, const std::string& id, const std::string& name,
                                const std::string& frameDuration, std::int32_t width, std::int32_t height,
                                const std::string& colorSpace);
    pugi::xml_node appendAsset(pugi::xml_node parent, const std::string& id, const std::string& name,
                               const std::string& src, const std::string& formatId, Time duration, Time start,
                               bool hasVideo, bool hasAudio, std::int32_t audioSources, std::int32_t audioChannels,
                               std::int32_t audioRate);
    pugi::xml_node appendMetadata(pugi::xml_node node, const std::map<std::string, std::string>& entries);

    // Project timeline and shared element writers.
    pugi::xml_node appendProject(pugi::xml_node event, const SyncInfo& info, const std::string& name, float fps,
                                 std::int32_t audioRate, bool isLinearTimeMode);
    pugi::xml_node appendSequence(pugi::xml_node parent, Time duration, const std::string& format, Time tcStart,
                                  const std::string& audioLayout, std::int32_t audioRate, const std::string& keywords,
                                  bool isDF);
    pugi::xml_node appendGap(pugi::xml_node parent, Time offset, Time duration, Time start);
    pugi::xml_node appendClip(pugi::xml_node parent, const std::string& name, Time offset, Time duration, Time start,
                              std::int32_t lane, bool isDF, const std::string& format, Time tcStart);
    void appendBaseInfoToClip(pugi::xml_node node, const std::string& name, Time offset, Time duration, Time start,
                              std::int32_t lane, bool isDF, const std::string& format, Time tcStart);
    pugi::xml_node appendKeyword(pugi::xml_node parent, Time duration, Time start, const std::string& value);
    void appendKeywordCollection(pugi::xml_node event);

    // Clip contents.
    void clipAppendData(pugi::xml_node clip, const FilePtr& file, float fps, bool remaining, pugi::xml_node anchor,
                        Time base);
    void appendLayoutData(pugi::xml_node clip, const SyncFileInfo& segment, float fps, bool audio);
    pugi::xml_node appendVideo(pugi::xml_node parent, Time offset, Time duration, Time start, const std::string& ref);
    pugi::xml_node appendAudio(pugi::xml_node parent, Time offset, Time duration, Time start, const std::string& ref,
                               const std::string& srcCh, std::int32_t lane, std::int32_t srcID,
                               const std::string& role);
    void appendConformRate(pugi::xml_node video, double sourceRate);
    void appendAudioChannelSource(pugi::xml_node parent, const std::string& role, std::int32_t srcCh, bool active);
    void appendAudioChannelSource(pugi::xml_node parent, const std::string& role, const std::string& srcCh);

    // Multicam.
    pugi::xml_node appendMedia(pugi::xml_node resources, const SyncInfo& info, const std::string& name, float fps,
                               bool isLinearTimeMode, std::int32_t index, bool isDF);
    pugi::xml_node appendMulticam(pugi::xml_node parent, const std::string& formatId, Time tcStart, bool isDF);
    pugi::xml_node appendMcAngle(pugi::xml_node multicam, const std::string& angleName, const std::string& angleId,
                                 const std::vector<SyncFileInfo>& segments, float fps, Time timelineLength, bool audio,
                                 Time base);

    // Synced clips.
    Time appendClipAndSyncClip(pugi::xml_node event, const SyncInfo& info, float fps);
    std::map<std::string, std::string> getMateDataAndVideoAudioInfos(const SyncGroup& group,
                                                                     std::vector<FilePtr>& audios,
                                                                     std::vector<FilePtr>& movies);
    std::string makeSyncClipName(const FilePtr& movie, const std::vector<FilePtr>& audios) const;
    pugi::xml_node appendSyncClip(pugi::xml_node parent, const std::string& name, Time duration, Time start,
                                  const std::string& formatId);
    pugi::xml_node appendSpine(pugi::xml_node syncClip, float fps, Time groupStart, Time duration,
                               const FilePtr& movie, const std::vector<FilePtr>& audios);
    void gapAppendAudio(pugi::xml_node gap, const std::vector<FilePtr>& audios, Time base, float fps);

    // DaVinci frame alignment.
    void alignDavinciTimeline(pugi::xml_node node, float fps);
    void alignDavinciChildren(pugi::xml_node node, const sync_timecode::Rate& rate, Time base, Time parentStart,
                              Time alignedParentStart);
    static Time writtenTime(pugi::xml_attribute attribute);

    const pugi::xml_document& getDocument() const { return document; }

private:
    void appendSidecarAssets(pugi::xml_node resources, const FilePtr& file, const std::string& assetId,
                             const std::string& formatId);
    bool saveStaged(const std::string& path);
    bool writeDocument(const std::string& path);
    std::string refOf(const FilePtr& file) const;
    std::string channelName(const FilePtr& file, std::int32_t n) const;
    bool isExcluded(const AudioTrack& track, std::int32_t channel) const;
    void appendDavinciFormat(pugi::xml_node clip, const FilePtr& file, float fps);
    void davinciOffGridStart(pugi::xml_node clip, const FilePtr& file, float fps, Time st,
                             pugi::xml_node onlyAudio);
    void appendStudioMetadata(pugi::xml_node clip, const FilePtr& file);

    std::vector<AudioSidecar> audioSidecars;
    FcpXMLVersion version;
    std::int32_t syncGroupCounter = 1;
    std::string mediaId;
    std::string saveFailure;
    pugi::xml_document document;
    pugi::xml_node rootNode;
    pugi::xml_node resourcesNode;
    pugi::xml_node libraryNode;
    bool hasRemainingVideo = false;
    bool hasRemainingAudio = false;
    std::map<std::string, std::string> formatIds;
    std::map<std::string, std::string> assetIds;
    SyncSetting setting;
    bool isDF = false;
    bool hasWaveFile = false;
    std::int32_t audioAngleCount = 0;  // audio angles of the multicam, named by the mc-clip
};
