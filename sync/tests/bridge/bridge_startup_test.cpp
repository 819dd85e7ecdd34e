// Starting the program makes its one engine, whose log lies in the application data folder.
#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include "bridgeFixture.h"

namespace bridge_test {
namespace {

TEST(Startup, ProgramStartsOneEngineLoggingInTheApplicationDataFolder)
{
    keelwork_test::TempDir home;
    const QString data = QString::fromStdString((home / "data").string());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.path().string()));
    env.insert("XDG_DATA_HOME", data);
    // The single-instance guard lies in the runtime folder: a private one keeps another running
    // copy of the program from turning this start away.
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(keelwork_test::privateFolder(home / "runtime").string()));
    env.insert("TMPDIR", QString::fromStdString(home.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("QT_FATAL_WARNINGS");  // the window's own start-up is not under test here
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + "/velmora-tc-sync", {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QString log;
    const bool found = QTest::qWaitFor(
        [&] {
            QDirIterator it(data, {"sync_sdk.log"}, QDir::Files, QDirIterator::Subdirectories);
            log = it.hasNext() ? it.next() : QString();
            return !log.isEmpty() && keelwork_test::readFile(log.toStdString()).find("SDK Init") != std::string::npos;
        },
        20000);
    program.kill();
    program.waitForFinished(10000);
    ASSERT_TRUE(found) << "no engine log under " << data.toStdString();
    // <data>/<application>/logs/sync_sdk.log
    const QStringList parts = QDir(data).relativeFilePath(log).split('/');
    EXPECT_EQ(parts.size(), 3) << log.toStdString();
    EXPECT_EQ(parts.mid(1), (QStringList{"logs", "sync_sdk.log"}));
    const std::string text = keelwork_test::readFile(log.toStdString());
    EXPECT_EQ(text.find("SDK Init"), text.rfind("SDK Init")) << "more than one engine";
}

}  // namespace
}  // namespace bridge_test
