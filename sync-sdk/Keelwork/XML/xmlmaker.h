// XMEML version 4 writer (Premiere Pro CC, Final Cut Pro 7): one document per export with a
// bin of master clips, the "<name> SyncMap" sequence of a sync result and, on request, one
// merged clip per file combination of every sync group.
//
// One maker per export: construct, call save once, discard. The sync result and its media
// records are only read. Building errors (a frame rate that is not a standard rate) leave
// save as std::invalid_argument / std::overflow_error; nothing is written then.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "syncRecords.h"

enum XMLType : int32_t {
    PremiereProCC = 0,
    FinalCutPro7 = 1,
};

namespace xmeml {
inline constexpr const char* kInvalidTimecodeRate = "invalid XML timecode rate";

// Stable 64-bit FNV-1a hash of a path; part of the file ids, so it must not change between
// runs or builds.
std::uint64_t PathHash(const std::string& text) noexcept;

// Fit-inside scale of a source picture in a sequence picture as a percentage with two
// decimals ("50.00", "66.67", "150.00"). All sizes must be above 0.
std::string ScaleText(int32_t sourceWidth, int32_t sourceHeight, int32_t sequenceWidth,
                      int32_t sequenceHeight);
}  // namespace xmeml

class XmlMaker {
public:
    explicit XmlMaker(XMLType type);
    ~XmlMaker();
    XmlMaker(const XmlMaker&) = delete;
    XmlMaker& operator=(const XmlMaker&) = delete;

    // Builds the whole document for info and writes it to path, indented with tabs. True when
    // the file was written; building errors are thrown.
    bool save(const std::string& path, const std::string& name, const SyncInfo& info, float fps,
              bool isDF, int32_t audioRate, int32_t width, int32_t height,
              bool includeSyncedClips, bool isLinearTimeMode);
    // Why the last save wrote no file (e.g. "create: Read-only file system"); empty after a success.
    const std::string& failureReason() const { return saveFailure; }

private:
    using File = std::shared_ptr<MediaFileInfo>;
    using Node = pugi::xml_node;

    // Element builders: each appends to parent and returns the new element.
    Node appendValueNode(Node parent, const char* name, const std::string& value);
    Node appendValueNode(Node parent, const char* name, const char* value);
    Node appendValueNode(Node parent, const char* name, bool value);
    Node appendValueNode(Node parent, const char* name, int64_t value);
    Node appendValueNode(Node parent, const char* name, int32_t value);
    Node appendBin(Node parent, const std::string& name);
    Node appendRate(Node parent, float rate);
    Node appendTimecode(Node parent, const std::string& text, float rate, int64_t frame,
                        bool drop, const std::string& reel);
    Node appendTimecode(Node parent, const MediaFileInfo& file, const std::string& reel);
    Node appendClip(Node parent, const File& file);
    Node appendTrack(Node parent, const std::string& id, const File& file, int32_t channel,
                     bool mute);
    Node appendClipItem(Node parent, const std::string& id, const File& file, int32_t channel,
                        bool mute, bool withMasterClipId);
    Node appendFile(Node parent, const MediaFileInfo& file);
    Node appendMuteFilter(Node parent);
    // A filter holding one effect, and one parameter of an effect.
    Node appendEffect(Node parent, const char* name, const char* effectId, const char* category,
                      const char* type, const char* mediaType);
    Node appendEffectParameter(Node effect, const char* name, const char* id, const char* min,
                               const char* max, const std::string& value);

    // Sequences, clip items, links and merged clips.
    Node appendSequence(Node parent, const std::string& id, const std::string& name,
                        int64_t duration, float rate, const std::string& tc, bool drop,
                        bool merged);
    Node appendVideoFormat(Node parent, int32_t width, int32_t height, float rate);
    Node appendAudioFormat(Node parent, int32_t sampleRate);
    void clipItemAppendCommonData(Node item, sync_timecode::Time start,
                                  sync_timecode::Time length, sync_timecode::Time in,
                                  const MediaFileInfo& file);
    void clipItemAppendVideoData(Node item, int32_t sourceWidth, int32_t sourceHeight,
                                 int32_t sequenceWidth, int32_t sequenceHeight);
    void clipItemAppendLink(Node item, const std::string& id, int32_t track, int32_t clip,
                            bool isVideo);
    void clipItemAppendLinks(Node item, const std::string& stem, int32_t from, int32_t to,
                             bool withVideo);
    void appendSequenceTracks(Node sequenceMedia, const SyncInfo& info, int32_t width,
                              int32_t height);
    void appendSyncedAndRemainingMedia(Node parent, const SyncInfo& info, float rate, bool drop,
                                       int32_t audioRate, int32_t width, int32_t height);
    void syncedAndRemainingAppendData(Node synced, Node remaining, float rate, bool drop,
                                      int32_t audioRate, int32_t width, int32_t height,
                                      const SyncGroup& group, const File& video,
                                      const std::vector<File>& audios);
    std::string makeSyncClipName(const File& video, const std::vector<File>& audios) const;

    // Clip rate and clip duration of a file (its own rate from 23 fps up, else the export's).
    float clipRate(const MediaFileInfo& file) const;
    int64_t clipDuration(const MediaFileInfo& file) const;
    bool isMuted(const AudioTrack& track, int32_t channel) const;
    void applyScopes();

    int idCounter = 1;
    std::map<std::string, std::string> masterClipIds;  // sourceURL -> master clip id
    std::map<std::string, std::string> fileIds;        // sourceURL -> file element id
    std::string saveFailure;
    pugi::xml_document document;
    Node rootNode;
    XMLType xmlType;
    SyncSetting setting;
    float fps = 0.0f;
};
