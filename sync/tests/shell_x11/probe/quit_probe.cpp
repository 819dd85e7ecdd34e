// The program itself, with one thing on its way out set up once its window is up, for the quit
// tests; everything else is the program's own start-up and end. The scene comes from
// VELMORA_QUIT_SCENE:
// - "export": a stand-in export job (the real jobs' FCPXML staging and the engine's part file)
//   held at a gate that the file "release" in its home folder opens: in the middle of its
//   write, or with VELMORA_QUIT_GATE=published once its file is in place, as a job that tags
//   its file. It writes VELMORA_QUIT_EXPORT_FOLDER/cut.fcpxml. With VELMORA_QUIT_BY=exit the
//   program is then quit by File > Exit.
// - "stuck-core": a player core whose end never comes is handed over for its end.
// - "import": the files of VELMORA_QUIT_IMPORT (separated by ';') are imported.
// - "reload": the central widget is made again, so that the first player cores end.
// Each scene prints one line once it stands ("export held at its gate", "core held",
// "imported", "cores replaced").
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app_log.h"
#include "common/replacingFile.h"
#include "common/sync_sdk_wrapper.h"
#include "export/export_jobs.h"
#include "export/fcpxml_export.h"
#define VELMORA_SANITIZER_HOOKS_HERE  // this executable hands the sanitizers their lists
#include "leak_check.h"
#include "thread_sanitizer_suppressions.h"
#include "main.h"
#include "mpv/mpv_teardown.h"
#include "support/stuckCore.h"

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The export's file: a well-formed timeline of some size, so that half of it is a piece.
std::string timeline()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.7\">\n<!-- " +
           std::string(256 * 1024, 'x') + " -->\n<resources/>\n</fcpxml>\n";
}

void wait_for_release(const QString& control)
{
    while (!QFileInfo::exists(control + "/release"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void trigger_file_exit()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("Exit")) {
                    action->trigger();
                    return;
                }
            }
        }
    }
    say("no File > Exit");
}

void stage_export()
{
    const QString control = qEnvironmentVariable("HOME");
    const QString target = qEnvironmentVariable("VELMORA_QUIT_EXPORT_FOLDER") + "/cut.fcpxml";
    const bool gate_once_published = qEnvironmentVariable("VELMORA_QUIT_GATE") == QStringLiteral("published");
    auto holding = std::make_shared<std::atomic<bool>>(false);
    export_jobs::start_thread("save as fcp xml", [control, target, gate_once_published, holding] {
        const QString path = export_jobs::reserve_unique_file_name(target);
        try {
            export_fcpxml_atomically(path, [&](const QString& staged) {
                const std::string text = timeline();
                ReplacingFile file(staged.toStdString());
                file.write(text.data(), text.size() / 2);
                if (!gate_once_published) {
                    *holding = true;
                    say("export held at its gate");
                    wait_for_release(control);
                }
                file.write(text.data() + text.size() / 2, text.size() - text.size() / 2);
                return file.commit() ? 0 : 1;
            });
            app_log::info("stand-in export published");
            if (gate_once_published) {
                *holding = true;
                say("export held at its gate");
                wait_for_release(control);
            }
        } catch (const std::exception& error) {
            app_log::error("stand-in export failed: {}", error.what());
        }
        export_jobs::release_file_name(path);
    });
    if (qEnvironmentVariable("VELMORA_QUIT_BY") != QStringLiteral("exit"))
        return;
    auto* exit_when_held = new QTimer(qApp);
    QObject::connect(exit_when_held, &QTimer::timeout, [exit_when_held, holding] {
        if (*holding) {
            exit_when_held->stop();
            trigger_file_exit();
        }
    });
    exit_when_held->start(20);
}

void stage_stuck_core()
{
    velmora_test::hand_over_a_core_that_cannot_end();
    say("core held");
}

void stage_import()
{
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    QObject::connect(bridge, &SyncSdkWrapper::import_finished, qApp, [] { say("imported"); });
    bridge->import_files(qEnvironmentVariable("VELMORA_QUIT_IMPORT").split(QLatin1Char(';'), Qt::SkipEmptyParts));
}

void stage_reload(QMainWindow* window)
{
    auto* program_window = dynamic_cast<Window*>(window);
    if (!program_window) {
        say("not the program's window");
        return;
    }
    program_window->reload_central_widget();
    auto* ended = new QTimer(qApp);
    QObject::connect(ended, &QTimer::timeout, [ended] {
        if (mpv::qt::cores_ending().empty()) {
            ended->stop();
            say("cores replaced");
        }
    });
    ended->start(20);
}

void stage_when_shown()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget); window && window->isVisible()) {
            const QString scene = qEnvironmentVariable("VELMORA_QUIT_SCENE");
            if (scene == QStringLiteral("export"))
                stage_export();
            else if (scene == QStringLiteral("stuck-core"))
                stage_stuck_core();
            else if (scene == QStringLiteral("import"))
                stage_import();
            else if (scene == QStringLiteral("reload"))
                stage_reload(window);
            return;
        }
    }
    QTimer::singleShot(50, stage_when_shown);
}

void start_watching()
{
    QTimer::singleShot(50, stage_when_shown);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_watching)

int main(int argc, char* argv[])
{
    return run_main(argc, argv);
}
