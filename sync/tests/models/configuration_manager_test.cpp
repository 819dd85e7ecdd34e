/*
 * Checks how the settings manager saves, loads and resets its two JSON files, down to the exact
 * bytes and log lines. The manager is one object per process, so the fixture empties its folder
 * and puts its records back to defaults before each test. Log lines are captured from the point
 * where a MessageCapture is declared, which is why it often comes after the preparation. Failures
 * are provoked with damaged files, a missing folder and a file size limit. The start-up tests need
 * a process without a manager and therefore run in child processes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "common/configuration_manager.h"
#include "utils.h"
#include "data_home.h"
#include "support/messageCapture.h"

using common::ExportMetaDataRule;
using common::ExportNameRule;
using velmora_test::MessageCapture;

namespace {

// A file that cannot be opened and an empty one both give an empty array; the callers compare with
// non-empty content, so both fail there.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper, not the calling test. The file is closed on return, so
// the manager can read the full content at once.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The process's one manager, its folder emptied and its records at their defaults.
class ConfigurationManagerTest : public ::testing::Test {
protected:
    // Resets the records in memory as well as the folder, because the manager outlives each test
    // and would carry over the last values. Nothing is saved here, so a test starts with an empty
    // folder.
    void SetUp() override
    {
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        manager.sync_settings = common::SyncSettings();
        manager.app_settings = common::AppSettings();
    }

    // Derived from the manager's own path, so that the clean-up hits the folder the manager really
    // uses.
    QString folder() const { return QFileInfo(manager.sync_settings_path()).absolutePath(); }

    ConfigurationManager& manager = ConfigurationManager::instance();
};

// Pins key order, the space after each colon and comma, and the absence of a final line break. The
// raw literals join into one line.
const QByteArray kDefaultLine =
    R"({"audioTimeCodeEnabled": true, "shiftEnabled": true, "autoSetSyncGroupsEnabled": true, )"
    R"("linearTimelineModeEnabled": false, "exportNameRule": 0, "addSuffixEnabled": false, )"
    R"("exportMetadataRule": 0, "prefix": "Trk", "muteAudioTimeCodeEnabled": true, )"
    R"("mxfImportAudioType": 0})";

}  // namespace

TEST_F(ConfigurationManagerTest, FilesLieInTheApplicationDataFolder)
{
    EXPECT_EQ(manager.sync_settings_path(),
              QDir(utils::application_data_path()).filePath("sync_settings.json"));
    EXPECT_EQ(manager.app_settings_path(),
              QDir(utils::application_data_path()).filePath("app_settings.json"));
    EXPECT_EQ(&ConfigurationManager::instance(), &manager);
}

TEST_F(ConfigurationManagerTest, SaveWritesOneAsciiLineThatReadsBack)
{
    MessageCapture log;
    ASSERT_TRUE(manager.save());
    EXPECT_EQ(read(manager.sync_settings_path()), kDefaultLine);

    manager.sync_settings.set_prefix(QStringLiteral("Trk—ü😀"));
    manager.sync_settings.set_name_rule(ExportNameRule::AudioName);
    manager.app_settings.set_language(2);
    ASSERT_TRUE(manager.save());
    ASSERT_TRUE(manager.save_app_settings());
    EXPECT_TRUE(read(manager.sync_settings_path()).contains(R"("Trk\u2014\u00fc\ud83d\ude00")"));
    EXPECT_EQ(read(manager.app_settings_path()), R"({"language": 2})");
    // A successful save logs nothing, so the two lines counted further down come from the loads
    // alone.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    const common::SyncSettings saved = manager.sync_settings;
    // Back to defaults before loading, so that the saved values can only come from the files.
    manager.sync_settings = common::SyncSettings();
    manager.app_settings = common::AppSettings();
    manager.load();
    manager.load_app_settings();
    EXPECT_EQ(manager.sync_settings, saved);
    EXPECT_EQ(manager.app_settings.language(), 2);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].startsWith(R"(info init sync settings, {"audioTimeCodeEnabled": true)"));
    EXPECT_EQ(log.lines()[1], R"(info init app settings, {"language": 2})");
}

// A load that fails part way is not rolled back: the values read before the bad key stay, and the
// later ones keep their previous state.
TEST_F(ConfigurationManagerTest, BadFilesAreLoggedAndAppliedAsFarAsTheyGo)
{
    struct Case {
        QByteArray content;
        QStringList lines;  // expected log, each line's beginning
        bool prefix_from_file;
        ExportMetaDataRule metadata;
    };
    // The first three are no JSON object. The fourth lacks prefix, so the metadata rule before it
    // is applied but nothing after it. The fifth and sixth have a bad exportNameRule, so the
    // metadata rule stays at its default. 4294967296 is 2^32 and would become the valid rule 0 if
    // cut to 32 bits, so it has to be refused. The last loads in full.
    const Case cases[] = {
        {"", {"critical load sync settings exception, [json.exception.parse_error"}, false,
         ExportMetaDataRule::UseVideoDataOnly},
        {"not json", {"critical load sync settings exception, [json.exception.parse_error"}, false,
         ExportMetaDataRule::UseVideoDataOnly},
        {"[]", {"info init sync settings, []", "critical load sync settings exception, "}, false,
         ExportMetaDataRule::UseVideoDataOnly},
        {R"({"audioTimeCodeEnabled": false, "shiftEnabled": true, "autoSetSyncGroupsEnabled": true,
            "linearTimelineModeEnabled": false, "exportNameRule": 1, "addSuffixEnabled": false,
            "exportMetadataRule": 3, "muteAudioTimeCodeEnabled": false})",
         {"info init sync settings, {", "critical load sync settings exception, "}, false,
         ExportMetaDataRule::MergeAudioVideo},
        {R"({"audioTimeCodeEnabled": false, "shiftEnabled": true, "autoSetSyncGroupsEnabled": true,
            "linearTimelineModeEnabled": false, "exportNameRule": 7, "addSuffixEnabled": false,
            "exportMetadataRule": 3, "prefix": "X", "muteAudioTimeCodeEnabled": false})",
         {"info init sync settings, {", "critical load sync settings exception, "}, false,
         ExportMetaDataRule::UseVideoDataOnly},
        {R"({"audioTimeCodeEnabled": false, "shiftEnabled": true, "autoSetSyncGroupsEnabled": true,
            "linearTimelineModeEnabled": false, "exportNameRule": 4294967296, "addSuffixEnabled": false,
            "exportMetadataRule": 3, "prefix": "X", "muteAudioTimeCodeEnabled": false})",
         {"info init sync settings, {", "critical load sync settings exception, \"exportNameRule\""}, false,
         ExportMetaDataRule::UseVideoDataOnly},
        {R"({"audioTimeCodeEnabled": false, "shiftEnabled": true, "autoSetSyncGroupsEnabled": true,
            "linearTimelineModeEnabled": false, "exportNameRule": 1, "addSuffixEnabled": false,
            "exportMetadataRule": 3, "prefix": "X", "muteAudioTimeCodeEnabled": false})",
         {"info init sync settings, {"}, true, ExportMetaDataRule::MergeAudioVideo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        write(manager.sync_settings_path(), c.content);
        // Without this, a value loaded by one case could satisfy the next.
        manager.sync_settings = common::SyncSettings();
        MessageCapture log;
        manager.load();
        // Fatal, because the loop below indexes both lists.
        ASSERT_EQ(log.lines().size(), c.lines.size()) << log.lines().join('\n').toStdString();
        for (int i = 0; i < c.lines.size(); ++i) {
            EXPECT_TRUE(log.lines()[i].startsWith(c.lines[i])) << log.lines()[i].toStdString();
        }
        // "[]" is valid JSON but counts as not parsed here, since no value can be taken from it.
        // audioTimeCodeEnabled is applied before any bad key, so all four objects turn it off.
        const bool parsed = c.content.startsWith('{');
        EXPECT_EQ(manager.sync_settings.audio_time_code_enabled(), !parsed);
        EXPECT_EQ(manager.sync_settings.metadata_rule(), c.metadata);
        EXPECT_EQ(manager.sync_settings.prefix(), c.prefix_from_file ? "X" : "Trk");
        // Comes after prefix in the reading order, so the file's false arrives only in the case
        // that loads in full.
        EXPECT_EQ(manager.sync_settings.mute_audio_timecode_enabled(), !c.prefix_from_file);
        // No case contains this key, yet the last one logs no error: a file without it is accepted
        // and the value stays All.
        EXPECT_EQ(manager.sync_settings.mxf_import_audio_type(), common::MXFImportAudioType::All);
    }
    // The error line names what was missing.
    write(manager.sync_settings_path(), cases[3].content);
    write(manager.app_settings_path(), "{}");
    // Differs from the default 0, so the check at the end tells an untouched value from a reset
    // one.
    manager.app_settings.set_language(1);
    MessageCapture log;
    manager.load();
    manager.load_app_settings();
    ASSERT_EQ(log.lines().size(), 4);
    EXPECT_TRUE(log.lines()[1].contains("prefix")) << log.lines()[1].toStdString();
    EXPECT_EQ(log.lines()[2], "info init app settings, {}");
    EXPECT_TRUE(log.lines()[3].startsWith("critical load app settings exception, "));
    EXPECT_TRUE(log.lines()[3].contains("language"));
    EXPECT_EQ(manager.app_settings.language(), 1);
}

TEST_F(ConfigurationManagerTest, SaveIntoAMissingFolderFailsAndCreatesNothing)
{
    // Saving must not create the folder again; its absence is reported as a failure by both calls.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    MessageCapture log;
    EXPECT_FALSE(manager.save());
    EXPECT_FALSE(manager.save_app_settings());
    EXPECT_FALSE(QFileInfo::exists(folder()));
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].startsWith("critical save sync settings exception, "));
    EXPECT_TRUE(log.lines()[1].startsWith("critical save app settings exception, "));
}

TEST_F(ConfigurationManagerTest, SaveThatCannotCompleteKeepsTheOldFile)
{
    ASSERT_TRUE(manager.save());
    // Makes the new content far longer than the 512 bytes allowed below, while the default line of
    // about 270 bytes still fits.
    manager.sync_settings.set_prefix(QString(4096, QLatin1Char('p')));

    // The disk takes only a few hundred bytes more, as a nearly full one would.
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default this signal ends the process when a write exceeds the limit. Ignored, it lets the
    // write fail with an error that save() can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Copied so that the hard limit stays as it was; lowering only the soft one lets the process
    // raise it again without privileges.
    struct rlimit small = old_limit;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageCapture log;
    // The results are kept and checked after the limit is lifted: an ASSERT returning early would
    // leave it in force, and test output sent to a file would be subject to it too.
    const bool saved = manager.save();
    const bool reset = manager.reset_sync_settings();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(reset);  // the default line is short enough
    EXPECT_EQ(read(manager.sync_settings_path()), kDefaultLine);
    // The failed save must not leave a partial or temporary file beside the settings.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"sync_settings.json"});
    ASSERT_EQ(log.lines().size(), 3) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.lines()[0].startsWith("critical save sync settings exception, "));
    EXPECT_EQ(log.lines()[1], "info reset sync settings start");
    EXPECT_EQ(log.lines()[2], "info reset sync settings end");
}

// The records return to their defaults in memory even though writing them fails, and the end line
// is logged in either case.
TEST_F(ConfigurationManagerTest, FailedResetLogsBetweenItsLines)
{
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    manager.sync_settings.set_prefix(QStringLiteral("Cam"));
    MessageCapture log;
    EXPECT_FALSE(manager.reset_sync_settings());
    EXPECT_EQ(manager.sync_settings, common::SyncSettings());
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.lines()[0], "info reset sync settings start");
    EXPECT_TRUE(log.lines()[1].startsWith("critical save sync settings exception, "));
    EXPECT_EQ(log.lines()[2], "info reset sync settings end");
}

// A fresh process: the first instance() reads both files once and writes nothing.
TEST(ConfigurationManagerStart, FirstStartReadsOnceAndWritesNothing)
{
    // This style starts the test program anew for each death test, so the child has no manager
    // yet, even if earlier tests created one here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    velmora_test::ScopedDataHome home;
    // The conditions are gathered into the exit code because the parent does not see checks that
    // fail in the child. A file written after the first instance() must leave the language at 0,
    // which shows that a second call does not read again.
    EXPECT_EXIT(
        {
            MessageCapture log;
            ConfigurationManager& first = ConfigurationManager::instance();
            const bool quiet = log.lines().isEmpty();
            const bool defaults = first.sync_settings == common::SyncSettings() &&
                                  first.app_settings.language() == 0;
            const bool no_files = !QFileInfo::exists(QFileInfo(first.sync_settings_path()).path());
            QDir().mkpath(QFileInfo(first.app_settings_path()).path());
            write(first.app_settings_path(), R"({"language": 2})");
            const bool same = &ConfigurationManager::instance() == &first &&
                              first.app_settings.language() == 0;
            std::exit(quiet && defaults && no_files && same && log.lines().isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Here the file exists before the first instance(), so its language 2 is loaded and becomes
    // the exit code. No capture is active, and the pattern is matched against the child's error
    // output.
    EXPECT_EXIT(
        {
            QDir().mkpath(utils::application_data_path());
            write(QDir(utils::application_data_path()).filePath("app_settings.json"),
                  R"({"language": 2})");
            ConfigurationManager::instance();
            std::exit(ConfigurationManager::instance().app_settings.language());
        },
        ::testing::ExitedWithCode(2), R"(init app settings, \{"language": 2\})");
}
