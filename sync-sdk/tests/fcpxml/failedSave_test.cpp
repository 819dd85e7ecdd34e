// A save that cannot finish (full disk, missing folder) fails and leaves the target as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "fcpxmlTestSupport.h"
#include "shootFixture.h"
#include "support/fullDisk.h"
#include "support/logCapture.h"
#include "support/testSupport.h"

namespace {

using namespace fcpxml_test;
using keelwork_test::TempDir;
namespace fs = std::filesystem;

// Besides filling the target, this text is given to folderContents, which marks a file that still
// holds it with "=old".
const std::string kOldExport = "<?xml version=\"1.0\"?>\n<fcpxml version=\"1.7\"/>\n";

TEST(FcpXmlSave, FullDiskKeepsTheOldExportAndLeavesNoPartialFile) {
    TempDir dir;
    // The media paths are never created by the test: these exports work from the records alone.
    const SyncInfo info = timecodeSync({camera("/shoot/A001.mov", "10:00:00:00", 25, 4)},
                                       {recorder("/shoot/S001.wav", 48000LL * 36000, 6)});
    const fs::path target = dir / "Day.fcpxml";
    for (int version : {0, 1, 2, 100}) {
        for (const bool hadExport : {true, false}) {
            SCOPED_TRACE("version " + std::to_string(version) + (hadExport ? " over an export" : " new"));
            // The first function prepares the folder while there is still room for the old export;
            // the second saves on the full disk and reports the result and the folder's contents
            // as one string.
            const auto child = keelwork_test::withFullDisk(
                dir.path(), [&] { if (hadExport) keelwork_test::writeFile(target, kOldExport); },
                [&] {
                    const bool saved = writeExport(info, target.string(), {.version = version});
                    return std::string(saved ? "saved: " : "failed: ") +
                           keelwork_test::folderContents(dir.path(), kOldExport);
                });
            // The whole listing is compared, so a leftover partial file under whatever name would
            // fail the check as well.
            EXPECT_EQ(child.answer, hadExport ? "failed: Day.fcpxml=old " : "failed: ");
            // Clears the target for the next round. Removing a file that does not exist is not an
            // error here.
            fs::remove(target);
        }
    }
    // with room on the disk the same export goes through
    EXPECT_TRUE(writeExport(info, target.string()));
    EXPECT_EQ(keelwork_test::runCommand({"xmllint", "--noout", target.string()}).exitCode, 0);
    // Without "=old", the listing shows that the target holds new content.
    EXPECT_EQ(keelwork_test::folderContents(dir.path(), kOldExport), "Day.fcpxml ");
}

TEST(FcpXmlSave, UnwritableTargetFailsWithItsReason) {
    TempDir dir;
    const SyncInfo info = timecodeSync({camera("/shoot/A001.mov", "10:00:00:00", 25, 4)}, {});
    // Has to exist before the export, so that the message is captured.
    keelwork_test::LogCapture log;
    // The parent folder does not exist and save does not create it, so the failure comes at the
    // create step.
    EXPECT_FALSE(writeExport(info, (dir / "missing" / "Day.fcpxml").string()));
    EXPECT_NE(log.text().find("cannot write " + (dir / "missing" / "Day.fcpxml").string() +
                              ": create: No such file or directory"),
              std::string::npos)
        << log.text();
}

}  // namespace
