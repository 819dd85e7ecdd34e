/*
 * Checks a file writer that collects its output in a temporary beside the target and puts it in
 * place by a rename on commit. The tests follow the directory as well as the content: an
 * uncommitted or failed write must leave the old target and no stray entry. Failures are
 * remembered by the object, so writing goes on without checks and the error is read after commit.
 */
#include "common/replacingFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/stringUtils.h"
#include "support/testSupport.h"

namespace {

using keelwork_test::TempDir;
namespace fs = std::filesystem;

mode_t modeOf(const fs::path& file) {
    struct stat st {};
    stat(file.c_str(), &st);
    // The mask drops the file type bits, leaving the permissions and the setuid, setgid and sticky
    // bits.
    return st.st_mode & 07777;
}

TEST(ReplacingFile, ReplacesOnlyOnCommitAndKeepsTheOldMode) {
    TempDir dir;
    const auto target = dir / "take.xml";
    keelwork_test::writeFile(target, "old");
    chmod(target.c_str(), 0640);
    {
        ReplacingFile file(target.string());
        file.write("new", 3);
        EXPECT_EQ(keelwork_test::readFile(target), "old");  // nothing shows before the commit
        ASSERT_TRUE(file.commit()) << file.error();
    }
    EXPECT_EQ(keelwork_test::readFile(target), "new");
    EXPECT_EQ(modeOf(target), 0640u);
    {
        // Leaving this scope without a commit discards the data. The single directory entry
        // counted below shows that the temporary went too.
        ReplacingFile dropped(target.string());
        dropped.write("lost", 4);
    }
    EXPECT_EQ(keelwork_test::readFile(target), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);

    // The process mask can only be read by setting it, so it is put back at once. With a mask of
    // 022 the new file gets 0644.
    const mode_t mask = umask(022);
    umask(mask);
    ReplacingFile fresh((dir / "fresh.xml").string());
    ASSERT_TRUE(fresh.commit());
    EXPECT_EQ(modeOf(dir / "fresh.xml"), 0666u & ~mask);
}

TEST(ReplacingFile, FailuresNameTheirStep) {
    TempDir dir;
    ReplacingFile missing((dir / "no" / "x.xml").string());
    missing.write("x", 1);
    EXPECT_FALSE(missing.commit());
    EXPECT_EQ(missing.error(), "create: No such file or directory");

    ReplacingFile folder((dir.path().string() + "/"));
    EXPECT_FALSE(folder.commit());
    EXPECT_EQ(folder.error(), "no file name");

    // a folder in the way of the rename
    fs::create_directory(dir / "taken.xml");
    fs::create_directory(dir / "taken.xml" / "inside");
    ReplacingFile blocked((dir / "taken.xml").string());
    blocked.write("x", 1);
    EXPECT_FALSE(blocked.commit());
    EXPECT_EQ(blocked.error().rfind("rename: ", 0), 0u) << blocked.error();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

// Beside a target of a long name the temporary keeps a short start of it, cut between characters.
TEST(ReplacingFile, TheTemporaryOfALongNameIsShortAndCutBetweenCharacters) {
    TempDir dir;
    std::string name;
    // 82 characters of three bytes plus the extension make 250 bytes, close to the usual limit of
    // 255 for a name, so a temporary built on the whole name could not be relied on to fit.
    for (int k = 0; k < 82; ++k) name += "\xE5\xBD\xB1";  // 影
    name += ".xml";
    ReplacingFile file((dir / name).string());
    ASSERT_FALSE(file.failed()) << file.error();
    // The temporary exists before the first write and is the only entry, so the first one listed
    // is it. Its 39 kept bytes are 13 whole characters.
    const std::string temporary = fs::directory_iterator(dir.path())->path().filename().string();
    EXPECT_EQ(temporary.rfind("." + name.substr(0, 39) + ".", 0), 0u) << temporary;
    EXPECT_EQ(ValidUtf8(temporary), temporary);
    file.write("x", 1);
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(keelwork_test::readFile(dir / name), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
