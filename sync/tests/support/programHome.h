// The built program started as a user starts it, from a private account: its own home with
// data, temporary, runtime and working folders, so that its settings, logs and single-instance
// guard touch nothing outside the test. Header only.
#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

#include "support/testSupport.h"

namespace velmora_test {

class ProgramHome {
public:
    ProgramHome()
    {
        for (const char* name : {"data", "tmp", "work", "bin"})
            QDir().mkpath(path(name));
        keelwork_test::privateFolder(path("runtime").toStdString());  // the session's runtime folder
    }

    QString root() const { return QString::fromStdString(_home.path().string()); }
    QString path(const QString& name) const { return root() + "/" + name; }
    QString app_data() const { return path("data") + "/velmora-tc-sync"; }

    // The caller's environment with this account's folders, the X platform and a fixed locale;
    // path_prefix goes first on PATH when given.
    QProcessEnvironment environment(const QString& path_prefix = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root());
        env.insert("XDG_DATA_HOME", path("data"));
        env.insert("TMPDIR", path("tmp"));
        env.insert("XDG_RUNTIME_DIR", path("runtime"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("LC_ALL", "C.UTF-8");
        if (!path_prefix.isEmpty())
            env.insert("PATH", path_prefix + ":" + env.value("PATH"));
        return env;
    }

    // Starts program in the working folder; the process has started when this returns a
    // process in the Running state.
    std::unique_ptr<QProcess> start(const QString& program, const QProcessEnvironment& env,
                                    const QStringList& arguments = {}) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(path("work"));
        process->start(program, arguments);
        process->waitForStarted(10000);
        return process;
    }

private:
    keelwork_test::TempDir _home;
};

// Asks a started process to end, then ends it: nothing it started outlives the test.
inline void stop(QProcess& process, int ms = 15000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(ms)) {
        process.kill();
        process.waitForFinished(ms);
    }
}

}  // namespace velmora_test
