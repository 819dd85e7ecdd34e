// The file's duration from the MediaInfo library, for containers FFmpeg opens without one.
//
// The library is loaded on first need, once even when several import workers ask together,
// from beside the running executable or through the system's library search (never from the
// working folder). A failed load is tried again on the next call; a loaded library stays.
#include <dlfcn.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <mutex>
#include <string>

#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"

namespace {

constexpr const char* kLibraryName = "libmediainfo.so.0";

// The library's narrow-character C interface.
using NewFn = void* (*)();
using OpenFn = size_t (*)(void* handle, const char* file);
using GetFn = const char* (*)(void* handle, int streamKind, size_t streamNumber, const char* parameter,
                              int kindOfInfo, int kindOfSearch);
using CloseFn = void (*)(void* handle);
using DeleteFn = void (*)(void* handle);
using OptionFn = const char* (*)(void* handle, const char* option, const char* value);

constexpr int kStreamGeneral = 0;
constexpr int kInfoText = 1;
constexpr int kInfoName = 0;

struct MediaInfoLibrary {
    void* module = nullptr;
    NewFn create = nullptr;
    OpenFn open = nullptr;
    GetFn get = nullptr;
    CloseFn close = nullptr;
    DeleteFn destroy = nullptr;
};

std::string executableFolder() {
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return "";
    }
    std::string folder(path, static_cast<size_t>(length));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "" : folder.substr(0, slash + 1);
}

template <typename Fn>
Fn symbol(void* module, const char* name) {
    return reinterpret_cast<Fn>(dlsym(module, name));
}

bool bind(void* module, MediaInfoLibrary& library) {
    library.create = symbol<NewFn>(module, "MediaInfoA_New");
    library.open = symbol<OpenFn>(module, "MediaInfoA_Open");
    library.get = symbol<GetFn>(module, "MediaInfoA_Get");
    library.close = symbol<CloseFn>(module, "MediaInfoA_Close");
    library.destroy = symbol<DeleteFn>(module, "MediaInfoA_Delete");
    if (!library.create || !library.open || !library.get || !library.close || !library.destroy) {
        return false;
    }
    // Paths and answers are UTF-8 whatever the process locale.
    if (auto option = symbol<OptionFn>(module, "MediaInfoA_Option")) {
        option(nullptr, "CharSet", "UTF-8");
    }
    library.module = module;
    return true;
}

// The loaded library, or null when it cannot be loaded (tried again on the next call).
const MediaInfoLibrary* mediaInfoLibrary() {
    static std::mutex mutex;
    static MediaInfoLibrary library;
    std::lock_guard lock(mutex);
    if (library.module != nullptr) {
        return &library;
    }
    const std::string folder = executableFolder();
    const std::string besideExecutable = folder.empty() ? "" : folder + kLibraryName;
    for (const std::string& candidate : {besideExecutable, std::string(kLibraryName)}) {
        if (candidate.empty()) {
            continue;
        }
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            continue;
        }
        if (bind(module, library)) {
            return &library;
        }
        dlclose(module);
    }
    return nullptr;
}

class MediaInfoHandle {
public:
    explicit MediaInfoHandle(const MediaInfoLibrary& library) : library_(library), handle_(library.create()) {}
    ~MediaInfoHandle() {
        if (handle_ != nullptr) {
            library_.destroy(handle_);
        }
    }
    MediaInfoHandle(const MediaInfoHandle&) = delete;
    MediaInfoHandle& operator=(const MediaInfoHandle&) = delete;
    void* get() const { return handle_; }

private:
    const MediaInfoLibrary& library_;
    void* handle_;
};

}  // namespace

bool FfmpegDecoder::getFileInfoByMediaInfo(const std::string& path, double& duration) {
    duration = 0;
    const MediaInfoLibrary* library = mediaInfoLibrary();
    if (library == nullptr) {
        return false;
    }
    std::string text;
    {
        MediaInfoHandle handle(*library);
        if (handle.get() == nullptr) {
            return false;
        }
        library->open(handle.get(), path.c_str());
        const char* value = library->get(handle.get(), kStreamGeneral, 0, "Duration", kInfoText, kInfoName);
        text = value != nullptr ? value : "";
        library->close(handle.get());
    }
    if (text.empty()) {
        return false;
    }
    double milliseconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (error != std::errc() || end == text.data()) {
        return false;
    }
    duration = milliseconds / 1000.0;
    return true;
}
