// Where the engine looks for libraries it loads at run time: never below the working directory,
// which the user (or whoever starts the program) controls.
#pragma once

#include <string>

// An absolute path stays as it is; a relative one ("./x.dylib", "R3D/x.dylib", "x.dylib") is
// taken below the application executable's folder. Empty for an empty path, and for a relative
// one when the executable's folder is not known as an absolute path.
std::string ResolveLibraryPath(const std::string& path);

namespace keelwork_paths {

// ResolveLibraryPath's rule for a given executable folder (ending in a separator).
std::string resolveBelow(const std::string& executableFolder, const std::string& path);

}  // namespace keelwork_paths
