// Finder tags on exported files, read back with Python's os.getxattr and plistlib.
#include <gtest/gtest.h>

#include <QColor>

#include <filesystem>
#include <string>

#include "export/finder_tags.h"
#include "exportWindow.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;
using export_test::LogCapture;
using export_test::PlatformName;
using keelwork_test::TempDir;

common::Tag tag(int id, const QString& name)
{
    // The colour is the same for each tag here; the expected lists below follow the name and the
    // id alone, so tag(6, "Red") reads back as "Red", a newline and 6.
    return common::Tag(id, name, QColor(Qt::blue));
}

// The file's tag list as plistlib reads the attribute, or "none" without one.
std::string python_tags(const fs::path& file)
{
    // Path and attribute name go in as arguments, so the space in "Velmora AAF 1.aaf" needs no
    // quoting. A missing attribute or file prints "none" and exits with 0, while a list plistlib
    // cannot parse ends in a non-zero exit code. The list is printed with repr, which shows a
    // newline as backslash and n; hence the doubled backslashes in the expected strings.
    const auto result = keelwork_test::runCommand(
        {"/usr/bin/python3", "-c",
         "import os, plistlib, sys\n"
         "try:\n"
         "    raw = os.getxattr(sys.argv[1], sys.argv[2])\n"
         "except OSError:\n"
         "    print('none'); sys.exit(0)\n"
         "print(repr(plistlib.loads(raw)))\n",
         file.string(), finder_tags::tags_attribute().toStdString()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string out = result.output;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(FinderTags, TagsAreAddedInOrderAndANameIsNeverAddedTwice)
{
    PlatformName mac("Darwin");
    TempDir dir;
    const fs::path file = dir / "Velmora AAF 1.aaf";
    keelwork_test::writeFile(file, "aaf");
    const QString path = QString::fromStdString(file.string());

    LogCapture log;
    finder_tags::tag_file(path, {tag(4, "Blue"), tag(6, "Red")}, true);
    EXPECT_EQ(python_tags(file), "['Blue\\n4', 'Red\\n6']");
    // Checked before the second call, so the capture holds the two lines of the first call only.
    EXPECT_EQ(log.lines(), QStringList({"[info] tag file " + path + " start", "[info] tag file end"}));

    // Same names, other colours, and a name with markup: only the new name is added.
    finder_tags::tag_file(path, {tag(6, "Blue"), tag(2, "<Grün & co>")}, false);
    // Names alone are compared: "Blue" came again with 6, yet its entry keeps the 4 it was first
    // written with.
    EXPECT_EQ(python_tags(file), "['Blue\\n4', 'Red\\n6', '<Grün & co>\\n2']");
    EXPECT_EQ(finder_tags::read_tags(path), QStringList({"Blue\n4", "Red\n6", "<Grün & co>\n2"}));
}

TEST(FinderTags, AFailureKeepsTheTagsAddedAndSkipsTheRest)
{
    PlatformName mac("Darwin");
    TempDir dir;
    const fs::path file = dir / "cut.xml";
    keelwork_test::writeFile(file, "xml");
    const QString path = QString::fromStdString(file.string());

    LogCapture log;
    // The second tag's list is larger than the file system takes for one attribute.
    finder_tags::tag_file(path, {tag(4, "Blue"), tag(1, QString(70000, 'x')), tag(6, "Red")}, true);
    // "Red" would fit by itself but comes after the tag that failed, so it is not tried; the
    // attribute still holds the list as it stood after "Blue".
    EXPECT_EQ(python_tags(file), "['Blue\\n4']");
    EXPECT_EQ(log.matching("Fail to add tag!").size(), 1);
    EXPECT_TRUE(log.matching("Fail to add tag!").first().startsWith("[error] Fail to add tag! "));
    // The closing line is logged after a failure too.
    EXPECT_EQ(log.lines().last(), "[info] tag file end");
}

TEST(FinderTags, NothingIsWrittenOffMacOrForAVanishedFile)
{
    TempDir dir;
    const fs::path file = dir / "cut.aaf";
    keelwork_test::writeFile(file, "aaf");
    const QString path = QString::fromStdString(file.string());
    {
        // The inner block ends this platform name and its log before the Darwin half starts with
        // its own.
        PlatformName linux_name("Linux");
        LogCapture log;
        finder_tags::tag_file(path, {tag(4, "Blue")}, true);
        EXPECT_EQ(python_tags(file), "none");
        EXPECT_EQ(log.lines(), QStringList({"[info] tag file " + path + " start"}));
    }
    PlatformName mac("Darwin");
    LogCapture log;
    const QString gone = path + ".gone";
    finder_tags::tag_file(gone, {tag(4, "Blue")}, true);
    finder_tags::tag_file(gone, {tag(4, "Blue")}, false);
    // Two calls leave one line: the call with false logs no start, and a missing file gives
    // neither an error nor an end line.
    EXPECT_EQ(log.lines(), QStringList({"[info] tag file " + gone + " start"}));
}

TEST(FinderTags, PropertyListRoundTripAndUnreadableLists)
{
    // Non-ASCII text, markup characters and the newline before the number must all survive the
    // round trip.
    const QStringList entries = {"Blue\n4", "\xE7\xBA\xA2\xE8\x89\xB2\n6", "a&b<c>\n0"};
    EXPECT_EQ(finder_tags::decode_plist(finder_tags::encode_plist(entries)), entries);
    EXPECT_EQ(finder_tags::decode_plist(finder_tags::encode_plist({})), QStringList());
    // Neither a binary header with nothing usable behind it nor a well-formed array holding a
    // non-string may come back as a list; both must throw.
    EXPECT_THROW(finder_tags::decode_plist("bplist00\x01\x02"), std::runtime_error);
    EXPECT_THROW(finder_tags::decode_plist("<plist><array><integer>1</integer></array></plist>"),
                 std::runtime_error);
}

}  // namespace
