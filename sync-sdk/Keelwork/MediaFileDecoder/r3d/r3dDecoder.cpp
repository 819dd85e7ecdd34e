/*
 * Opens one RED clip through the R3D SDK and fills a media record with its tracks, timecode,
 * dates, metadata and a first picture. Init has to bring the shared SDK status to ready before a
 * decoder is constructed, because the constructor checks it and otherwise only stores an error
 * code. getMediaFileInfo returns such a code before it touches the record. The picture comes last,
 * from getFirstFrame, and its failure does not fail the whole read.
 */
#include "MediaFileDecoder/r3d/r3dDecoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>
#include <locale>
#include <new>
#include <sstream>
#include <system_error>

#include "common/log.h"
#include "common/stringUtils.h"
#include "common/timecodeText.h"

namespace fs = std::filesystem;

// Shared by all decoders: InitFrom and UnInit write it, and each constructor reads it.
int32_t R3dDecoder::_status = R3DSDK::kSdkNotInitialised;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char of a UTF-8 text can have.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string withoutWhiteSpace(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

// strftime reports 0 when the text does not fit, which would give an empty string here.
std::string formatTime(const std::tm& tm) {
    char text[80] = {};
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(text, length);
}

// Thumbnail scale for a clip W pixels wide and a requested size; the smallest picture that
// is still about as wide as requested.
struct DecodeScale {
    size_t divisor;
    uint32_t mode;
};

// A scale is accepted when the request is at most one and a half times the decoded width. For a
// clip 8192 wide, a request of 320 passes the first test (768) and gives 512 pixels; a request of
// 1000 fails it, passes the second (1536) and gives 1024. A height of 0 or less picks the smallest
// picture, and any other height has no influence. The 64-bit width keeps the multiplication by 3
// from overflowing.
DecodeScale chooseScale(int64_t clipWidth, int32_t requestedWidth, int32_t requestedHeight) {
    const int64_t r = requestedWidth;
    if (requestedHeight <= 0 || 3 * clipWidth / 32 >= r) return {16, R3DSDK::kDecodeSixteenth};
    if (3 * clipWidth / 16 >= r) return {8, R3DSDK::kDecodeEighth};
    if (3 * clipWidth / 8 >= r) return {4, R3DSDK::kDecodeQuarter};
    if (3 * clipWidth / 4 >= r) return {2, R3DSDK::kDecodeHalf};
    return {1, R3DSDK::kDecodeFull};
}

}  // namespace

namespace keelwork_r3d {

// The order is the order of the attempts in InitFrom. An empty or relative folder gives no
// candidates, since a relative one would be resolved against the working folder.
std::vector<std::string> r3dSdkSearchFolders(const std::string& exeFolder) {
    const fs::path folder(exeFolder);
    if (exeFolder.empty() || !folder.is_absolute()) return {};
    return {folder.string(), (folder / "R3D").string(), (folder / "Libraries").string()};
}

// A failed lookup gives an empty text, which r3dSdkSearchFolders turns into an empty list.
std::string executableFolder() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return "";
    return exe.parent_path().string();
}

}  // namespace keelwork_r3d

int R3dDecoder::Init() { return InitFrom(keelwork_r3d::r3dSdkSearchFolders(keelwork_r3d::executableFolder())); }

int R3dDecoder::InitFrom(const std::vector<std::string>& folders) {
    // This value stands when the list is empty; otherwise the status of the last attempt remains,
    // and the first folder that reports ready ends the search.
    _status = R3DSDK::kSdkLibraryNotLoaded;
    for (size_t i = 0; i < folders.size(); ++i) {
        _status = R3DSDK::InitializeSdk(folders[i].c_str(), 0);
        if (i > 0) KW_LOG_WARN("R3DSDK::InitializeSdk {} status: {}", folders[i], _status);
        if (_status == R3DSDK::kSdkReady) break;
    }
    KW_LOG_INFO("R3DSDK::InitializeSdk status: {}", _status);
    return _status;
}

void R3dDecoder::UnInit() {
    R3DSDK::FinalizeSdk();
    _status = R3DSDK::kSdkNotInitialised;
    KW_LOG_INFO("R3DSDK::FinalizeSdk");
}

// Does not report failure by itself: errorCode keeps it for getMediaFileInfo. The two offsets tell
// the stages apart, so an SDK status of 5 becomes -10005 and a clip status of 5 becomes -20005.
R3dDecoder::R3dDecoder(const std::string& path) : filePath(path) {
    if (_status != R3DSDK::kSdkReady) {
        errorCode = -_status - 10000;
        KW_LOG_WARN("R3D SDK not available (status {}), RED clip not read: {}", _status, filePath);
        return;
    }
    // Held in a local until the status is checked, so clip is set only for a clip that loaded.
    auto opened = std::make_unique<R3DSDK::Clip>(filePath.c_str());
    if (const int32_t status = opened->Status(); status != R3DSDK::kClipLoaded) {
        errorCode = -status - 20000;
        KW_LOG_WARN("RED clip failed to load (status {}): {}", status, filePath);
        return;
    }
    clip = std::move(opened);
}

R3dDecoder::~R3dDecoder() = default;

int32_t R3dDecoder::getMediaFileInfo(const std::shared_ptr<MediaFileInfo>& info, int32_t firstFrameWidth,
                                     int32_t firstFrameHeight, bool readAudioTC, MXFImportAudioType type) {
    KW_LOG_INFO("start get {} Info: {}x{}, readAudioTc: {}, mxfType: {}", filePath, firstFrameWidth,
                firstFrameHeight, readAudioTC, static_cast<int32_t>(type));
    if (errorCode != 0 || !clip) {
        KW_LOG_INFO("error_code: {}, r3d: {}", errorCode, fmt::ptr(clip.get()));
        return errorCode;
    }

    setFileProperty(info, filePath);
    info->fileType = MediaFileType::Movie;
    info->fileContainerType = "Redcode";

    const auto fileCount = static_cast<int16_t>(clip->FileListCount());
    info->videoTracks.resize(clip->VideoTrackCount());

    const std::string parent = GetParentPath(filePath);
    const std::string tail = parent.size() > 4 ? lowerCase(parent.substr(parent.size() - 4)) : "";
    // Several files, or a parent folder ending in .rdc in any letter case, mean that the whole
    // folder is the clip. A folder name is tested only when the parent path is longer than the
    // four characters of the ending.
    if (fileCount > 1 || tail == ".rdc") {
        info->r3dReelIDFull = parent;
        info->r3dFileListCount = fileCount;
        // The clip is named after its first file; without that name the record keeps its own.
        if (std::string original = clip->MetadataItemAsString(R3DSDK::RMD_ORIGINAL_FILENAME); !original.empty()) {
            info->file = std::move(original);
            const std::string folder = Utf8StringToLocalString(info->r3dReelIDFull);
            if (fs::path(info->file).is_absolute()) {
                info->sourceURL = info->file;
            } else {
                const bool endsWithSeparator = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
                info->sourceURL = folder + (endsWithSeparator ? "" : "/") + info->file;
            }
        }
        // Throws when the folder cannot be listed; the engine rejects the file then.
        for (const auto& entry : fs::directory_iterator(Utf8StringToLocalString(info->r3dReelIDFull))) {
            if (!entry.is_regular_file()) continue;
            const std::string extension = entry.path().extension().string();
            std::cout << "File: " << entry.path() << " extension: \"" << extension << "\" fileName: "
                      << entry.path().filename() << '\n'
                      << "file extension: " << lowerCase(extension) << '\n';
            // The opened file itself is left out, so only its sibling .r3d files are added to
            // fileSize. Lower-casing the extension lets .R3D match too.
            if (lowerCase(extension) == ".r3d" && entry.path() != fs::path(filePath)) {
                info->fileSize += static_cast<uint64_t>(getFileSize(entry.path().string()));
            }
        }
    }

    const std::string date = clip->MetadataItemAsString(R3DSDK::RMD_LOCAL_DATE);
    const std::string time = clip->MetadataItemAsString(R3DSDK::RMD_LOCAL_TIME);
    // originalCreationDate gets the UTC time, while localCreationDate below keeps the camera's own
    // clock reading.
    getGMTTime(date, time, info->originalCreationDate);
    // Only the lengths are tested; the digits are then split by position as YYYYMMDD and HHMMSS.
    // With other lengths localCreationDate keeps its value.
    if (date.size() == 8 && time.size() == 6) {
        info->localCreationDate = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " +
                                  time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
    }

    // White space is removed from the joined text, so blanks inside the model name do not end up
    // in the identifier.
    info->uniqueDeviceID = withoutWhiteSpace("RED" + clip->MetadataItemAsString(R3DSDK::RMD_CAMERA_MODEL) +
                                             clip->MetadataItemAsString(R3DSDK::RMD_CAMERA_PIN));

    info->frameRate = clip->VideoAudioFramerate();
    // A clip without a usable rate has no known length, rather than an endless one.
    const bool rateKnown = std::isfinite(info->frameRate) && info->frameRate > 0.0f;
    info->fileDuration = rateKnown ? static_cast<float>(clip->VideoFrameCount()) / info->frameRate : 0.0;
    info->timeCode.fileTC = clip->AbsoluteTimecode(0);
    info->timeCode.fileTcFPS = clip->TimecodeFramerate();

    // Only the first track is filled, even if the clip reports more. It uses frameRate and
    // fileDuration, so both have to be set before this block.
    if (!info->videoTracks.empty()) {
        VideoTrack& video = info->videoTracks.front();
        video.trackNumber = 1;
        video.sourceTrackID = 1;
        video.mediaTrackID = 1;
        video.codecName = clip->MetadataItemAsString(R3DSDK::RMD_REDCODE);
        video.fourCC = "REDC";
        video.videoWidth = video.displayWidth = static_cast<int32_t>(clip->Width());
        video.videoHeight = video.displayHeight = static_cast<int32_t>(clip->Height());
        video.frameRate = info->frameRate;
        video.startTime = 0.0;
        video.endTime = info->fileDuration;
    }

    // All channels go into a single track. The list must be empty on entry, as front() is the new
    // track only then.
    if (const size_t channels = clip->AudioChannelCount(); channels != 0) {
        info->audioTracks.emplace_back();
        AudioTrack& audio = info->audioTracks.front();
        audio.trackNumber = 1;
        audio.sourceTrackID = 2;
        audio.mediaTrackID = 2;
        audio.codecName = "LPCM";
        audio.fourCC = "lpcm";
        audio.startTime = 0.0;
        audio.endTime = info->fileDuration;
        audio.channelCount = static_cast<int16_t>(channels);
        audio.sampleRate = clip->MetadataItemAsInt(R3DSDK::RMD_SAMPLERATE);
        audio.bitDepth = static_cast<int16_t>(clip->MetadataItemAsInt(R3DSDK::RMD_SAMPLE_SIZE));
    }

    const size_t metadataCount = clip->MetadataCount();
    for (size_t i = 0; i < metadataCount; ++i) {
        info->mateData[clip->MetadataItemKey(i)] = clip->MetadataItemAsString(i);
    }

    // The record's picture size always describes imageData: it changes only with a decoded picture.
    int32_t width = info->imageWidth;
    // The record's size goes in as the requested size. Locals are needed because getFirstFrame
    // overwrites both values even when it then fails.
    int32_t height = info->imageHeight;
    std::vector<unsigned char> image;
    const int32_t frameStatus = getFirstFrame(width, height, image);
    if (frameStatus == 0) {
        info->imageWidth = width;
        info->imageHeight = height;
        info->imageData = std::move(image);
    }
    KW_LOG_INFO("{} get first frame: {}   width: {}, height: {}", filePath, frameStatus, width, height);
    KW_LOG_INFO("get {} Info, error_code: {}", filePath, errorCode);

    // The pointers are null when a track list is empty, and the log line then shows zeros.
    const VideoTrack* video = info->videoTracks.empty() ? nullptr : &info->videoTracks.front();
    const AudioTrack* audio = info->audioTracks.empty() ? nullptr : &info->audioTracks.front();
    KW_LOG_INFO("{}: duration: {}, fileTC: {}, audioTC: {}, video: {}x{} {} audio: {}x{} {}, {}", info->sourceURL,
                info->fileDuration, info->timeCode.fileTC + " " + FpsToString(info->timeCode.fileTcFPS),
                info->timeCode.audioTC + " " + FpsToString(info->timeCode.audioTcFPS), video ? video->videoWidth : 0,
                video ? video->videoHeight : 0, info->frameRate, info->audioTracks.size(),
                audio ? audio->channelCount : 0, audio ? audio->sampleRate : 0, audio ? audio->bitDepth : 0);
    return errorCode;
}

// Takes the wanted size in width and height and returns the decoded size in them. The image is
// replaced only on success. The result is 0, -1 without a clip, -2 without a buffer, or the status
// of the SDK's decoder.
int32_t R3dDecoder::getFirstFrame(int32_t& width, int32_t& height, std::vector<unsigned char>& image) {
    if (!clip) return -1;
    // Capping both sides keeps the later casts to int32_t from wrapping.
    constexpr size_t kLargest = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    const size_t clipWidth = std::min(clip->Width(), kLargest);
    const size_t clipHeight = std::min(clip->Height(), kLargest);

    const DecodeScale scale = chooseScale(static_cast<int64_t>(clipWidth), width, height);
    width = static_cast<int32_t>(clipWidth / scale.divisor);
    height = static_cast<int32_t>(clipHeight / scale.divisor);

    // Sizes beyond 32 bits are refused instead of wrapping into a buffer too small for the picture.
    const uint64_t size = static_cast<uint64_t>(width) * 4u * static_cast<uint64_t>(height);
    std::unique_ptr<unsigned char[]> block;
    // With both sides capped at 2^31 - 1, the product of the sides and 4 stays just below 2^64, so
    // this comparison sees the true size. The 15 extra bytes leave room for moving the start to a
    // multiple of 16.
    if (size <= std::numeric_limits<uint32_t>::max()) {
        block.reset(new (std::nothrow) unsigned char[size + 15]);
    }
    if (!block) {
        std::printf("Failed to allocate %llu bytes of memory for output image\n", static_cast<unsigned long long>(size));
        return -2;
    }
    // std::align moves the pointer forward by up to 15 bytes; block still owns the memory and
    // needs the unmoved address to free it.
    void* aligned = block.get();
    size_t space = size + 15;
    std::align(16, size, aligned, space);

    R3DSDK::VideoDecodeJob job;
    job.Mode = scale.mode;
    job.PixelType = R3DSDK::kPixel8BitBgra;
    job.OutputBuffer = aligned;
    job.BytesPerRow = static_cast<size_t>(width) * 4u;
    job.OutputBufferSize = size;
    std::printf("Decoding image at %d x %d\n", width, height);

    if (const int32_t status = clip->DecodeVideoFrame(0, job); status != 0) {
        std::printf("Decode failed?\n");
        return status;
    }
    const auto* pixels = static_cast<const unsigned char*>(aligned);
    // Copied because the block is freed on return; starting at the aligned address leaves out the
    // padding.
    image.assign(pixels, pixels + size);
    return 0;
}

// Reads the two texts as local time in the time zone of the process and writes the same instant in
// UTC.
int32_t getGMTTime(const std::string& date, const std::string& time, std::string& out) {
    const std::string text = date + " " + time;
    std::tm tm{};
    std::istringstream in(text);
    // The classic locale keeps the parsing independent of the program's global locale.
    in.imbue(std::locale::classic());
    in >> std::get_time(&tm, "%Y%m%d %H%M%S");
    std::cout << "strTime: " << text << '\n';

    // Daylight saving is left to the time zone rules of that date.
    tm.tm_isdst = -1;
    // mktime also normalises tm, which is logged below. Its failure value -1 doubles as the mark
    // for text that could not be parsed.
    const std::time_t instant = in.fail() ? static_cast<std::time_t>(-1) : std::mktime(&tm);
    std::tm utc{};
    if (instant == static_cast<std::time_t>(-1) || gmtime_r(&instant, &utc) == nullptr) {
        std::cerr << "parse exception: " << '"' << text << "\" is not a date YYYYMMDD and time HHMMSS" << '\n';
        // The fallback keeps the given text without converting it to UTC, adding separators to
        // parts of the expected length. It still counts as success; -1 is returned only when date
        // and time are both empty, which leaves the single blank.
        std::string dashed = date;
        if (dashed.size() == 8) dashed = dashed.substr(0, 4) + "-" + dashed.substr(4, 2) + "-" + dashed.substr(6);
        std::string coloned = time;
        if (coloned.size() == 6) coloned = coloned.substr(0, 2) + ":" + coloned.substr(2, 2) + ":" + coloned.substr(4);
        out = dashed + " " + coloned;
        return out == " " ? -1 : 0;
    }
    out = formatTime(utc);
    std::cout << "local time: " << formatTime(tm) << '\n'
              << "UTC+0 time: " << out << '\n'
              << "UTC+0 time: " << out << '\n';
    return 0;
}
