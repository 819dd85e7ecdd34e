// Client side of the RED R3D SDK: the operations the RED decoder calls, served by a decoder
// library that is loaded at run time from a folder (see r3dSdkAbi.h for the boundary).
//
// Threads: InitializeSdk and FinalizeSdk run on the thread that makes and destroys the
// engine; Clip objects may be made and used on any thread, one thread per clip. A clip keeps
// the library loaded until it is destroyed, even across FinalizeSdk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct KwR3dApi;
struct KwR3dClip;

namespace R3DSDK {

#ifdef __APPLE__
inline constexpr const char* kLibraryFileName = "libr3dsdk.dylib";
#else
inline constexpr const char* kLibraryFileName = "libr3dsdk.so";
#endif

// InitializeSdk statuses of this side; a status the library reports passes through unchanged.
inline constexpr int32_t kSdkReady = 0;
inline constexpr int32_t kSdkLibraryNotLoaded = 1;     // no loadable library in the folder
inline constexpr int32_t kSdkLibraryIncompatible = 2;  // entry point or table version missing
inline constexpr int32_t kSdkNotInitialised = 3;       // InitializeSdk has not succeeded

// Clip::Status values of this side; the library's own open failures pass through.
inline constexpr int32_t kClipLoaded = 0;
inline constexpr int32_t kClipSdkNotReady = 1;
inline constexpr int32_t kClipNoPath = 2;

// Decode modes (resolution) and the pixel type the engine asks for.
inline constexpr uint32_t kDecodeSixteenth = 0x44535247;
inline constexpr uint32_t kDecodeEighth = 0x44455247;
inline constexpr uint32_t kDecodeQuarter = 0x44515247;
inline constexpr uint32_t kDecodeHalf = 0x44485247;
inline constexpr uint32_t kDecodeFull = 0x44465250;
inline constexpr uint32_t kPixel8BitBgra = 0x42524138;

// Metadata keys.
inline constexpr const char* RMD_ORIGINAL_FILENAME = "original_filename";
inline constexpr const char* RMD_LOCAL_DATE = "local_date";
inline constexpr const char* RMD_LOCAL_TIME = "local_time";
inline constexpr const char* RMD_CAMERA_MODEL = "camera_model";
inline constexpr const char* RMD_CAMERA_PIN = "camera_pin";
inline constexpr const char* RMD_REDCODE = "redcode";
inline constexpr const char* RMD_SAMPLERATE = "samplerate";
inline constexpr const char* RMD_SAMPLE_SIZE = "sample_size";

// Loads the decoder library from folder and initialises it; 0 when ready. While a library is
// loaded a further call changes nothing and answers 0. Logs why a library was not loaded.
int32_t InitializeSdk(const char* folder, uint32_t optionalComponents);

// Shuts the library down; clips still open keep it in memory until they go.
void FinalizeSdk();

class Library;  // a loaded decoder library

struct VideoDecodeJob {
    uint32_t Mode = kDecodeSixteenth;
    uint32_t PixelType = kPixel8BitBgra;
    void* OutputBuffer = nullptr;
    size_t BytesPerRow = 0;
    size_t OutputBufferSize = 0;
};

class Clip {
public:
    explicit Clip(const char* path);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    int32_t Status() const { return status_; }

    // Everything below answers 0 or "" on a clip that did not load.
    size_t FileListCount() const;
    size_t VideoTrackCount() const;
    size_t Width() const;
    size_t Height() const;
    uint32_t VideoFrameCount() const;
    size_t AudioChannelCount() const;
    float VideoAudioFramerate() const;
    float TimecodeFramerate() const;
    std::string AbsoluteTimecode(uint32_t frame) const;

    std::string MetadataItemAsString(const std::string& key) const;
    int32_t MetadataItemAsInt(const std::string& key) const;
    size_t MetadataCount() const;
    std::string MetadataItemKey(size_t index) const;
    std::string MetadataItemAsString(size_t index) const;

    // 0 when frame was decoded into job's buffer; kClipSdkNotReady on a clip that did not load.
    int32_t DecodeVideoFrame(uint32_t frame, const VideoDecodeJob& job) const;

private:
    std::shared_ptr<Library> library_;
    const KwR3dApi* api_ = nullptr;
    KwR3dClip* handle_ = nullptr;
    int32_t status_ = kClipSdkNotReady;
};

}  // namespace R3DSDK
