// The program itself, which once its window is up asks the updater to release the guard and
// prints whether the guard is still held ("guard after the updater's release: free" or
// "held"), then runs the update's reopen as the progress dialog's button does
// (MacOSUpdater::restart: `open` is started, the test's own first on PATH, and the program
// quits) and keeps its GUI thread busy for five seconds, as a long teardown would. Everything
// else is the program's start-up.
#include <QApplication>
#include <QMainWindow>
#include <QThread>
#include <QTimer>

#include <cstdio>

#define VELMORA_SANITIZER_HOOKS_HERE  // this executable hands the sanitizers their lists
#include "leak_check.h"
#include "thread_sanitizer_suppressions.h"
#include "main.h"
#include "quit.h"
#include "update/updater.h"

namespace {

void reopen_when_shown()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) {
            Updater::release_instance_guard();
            const bool held = InstanceLock::is_held(instance_guard_file().toStdString());
            std::printf("guard after the updater's release: %s\n", held ? "held" : "free");
            std::fflush(stdout);
            MacOSUpdater updater;
            updater.restart();
            QThread::sleep(5);
            return;
        }
    }
    QTimer::singleShot(100, reopen_when_shown);
}

void start_watching()
{
    QTimer::singleShot(100, reopen_when_shown);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_watching)

int main(int argc, char* argv[])
{
    return run_main(argc, argv);
}
