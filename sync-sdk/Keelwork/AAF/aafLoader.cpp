/*
 * Opens the AAF library at run time, keeps its handle and entry points in one global record, and
 * forwards calls to it. AAFLoad has to succeed first; until then, and again after AAFUnload, a
 * call that needs the library returns AAFRESULT_DLL_NOT_LOADED. One mutex guards the record, and
 * the forwarders copy the pointer they need under it and call after letting it go. The loader's
 * own error codes get their text here, so a failed load can still be explained.
 */
#include "AAF/aafLoader.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

#include "common/libraryPath.h"

namespace {

// All fields are null while nothing is loaded; AAFLoad fills them together, so a non-null handle
// means that the entry points are there too.
struct LoadedLibrary {
    void* handle = nullptr;
    AAFFileOpenNewModifyProc openNewModify = nullptr;
    AAFResultToTextBufLenProc resultToTextBufLen = nullptr;
    AAFResultToTextProc resultToText = nullptr;
};

std::mutex g_mutex;
LoadedLibrary g_library;

const char* loaderText(AAFRESULT code) {
    switch (code) {
        case AAFRESULT_DLL_LOAD_FAILURE: return "AAFRESULT_DLL_LOAD_FAILURE: The AAF library could not be loaded.";
        case AAFRESULT_DLL_SYMBOL_NOT_FOUND:
            return "AAFRESULT_DLL_SYMBOL_NOT_FOUND: The AAF library lacks a required entry point.";
        case AAFRESULT_DLL_ALREADY_LOADED: return "AAFRESULT_DLL_ALREADY_LOADED: The AAF library is already loaded.";
        case AAFRESULT_DLL_NOT_LOADED: return "AAFRESULT_DLL_NOT_LOADED: The AAF library is not loaded.";
        case AAFRESULT_DLL_INCOMPATIBLE:
            return "AAFRESULT_DLL_INCOMPATIBLE: The AAF library has another interface version.";
        case AAFRESULT_NULL_PARAM: return "AAFRESULT_NULL_PARAM: A required argument was null.";
        case AAFRESULT_SMALLBUF: return "AAFRESULT_SMALLBUF: The buffer is too small.";
        default: return nullptr;
    }
}

template <typename T>
T symbol(void* handle, const char* name) {
    return reinterpret_cast<T>(dlsym(handle, name));
}

}  // namespace


HRESULT AAFLoad(const char* dllName) {
    if (dllName == nullptr) return AAFRESULT_NULL_PARAM;
    std::lock_guard lock(g_mutex);
    if (g_library.handle != nullptr) return AAFRESULT_DLL_ALREADY_LOADED;
    const std::string path = ResolveLibraryPath(dllName);
    if (path.empty()) return AAFRESULT_DLL_LOAD_FAILURE;
    // RTLD_NOW makes unresolved functions fail here and not in the middle of an export. RTLD_LOCAL
    // keeps the library's names, which equal those of the forwarders below, out of the symbol
    // lookup for libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return AAFRESULT_DLL_LOAD_FAILURE;
    auto version = symbol<AAFGetInterfaceVersionProc>(handle, "AAFGetInterfaceVersion");
    // Filled as a local copy, so g_library stays empty if a symbol is missing or the version
    // differs, and a later AAFLoad can try again.
    LoadedLibrary lib;
    lib.handle = handle;
    lib.openNewModify = symbol<AAFFileOpenNewModifyProc>(handle, "AAFFileOpenNewModify");
    lib.resultToTextBufLen = symbol<AAFResultToTextBufLenProc>(handle, "AAFResultToTextBufLen");
    lib.resultToText = symbol<AAFResultToTextProc>(handle, "AAFResultToText");
    if (version == nullptr || lib.openNewModify == nullptr || lib.resultToTextBufLen == nullptr ||
        lib.resultToText == nullptr) {
        dlclose(handle);
        return AAFRESULT_DLL_SYMBOL_NOT_FOUND;
    }
    if (version() != kAAFComInterfaceVersion) {
        dlclose(handle);
        return AAFRESULT_DLL_INCOMPATIBLE;
    }
    g_library = lib;
    return AAFRESULT_SUCCESS;
}

// Unloading when nothing is loaded counts as success. Interface pointers from the library must be
// released first, because dlclose may unmap their code.
HRESULT AAFUnload() {
    std::lock_guard lock(g_mutex);
    if (g_library.handle == nullptr) return AAFRESULT_SUCCESS;
    dlclose(g_library.handle);
    g_library = LoadedLibrary{};
    return AAFRESULT_SUCCESS;
}

HRESULT AAFFileOpenNewModify(const aafCharacter* filePath, aafUInt32 modeFlags,
                             aafProductIdentification_t* ident, IAAFFile** file) {
    AAFFileOpenNewModifyProc proc;
    {
        std::lock_guard lock(g_mutex);
        proc = g_library.openNewModify;
    }
    if (proc == nullptr) return AAFRESULT_DLL_NOT_LOADED;
    return proc(filePath, modeFlags, ident, file);
}

HRESULT AAFResultToTextBufLen(AAFRESULT result, aafUInt32* bufLenInBytes) {
    if (bufLenInBytes == nullptr) return AAFRESULT_NULL_PARAM;
    // The size is in bytes and includes the terminator: the 44 characters of the
    // AAFRESULT_SMALLBUF text need 45 * sizeof(aafCharacter).
    if (const char* text = loaderText(result)) {
        *bufLenInBytes = static_cast<aafUInt32>((std::strlen(text) + 1) * sizeof(aafCharacter));
        return AAFRESULT_SUCCESS;
    }
    AAFResultToTextBufLenProc proc;
    {
        std::lock_guard lock(g_mutex);
        proc = g_library.resultToTextBufLen;
    }
    if (proc == nullptr) return AAFRESULT_DLL_NOT_LOADED;
    return proc(result, bufLenInBytes);
}

HRESULT AAFResultToText(AAFRESULT result, aafCharacter* buffer, aafUInt32 bufLenInBytes) {
    if (buffer == nullptr) return AAFRESULT_NULL_PARAM;
    if (const char* text = loaderText(result)) {
        std::size_t length = std::strlen(text);
        if (bufLenInBytes < (length + 1) * sizeof(aafCharacter)) return AAFRESULT_SMALLBUF;
        // The loop runs to length inclusive to copy the terminator as well. The texts are plain
        // ASCII, so each byte widens to one character.
        for (std::size_t i = 0; i <= length; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
        return AAFRESULT_SUCCESS;
    }
    AAFResultToTextProc proc;
    {
        std::lock_guard lock(g_mutex);
        proc = g_library.resultToText;
    }
    if (proc == nullptr) return AAFRESULT_DLL_NOT_LOADED;
    return proc(result, buffer, bufLenInBytes);
}
