// Document skeleton, resources (formats, assets) and saving.
#include "FcpXML/fcpxmlmaker.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "FcpXML/audioStreamCopy.h"
#include "FcpXML/fcpxmlFormatName.h"
#include "FcpXML/fcpxmlTexts.h"
#include "common/exportPieces.h"
#include "common/log.h"
#include "common/stringUtils.h"
#include "common/xmlFileSave.h"

namespace {

constexpr const char* kColorSpace = "1-1-1 (Rec. 709)";
// appendFormat writes a format with this name without frame duration, width and height.
constexpr const char* kRateUndefined = "FFVideoFormatRateUndefined";
// Bounds the search for a free folder name in saveStaged: the suffixes run from ".audio" over
// ".audio-1" to ".audio-999", after which the save fails.
constexpr int kAudioFolderTries = 1000;
// The timeline is written into the audio folder and moved onto its target last.
constexpr const char* kStagedTimeline = "timeline.fcpxml";

const char* versionText(FcpXMLVersion version) {
    switch (static_cast<int>(version)) {
        case 0: return "1.5";
        case 1: return "1.6";
        case 2:
        case 100: return "1.7";
        default: return nullptr;
    }
}

// den/num of the standard rate for fps as time text; "" when fps is no standard rate.
std::string frameDurationText(float fps) {
    const auto rate = sync_timecode::rate_from_float(fps, false);
    if (!rate) return {};
    // A frame lasts the inverse of the rate, so numerator and denominator swap: 30000/1001 frames
    // per second become 1001/30000 of a second.
    return sync_timecode::Time(rate->den, rate->num).fcpx();
}

// Identity under which media share one format element. The duration text is empty for a rate that
// is not standard, so such media of one size share a key whatever their rates: 1920x1080 gives
// "1920x1080-".
std::string formatKey(std::int32_t width, std::int32_t height, const std::string& frameDuration) {
    return std::to_string(width) + "x" + std::to_string(height) + "-" + frameDuration;
}

}  // namespace

FcpXMLMaker::FcpXMLMaker(FcpXMLVersion version) : version(version) {
    pugi::xml_node declaration = document.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    rootNode = document.append_child("fcpxml");
    if (const char* text = versionText(version)) rootNode.append_attribute("version") = text;
    KW_LOG_INFO("vesion: {}", static_cast<int>(version));
}

FcpXMLMaker::~FcpXMLMaker() = default;

void FcpXMLMaker::writeResource(const SyncInfo& info, const std::string& name, std::int32_t width,
                                std::int32_t height, float fps, bool isLinearTimeMode, bool isDF,
                                bool isInterlacedScanning) {
    // Map entries may hold a null file pointer, hence the test before the dereference here and the
    // skip in the asset loop below.
    hasWaveFile = std::any_of(info.fileInfoMap.begin(), info.fileInfoMap.end(),
                              [](const auto& entry) { return entry.second && entry.second->timeCode.bwf.isWave; });
    KW_LOG_INFO("name: {} width: {} height: {} fps: {} isLinearTimeMode: {} isDF: {} isInterlacedScanning: {}", name,
                width, height, fps, isLinearTimeMode, isDF, isInterlacedScanning);
    setting = info.syncSetting;
    this->isDF = isDF;
    // Format ids are numbered by the size of this map, so it has to be empty before the project
    // format takes format_0. Sidecars left from an earlier call would be copied again by save.
    formatIds.clear();
    audioSidecars.clear();

    resourcesNode = rootNode.append_child("resources");
    const std::string exportDuration = frameDurationText(fps);
    appendFormat(resourcesNode, "format_0", getFormatName(width, height, fps, isInterlacedScanning), exportDuration,
                 width, height, kColorSpace);
    // Registered like a media format, so files with the project's size and frame duration reuse
    // format_0 and add no element of their own.
    formatIds[formatKey(width, height, exportDuration)] = "format_0";

    // Counts the assets written, not the map entries: null files are skipped without using a
    // number. The final value goes to appendMedia.
    std::int32_t index = 0;
    for (const auto& [path, file] : info.fileInfoMap) {
        if (!file) continue;
        std::string formatName;
        std::string frameDuration;
        std::int32_t formatWidth = 0;
        std::int32_t formatHeight = 0;
        const std::string key = makeFormatKey(file, &formatName, &frameDuration, &formatWidth, &formatHeight);
        auto format = formatIds.find(key);
        if (format == formatIds.end()) {
            // The size is taken before the insertion, so with only format_0 registered the first
            // new key gets format_1, and the ids stay without gaps.
            format = formatIds.emplace(key, "format_" + std::to_string(formatIds.size())).first;
            appendFormat(resourcesNode, format->second, formatName, frameDuration, formatWidth, formatHeight,
                         kColorSpace);
        }
        const std::string assetId = "asset_" + std::to_string(index++);
        assetIds[file->sourceURL] = assetId;

        const auto& tracks = file->audioTracks;
        // Channel count common to all tracks, or 0 when they differ or there are none; appendAsset
        // then leaves out audioChannels. Two stereo tracks give 2, a stereo and a mono track give
        // 0.
        std::int32_t sharedChannels = tracks.empty() ? 0 : tracks.front().channelCount;
        for (const AudioTrack& track : tracks) {
            if (track.channelCount != sharedChannels) sharedChannels = 0;
        }
        pugi::xml_node asset = appendAsset(
            resourcesNode, assetId, Desuffix(file->file), UrlEncode("file://" + file->sourceURL), format->second,
            file->exactDuration(), getStart(file), !file->videoTracks.empty(), !tracks.empty(),
            static_cast<std::int32_t>(tracks.size()), sharedChannels, tracks.empty() ? 0 : tracks.front().sampleRate);
        // Sidecar ids extend the movie's assetId, which keeps them distinct without using up
        // values of index.
        if (static_cast<int>(version) == 100) appendSidecarAssets(resourcesNode, file, assetId, format->second);
        if (!file->manufacturer.empty()) {
            appendMetadata(asset, {{"com.apple.proapps.mio.cameraName", file->manufacturer + " " + file->modelName}});
        } else if (!file->modelName.empty()) {
            appendMetadata(asset, {{"com.apple.proapps.mio.cameraName", file->modelName}});
        }
    }
    appendMedia(resourcesNode, info, name, fps, isLinearTimeMode, index, isDF);
}

// Derives the key and, through the out pointers, the values a new format element needs; null
// pointers are skipped. Audio files and movies without a video track count as 1280x720 at their
// own frameRate. For pictures the display size wins over the video size, but only when both of its
// sides are positive.
std::string FcpXMLMaker::makeFormatKey(const FilePtr& file, std::string* formatName, std::string* frameDuration,
                                       std::int32_t* width, std::int32_t* height) const {
    std::int32_t w = 1280;
    std::int32_t h = 720;
    if (file->fileType == MediaFileType::Movie && !file->videoTracks.empty()) {
        const VideoTrack& track = file->videoTracks.front();
        if (track.displayWidth > 0 && track.displayHeight > 0) {
            w = track.displayWidth;
            h = track.displayHeight;
        } else {
            w = track.videoWidth;
            h = track.videoHeight;
        }
    }
    const std::string duration = frameDurationText(file->frameRate);
    if (formatName != nullptr) *formatName = getFormatName(w, h, file->frameRate, false);
    if (frameDuration != nullptr) *frameDuration = duration;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return formatKey(w, h, duration);
}

pugi::xml_node FcpXMLMaker::appendFormat(pugi::xml_node parent, const std::string& id, const std::string& name,
                                         const std::string& frameDuration, std::int32_t width, std::int32_t height,
                                         const std::string& colorSpace) {
    pugi::xml_node format = parent.append_child("format");
    format.append_attribute("id") = id.c_str();
    if (!name.empty()) format.append_attribute("name") = name.c_str();
    if (name != kRateUndefined) {
        format.append_attribute("frameDuration") = frameDuration.c_str();
        format.append_attribute("width") = width;
        format.append_attribute("height") = height;
    }
    // Tied to the version value, not to its text: version 100 also writes "1.7" but gets no
    // colorSpace.
    if (static_cast<int>(version) == 2) format.append_attribute("colorSpace") = colorSpace.c_str();
    return format;
}

pugi::xml_node FcpXMLMaker::appendAsset(pugi::xml_node parent, const std::string& id, const std::string& name,
                                        const std::string& src, const std::string& formatId, Time duration, Time start,
                                        bool hasVideo, bool hasAudio, std::int32_t audioSources,
                                        std::int32_t audioChannels, std::int32_t audioRate) {
    pugi::xml_node asset = parent.append_child("asset");
    asset.append_attribute("id") = id.c_str();
    asset.append_attribute("name") = name.c_str();
    asset.append_attribute("src") = src.c_str();
    asset.append_attribute("format") = formatId.c_str();
    asset.append_attribute("duration") = duration.fcpx().c_str();
    asset.append_attribute("start") = start.fcpx().c_str();
    if (hasVideo) asset.append_attribute("hasVideo") = "1";
    if (hasAudio) {
        asset.append_attribute("hasAudio") = "1";
        asset.append_attribute("audioSources") = audioSources;
        if (audioChannels > 0) asset.append_attribute("audioChannels") = audioChannels;
        asset.append_attribute("audioRate") = audioRate;
    }
    return asset;
}

pugi::xml_node FcpXMLMaker::appendMetadata(pugi::xml_node node, const std::map<std::string, std::string>& entries) {
    pugi::xml_node metadata = node.append_child("metadata");
    for (const auto& [key, value] : entries) {
        pugi::xml_node md = metadata.append_child("md");
        md.append_attribute("key") = key.c_str();
        md.append_attribute("value") = value.c_str();
    }
    return metadata;
}

// Falls through its cases in order: the BWF time for audio files, and for any file in the DaVinci
// variant; then zero for certain MP4 files; then the file timecode, or zero if there is none.
// writeResource writes the result as the asset's start.
sync_timecode::Time FcpXMLMaker::getStart(const FilePtr& file) const {
    const bool davinci = static_cast<int>(version) == 100;
    if (file->fileType == MediaFileType::Audio || davinci) {
        if (const auto bwfStart = file->timeCode.bwf.source_time()) return *bwfStart;
    }
    // MP4 files without a timecode track carry their timecode only as metadata, which Final Cut
    // does not read as the media start.
    const std::string& name = file->file;
    // The length test comes first because size() - 4 would wrap around for a shorter name and
    // compare would throw.
    const bool mp4 = name.size() >= 4 && name.compare(name.size() - 4, 4, ".mp4") == 0;
    if (!davinci && !file->timeCode.bwf.isWave && !file->hasTimecodeTrack && mp4 && !file->timeCode.fileTC.empty()) {
        return Time{};
    }
    return file->exactTime(DoubleTimecodeMode::FileTC, false).value_or(Time{});
}

// Adds one audio-only asset per track of a movie that has at least two tracks, one of them with
// two or more channels. Stereo plus mono gives asset_0_audio_1 and asset_0_audio_2; two mono
// tracks or a single stereo track give nothing. src stays empty here, since the MOV file gets its
// path only in saveStaged.
void FcpXMLMaker::appendSidecarAssets(pugi::xml_node resources, const FilePtr& file, const std::string& assetId,
                                      const std::string& formatId) {
    const auto& tracks = file->audioTracks;
    const bool multichannel =
        std::any_of(tracks.begin(), tracks.end(), [](const AudioTrack& track) { return track.channelCount >= 2; });
    if (file->fileType != MediaFileType::Movie || tracks.size() < 2 || !multichannel) return;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        pugi::xml_node node =
            appendAsset(resources, assetId + "_audio_" + std::to_string(k + 1), Desuffix(file->file), "", formatId,
                        file->exactDuration(), Time{}, false, true, 1, tracks[k].channelCount, tracks[k].sampleRate);
        // The stream index counts from 0 while the id suffix counts from 1. The stored node is a
        // handle into document through which saveStaged fills in src, so the element must stay in
        // the tree until then.
        audioSidecars.push_back({file->sourceURL, static_cast<std::int32_t>(k), node});
    }
}

bool FcpXMLMaker::writeDocument(const std::string& path) {
    return SaveXmlDocument(document, path, "\t", pugi::format_default, &saveFailure);
}

bool FcpXMLMaker::save(const std::string& path) {
    // Cleared before either path, because saveStaged's handler stores the exception text only when
    // no reason has been set yet.
    saveFailure.clear();
    if (audioSidecars.empty()) return writeDocument(path);
    return saveStaged(path);
}

// Works in four steps: claim a new folder beside the target, copy the audio streams into it, write
// the timeline there, then rename the timeline onto the target. The target is not touched before
// the rename, so an earlier failure leaves an existing file there as it was.
bool FcpXMLMaker::saveStaged(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path folder;
    bool created = false;
    try {
        const std::string base = fs::absolute(fs::path(path)).string();
        for (int n = 0; n < kAudioFolderTries && !created; ++n) {
            std::string candidate = base + (n == 0 ? ".audio" : ".audio-" + std::to_string(n));
            std::error_code error;
            // A cancelled make is recognised below by errno, so a value left from an earlier call
            // has to be cleared on each try.
            errno = 0;
            // Until the timeline is in place the folder is a piece of an unfinished export.
            const bool made = export_pieces::make(
                true, candidate,
                [&](std::string& path) { return fs::create_directory(path, error); },
                (fs::path(candidate) / kStagedTimeline).string());
            if (made) {
                folder = candidate;
                created = true;
            } else if (error) {
                // Only a taken name leads to the next candidate; a system error or a cancellation
                // ends the search at once.
                throw fs::filesystem_error("create audio export folder", candidate, error);
            } else if (errno == ECANCELED) {
                throw std::system_error(errno, std::generic_category(), "create audio export folder");
            }
            // no error and not created: the name is taken
        }
        if (!created) throw std::runtime_error(fcpxml_text::noAudioFolder);

        for (AudioSidecar& sidecar : audioSidecars) {
            // Named after the asset id, which differs for each sidecar, so tracks of different
            // movies do not collide in the one folder.
            const fs::path file = folder / (std::string(sidecar.assetNode.attribute("id").value()) + ".mov");
            copyAudioStream(sidecar.sourcePath, sidecar.audioStreamIndex, file.string());
            // Has to happen before writeDocument below, or the saved XML would keep the empty src.
            // set_value finds its attribute because appendAsset creates src even for an empty
            // path.
            sidecar.assetNode.attribute("src").set_value(UrlEncode("file://" + file.string()).c_str());
        }
        const fs::path staged = folder / kStagedTimeline;
        if (!writeDocument(staged.string())) {
            // The system's reason (a full disk, a lost folder) follows the step that failed.
            saveFailure = std::string(fcpxml_text::stagedWrite) + ": " + saveFailure;
            throw std::runtime_error(saveFailure);
        }
        // A refusal is reported as a cancellation while the target is still untouched.
        if (!export_pieces::beginPublish(folder.string()))
            throw std::system_error(ECANCELED, std::generic_category(), "publish the timeline");
        std::error_code moved;
        fs::rename(staged, fs::path(path), moved);
        // Called after a failed rename as well, so a publish that was begun is also ended; the
        // second argument tells whether the timeline reached its target.
        export_pieces::endPublish(folder.string(), !moved);
        if (moved) throw fs::filesystem_error("publish the timeline", staged, fs::path(path), moved);
        return true;
    } catch (const std::exception& error) {
        KW_LOG_ERROR("FCPXML audio export failed: {}", error.what());
        Log::flush();
        if (saveFailure.empty()) saveFailure = error.what();
        // Set only when this call made the folder, so one that merely bears a candidate name is
        // not deleted. The error code overload keeps file system errors from throwing inside the
        // handler.
        if (created) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            export_pieces::forget(folder.string());
        }
        return false;
    }
}
