/*
 * Loads a decoder library at run time, checks the table of operations it exports and forwards clip
 * calls through that table. The loaded library sits in one shared pointer guarded by a mutex; a
 * clip copies that pointer when it is constructed, so shutting down removes only the shared copy.
 * InitializeSdk has to succeed before a clip is made, because a clip looks for the library once
 * and does not try again.
 */
#include "MediaFileDecoder/r3d/r3dSdk.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "MediaFileDecoder/r3d/r3dSdkAbi.h"
#include "common/log.h"

namespace R3DSDK {

// One dlopen'ed library; dlclose runs when the last owner (the SDK state or a clip) goes.
class Library {
public:
    // Takes over the dlopen handle. The table's functions are code inside the library, so api_
    // must not be used once this object is gone.
    Library(void* handle, const KwR3dApi* api) : handle_(handle), api_(api) {}
    ~Library() { dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const KwR3dApi* api() const { return api_; }

private:
    void* handle_;
    const KwR3dApi* api_;
};

namespace {

std::mutex g_sdkMutex;
std::shared_ptr<Library> g_library;  // set while the SDK is initialised

std::shared_ptr<Library> currentLibrary() {
    std::lock_guard lock(g_sdkMutex);
    return g_library;
}

// Clip methods call through the table without testing single pointers, so this check must cover
// each one. An operation added to KwR3dApi needs an entry here too.
bool hasEveryOperation(const KwR3dApi& api) {
    return api.initialize && api.finalize && api.openClip && api.closeClip && api.fileListCount &&
           api.videoTrackCount && api.width && api.height && api.videoFrameCount &&
           api.audioChannelCount && api.videoAudioFramerate && api.timecodeFramerate &&
           api.absoluteTimecode && api.metadataCount && api.metadataKey && api.metadataStringAt &&
           api.metadataString && api.metadataInt && api.decodeVideoFrame;
}

// Reads a text through one of the snprintf-like calls of the boundary.
template <typename Call>
std::string readText(Call&& call) {
    // A text of up to 255 bytes fits with its terminating zero. For 300 bytes the first call
    // answers 300, the buffer grows to 301 and the second call gets the whole text.
    std::vector<char> buffer(256);
    size_t length = call(buffer.data(), buffer.size());
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = call(buffer.data(), buffer.size());
        if (length >= buffer.size()) length = buffer.size() - 1;  // text changed between calls
    }
    return std::string(buffer.data(), length);
}

}  // namespace

int32_t InitializeSdk(const char* folder, uint32_t optionalComponents) {
    std::lock_guard lock(g_sdkMutex);
    // The folder and components of a repeated call are ignored; FinalizeSdk has to run before
    // another library can be loaded.
    if (g_library) return kSdkReady;
    if (folder == nullptr) return kSdkLibraryNotLoaded;

    const std::string file = (std::filesystem::path(folder) / kLibraryFileName).string();
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // library's symbols from satisfying those of libraries loaded afterwards.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        KW_LOG_INFO("R3D decoder library not loaded from {}: {}", file, reason ? reason : "");
        return kSdkLibraryNotLoaded;
    }
    auto entry = reinterpret_cast<KwR3dSdkEntryFunction>(dlsym(handle, KW_R3D_ENTRY_SYMBOL));
    const KwR3dApi* api = entry ? entry() : nullptr;
    // The version is compared before the pointers, since a table of another version may be laid
    // out differently.
    if (api == nullptr || api->abiVersion != KW_R3D_ABI_VERSION || !hasEveryOperation(*api)) {
        KW_LOG_WARN("R3D decoder library {} is not compatible (entry {}, version {})", file,
                    entry != nullptr, api ? api->abiVersion : 0u);
        // No Library object owns the handle yet, so it is closed by hand.
        dlclose(handle);
        return kSdkLibraryIncompatible;
    }
    // From here the handle has an owner: the early return below unloads the library by dropping
    // this pointer.
    auto library = std::make_shared<Library>(handle, api);
    const int32_t status = api->initialize(folder, optionalComponents);
    if (status != kSdkReady) {
        KW_LOG_WARN("R3D decoder library {} failed to initialise: {}", file, status);
        return status;
    }
    // Published only after initialize succeeded, so a clip never picks up a library that is not
    // ready.
    g_library = std::move(library);
    return kSdkReady;
}

void FinalizeSdk() {
    // This local owner keeps the code mapped while finalize runs, after the lock is released.
    // Clips made from then on find no library.
    std::shared_ptr<Library> library;
    {
        std::lock_guard lock(g_sdkMutex);
        library = std::move(g_library);
        g_library.reset();
    }
    if (library) library->api()->finalize();
}

Clip::Clip(const char* path) : library_(currentLibrary()) {
    if (!library_) {
        status_ = kClipSdkNotReady;
        return;
    }
    if (path == nullptr) {
        status_ = kClipNoPath;
        return;
    }
    api_ = library_->api();
    // Preset so that an open that fails without writing a status still counts as a failure.
    int32_t status = kClipSdkNotReady;
    handle_ = api_->openClip(path, &status);
    if (handle_ != nullptr) {
        status_ = kClipLoaded;
    } else {
        status_ = status != kClipLoaded ? status : kClipSdkNotReady;  // no clip is never "loaded"
    }
}

Clip::~Clip() {
    // The destructor body runs before library_ is released, so closeClip is still mapped even when
    // this clip is the last owner.
    if (handle_ != nullptr) api_->closeClip(handle_);
}

// A non-null handle_ implies that api_ is set, because the handle comes only from api_->openClip;
// testing handle_ is therefore enough here and below.
size_t Clip::FileListCount() const { return handle_ ? api_->fileListCount(handle_) : 0; }
size_t Clip::VideoTrackCount() const { return handle_ ? api_->videoTrackCount(handle_) : 0; }
size_t Clip::Width() const { return handle_ ? api_->width(handle_) : 0; }
size_t Clip::Height() const { return handle_ ? api_->height(handle_) : 0; }
uint32_t Clip::VideoFrameCount() const { return handle_ ? api_->videoFrameCount(handle_) : 0; }
size_t Clip::AudioChannelCount() const { return handle_ ? api_->audioChannelCount(handle_) : 0; }
float Clip::VideoAudioFramerate() const { return handle_ ? api_->videoAudioFramerate(handle_) : 0.0f; }
float Clip::TimecodeFramerate() const { return handle_ ? api_->timecodeFramerate(handle_) : 0.0f; }

std::string Clip::AbsoluteTimecode(uint32_t frame) const {
    if (!handle_) return "";
    // The lambda may run twice, the second time with a larger buffer.
    return readText([&](char* out, size_t capacity) {
        return api_->absoluteTimecode(handle_, frame, out, capacity);
    });
}

std::string Clip::MetadataItemAsString(const std::string& key) const {
    if (!handle_) return "";
    return readText([&](char* out, size_t capacity) {
        return api_->metadataString(handle_, key.c_str(), out, capacity);
    });
}

// A result of 0 can also mean that the clip did not load; Status() tells the two apart.
int32_t Clip::MetadataItemAsInt(const std::string& key) const {
    return handle_ ? api_->metadataInt(handle_, key.c_str()) : 0;
}

size_t Clip::MetadataCount() const { return handle_ ? api_->metadataCount(handle_) : 0; }

std::string Clip::MetadataItemKey(size_t index) const {
    if (!handle_) return "";
    return readText([&](char* out, size_t capacity) {
        return api_->metadataKey(handle_, index, out, capacity);
    });
}

std::string Clip::MetadataItemAsString(size_t index) const {
    if (!handle_) return "";
    return readText([&](char* out, size_t capacity) {
        return api_->metadataStringAt(handle_, index, out, capacity);
    });
}

int32_t Clip::DecodeVideoFrame(uint32_t frame, const VideoDecodeJob& job) const {
    if (!handle_) return kClipSdkNotReady;
    // Filled by position, so the order must match the fields of KwR3dDecodeJob. The pixels go
    // straight into the caller's buffer, which has to be large enough for the chosen mode.
    const KwR3dDecodeJob raw{job.Mode, job.PixelType, job.OutputBuffer, job.BytesPerRow,
                             job.OutputBufferSize};
    return api_->decodeVideoFrame(handle_, frame, &raw);
}

}  // namespace R3DSDK
