// The program's quit when something on its way out never ends, and when it meets an export still
// being written: each case runs in a child process (this test program again, one disabled
// test), since the quit ends its process.
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <mpv/client.h>

#include "app_log.h"
#include "common/replacingFile.h"
#include "export/export_jobs.h"
#include "export/fcpxml_export.h"
#include "main.h"
#include "mpv/mpv_teardown.h"
#include "mpv/mpvwidget.h"
#include "support/testSupport.h"

namespace {

const char* const kFolder = "VELMORA_QUIT_TEST_FOLDER";
const char* const kExportFolder = "VELMORA_QUIT_EXPORT_FOLDER";
const char* const kQuitBy = "VELMORA_QUIT_BY";  // "exit" (File > Exit) or "signal"

// The guard segment of one run, named after the run's own folder: test processes that run side by
// side never see each other's guard.
QString guard_key(const QString& folder)
{
    return QStringLiteral("velmora.quit.test:") + folder;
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

// The child's start: its log in the parent's folder and a guard segment held as the program
// holds its own (the key is the test's, kept in the parent's temporary folder).
void start_child()
{
    app_log::setup_file_output(qEnvironmentVariable(kFolder));
    auto segment = std::make_unique<QSharedMemory>(guard_key(qEnvironmentVariable(kFolder)));
    ASSERT_TRUE(segment->create(1));
    hold_instance_guard(std::move(segment));
}

// A core that cannot end: a second client of it never leaves, as a script that hangs would not.
void hand_over_a_core_that_cannot_end()
{
    mpv_handle* core = mpv_create();
    mpv_set_option_string(core, "ao", "null");
    mpv_set_option_string(core, "vo", "null");
    mpv_initialize(core);
    mpv_create_client(core, "stays");
    mpv::qt::end_core(mpv::qt::announce_core_end("audio core 7 (stuck.wav)"), core);
}

struct ChildRun {
    int exit_code = -1;
    bool normal_exit = false;
    qint64 ms = 0;
    QString log;
    bool guard_held_after = true;
};

ChildRun run_child(const char* test)
{
    keelwork_test::TempDir folder;
    const QString path = QString::fromStdString(folder.path().string());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kFolder, path);
    child.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=QuitChild.%1").arg(QLatin1String(test))});
    ChildRun run;
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.ms = clock.elapsed();
    run.exit_code = child.exitCode();
    run.normal_exit = child.exitStatus() == QProcess::NormalExit;
    run.log = read(log_file(path));
    QSharedMemory segment(guard_key(path));
    run.guard_held_after = segment.attach();
    return run;
}


// The export's file: a well-formed timeline of some size, so that half of it is a piece.
std::string timeline()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.7\">\n<!-- " +
           std::string(256 * 1024, 'x') + " -->\n<resources/>\n</fcpxml>\n";
}

// What a quit that met an export left: the child's end, the export folder's entries (hidden
// ones too) and the published file's bytes.
struct ExportRun {
    bool holding = false;       // the export reached its gate
    bool waited = false;        // the child still ran once its log said what it waits for
    QStringList while_waiting;  // the export folder then
    ChildRun end;
    QStringList left;
    std::string published;
};

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Runs the export child, quits it by File > Exit ("exit") or SIGTERM ("signal") once its export
// is held, and then, once its log says it waits for the export: sends a second SIGTERM, or
// opens the export's gate (after hold_on more, if given).
ExportRun run_export_child(const QString& quit_by, bool second_signal, std::chrono::milliseconds hold_on = {})
{
    keelwork_test::TempDir control_dir;
    keelwork_test::TempDir export_dir;
    const QString control = QString::fromStdString(control_dir.path().string());
    const QString destination = QString::fromStdString(export_dir.path().string());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kFolder, control);
    environment.insert(kExportFolder, destination);
    environment.insert(kQuitBy, quit_by);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=QuitChild.DISABLED_ExportAtTheQuit")});
    ExportRun run;
    QByteArray output;
    run.holding = QTest::qWaitFor(
        [&] {
            output += child.readAllStandardOutput();
            return output.contains("export held at its gate") || child.state() == QProcess::NotRunning;
        },
        60000) && output.contains("export held at its gate");
    if (run.holding && quit_by == QStringLiteral("signal"))
        ::kill(pid_t(child.processId()), SIGTERM);
    const QString waiting = QStringLiteral("waiting for the export of cut.fcpxml");
    if (run.holding &&
        QTest::qWaitFor([&] { return read(log_file(control)).contains(waiting) || child.state() == QProcess::NotRunning; },
                        60000)) {
        run.waited = child.state() == QProcess::Running && read(log_file(control)).contains(waiting);
        run.while_waiting = entries(destination);
        if (second_signal) {
            ::kill(pid_t(child.processId()), SIGTERM);
        } else {
            QTest::qWait(int(hold_on.count()));
            QFile(control + "/release").open(QIODevice::WriteOnly);
        }
    }
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.end.exit_code = child.exitCode();
    run.end.normal_exit = child.exitStatus() == QProcess::NormalExit;
    run.end.log = read(log_file(control));
    run.left = entries(destination);
    QSharedMemory segment(guard_key(control));
    run.end.guard_held_after = segment.attach();
    if (QFileInfo::exists(destination + "/cut.fcpxml"))
        run.published = keelwork_test::readFile((export_dir.path() / "cut.fcpxml").string());
    return run;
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
    hand_over_a_core_that_cannot_end();
    begin_quit();
    end_player_cores_by(quit_counted_from() + std::chrono::milliseconds(1500));
    app_log::info("not reached: the quit went on");
    app_log::shutdown();
}

TEST(QuitChild, DISABLED_QuitThatHangsOnTheGuiThread)
{
    start_child();
    hand_over_a_core_that_cannot_end();
    begin_quit();
    std::this_thread::sleep_for(std::chrono::seconds(30));  // a wait that never ends in time
    app_log::info("not reached: the wait ended");
    app_log::shutdown();
}

TEST(QuitChild, DISABLED_ProgramEndWithAStatusAndACoreThatCannotEnd)
{
    start_child();
    hand_over_a_core_that_cannot_end();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    finish_program(window, nullptr, 3);  // the event loop's status, as exit(3) would give it
    app_log::info("not reached: the quit went on");
    app_log::shutdown();
}

// A stand-in for an export job: the FCPXML staging of the real jobs, the engine's part file, and
// a gate in the middle of the write that the parent opens. The quit comes once it is held.
TEST(QuitChild, DISABLED_ExportAtTheQuit)
{
    start_child();
    const QString control = qEnvironmentVariable(kFolder);
    const QString target = qEnvironmentVariable(kExportFolder) + "/cut.fcpxml";
    const bool by_exit = qEnvironmentVariable(kQuitBy) == QStringLiteral("exit");
    TerminationSignals termination;
    quit_on_termination_signals(termination);
    std::unique_ptr<QWidget> window = std::make_unique<QMainWindow>();
    window->show();
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, begin_quit);
    auto holding = std::make_shared<std::atomic<bool>>(false);
    export_jobs::start_thread("save as fcp xml", [control, target, holding] {
        const QString path = export_jobs::reserve_unique_file_name(target);
        try {
            export_fcpxml_atomically(path, [&](const QString& staged) {
                const std::string text = timeline();
                ReplacingFile file(staged.toStdString());
                file.write(text.data(), text.size() / 2);
                *holding = true;
                std::printf("export held at its gate\n");
                std::fflush(stdout);
                while (!QFileInfo::exists(control + "/release"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                file.write(text.data() + text.size() / 2, text.size() - text.size() / 2);
                return file.commit() ? 0 : 1;
            });
            app_log::info("stand-in export published");
        } catch (const std::exception& error) {
            app_log::error("stand-in export failed: {}", error.what());
        }
        export_jobs::release_file_name(path);
    });
    // File > Exit once the export is held: the window closes, then the loop ends.
    QTimer exit_when_held;
    QObject::connect(&exit_when_held, &QTimer::timeout, [&] {
        if (by_exit && *holding) {
            exit_when_held.stop();
            window->close();
            QCoreApplication::exit(0);
        }
    });
    exit_when_held.start(20);
    const int status = QApplication::exec();
    finish_program(window, &termination, status);
    std::exit(status);
}

// A player core whose end never comes: the quit lets go of the guard at once, waits for the cores
// until its deadline, names the one left behind in the log, which it writes out, and ends with
// status 0; the core that could end did end.
TEST(Quit, ACoreThatCannotEndIsLeftBehindAtTheDeadline)
{
    const ChildRun run = run_child("DISABLED_CoreThatCannotEnd");
    EXPECT_TRUE(run.normal_exit);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_GE(run.ms, 1500);
    EXPECT_LT(run.ms, 10000);
    EXPECT_FALSE(run.guard_held_after);
    EXPECT_TRUE(run.log.contains("mpv audio core 7 (stuck.wav) did not end in time: left behind")) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("audio core 1")) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("not reached")) << run.log.toStdString();
}

// Whatever the GUI thread waits for on the way out, the process ends with status 0 at the quit's
// limit, its log saying so and naming the cores still ending.
TEST(Quit, AQuitThatHangsEndsAtItsLimit)
{
    const ChildRun run = run_child("DISABLED_QuitThatHangsOnTheGuiThread");
    EXPECT_TRUE(run.normal_exit);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_GE(run.ms, kQuitLimit.count());
    EXPECT_LT(run.ms, kQuitLimit.count() + 5000);
    EXPECT_FALSE(run.guard_held_after);
    EXPECT_TRUE(run.log.contains(QStringLiteral("the quit did not end within %1 ms; still ending: audio core 7 (stuck.wav)")
                                     .arg(kQuitLimit.count())))
        << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("not reached")) << run.log.toStdString();
}

// File > Exit while an export is being written: the quit waits for it, says so in the log, and
// the file is published whole; nothing else is left in the folder and the status is 0.
TEST(Quit, FileExitWaitsForTheExportBeingWrittenWhichIsPublishedWhole)
{
    const ExportRun run = run_export_child(QStringLiteral("exit"), false);
    ASSERT_TRUE(run.holding);
    EXPECT_TRUE(run.waited) << run.end.log.toStdString();
    EXPECT_FALSE(run.while_waiting.contains("cut.fcpxml")) << run.while_waiting.join(", ").toStdString();
    EXPECT_TRUE(run.end.normal_exit);
    EXPECT_EQ(run.end.exit_code, 0) << run.end.log.toStdString();
    EXPECT_EQ(run.left, QStringList{"cut.fcpxml"});
    EXPECT_EQ(run.published, timeline());
    EXPECT_TRUE(run.end.log.contains("waiting for the export of cut.fcpxml")) << run.end.log.toStdString();
    EXPECT_FALSE(run.end.guard_held_after);
}

// SIGTERM while an export is being written, held longer than the quit's limit: the wait has no
// limit of its own, the clock counts only from the export's end, and the file is published whole.
TEST(Quit, SigtermWaitsForTheExportBeingWrittenBeyondTheQuitsLimit)
{
    const ExportRun run = run_export_child(QStringLiteral("signal"), false, kQuitLimit + std::chrono::seconds(1));
    ASSERT_TRUE(run.holding);
    EXPECT_TRUE(run.waited) << run.end.log.toStdString();
    EXPECT_TRUE(run.end.normal_exit);
    EXPECT_EQ(run.end.exit_code, 0) << run.end.log.toStdString();
    EXPECT_EQ(run.left, QStringList{"cut.fcpxml"});
    EXPECT_EQ(run.published, timeline());
    EXPECT_TRUE(run.end.log.contains("quitting on signal 15")) << run.end.log.toStdString();
    EXPECT_TRUE(run.end.log.contains("stand-in export published")) << run.end.log.toStdString();
    EXPECT_FALSE(run.end.log.contains("did not end within")) << run.end.log.toStdString();
}

// A second SIGTERM while the quit waits for the export: status 143 at once (the export's gate
// never opens), the export's staging folder and part file gone, the log naming the export.
TEST(Quit, ASecondSigtermWhileTheQuitWaitsEndsAtOnceAndLeavesNoPiece)
{
    const ExportRun run = run_export_child(QStringLiteral("signal"), true);
    ASSERT_TRUE(run.holding);
    EXPECT_TRUE(run.waited) << run.end.log.toStdString();
    EXPECT_EQ(run.while_waiting.filter(QRegularExpression("^\\.fcpxml-")).size(), 1)
        << run.while_waiting.join(", ").toStdString();
    EXPECT_TRUE(run.end.normal_exit);
    EXPECT_EQ(run.end.exit_code, 128 + SIGTERM) << run.end.log.toStdString();
    EXPECT_TRUE(run.left.isEmpty()) << run.left.join(", ").toStdString();
    EXPECT_TRUE(run.end.log.contains("ending at once on signal 15")) << run.end.log.toStdString();
    EXPECT_TRUE(run.end.log.contains("the export of cut.fcpxml did not finish")) << run.end.log.toStdString();
    EXPECT_FALSE(run.end.log.contains("stand-in export")) << run.end.log.toStdString();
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
