// The program's quit when something on its way out never ends: each case runs in a child process
// (this test program again, one disabled test), since the quit ends its process.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSharedMemory>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <mpv/client.h>

#include "app_log.h"
#include "main.h"
#include "mpv/mpv_teardown.h"
#include "mpv/mpvwidget.h"
#include "support/testSupport.h"

namespace {

const char* const kFolder = "VELMORA_QUIT_TEST_FOLDER";
const QString kSegment = QStringLiteral("velmora.quit.test");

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
    auto segment = std::make_unique<QSharedMemory>(kSegment);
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
    QSharedMemory segment(kSegment);
    run.guard_held_after = segment.attach();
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
    end_player_cores_by(quit_requested() + std::chrono::milliseconds(1500));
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
