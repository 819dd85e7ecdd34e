/*
 * Starts the crash handler in forked children, kills them with real signals, and has the parent
 * read the report left in a temporary folder. The folder belongs to the parent, so it outlives the
 * child. Each case gets a fresh one, which lets the test demand exactly one report.
 */
#include "common/crashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "childProcess.h"
#include "common/appPaths.h"
#include "support/testSupport.h"

namespace {

using keelwork_test::runInChild;
using keelwork_test::TempDir;
namespace fs = std::filesystem;

// The error code overload turns a folder that can't be opened into an empty list, so the caller's
// count assertion fails instead of an exception escaping.
std::vector<fs::path> reportsIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) files.push_back(entry.path());
    return files;
}

void writeThroughNull() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

TEST(CrashHandler, FatalSignalLeavesReportAndStillKillsProcess) {
    const struct {
        int signal;
        const char* header;
        void (*crash)();
    } cases[] = {
        {SIGSEGV, "(SIGSEGV)", writeThroughNull},
        {SIGABRT, "(SIGABRT)", [] { std::abort(); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto child = runInChild([&] {
            SetAppSupportPath(dir.path().string());
            if (!InitializeCrashpad()) return std::string("not started");
            c.crash();
            return std::string("survived");
        });
        // The child sends its answer only after the body returns, so an empty answer means it died
        // inside the body.
        EXPECT_TRUE(child.answer.empty()) << child.answer;
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's own handler, chained after ours, ends the run
        ASSERT_TRUE(WIFSIGNALED(child.status));
        EXPECT_EQ(WTERMSIG(child.status), c.signal);
#endif

        const auto reports = reportsIn(dir / "dump/pending");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].filename().string().rfind("crash-", 0), 0u);
        const std::string report = keelwork_test::readFile(reports[0]);
        EXPECT_NE(report.find(c.header), std::string::npos) << report;
        EXPECT_NE(report.find("call stack:\n"), std::string::npos) << report;
        EXPECT_NE(report.find("libKeelwork.so"), std::string::npos) << report;  // a real frame
    }
}

TEST(CrashHandler, ReportsFalseWhenReportFolderCannotBeMade) {
    TempDir dir;
    // A plain file cannot hold subfolders, so creating the report folder beneath it must fail.
    keelwork_test::writeFile(dir / "file", "not a folder");
    const auto child = runInChild([&] {
        SetAppSupportPath((dir / "file").string());
        return std::string(InitializeCrashpad() ? "started" : "not started");
    });
    EXPECT_EQ(child.answer, "not started");
}

}  // namespace
