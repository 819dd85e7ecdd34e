/*
 * Keeps the support folder that the main program hands over, builds the engine's file locations
 * from it, and finds the folder of the running executable through the system. The path is a plain
 * global without a lock, so SetAppSupportPath has to finish before other threads call the getters.
 * Development runs are sent to the current folder.
 */
#include "common/appPaths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <system_error>

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#endif

namespace {

std::string APP_SUPPORT_PATH;

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

// The path of the running executable, empty when the system does not say.
std::string executableFile() {
#ifdef __APPLE__
    // The bundle from a Core Foundation Get call is only borrowed and must not be released. The
    // Copy call below hands over ownership of the URL, hence the CFRelease.
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr) return {};
    CFURLRef url = CFBundleCopyExecutableURL(bundle);
    if (url == nullptr) return {};
    char buffer[1024];
    const bool ok = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer),
                                                     sizeof buffer);
    CFRelease(url);
    return ok ? std::string(buffer) : std::string();
#else
    std::error_code error;
    const auto file = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : file.string();
#endif
}

}  // namespace

void SetAppSupportPath(const std::string& path) {
    // A forward slash counts only when the path has no backslash. The search covers the text from
    // that separator on: with the default marker "/data/MyPython" gives "./", while
    // "/data/python/app" gives "/data/python/app/".
    auto separator = path.rfind('\\');
    if (separator == std::string::npos) separator = path.rfind('/');
    const bool development =
        separator != std::string::npos &&
        lowerAscii(path.substr(separator)).find(keelwork_paths::kDevSupportMarker) !=
            std::string::npos;
    if (development) {
        std::cout << "app support path(" << path << ") is a development run, using the current folder"
                  << std::endl;
        APP_SUPPORT_PATH = "./";
    } else {
        APP_SUPPORT_PATH = path + "/";
    }
    std::cout << "SetAppSupportPath : " << APP_SUPPORT_PATH << std::endl;
}

std::string GetAppSupportPath() { return APP_SUPPORT_PATH; }

std::string GetDumpPath() { return APP_SUPPORT_PATH + "dump/pending"; }

// The marker is matched with its case, unlike in SetAppSupportPath, and anywhere in the folder.
// "/opt/app/bin/tool" gives "/opt/app/bin/", a bare "tool" gives "./".
std::string keelwork_paths::executableFolderOf(const std::string& executable) {
    const auto cut = executable.find_last_of("/\\");
    if (cut == std::string::npos) return "./";
    const std::string folder = executable.substr(0, cut) + "/";
    if (folder.find(kDevExecutableMarker) != std::string::npos) {
        std::cout << folder << " is a development runtime, debug mode uses the current folder"
                  << std::endl;
        return "./";
    }
    return folder;
}

std::string GetBoundleExecutablePath() {
    const std::string file = executableFile();
    return file.empty() ? std::string("./") : keelwork_paths::executableFolderOf(file);
}
