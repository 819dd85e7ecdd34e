/*
 * Settles where a library is loaded from by joining relative paths to the executable's folder,
 * which ResolveLibraryPath looks up only when it is needed.
 */
#include "common/libraryPath.h"

#include "common/appPaths.h"

std::string keelwork_paths::resolveBelow(const std::string& executableFolder, const std::string& path) {
    if (path.empty()) return {};
    if (path.front() == '/') return path;
    if (executableFolder.empty() || executableFolder.front() != '/') return {};
    // Each leading "./" goes: "././x.dylib" below "/app" becomes "/app/x.dylib".
    std::string relative = path;
    while (relative.rfind("./", 0) == 0) relative.erase(0, 2);
    std::string folder = executableFolder;
    if (folder.back() != '/') folder += '/';
    return folder + relative;
}

std::string ResolveLibraryPath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    return keelwork_paths::resolveBelow(GetBoundleExecutablePath(), path);
}
