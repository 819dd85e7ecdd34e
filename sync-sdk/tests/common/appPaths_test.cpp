/*
 * Checks how the support folder, the dump path and the executable's folder are derived from paths,
 * including the fallback to the current folder for development runs. SetAppSupportPath() changes
 * state for the whole process, so each case runs in a child process and sends its findings back as
 * one string.
 */
#include "common/appPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "childProcess.h"

namespace {

using keelwork_test::runInChild;

TEST(AppSupportPath, SetsFolderWithSeparatorOrCurrentFolderForDevelopmentRuns) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"/Users/u/Library/Application Support/App", "/Users/u/Library/Application Support/App/"},
        {"App", "App/"},
        {"python", "python/"},  // no separator: the marker is not looked for
        {"/home/u/.local/share/PyThon", "./"},
        {"C:\\Users\\u\\AppData\\Roaming\\python3", "./"},
        {"/home/u/python/App", "/home/u/python/App/"},  // only the last element counts
    };
    for (const auto& c : cases) {
        const auto child = runInChild([&] {
            // Read before the setter, to show the dump path as it is with no folder set. For "App"
            // the whole answer is "dump/pending|App/|App/dump/pending".
            const std::string before = GetDumpPath();
            SetAppSupportPath(c.given);
            return before + "|" + GetAppSupportPath() + "|" + GetDumpPath();
        });
        EXPECT_EQ(child.answer, std::string("dump/pending|") + c.expected + "|" + c.expected +
                                    "dump/pending")
            << c.given;
    }
}

TEST(ExecutablePath, FolderOfExecutableOrCurrentFolder) {
    using keelwork_paths::executableFolderOf;
    EXPECT_EQ(executableFolderOf("/opt/velmora/bin/velmora"), "/opt/velmora/bin/");
    EXPECT_EQ(executableFolderOf("velmora"), "./");
    EXPECT_EQ(executableFolderOf(std::string("/Library/Frameworks/") +
                                 keelwork_paths::kDevExecutableMarker + "/Versions/3.11/bin/python3"),
              "./");

    // Linux resolves /proc/self/exe to the running program; parent_path() drops the trailing
    // slash, so it is added back.
    const std::string folder = GetBoundleExecutablePath();
    EXPECT_EQ(folder, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

}  // namespace
