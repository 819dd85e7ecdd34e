/*
 * Checks helpers that deal with file names and files: telling media by name, finding a free name,
 * the e-mail pattern, the wrapper that reports exceptions, and the reading of style sheets. Name
 * tests work in a temporary folder. Style sheet tests have to write beside the executable, where
 * the reader looks, and the reader's cache outlives a single test. Their fixture therefore gives
 * each test its own file name prefix and deletes by that prefix afterwards.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "app_log.h"
#include "support/messageCapture.h"
#include "support/testSupport.h"
#include "utils.h"

namespace {

namespace fs = std::filesystem;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// The temporary stream is closed at the end of the statement, so the file is complete on return.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// The paths are bare names, so the verdict can come from the text alone. The extension counts in
// upper or lower case and a trailing slash is ignored. A name starting with "._" is refused, as is
// ".mov", which has nothing before its extension.
TEST(MediaFileTests, ByNameAlone)
{
    struct Case {
        const char* path;
        bool video, audio;
    };
    const Case cases[] = {
        {"clip.MOV", true, false},     {"A001.R3D", true, false},   {"take.BRAW", true, false},
        {"/a/b/c.Mxf", true, false},   {"sound.WAV", false, true},  {"rec.pcm", false, true},
        {"clip.mov/", true, false},    {"._clip.mov", false, false}, {".mov", false, false},
        {"/x/.cache/clip.mov", true, false}, {"clip", false, false}, {"clip.mov.part", false, false},
        {"clip.", false, false},       {"", false, false},          {"song.flac", false, true},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(utils::is_video_file(path), c.video) << c.path;
        EXPECT_EQ(utils::is_audio_file(path), c.audio) << c.path;
        EXPECT_EQ(utils::is_media_file(path), c.video || c.audio) << c.path;
    }
}

// A free name comes back unchanged; otherwise a number in brackets goes before the last extension.
// The count is added to the original base, so with out.aaf and out(1).aaf taken the answer is
// out(2).aaf, not out(1)(1).aaf.
TEST(GenerateUniqueFileName, CountsFromTheFirstBase)
{
    keelwork_test::TempDir dir;
    EXPECT_EQ(utils::generate_unique_file_name(q(dir / "out.aaf")), q(dir / "out.aaf"));
    touch(dir / "out.aaf");
    touch(dir / "out(1).aaf");
    EXPECT_EQ(utils::generate_unique_file_name(q(dir / "out.aaf")), q(dir / "out(2).aaf"));

    fs::create_directory(dir / "folder.aaf");  // a folder takes the name too
    EXPECT_EQ(utils::generate_unique_file_name(q(dir / "folder.aaf")), q(dir / "folder(1).aaf"));

    touch(dir / "archive.tar.gz");
    EXPECT_EQ(utils::generate_unique_file_name(q(dir / "archive.tar.gz")), q(dir / "archive.tar(1).gz"));
    // A leading dot alone starts no extension, so the number goes to the end of the name.
    touch(dir / ".hidden");
    EXPECT_EQ(utils::generate_unique_file_name(q(dir / ".hidden")), q(dir / ".hidden(1)"));
    // The dot in the folder's name must not be taken for the start of the file's extension.
    fs::create_directory(dir / "d.x");
    touch(dir / "d.x" / "plain");
    EXPECT_EQ(utils::generate_unique_file_name(q(dir / "d.x" / "plain")), q(dir / "d.x" / "plain(1)"));

    fs::create_symlink(dir / "missing", dir / "dangling.xml");  // links are followed: free
    EXPECT_EQ(utils::generate_unique_file_name(q(dir / "dangling.xml")), q(dir / "dangling.xml"));
}

TEST(ValidateEmail, Pattern)
{
    const std::pair<const char*, bool> cases[] = {
        {"user.name+tag@example.com", true}, {"A@B.CO", true},    {"a..b@x..org", true},
        {"", false},          {"user.example.com", false},        {"user@localhost", false},
        {"a@b.c", false},     {"a@b.c0m", false},  {"a b@c.de", false}, {"jörg@x.de", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(utils::validate_email(QString::fromUtf8(text)), valid) << text;
    EXPECT_EQ(utils::product_id(), 4);
    EXPECT_EQ(utils::MaxInt, 2147483647);
}

TEST(Debug, FailuresAreReportedAndSwallowed)
{
    // The wrapper turns a result into an optional: 4 gives 2, while the throw for 3 becomes
    // nullopt plus a report on stderr.
    auto half = utils::debug([](int value) {
        if (value % 2)
            throw std::runtime_error("odd value");
        return value / 2;
    });
    EXPECT_EQ(half(4), std::optional<int>(2));
    testing::internal::CaptureStderr();
    EXPECT_EQ(half(3), std::nullopt);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("odd value"), std::string::npos);
    EXPECT_NE(report.find("Call trace:"), std::string::npos);

    int calls = 0;
    auto step = utils::debug([&calls] {
        ++calls;
        // An int is not a std::exception, so the wrapper has to catch that kind of throw as well.
        throw 42;
    });
    testing::internal::CaptureStderr();
    step();
    // Ends the capture and drops the text, which keeps the expected report out of the test log.
    testing::internal::GetCapturedStderr();
    // The failed call is made once and not repeated.
    EXPECT_EQ(calls, 1);
}

// Sheets live beside the executable; each test uses names of its own and removes them.
class StyleSheets : public testing::Test {
protected:
    void SetUp() override
    {
        folder = QCoreApplication::applicationDirPath() + "/resource/qss/";
        QDir().mkpath(folder);
        // Process id and test name keep parallel runs apart, and keep one test from getting a
        // sheet that another has left in the cache.
        prefix = QStringLiteral("test_%1_%2_").arg(QCoreApplication::applicationPid()).arg(
            testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Deletes by prefix rather than from a list, so files are cleared even when a test stopped
    // halfway.
    void TearDown() override
    {
        for (const QString& name : QDir(folder).entryList({prefix + "*"}))
            QFile::remove(folder + name);
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder + name);
        // A failure here ends this helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QString folder;
    QString prefix;
};

TEST_F(StyleSheets, SecondReadComesFromTheCache)
{
    write(prefix + "list.qss", "QWidget { color: #fff; } /* ü */");
    const QString first = utils::read_style_sheet(prefix + "list.qss");
    EXPECT_EQ(first, QString::fromUtf8("QWidget { color: #fff; } /* ü */"));
    // With the file gone, the second read can succeed only from the cache. The u umlaut in the
    // comment also shows that the bytes are decoded as UTF-8.
    QFile::remove(folder + prefix + "list.qss");
    EXPECT_EQ(utils::read_style_sheet(prefix + "list.qss"), first);
}

TEST_F(StyleSheets, MissingSheetStaysEmptyAfterItAppears)
{
    velmora_test::MessageCapture messages;
    // A missing sheet is an ordinary case: empty text and no message. The absence itself is
    // remembered, so the file written later is not picked up.
    EXPECT_EQ(utils::read_style_sheet(prefix + "late.qss"), QString());
    EXPECT_TRUE(messages.lines().isEmpty()) << messages.lines().join('\n').toStdString();
    write(prefix + "late.qss", "QLabel {}");
    EXPECT_EQ(utils::read_style_sheet(prefix + "late.qss"), QString());
}

TEST_F(StyleSheets, InvalidUtf8IsLoggedWithItsPathReadsAsNothingAndIsNotCached)
{
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    // Level and message without a time stamp, so the whole output can be compared exactly.
    sink->set_pattern("%l %v");
    app_log::logger()->sinks().push_back(sink);
    // The bytes ff and fe do not occur in valid UTF-8.
    write(prefix + "bad.qss", "QLabel { font: \xff\xfe; }");
    // Starts with a marker text, so an empty result must have come from the call.
    QString text = QStringLiteral("unread");
    EXPECT_NO_THROW(text = utils::read_style_sheet(prefix + "bad.qss"));
    app_log::logger()->flush();
    // The sink refers to the local stream, so it has to leave the shared logger before the stream
    // is destroyed. EXPECT_NO_THROW above makes sure this line is reached even after an exception.
    app_log::logger()->sinks().pop_back();
    EXPECT_EQ(text, QString());
    EXPECT_EQ(out.str(), "error style sheet " + (folder + prefix).toStdString() +
                             "bad.qss is not valid UTF-8; the widget is built without it\n");
    // Nothing was cached: the mended file is read at the next call.
    write(prefix + "bad.qss", "QLabel {}");
    EXPECT_EQ(utils::read_style_sheet(prefix + "bad.qss"), QStringLiteral("QLabel {}"));
    // The reader below the widgets still names the fault to its caller.
    write(prefix + "raw.qss", "\xc3");
    EXPECT_THROW(utils::get_style_sheet(folder + prefix + "raw.qss"), utils::StyleSheetError);
}

TEST_F(StyleSheets, NeverReadFromTheWorkingFolder)
{
    keelwork_test::TempDir dir;
    const QString saved = QDir::currentPath();
    QDir().mkpath(q(dir / "resource/qss"));
    // The unique prefix means that no sheet of this name lies beside the executable; any text
    // returned would have come from the working folder.
    QFile file(q(dir / "resource/qss") + "/" + prefix + "cwd.qss");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("QFrame {}");
    file.close();
    QDir::setCurrent(q(dir.path()));
    EXPECT_EQ(utils::read_style_sheet(prefix + "cwd.qss"), QString());
    // The working folder belongs to the whole process, so it is put back for later tests and
    // before the temporary folder goes away.
    QDir::setCurrent(saved);
}

}  // namespace
