// The program's quit when something on its way out never ends, when it meets an export still
// being written, and when a second signal comes at any step of it. The quit ends its process, so
// each case runs in a child: the parts of the quit alone in this test program again (one
// disabled test), the program's own start-up and end in the quit probe.
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app_log.h"
#include "main.h"
#include "mpv/mpvwidget.h"
#include "quit.h"
#include "support/programHome.h"
#include "support/stuckCore.h"
#include "support/testSupport.h"

namespace {

const char* const kFolder = "VELMORA_QUIT_TEST_FOLDER";

// The guard of one run, in the run's own folder: test processes that run side by side never see
// each other's guard.
const char* const kGuardName = "guard.lock";

std::string guard_file(const QString& folder)
{
    return (folder + "/" + kGuardName).toStdString();
}

QString read(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString log_file(const QString& folder)
{
    return folder + "/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
}

// The child's start: its log in the parent's folder and a guard held as the program holds its
// own (in that folder too).
void start_child()
{
    app_log::setup_file_output(qEnvironmentVariable(kFolder));
    auto guard = std::make_unique<InstanceLock>(qEnvironmentVariable(kFolder).toStdString(), kGuardName);
    ASSERT_EQ(guard->claim(), InstanceLock::Claim::Taken);
    hold_instance_guard(std::move(guard));
}

// The child's quit has begun: its log says when, on the steady clock that every process of the
// machine shares, and whether the guard is still held (looked at through a file of its own, as
// another start would).
void begin_quit_in_child()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();  // no later than the quit's
    begin_quit();
    app_log::info("the quit began at {} ms", std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    app_log::info("guard after the quit's start: {}",
                  InstanceLock::is_held(guard_file(qEnvironmentVariable(kFolder))) ? "held" : "free");
}

const char* const kGuardFreeAtTheQuitsStart = "guard after the quit's start: free";

struct ChildRun {
    int exit_code = -1;
    bool normal_exit = false;
    qint64 quit_ms = -1;  // from the quit's start, as the child logged it, to its end
    QString log;
};

ChildRun run_child(const char* test)
{
    keelwork_test::TempDir folder;
    keelwork_test::privateFolder(folder.path());  // the guard's folder
    const QString path = QString::fromStdString(folder.path().string());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kFolder, path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=QuitChild.%1").arg(QLatin1String(test))});
    ChildRun run;
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    const auto ended = std::chrono::steady_clock::now().time_since_epoch();
    run.exit_code = child.exitCode();
    run.normal_exit = child.exitStatus() == QProcess::NormalExit;
    run.log = read(log_file(path));
    const QRegularExpressionMatch began = QRegularExpression("the quit began at (\\d+) ms").match(run.log);
    if (began.hasMatch())
        run.quit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(ended).count() - began.captured(1).toLongLong();
    return run;
}


// The program's own start-up and end (probe/quit_probe.cpp) with one scene set up on its way
// out, in a private account: its own data folder (the logs), runtime folder (the guard) and
// working folder.
class QuitProbe {
public:
    // Starts program (the probe, or a copy of it) with VELMORA_QUIT_SCENE=scene and extra.
    explicit QuitProbe(const QString& scene, const QMap<QString, QString>& extra = {},
                       const QString& program = QStringLiteral(VELMORA_QUIT_PROBE))
    {
        QProcessEnvironment environment = home.environment();
        environment.insert("VELMORA_QUIT_SCENE", scene);
        for (auto entry = extra.begin(); entry != extra.end(); ++entry)
            environment.insert(entry.key(), entry.value());
        process = home.start(program, environment);
        // The data folder is named after the executable.
        app_data = home.path("data") + "/" + QFileInfo(program).fileName();
    }
    ~QuitProbe() { velmora_test::stop(*process); }
    QuitProbe(const QuitProbe&) = delete;
    QuitProbe& operator=(const QuitProbe&) = delete;

    // Waits until the probe printed line, or ended.
    bool said(const char* line, int ms = 120000)
    {
        (void)QTest::qWaitFor(
            [&] {
                output += process->readAllStandardOutput();
                return output.contains(line) || process->state() == QProcess::NotRunning;
            },
            ms);
        return output.contains(line);
    }
    QString log_file() const { return app_data + "/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log"; }
    QString log() const { return read(log_file()); }
    // Waits until the program's log holds text while the program still runs.
    bool logged_while_running(const QString& text, int ms = 60000)
    {
        (void)QTest::qWaitFor([&] { return log().contains(text) || process->state() == QProcess::NotRunning; }, ms);
        return process->state() == QProcess::Running && log().contains(text);
    }
    bool running() const { return process->state() == QProcess::Running; }
    // Sends the signal; returns the moment just before, as the log's clock tells time.
    QDateTime signal(int number = SIGTERM)
    {
        const QDateTime sent = QDateTime::currentDateTimeUtc();
        ::kill(pid_t(process->processId()), number);
        return sent;
    }

    // Waits at most ms for the end; the end's status, or -1 when it did not end in time or not
    // by itself.
    int status_within(int ms)
    {
        if (!process->waitForFinished(ms))
            return -1;
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }
    // Whether the program's single-instance guard is free while the program still runs: another
    // start would run.
    bool guard_free_while_running() const
    {
        const bool held = InstanceLock::is_held(instance_guard_file(home.path("runtime")).toStdString());
        return !held && running();
    }

    velmora_test::ProgramHome home;
    std::unique_ptr<QProcess> process;
    QString app_data;
    QByteArray output;
};

// "At once": the program answers a second signal ("ending at once" in its log) within a second of
// it, far below what any step of the quit waits for (an ExifTool session's end, 2 s), and within
// that second it also removes the export's pieces, writes the engine's log out and writes its own
// last line, which says the process ends now; all of it takes milliseconds, the rest is room for
// a busy machine. The process's end must then come by itself with status 128 + signal: only the
// kernel's removal of the process, which on a loaded machine can take long for its thirty-odd
// threads, is given kEndMs.
constexpr int kAtOnceMs = 1000;
constexpr int kEndMs = 30000;

// When a line of the program's log was written ("2026-12-19T18:35:55.343057+0000 INFO ..."); an
// invalid time when the line does not start so.
QDateTime log_line_time(const QString& line)
{
    static const QRegularExpression stamp(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\d{3}([+-])(\\d\\d)(\\d\\d) "));
    const QRegularExpressionMatch match = stamp.match(line);
    if (!match.hasMatch())
        return {};
    const QDateTime local = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const int sign = match.captured(2) == QLatin1String("-") ? -1 : 1;
    const int seconds = sign * (match.captured(3).toInt() * 3600 + match.captured(4).toInt() * 60);
    return local.isValid() ? QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, seconds) : QDateTime();
}

// Whether the program, whose log is log_file, ended at once on the second signal: its answer
// ("ending at once") within kAtOnceMs of it, and its last line, which says that the process ends,
// no later.
::testing::AssertionResult ended_at_once(const QString& log_file, const QDateTime& second_signal)
{
    const QString log = read(log_file);
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    const auto answer = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QLatin1String("ending at once on signal 15"));
    });
    if (answer == lines.end())
        return ::testing::AssertionFailure() << "no answer to the second signal\n" << log.toStdString();
    if (!lines.back().contains(QStringLiteral("the process ends now with status %1").arg(128 + SIGTERM)))
        return ::testing::AssertionFailure() << "the log does not end with the process's end\n" << log.toStdString();
    const struct {
        const char* what;
        QDateTime when;
    } moments[] = {
        {"answered", log_line_time(*answer)},
        {"wrote its last line", log_line_time(lines.back())},
    };
    for (const auto& moment : moments) {
        if (!moment.when.isValid())
            return ::testing::AssertionFailure() << "no time for when the program " << moment.what << "\n"
                                                 << log.toStdString();
        const qint64 ms = second_signal.msecsTo(moment.when);
        if (ms < 0 || ms > kAtOnceMs)
            return ::testing::AssertionFailure() << moment.what << " " << ms << " ms after the second signal\n"
                                                 << log.toStdString();
    }
    return ::testing::AssertionSuccess();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// What a quit that met an export left: the program's end, the export folder's entries (hidden
// ones too) and the published file's bytes.
struct ExportRun {
    bool holding = false;       // the export reached its gate
    bool waited = false;        // the program still ran once its log said what it waits for
    QStringList while_waiting;  // the export folder then
    int status = -1;            // -1: no end of its own within the time it had
    QDateTime second_signal;    // when the second signal was sent
    QString log;
    // After a second signal: whether the program ended at once on it.
    ::testing::AssertionResult ended_at_once = ::testing::AssertionFailure() << "no second signal";
    bool guard_free = false;    // while the quit waited for the export
    QStringList left;
    std::string published;
};

enum class Then { OpenTheGate, SecondSignal };

// Runs the export scene (its gate in the middle of the write, or once the file is published),
// quits the program by File > Exit ("exit") or SIGTERM ("signal") once the export is held, and
// then, once its log says it waits for the export: sends a second SIGTERM, after which the end
// must come at once, or opens the export's gate (after hold_on more, if given).
ExportRun run_export(const QString& quit_by, Then then, std::chrono::milliseconds hold_on = {},
                     const QString& gate = QStringLiteral("write"))
{
    keelwork_test::TempDir export_dir;
    const QString destination = QString::fromStdString(export_dir.path().string());
    QuitProbe probe(QStringLiteral("export"), {{"VELMORA_QUIT_EXPORT_FOLDER", destination},
                                               {"VELMORA_QUIT_BY", quit_by},
                                               {"VELMORA_QUIT_GATE", gate}});
    ExportRun run;
    run.holding = probe.said("export held at its gate");
    if (!run.holding)
        return run;
    if (quit_by == QStringLiteral("signal"))
        probe.signal();
    run.waited = probe.logged_while_running(QStringLiteral("waiting for the export of cut.fcpxml"));
    run.guard_free = probe.guard_free_while_running();
    run.while_waiting = entries(destination);
    int time_left = 60000;
    if (then == Then::SecondSignal) {
        run.second_signal = probe.signal();
        time_left = kEndMs;
    } else {
        QTest::qWait(int(hold_on.count()));
        QFile(probe.home.root() + "/release").open(QIODevice::WriteOnly);
    }
    run.status = probe.status_within(time_left);
    run.log = probe.log();
    if (then == Then::SecondSignal)
        run.ended_at_once = ended_at_once(probe.log_file(), run.second_signal);
    run.left = entries(destination);
    if (QFileInfo::exists(destination + "/cut.fcpxml"))
        run.published = keelwork_test::readFile((export_dir.path() / "cut.fcpxml").string());
    return run;
}

// The stand-in export's file (as the probe writes it).
std::string timeline()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.7\">\n<!-- " +
           std::string(256 * 1024, 'x') + " -->\n<resources/>\n</fcpxml>\n";
}
}  // namespace

// The child cases: each ends its process, so they run only in a child.
TEST(QuitChild, DISABLED_CoreThatCannotEnd)
{
    start_child();
    {
        MpvWidget ends_normally;
        ends_normally.set_property("ao", "null");
    }
    // Its end runs on a thread of its own: only the stuck core is to be ending at the quit.
    ASSERT_TRUE(mpv::qt::wait_for_cores(std::chrono::steady_clock::now() + std::chrono::seconds(60)).empty());
    velmora_test::hand_over_a_core_that_cannot_end();
    begin_quit_in_child();
    end_player_cores_by(quit_counted_from() + std::chrono::milliseconds(1500));
    app_log::info("not reached: the quit went on");
    app_log::shutdown();
}

TEST(QuitChild, DISABLED_QuitThatHangsOnTheGuiThread)
{
    start_child();
    velmora_test::hand_over_a_core_that_cannot_end();
    begin_quit_in_child();
    std::this_thread::sleep_for(std::chrono::seconds(30));  // a wait that never ends in time
    app_log::info("not reached: the wait ended");
    app_log::shutdown();
}

TEST(QuitChild, DISABLED_ProgramEndWithAStatusAndACoreThatCannotEnd)
{
    start_child();
    velmora_test::hand_over_a_core_that_cannot_end();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    finish_program(window, 3);  // the event loop's status, as exit(3) would give it
    app_log::info("not reached: the quit went on");
    app_log::shutdown();
}

// A player core whose end never comes: the quit lets go of the guard at once, waits for the cores
// until its deadline, names the one left behind in the log, which it writes out, and ends with
// status 0. A core that ended before the quit (the child waits for its end) is not named.
TEST(Quit, ACoreThatCannotEndIsLeftBehindAtTheDeadline)
{
    const ChildRun run = run_child("DISABLED_CoreThatCannotEnd");
    EXPECT_TRUE(run.normal_exit);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_GE(run.quit_ms, 1500);
    EXPECT_LT(run.quit_ms, 1500 + 5000);
    EXPECT_TRUE(run.log.contains(kGuardFreeAtTheQuitsStart)) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("mpv audio core 7 (stuck.wav) did not end in time: left behind")) << run.log.toStdString();
    EXPECT_EQ(run.log.count("did not end in time"), 1) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("not reached")) << run.log.toStdString();
}

// Whatever the GUI thread waits for on the way out, the process ends with status 0 at the quit's
// limit, its log saying so and naming the cores still ending.
TEST(Quit, AQuitThatHangsEndsAtItsLimit)
{
    const ChildRun run = run_child("DISABLED_QuitThatHangsOnTheGuiThread");
    EXPECT_TRUE(run.normal_exit);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_GE(run.quit_ms, kQuitLimit.count());
    EXPECT_LT(run.quit_ms, kQuitLimit.count() + 5000);
    EXPECT_TRUE(run.log.contains(kGuardFreeAtTheQuitsStart)) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("the quit did not end within %1 ms; still ending: audio core 7 (stuck.wav)")
                                     .arg(kQuitLimit.count())))
        << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("not reached")) << run.log.toStdString();
}

// File > Exit while an export is being written: the quit waits for it, says so in the log, and
// the file is published whole; nothing else is left in the folder, the status is 0 and the guard
// is gone.
TEST(Quit, FileExitWaitsForTheExportBeingWrittenWhichIsPublishedWhole)
{
    const ExportRun run = run_export(QStringLiteral("exit"), Then::OpenTheGate);
    ASSERT_TRUE(run.holding);
    EXPECT_TRUE(run.waited) << run.log.toStdString();
    EXPECT_FALSE(run.while_waiting.contains("cut.fcpxml")) << run.while_waiting.join(", ").toStdString();
    EXPECT_EQ(run.status, 0) << run.log.toStdString();
    EXPECT_EQ(run.left, QStringList{"cut.fcpxml"});
    EXPECT_EQ(run.published, timeline());
    EXPECT_TRUE(run.guard_free);
}

// SIGTERM while an export is being written, held longer than the quit's limit: the wait has no
// limit of its own, the clock counts only from the export's end, and the file is published whole.
TEST(Quit, SigtermWaitsForTheExportBeingWrittenBeyondTheQuitsLimit)
{
    const ExportRun run = run_export(QStringLiteral("signal"), Then::OpenTheGate, kQuitLimit + std::chrono::seconds(1));
    ASSERT_TRUE(run.holding);
    EXPECT_TRUE(run.waited) << run.log.toStdString();
    EXPECT_EQ(run.status, 0) << run.log.toStdString();
    EXPECT_EQ(run.left, QStringList{"cut.fcpxml"});
    EXPECT_EQ(run.published, timeline());
    EXPECT_TRUE(run.log.contains("quitting on signal 15")) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("stand-in export published")) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("did not end within")) << run.log.toStdString();
}

// A second SIGTERM while the quit waits for the export: status 143 at once (the export's gate
// never opens), the export's staging folder and part file gone, the log naming the export and
// what was removed.
TEST(Quit, ASecondSigtermWhileTheQuitWaitsEndsAtOnceAndLeavesNoPiece)
{
    const ExportRun run = run_export(QStringLiteral("signal"), Then::SecondSignal);
    ASSERT_TRUE(run.holding);
    EXPECT_TRUE(run.waited) << run.log.toStdString();
    EXPECT_EQ(run.while_waiting.filter(QRegularExpression("^\\.fcpxml-")).size(), 1)
        << run.while_waiting.join(", ").toStdString();
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.log.toStdString();
    EXPECT_TRUE(run.left.isEmpty()) << run.left.join(", ").toStdString();
    EXPECT_TRUE(run.ended_at_once);
    EXPECT_TRUE(run.log.contains("the export of cut.fcpxml did not finish")) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QRegularExpression("removed the unfinished export's temporary \\S*/\\.fcpxml-")))
        << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("stand-in export")) << run.log.toStdString();
    EXPECT_TRUE(run.guard_free);
}

// A second SIGTERM while the export that the quit waits for has published its file and is still
// running (as a job tagging its file does): the file stays whole, and the log, which tells the
// user what was lost, names neither the export nor any piece.
TEST(Quit, ASecondSigtermAfterTheExportPublishedItsFileNamesNothingAsLost)
{
    const ExportRun run = run_export(QStringLiteral("signal"), Then::SecondSignal, {}, QStringLiteral("published"));
    ASSERT_TRUE(run.holding);
    EXPECT_TRUE(run.waited) << run.log.toStdString();
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.log.toStdString();
    EXPECT_EQ(run.left, QStringList{"cut.fcpxml"});
    EXPECT_EQ(run.published, timeline());
    EXPECT_TRUE(run.ended_at_once);
    EXPECT_FALSE(run.log.contains("did not finish")) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("removed the unfinished")) << run.log.toStdString();
}

// A second SIGTERM while the quit waits for a player core that will not end: status 143 at once,
// not the quiet end at the cores' deadline.
TEST(Quit, ASecondSigtermWhileAPlayerCoreWillNotEndEndsAtOnce)
{
    QuitProbe probe(QStringLiteral("stuck-core"));
    ASSERT_TRUE(probe.said("core held")) << probe.log().toStdString();
    probe.signal();
    ASSERT_TRUE(probe.logged_while_running(QStringLiteral("waiting for the player cores to end: audio core 7 (stuck.wav)")))
        << probe.log().toStdString();
    EXPECT_TRUE(probe.guard_free_while_running());
    const QDateTime second = probe.signal();
    EXPECT_EQ(probe.status_within(kEndMs), 128 + SIGTERM) << probe.log().toStdString();
    EXPECT_TRUE(ended_at_once(probe.log_file(), second));
}

// SIGTERM after the window's player cores were replaced (the central widget made again, as a
// language switch does) still quits as File > Exit does: a core's end leaves the program's
// handling of the signal in place.
TEST(Quit, SigtermAfterThePlayerCoresWereReplacedQuitsAsFileExitDoes)
{
    QuitProbe probe(QStringLiteral("reload"));
    ASSERT_TRUE(probe.said("cores replaced")) << probe.log().toStdString();
    probe.signal();
    EXPECT_EQ(probe.status_within(30000), 0) << probe.log().toStdString();
    EXPECT_TRUE(probe.log().contains("quitting on signal 15")) << probe.log().toStdString();
}

// A second SIGTERM while the window's close waits for an ExifTool session that is slow to end
// (a stand-in found where the program looks first, beside its executable, that answers through
// the real one and then takes 30 s to go): status 143 at once.
TEST(Quit, ASecondSigtermWhileExifToolIsSlowToEndEndsAtOnce)
{
    keelwork_test::TempDir media;
    QStringList takes;
    for (const char* name : {"a.mov", "b.mov"}) {
        const std::string path = (media.path() / name).string();
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=0.4", "-f",
                                           "lavfi", "-i", "sine=r=8000:d=0.4", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                                           "-timecode", "10:00:00:00", path}));
        takes << QString::fromStdString(path);
    }
    velmora_test::ProgramHome setup;  // only for the copy's folder
    const QString bin = setup.path("bin");
    const QString copy = bin + "/velmora_quit_probe";
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_QUIT_PROBE), copy));
    const QString marks = setup.path("work") + "/exiftool-marks";
    QDir().mkpath(bin + "/exiftool");
    {
        QFile stand_in(bin + "/exiftool/exiftool");
        ASSERT_TRUE(stand_in.open(QIODevice::WriteOnly));
        stand_in.write(QStringLiteral("#!/bin/sh\n"
                                      "case \" $* \" in\n"
                                      "*\" -stay_open \"*)\n"
                                      "  echo started >> '%1'\n"
                                      "  /usr/bin/exiftool \"$@\"\n"
                                      "  echo ending >> '%1'\n"
                                      "  exec sleep 30 ;;\n"
                                      "*) exec /usr/bin/exiftool \"$@\" ;;\n"
                                      "esac\n")
                           .arg(marks)
                           .toUtf8());
        stand_in.close();
        stand_in.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const auto marked = [&](const char* mark) { return read(marks).contains(QLatin1String(mark)); };

    QuitProbe probe(QStringLiteral("import"), {{"VELMORA_QUIT_IMPORT", takes.join(';')}}, copy);
    ASSERT_TRUE(probe.said("imported")) << probe.log().toStdString();
    ASSERT_TRUE(marked("started")) << "no ExifTool session ran";
    probe.signal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return marked("ending") || !probe.running(); }, 30000));
    ASSERT_TRUE(probe.running()) << probe.log().toStdString();
    const QDateTime second = probe.signal();
    EXPECT_EQ(probe.status_within(kEndMs), 128 + SIGTERM) << probe.log().toStdString();
    EXPECT_TRUE(ended_at_once(probe.log_file(), second));
}

// A program that chose its status (the event loop returned 3) and whose quit then cannot end in
// order: the deadline ends the process with that status, not with 0.
TEST(Quit, AForcedEndKeepsTheStatusTheProgramChose)
{
    const ChildRun run = run_child("DISABLED_ProgramEndWithAStatusAndACoreThatCannotEnd");
    EXPECT_TRUE(run.normal_exit);
    EXPECT_EQ(run.exit_code, 3) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("mpv audio core 7 (stuck.wav) did not end in time: left behind")) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("not reached")) << run.log.toStdString();
}
