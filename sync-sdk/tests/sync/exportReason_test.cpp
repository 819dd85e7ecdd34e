// An export that cannot write its file says why: the system's text for the destination reaches
// the caller of every save method, and nothing of the failed export is left in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "SyncSDK.h"
#include "fcpxml/shootFixture.h"
#include "support/fullDisk.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using keelwork_test::TempDir;

// Gives each test an engine with one camera file and one recorder file already synced, so the
// writers have picture and sound to export. The engine is declared after dir and is therefore
// destroyed before the folder is removed.
class ExportReason : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<SyncSDK>(AAF_LIBRARY_PATH);
        engine->injectFileInfoForTesting(fcpxml_test::camera("/shoot/A001.mov", "10:00:00:00", 25, 4));
        // 48000 samples a second for 36000 seconds is 10:00:00, the camera's start, so the two
        // files meet on the timeline.
        engine->injectFileInfoForTesting(fcpxml_test::recorder("/shoot/S001.wav", 48000LL * 36000, 6));
        const SyncInfo info = engine->sync(0);
        // A fatal failure in SetUp keeps the test body from running, so no export is judged on an
        // empty timeline.
        ASSERT_FALSE(info.videoSyncTracks.empty());
        ASSERT_FALSE(info.audioSyncTracks.empty());
    }

    // Every format into folder; run in the child that sees the folder's trouble.
    std::string saveAll(const fs::path& folder) {
        std::string out;
        // The reason is taken by reference on purpose: it is an argument of the same call that
        // runs the save, and is read only in the body, after the save has filled it. Taken by
        // value, it could be copied before the save ran.
        const auto note = [&](const char* format, int32_t code, const std::string& reason) {
            out += std::string(format) + " " + (code == 0 ? "saved" : "failed: " + reason) + "\n";
        };
        std::string reason;
        note("xml", engine->saveAsXML((folder / "Day.xml").string(), 25, 1920, 1080, 48000, false, 0, true, &reason),
             reason);
        // Cleared before the next format, or a writer that gives no reason would appear to give
        // the previous one's.
        reason.clear();
        note("fcpxml",
             engine->saveAsFcpXML((folder / "Day.fcpxml").string(), 25, 1920, 1080, 48000, false, false, 2, true,
                                  &reason),
             reason);
        reason.clear();
        note("davinci",
             engine->saveAsDaVinci((folder / "Resolve.fcpxml").string(), 25, 1920, 1080, 48000, false, false, true,
                                   &reason),
             reason);
        reason.clear();
        note("aaf", engine->saveAsAAF((folder / "Day.aaf").string(), 25, false, 0, &reason), reason);
        // With an error code, is_directory answers false for a missing folder instead of throwing,
        // so that case also ends in an empty "left: " line.
        std::error_code gone;
        out += "left: " + (fs::is_directory(folder, gone) ? keelwork_test::folderContents(folder, "") : "") + "\n";
        return out;
    }

    // Each format failed with text in its reason, and the folder holds nothing of them.
    static void expectEveryFormatFailed(const std::string& answer, const std::string& text) {
        // The newline in front keeps "xml " from matching inside "fcpxml ". For this the answer
        // must begin with a newline, which the callers put before saveAll's text.
        for (const char* format : {"xml ", "fcpxml ", "davinci ", "aaf "}) {
            const auto at = answer.find(std::string("\n") + format);
            const std::string line =
                answer.substr(at + 1, answer.find('\n', at + 1) - at - 1);
            EXPECT_NE(line.find("failed: "), std::string::npos) << answer;
            EXPECT_NE(line.find(text), std::string::npos) << answer;
        }
        // Nothing between "left: " and the line end means an empty listing, so a leftover partial
        // or scratch file fails here.
        EXPECT_NE(answer.find("\nleft: \n"), std::string::npos) << answer;
    }

    TempDir dir;
    std::unique_ptr<SyncSDK> engine;
};

TEST_F(ExportReason, AFullDiskIsNamedByEveryWriter) {
    const fs::path folder = dir / "full";
    fs::create_directories(folder);
    const auto child = keelwork_test::withFullDisk(folder, [] {}, [&] { return "\n" + saveAll(folder); });
    // Without a private mount the file size limit stands in for the full disk.
    const bool limited = child.answer.find("File too large") != std::string::npos;
    // Whichever text is chosen is then required of all four formats, so one writer reporting a
    // different cause still fails.
    expectEveryFormatFailed(child.answer, limited ? "File too large" : "No space left on device");
}

TEST_F(ExportReason, AReadOnlyFolderIsNamedByEveryWriter) {
    const fs::path folder = dir / "read-only";
    fs::create_directories(folder);
    const auto child = keelwork_test::withReadOnlyFolder(folder, [&] { return "\n" + saveAll(folder); });
    // Without a mount the folder would stay writable and the saves would prove nothing, so the
    // test is skipped instead of failed.
    if (child.answer == keelwork_test::kNoMount) GTEST_SKIP() << "no private mount namespace here";
    expectEveryFormatFailed(child.answer, "Read-only file system");
}

TEST_F(ExportReason, AFolderThatWentAwayIsNamedByEveryWriter) {
    const fs::path folder = dir / "gone";
    fs::create_directories(folder);
    fs::remove(folder);
    expectEveryFormatFailed("\n" + saveAll(folder), "No such file or directory");
    // The writers must neither make the missing folder again nor leave scratch files beside it.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(ExportReason, TheWritersOwnReasonsAndSuccessLeavesTheReasonAlone) {
    // A marker text shows that a successful save neither clears nor overwrites the caller's
    // string.
    std::string reason = "untouched";
    EXPECT_EQ(engine->saveAsXML((dir / "Day.xml").string(), 25, 1920, 1080, 48000, false, 0, true, &reason), 0);
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(engine->saveAsAAF((dir / "Day.aaf").string(), 25, false, 0, &reason), 0);
    EXPECT_EQ(reason, "untouched");

    EXPECT_EQ(engine->saveAsXML((dir / "Day.txt").string(), 25, 1920, 1080, 48000, false, 0, true, &reason), -1);
    EXPECT_EQ(reason, "the file name does not end in .xml");
    EXPECT_EQ(engine->saveAsFcpXML((dir / "Day.txt").string(), 25, 1920, 1080, 48000, false, false, 2, true,
                                   &reason),
              -1);
    EXPECT_EQ(reason, "the file name does not end in .fcpxml");
    // 26.5 is refused for the rate alone, since the name has the right extension; only the sign of
    // the code is fixed here.
    EXPECT_LT(engine->saveAsAAF((dir / "Day2.aaf").string(), 26.5f, false, 0, &reason), 0);
    EXPECT_EQ(reason, "the frame rate is not a timecode rate");
    // callers that do not ask keep working
    EXPECT_EQ(engine->saveAsDaVinci((dir / "Resolve.fcpxml").string()), 0);
}

}  // namespace
