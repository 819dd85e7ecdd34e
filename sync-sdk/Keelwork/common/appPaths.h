// Folders the engine keeps its files in: the application support path handed over by the
// main program, and the folder of the application executable.
//
// SetAppSupportPath runs once on the start-up thread before the engine exists; the
// getters are then safe on any thread.
#pragma once

#include <string>

// Sets the application support path: the folder followed by "/", or "./" for a
// development run of the main program.
void SetAppSupportPath(const std::string& path);

// The application support path: empty until SetAppSupportPath, then ending in a separator.
std::string GetAppSupportPath();

// Where crash reports wait: the application support path followed by "dump/pending".
std::string GetDumpPath();

// Folder of the application executable with a trailing "/", or "./" when it cannot be
// found or the program runs from a development runtime.
std::string GetBoundleExecutablePath();

namespace keelwork_paths {

// Development runs of the main program, told apart by the folders they hand over: the
// support folder's last element contains kDevSupportMarker (compared in lower case), and
// the executable's folder contains kDevExecutableMarker. Both can be set by the build.
#ifdef KEELWORK_DEV_SUPPORT_MARKER
inline constexpr const char* kDevSupportMarker = KEELWORK_DEV_SUPPORT_MARKER;
#else
inline constexpr const char* kDevSupportMarker = "python";
#endif
#ifdef KEELWORK_DEV_EXECUTABLE_MARKER
inline constexpr const char* kDevExecutableMarker = KEELWORK_DEV_EXECUTABLE_MARKER;
#else
inline constexpr const char* kDevExecutableMarker = "Python.framework";
#endif

// GetBoundleExecutablePath's rule for a known executable file path.
std::string executableFolderOf(const std::string& executable);

}  // namespace keelwork_paths
