// A process killed outright (SIGKILL, a power cut's cousin) in the middle of saving its settings
// leaves settings files that parse: each is replaced only once its new content is complete.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <signal.h>

#include "support/testSupport.h"

TEST(KilledProcess, MidSaveSettingsFilesStillParse)
{
    keelwork_test::TempDir data;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", QString::fromStdString(data.path().string()));
        process.setProcessEnvironment(env);
        process.start(VELMORA_SHELL_PROBE, {"save"});
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return process.canReadLine(); }, 30000));
        const QString folder = QString::fromUtf8(process.readLine()).trimmed().section(' ', 1);
        ASSERT_FALSE(folder.isEmpty());
        QTest::qWait(round * 7);  // somewhere else in the saving loop each round
        ASSERT_EQ(::kill(pid_t(process.processId()), SIGKILL), 0);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);

        for (const char* name : {"sync_settings.json", "app_settings.json"}) {
            QFile file(QDir(folder).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << name << ": " << error.errorString().toStdString();
            EXPECT_TRUE(document.isObject()) << name;
        }
    }
}
