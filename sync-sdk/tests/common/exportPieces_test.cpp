// The register of unfinished exports' temporary pieces: what a process that must end at once
// removes, and what it leaves. discardAll closes the register for good, so every case runs in
// a child process of its own (a death test that ends with the child's verdict as its status).
#include "common/exportPieces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/replacingFile.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using keelwork_test::TempDir;

bool makeFile(const std::string& wanted) {
    std::string path = wanted;
    return export_pieces::make(false, path, [](std::string& made) {
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    });
}

bool makeFolder(const std::string& wanted, const std::string& publishedBy = {}) {
    std::string path = wanted;
    return export_pieces::make(
        true, path, [](std::string& made) { return ::mkdir(made.c_str(), 0700) == 0; }, publishedBy);
}

// In the child: the first check that fails names itself on stderr and sets the status.
int verdict = 0;
void check(bool holds, const char* what) {
    if (!holds && verdict == 0) {
        std::fprintf(stderr, "failed: %s\n", what);
        verdict = 1;
    }
}

TEST(ExportPiecesDeathTest, AnEndingProcessRemovesEveryUnfinishedPieceAndKeepsWhatWasPublished) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const fs::path folder = dir.path();
    EXPECT_EXIT(
        {
            // A part file, and a staging folder with a file inside it.
            check(makeFile((folder / ".take.xml.0a1b.part").string()), "part file made");
            check(makeFolder((folder / ".fcpxml-abc123").string()), "staging folder made");
            keelwork_test::writeFile(folder / ".fcpxml-abc123" / "take.fcpxml", "staged");
            // An audio folder whose timeline is not being published yet.
            const fs::path idle = folder / "idle.fcpxml.audio";
            check(makeFolder(idle.string(), (idle / "timeline.fcpxml").string()), "idle audio folder made");
            keelwork_test::writeFile(idle / "a1.mov", "audio");
            // One whose timeline was published: the folder belongs to the export now.
            const fs::path done = folder / "done.fcpxml.audio";
            check(makeFolder(done.string(), (done / "timeline.fcpxml").string()), "published audio folder made");
            keelwork_test::writeFile(done / "a1.mov", "audio");
            keelwork_test::writeFile(done / "timeline.fcpxml", "timeline");
            check(export_pieces::beginPublish(done.string()), "publishing allowed");
            fs::rename(done / "timeline.fcpxml", folder / "done.fcpxml");
            // One whose rename has not happened yet when the end comes.
            const fs::path late = folder / "late.fcpxml.audio";
            check(makeFolder(late.string(), (late / "timeline.fcpxml").string()), "late audio folder made");
            keelwork_test::writeFile(late / "timeline.fcpxml", "timeline");
            check(export_pieces::beginPublish(late.string()), "publishing allowed");
            // A piece its owner already put away and forgot.
            check(makeFile((folder / "forgotten.part").string()), "forgotten piece made");
            export_pieces::forget((folder / "forgotten.part").string());
            // A part file its owner has renamed onto its target and not yet forgotten.
            check(makeFile((folder / ".cut.xml.part").string()), "published part file made");
            fs::rename(folder / ".cut.xml.part", folder / "cut.xml");
            // An engine write under way.
            auto writer = std::make_unique<ReplacingFile>((folder / "engine.xml").string());
            writer->write("<xmeml/>", 8);

            std::vector<std::string> removed;
            check(export_pieces::discardAll(std::chrono::milliseconds(1000), removed), "register taken");
            // What the log names as removed: what this end removed, nothing that was in place.
            const auto named = [&](const fs::path& path) {
                return std::find(removed.begin(), removed.end(), path.string()) != removed.end();
            };
            check(named(folder / ".take.xml.0a1b.part") && named(folder / ".fcpxml-abc123") && named(idle) &&
                      named(late) && removed.size() == 5,
                  "every removed piece named");
            check(!named(folder / ".cut.xml.part") && !named(done), "no piece in place named");

            check(!fs::exists(folder / ".take.xml.0a1b.part"), "part file removed");
            check(!fs::exists(folder / ".fcpxml-abc123"), "staging folder removed");
            check(!fs::exists(idle), "idle audio folder removed");
            check(fs::exists(done / "a1.mov") && fs::exists(folder / "done.fcpxml"), "published export kept");
            check(!fs::exists(late), "late audio folder removed");
            std::error_code late_error;
            fs::rename(late / "timeline.fcpxml", folder / "late.fcpxml", late_error);
            check(late_error && !fs::exists(folder / "late.fcpxml"), "late timeline cannot be published");
            check(!export_pieces::beginPublish(late.string()), "no publishing once ending");
            check(fs::exists(folder / "forgotten.part"), "forgotten piece left to its owner");
            // The engine's writer finds its piece gone: nothing reaches the target.
            check(!writer->commit(), "engine commit fails");
            check(!fs::exists(folder / "engine.xml"), "engine target absent");
            // Nothing new is made from here on.
            errno = 0;
            check(!makeFile((folder / ".after.part").string()) && errno == ECANCELED, "make refused");
            check(!fs::exists(folder / ".after.part"), "nothing made after the end");
            ReplacingFile after((folder / "after.xml").string());
            check(after.failed(), "engine writer refused after the end");
            std::vector<std::string> none;
            for (const auto& entry : fs::directory_iterator(folder))
                none.push_back(entry.path().filename().string());
            check(none.size() == 4 && fs::exists(folder / "cut.xml"),
                  "only the published exports and the forgotten piece remain");
            std::fflush(stderr);
            ::_exit(verdict);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
