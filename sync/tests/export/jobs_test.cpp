// The export jobs on the real engine: files written on worker threads and read back by
// independent tools, unique names, failures, analytics at a loopback endpoint, Finder tags, and
// a card closed while its job still runs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QTest>
#include <QThread>

#include <atomic>
#include <filesystem>

#include "aafReadBack.h"
#include "bridgeFixture.h"
#include "common/configuration_manager.h"
#include "export/export_jobs.h"
#include "export/finder_tags.h"
#include "export/loading.h"
#include "exportWindow.h"
#include "../update/httpsStub.h"

namespace bridge_test {
namespace {

namespace fs = std::filesystem;
using export_test::LogCapture;
using export_test::PlatformName;
using export_test::settle;
using export_test::shown_window;
using export_jobs::XmlJob;
using export_jobs::XmlJobKind;

// A folder name with every character that paths and URLs treat apart.
const char* const kOddFolder = "Shoot (day 1) it's +\xC3\xBC #5 %20";

// Runs xmllint on the file and returns the value as text. A failed run comes back as a message
// instead of an empty string, so the comparison that uses it shows the reason.
std::string xpath(const fs::path& file, const std::string& expression)
{
    auto result = keelwork_test::runCommand({"xmllint", "--xpath", expression, file.string()});
    while (!result.output.empty() && result.output.back() == '\n')
        result.output.pop_back();
    return result.exitCode == 0 ? result.output : "xmllint failed: " + result.output;
}

// Lists the entries directly in the folder whose names start with a dot, which is how the tests
// look for staging folders left behind. The iterator itself leaves out "." and "..".
std::vector<std::string> staging_left(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".", 0) == 0)
            names.push_back(name);
    }
    return names;
}

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The engine behind sdk() outlives a single test, so SetUp puts media, analytics and output folder
// into a known state, and TearDown waits for the job threads before it takes that away.
class ExportJobs : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        qputenv("VELMORA_ANALYTICS_URL", analytics().url("/matomo.php").toString().toUtf8());
        qputenv("VELMORA_CA_FILE", update_test::test_certificates().ca_file.toUtf8());
        ConfigurationManager::instance().privacy_settings.set_user_experience_plan(true);  // events go out
        synced();
        // A numbered folder of its own keeps a test's file names free: a "same.xml" left by one
        // test would otherwise turn the next test's first file into "same(1).xml".
        out = media_folder().path() / ("out " + std::string(kOddFolder)) / std::to_string(++counter);
        fs::create_directories(out);
    }
    void TearDown() override
    {
        // Order matters: running jobs finish and settle() handles what they queued while the
        // address, the certificate file and the setting are still in place.
        export_jobs::wait_for_all();
        settle();
        qunsetenv("VELMORA_ANALYTICS_URL");
        qunsetenv("VELMORA_CA_FILE");
        ConfigurationManager::instance().privacy_settings.set_user_experience_plan(false);
        BridgeTest::TearDown();
    }

    // One per test, so that its thread has stopped before the process exits, even when an
    // event is still on its way when the test ends.
    update_test::HttpsStub& analytics() { return _analytics; }
    static keelwork_test::TempDir& media_folder()
    {
        static keelwork_test::TempDir dir;  // the media outlive every test
        return dir;
    }

    // The process's bridge holds two overlapping fixtures copied under an odd folder, synced.
    void synced()
    {
        const fs::path folder = media_folder().path() / kOddFolder;
        const fs::path mov = folder / "A001 cam+(1)'#%.mov";
        const fs::path wav = folder / "S001 \xC3\xBC rec.wav";
        if (!fs::exists(mov)) {
            fs::create_directories(folder);
            fs::copy_file(media().mov.toStdString(), mov);
            fs::copy_file(media().wav.toStdString(), wav);
        }
        // Skips a new import and sync when the engine already holds this result. The count and the
        // first path tell it apart from media that another fixture left behind. A test that
        // changes the engine, such as its frame rate, must therefore put it back itself.
        if (sdk()->state() == common::SyncState::Synced && sdk()->media_infos().size() == 2 &&
            sdk()->media_infos().front().first == q(mov))
            return;
        QStringList imported;
        for (const auto& entry : sdk()->media_infos())
            imported << entry.first;
        if (!imported.isEmpty())
            sdk()->remove_files(imported);
        import_and_wait(*sdk(), {q(mov)});
        import_and_wait(*sdk(), {q(wav)});
        sdk()->sync(common::SyncType::TimeCode);
        ASSERT_EQ(sdk()->state(), common::SyncState::Synced);
    }

    // Runs one XML-family job under a shown card and waits for it to end.
    LoadingDialog* run(QWidget* window, const XmlJob& job)
    {
        auto* card = new LoadingDialog(QFileInfo(job.file_path).fileName(), QString(), job.file_path, window);
        card->show();
        QSemaphore ended;
        // The job is copied into the lambda for the worker thread. The semaphore may be held by
        // reference because run() does not return before the release.
        export_jobs::start_job(card, export_jobs::thread_name(job.kind), [job, &ended](ExportJobNotifier* n) {
            export_jobs::run_xml_job(n, job);
            ended.release();
        });
        // Waiting in short steps keeps this thread's event loop turning, so the card can receive
        // what the worker reports; a blocking acquire() would stall it until the job ended.
        while (!ended.tryAcquire())
            QTest::qWait(20);
        // The worker may have posted its last notifications just before the release; they are
        // handled here, so callers see the final file name and path.
        settle();
        return card;
    }

    // The analytics events received so far with that name, as their values.
    QStringList events(const QString& name)
    {
        // Reads the stub's recorded requests and keeps those in the "export_timeline" category
        // with the wanted name. An event can arrive after its job has ended, so checks for a new
        // one poll this method.
        QStringList values;
        for (const QString& request : analytics().requests()) {
            const QUrlQuery query(QUrl(request).query());
            if (query.queryItemValue("e_c") == "export_timeline" && query.queryItemValue("e_n") == name)
                values << query.queryItemValue("e_v");
        }
        return values;
    }

    fs::path out;
    static inline int counter = 0;

private:
    update_test::HttpsStub _analytics;
};

TEST_F(ExportJobs, EachFormatIsWrittenReadBackAndReportedToTheCard)
{
    auto window = shown_window();
    LogCapture log;

    XmlJob xml;
    xml.file_path = q(out / "Velmora XML 1.xml");
    LoadingDialog* card = run(window.get(), xml);
    EXPECT_EQ(keelwork_test::runCommand({"xmllint", "--noout", (out / "Velmora XML 1.xml").string()}).exitCode, 0);
    // The bar climbs by timer and can lag behind the finished job, so its value is waited for, not
    // read once.
    QTRY_COMPARE_WITH_TIMEOUT(card->progress_bar->value(), 100, 20000);
    EXPECT_EQ(card->file_name_label->text(), "Velmora XML 1.xml");
    card->close();

    // The same name again: the second file takes "(1)", and the card shows it.
    card = run(window.get(), xml);
    EXPECT_TRUE(fs::is_regular_file(out / "Velmora XML 1(1).xml"));
    EXPECT_EQ(card->file_name_label->text(), "Velmora XML 1(1).xml");
    EXPECT_EQ(card->export_path(), q(out / "Velmora XML 1(1).xml"));
    card->close();

    const struct {
        int version;
        const char* fcpxml;
    } versions[] = {{2, "1.7"}, {1, "1.6"}, {0, "1.5"}};
    for (const auto& v : versions) {
        XmlJob fcp;
        fcp.kind = XmlJobKind::FcpXml;
        fcp.version = v.version;
        // The name holds a dot of its own, so the job may cut off just the last suffix: "Cut
        // 1.7.fcpxml" has to give "Cut 1.7", not "Cut 1".
        const std::string name = std::string("Cut ") + v.fcpxml;
        fcp.file_path = q(out / (name + ".fcpxml"));
        card = run(window.get(), fcp);
        const fs::path file = out / (name + ".fcpxml");
        EXPECT_EQ(xpath(file, "string(/fcpxml/@version)"), v.fcpxml);
        // Named after the chosen name, never after the staging path ("Cut 1.7.fcpxml").
        EXPECT_EQ(xpath(file, "string(//event/@name)").rfind(name + " [", 0), 0u);
        EXPECT_EQ(xpath(file, "string(//project/@name)").rfind(name + " [", 0), 0u);
        const auto assets = keelwork_test::runCommand(
            {"/usr/bin/python3", FCPXML_REFERENCE_SCRIPT, "assets", file.string()});
        EXPECT_EQ(assets.output, "ok\nok\n") << assets.output;
        QTRY_COMPARE_WITH_TIMEOUT(card->progress_bar->value(), 100, 20000);
        card->close();
    }
    EXPECT_EQ(staging_left(out), std::vector<std::string>{});
    EXPECT_EQ(log.matching("fcpxml asset URLs normalized: 2").size(), 3);

    XmlJob davinci;
    davinci.kind = XmlJobKind::DaVinci;
    davinci.file_path = q(out / "Resolve.fcpxml");
    card = run(window.get(), davinci);
    EXPECT_TRUE(fs::is_regular_file(out / "Resolve.fcpxml"));
    card->close();
    EXPECT_EQ(log.matching("[info] export davinci end").size(), 1);

    // The job ran twice with this path, yet one line matches: the second run has to log the
    // numbered path it really writes.
    EXPECT_EQ(log.matching("[info] save as xml start, file_path " + q(out / "Velmora XML 1.xml") +
                           ", fps 25, width 1920 height 1080 audio_rate 48000 is_df False type 0 "
                           "include_synced_clips False")
                  .size(),
              1);
    // Events arrive in their own time, so the lists are polled. FCPXML has one success per
    // version, and plain XML counts two because of the repeated export.
    QTRY_COMPARE_WITH_TIMEOUT(events("FCPXML"), QStringList({"True", "True", "True"}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(events("Davinci"), QStringList({"True"}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(events("XML").size(), 2, 20000);
}

// Every job targets a path below a regular file, so its output cannot be created. The jobs carry
// tags and the platform reads as Darwin, so the missing tag lines at the end show that a failed
// export skips tagging.
TEST_F(ExportJobs, AFolderReplacedByAFileFailsEveryJobWithoutTags)
{
    PlatformName mac("Darwin");
    auto window = shown_window();
    const fs::path folder = out / "gone";
    keelwork_test::writeFile(folder, "not a folder");
    const QStringList before_aaf = events("AAF");
    LogCapture log;

    // Each row names the job, its file, the log line and the event name. The DaVinci line stops
    // before the SDK's code, so the test does not fix that value.
    const struct {
        XmlJobKind kind;
        const char* file;
        const char* line;
        const char* event;
    } cases[] = {
        {XmlJobKind::Xml, "a.xml", "[error] export xml failed XML export failed: SDK returned -1", "XML"},
        {XmlJobKind::FcpXml, "a.fcpxml", "[error] export fcpxml failed cannot create a staging folder", "FCPXML"},
        {XmlJobKind::DaVinci, "a.fcpxml", "[error] export davinci failed DaVinci export failed: SDK returned ",
         "Davinci"},
    };
    for (const auto& c : cases) {
        const QStringList before = events(c.event);
        XmlJob job;
        job.kind = c.kind;
        job.file_path = q(folder / c.file);
        job.items = {common::Tag(4, "Blue", Qt::blue)};
        LoadingDialog* card = run(window.get(), job);
        QTRY_COMPARE_WITH_TIMEOUT(card->title(), QString("Export failed. Please try again."), 20000);
        EXPECT_EQ(card->progress_label->text(), "");
        EXPECT_EQ(log.lines().filter(c.line).size(), 1) << c.line;
        QTRY_COMPARE_WITH_TIMEOUT(events(c.event), before + QStringList({"False"}), 20000);
        card->close();
    }

    auto* card = new LoadingDialog("a.aaf", QString(), q(folder / "a.aaf"), window.get());
    card->show();
    export_jobs::AafJob aaf;
    aaf.file_name = "a.aaf";
    aaf.folder = q(folder);
    aaf.tags = {common::Tag(4, "Blue", Qt::blue)};
    export_jobs::start_job(card, "exportAAF", [aaf](ExportJobNotifier* n) { export_jobs::run_aaf_job(n, aaf); });
    QTRY_COMPARE_WITH_TIMEOUT(card->title(), QString("Export failed. Please try again."), 20000);
    EXPECT_EQ(log.matching("[info] fail to save as aaf, " + q(folder / "a.aaf")).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(events("AAF"), before_aaf + QStringList({"False"}), 20000);
    EXPECT_TRUE(log.matching("tag file").isEmpty());
    card->close();
}

TEST_F(ExportJobs, AafIsWrittenTaggedAndKeepsItsFrameRate)
{
    PlatformName mac("Darwin");
    auto window = shown_window();
    LogCapture log;
    keelwork_test::writeFile(out / "take.aaf", "x");
    keelwork_test::writeFile(out / "take(1).aaf", "x");
    auto* card = new LoadingDialog("take.aaf", QString(), q(out / "take.aaf"), window.get());
    card->show();
    export_jobs::AafJob job;
    job.file_name = "take.aaf";
    job.folder = q(out);
    // The fixture's sync runs at 25, as the "fps 25" log check in the first test shows, so 50 can
    // be seen to come from the job.
    job.frame_rate = 50;
    job.tags = {common::Tag(4, "Blue", Qt::blue), common::Tag(6, "Red", Qt::red)};
    export_jobs::start_job(card, "exportAAF", [job](ExportJobNotifier* n) { export_jobs::run_aaf_job(n, job); });
    QTRY_COMPARE_WITH_TIMEOUT(card->progress_bar->value(), 100, 30000);
    const fs::path file = out / "take(2).aaf";
    EXPECT_EQ(card->file_name_label->text(), "take(2).aaf");
    const auto read = aaf_test::readAaf(file);
    EXPECT_NE(aaf_test::mobNamed(read, "take(2) SyncMap"), nullptr) << read.raw;
    // read_tags() gives a tag as its name, a newline and its number, so Tag(4, "Blue") reads back
    // as "Blue\n4", in the order of the job's list.
    EXPECT_EQ(finder_tags::read_tags(q(file)), QStringList({"Blue\n4", "Red\n6"}));
    EXPECT_EQ(sdk()->fps(), 50);
    // The export leaves the engine at its own rate. synced() would accept the media as they are
    // and not sync again, so 25 is put back here for later tests.
    sdk()->set_fps(25);
    const QStringList lines = log.lines();
    // Gives the index of the first line holding the text, or -1. The first index must be at least
    // 0 and the later ones must rise, so a missing line breaks the chain instead of slipping
    // through.
    const auto at = [&](const QString& part) { return lines.indexOf(lines.filter(part).value(0)); };
    EXPECT_GE(at("[info] export aaf, file_name take.aaf frame_rate 50 is_df False"), 0);
    EXPECT_LT(at("export aaf, file_name"), at("succeed to save as aaf, " + q(file)));
    EXPECT_LT(at("succeed to save as aaf"), at("tag file " + q(file) + " start"));
    EXPECT_LT(at("tag file " + q(file) + " start"), at("[info] tag file end"));
    card->close();
}

TEST_F(ExportJobs, OkDuringAJobClosesTheCardWhileTheJobWritesLogsAndTags)
{
    PlatformName mac("Darwin");
    auto window = shown_window();
    LogCapture log;
    auto* card = new LoadingDialog("late.xml", QString(), q(out / "late.xml"), window.get());
    QPointer<LoadingDialog> guard(card);
    card->show();
    // go holds the worker back until the card is gone; ended tells the test that both runs are
    // over.
    QSemaphore go, ended;
    XmlJob job;
    job.file_path = q(out / "late.xml");
    job.items = {common::Tag(5, "Yellow", Qt::yellow)};
    // The job is copied, while the semaphores and out are used by reference, so the test has to
    // wait for ended before it returns. The notifier is used after the card's deletion and must
    // not depend on it.
    export_jobs::start_job(card, "save as xml", [&, job](ExportJobNotifier* n) {
        go.acquire();
        export_jobs::run_xml_job(n, job);
        XmlJob failing = job;
        failing.file_path = q(out / "no such folder" / "x.xml");
        export_jobs::run_xml_job(n, failing);  // a later failure finds the card gone
        ended.release();
    });
    QTest::mouseClick(card->ok_button, Qt::LeftButton);
    settle();
    ASSERT_TRUE(guard.isNull());
    go.release();
    while (!ended.tryAcquire())
        QTest::qWait(20);
    settle();
    EXPECT_TRUE(fs::is_regular_file(out / "late.xml"));
    EXPECT_EQ(finder_tags::read_tags(q(out / "late.xml")), QStringList({"Yellow\n5"}));
    EXPECT_EQ(log.matching("[info] save as xml end").size(), 1);
    EXPECT_EQ(log.matching("[debug] export failure dialog already closed").size(), 1);
}

// Starts both jobs without waiting in between, on the same path and with no file on disk yet.
// Looking at the disk alone could give both threads "same.xml", so a name has to be reserved
// before the file is written.
TEST_F(ExportJobs, TwoExportsRunningAtOnceNeverShareAName)
{
    auto window = shown_window();
    XmlJob job;
    job.file_path = q(out / "same.xml");
    auto* first = new LoadingDialog("same.xml", QString(), job.file_path, window.get());
    auto* second = new LoadingDialog("same.xml", QString(), job.file_path, window.get());
    QSemaphore ended;
    for (LoadingDialog* card : {first, second})
        export_jobs::start_job(card, "save as xml", [&ended, job](ExportJobNotifier* n) {
            export_jobs::run_xml_job(n, job);
            ended.release();
        });
    // tryAcquire(2) takes both permits or none, so the loop ends once both jobs have released.
    while (!ended.tryAcquire(2))
        QTest::qWait(20);
    settle();
    EXPECT_TRUE(fs::is_regular_file(out / "same.xml"));
    EXPECT_TRUE(fs::is_regular_file(out / "same(1).xml"));
    EXPECT_NE(first->export_path(), second->export_path());
    first->close();
    second->close();
}

// A name already taken gets a number; where the number would make the name longer than a file
// name may be, the name loses whole characters before it, and the file can be made.
TEST(ExportNames, ANumberedNameOfALongNameStillFits)
{
    const QString cjk = QString(82, QChar(0x5f71));  // 246 bytes
    // In UTF-8 bytes, against a limit of 255: 251 letters and ".xml" make 255, so the 3 bytes of
    // "(1)" cost three letters, 248 + 3 + 4 = 255. The CJK name has 246 + 7 = 253 and would reach
    // 256, so one whole 3-byte character goes: 243 + 3 + 7 = 253.
    const struct {
        QString taken;
        QString numbered;
    } cases[] = {
        {"same.xml", "same(1).xml"},
        {QString(251, 'a') + ".xml", QString(248, 'a') + "(1).xml"},
        {cjk + ".fcpxml", cjk.left(81) + "(1).fcpxml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken.toStdString());
        keelwork_test::TempDir dir;
        const QString folder = q(dir.path()) + "/";
        ASSERT_TRUE(QFile(folder + c.taken).open(QIODevice::WriteOnly));
        const QString path = export_jobs::reserve_unique_file_name(folder + c.taken);
        EXPECT_EQ(path, folder + c.numbered);
        EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255);
        EXPECT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        // reserve_unique_file_name() holds the name in the process until it is released, so a call
        // is paired with a release.
        export_jobs::release_file_name(path);
    }
}

// A quit asks which exports still run and waits for them: a job counts, named by the file it
// writes, until its body has returned.
TEST(ExportThreads, ARunningJobIsNamedByItsFileUntilItsBodyHasReturned)
{
    keelwork_test::TempDir dir;
    const QString target = q(dir.path() / "cut.xml");
    std::atomic<bool> release{false};
    // The thread's name is not what gets listed: running_exports() gives the file name of the
    // reserved path, "cut.xml".
    export_jobs::start_thread("save as xml", [&] {
        const QString path = export_jobs::reserve_unique_file_name(target);
        while (!release)
            QThread::msleep(5);
        export_jobs::release_file_name(path);
    });
    EXPECT_TRUE(QTest::qWaitFor([] { return export_jobs::running_exports() == QStringList{"cut.xml"}; }, 10000))
        << export_jobs::running_exports().join(", ").toStdString();
    // A timeout of zero asks without waiting, and the body is still looping, so the answer is
    // false.
    EXPECT_FALSE(export_jobs::wait_until_idle(std::chrono::milliseconds(0)));
    // Taken before the body is let go, so the moment the exports became idle cannot lie earlier.
    const auto before_end = std::chrono::steady_clock::now();
    release = true;
    EXPECT_TRUE(export_jobs::wait_until_idle(std::chrono::seconds(60)));
    EXPECT_TRUE(export_jobs::running_exports().isEmpty());
    EXPECT_GE(export_jobs::idle_since(), before_end);
    settle();
}

// Checks the commands through a fake runner, so no program is started. A name with spaces stays
// one list element and needs no quoting.
TEST(FinalCutPro, OpensTheFirstMatchWithoutAShell)
{
    keelwork_test::TempDir dir;
    keelwork_test::writeFile(dir / "cut.fcpxml", "x");
    const QString file = QString::fromStdString((dir / "cut.fcpxml").string());
    std::vector<QStringList> commands;
    std::vector<QByteArray> inputs;
    // Records each command with its input and answers by program name. grep reports two matches,
    // so the test can tell that the first one is opened.
    export_jobs::set_command_runner([&](const QStringList& command, const QByteArray& input) -> QByteArray {
        commands.push_back(command);
        inputs.push_back(input);
        if (command.first() == "ls")
            return "Books.app\nFinal Cut Pro.app\nFinal Cut Pro Trial.app\n";
        if (command.first() == "grep")
            return "Final Cut Pro.app\nFinal Cut Pro Trial.app\n";
        return {};
    });
    LogCapture log;
    export_jobs::_open_final_cut_pro(file);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], QStringList({"ls", "/Applications"}));
    EXPECT_EQ(commands[1], QStringList({"grep", "Final Cut Pro"}));
    EXPECT_EQ(inputs[1], "Books.app\nFinal Cut Pro.app\nFinal Cut Pro Trial.app\n");
    EXPECT_EQ(commands[2], QStringList({"open", "/Applications/Final Cut Pro.app", file}));

    commands.clear();
    export_jobs::_open_final_cut_pro(file + ".gone");
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(log.matching("[info] " + file + ".gone not exists!").size(), 1);

    export_jobs::set_command_runner([](const QStringList&, const QByteArray&) -> QByteArray {
        throw std::runtime_error("ls: cannot run");
    });
    export_jobs::_open_final_cut_pro(file);
    EXPECT_EQ(log.matching("[error] open final cut pro exception ls: cannot run").size(), 1);
    // Takes the fake out again: the runner is shared by the process, and the recording one held
    // references to this test's locals.
    export_jobs::set_command_runner({});
}

}  // namespace
}  // namespace bridge_test
