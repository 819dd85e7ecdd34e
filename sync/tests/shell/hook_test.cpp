// Errors that nothing catches: one escaping a slot is logged once at error level with its type,
// message and trace, reported once, and the program goes on; one escaping start-up ends the
// process with a failure status after the hook.
#include <QDate>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include "support/testSupport.h"

namespace {

struct ProbeRun {
    int status = -1;
    QString out;
    QString err;
};

ProbeRun probe(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The probe's error crosses Qt's event dispatch, which then leaves the event and its guards
    // behind: in a sanitized build the leak check at its exit would count only those.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    process.start(VELMORA_SHELL_PROBE, arguments);
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

TEST(ErrorHook, SlotErrorIsOneErrorRecordWithTraceAndOneCrashEventAndTheNextClickWorks)
{
    keelwork_test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const ProbeRun run = probe({"slot", folder});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("captured 1\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("clicks 2\n")) << run.out.toStdString();

    QFile file(folder + "/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_EQ(log.count(" ERROR "), 1) << log.toStdString();
    const QString record = log.mid(log.indexOf(" ERROR "));
    EXPECT_TRUE(record.contains("ProbeError")) << log.toStdString();
    EXPECT_TRUE(record.contains("first click fails"));
    EXPECT_GT(record.count('\n'), 3) << "no call trace below the record";
}

TEST(ErrorHook, BeforeTheLogFileExistsTheRecordGoesToStandardError)
{
    const ProbeRun run = probe({"slot"});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.contains(" ERROR Uncaught")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("first click fails"));
}

TEST(ErrorHook, ErrorEscapingStartUpEndsTheProcessWithFailureAfterTheHook)
{
    const ProbeRun run = probe({"main"});
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.out.contains("captured 1")) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("ProbeError")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("start-up fails"));
}

TEST(ErrorHook, ErrorEscapingAThreadReachesTheHookBeforeTheProcessAborts)
{
    keelwork_test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const ProbeRun run = probe({"thread", folder});
    EXPECT_EQ(run.status, -1) << "the process should end abnormally";
    // The record is written before the process goes.
    QFile file(folder + "/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_EQ(log.count(" ERROR Uncaught"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("ProbeError"));
    EXPECT_TRUE(log.contains("worker fails"));
}
