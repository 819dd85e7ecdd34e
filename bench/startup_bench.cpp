// Start-up: from starting the program to its main window shown on an X server, against a bare
// Qt Widgets program that shows one 1440 x 900 window. Run it under an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/startup_bench [runs]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include "support/x11Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using velmora_test::x11::ask_to_close;

// Gives the first listed window with this title, or 0 while there is none. X never assigns 0 as a
// window id, so the polling loop can read it as "not yet".
Window shown(Display* display, const QString& title)
{
    const auto windows = velmora_test::x11::shown(display, title);
    return windows.empty() ? 0 : windows.front().id;
}

// Milliseconds from start to the window shown; the program is then closed.
double time_to_window(Display* display, const QString& program, const QStringList& arguments, const QString& title)
{
    // Every start gets its own empty home, so no run finds files an earlier one left there.
    // Declared before the process, the folder is removed only after the process object is gone.
    QTemporaryDir home;
    QDir(home.path()).mkpath("tmp");
    QDir(home.path()).mkpath("runtime");
    // The XDG convention wants the runtime directory open to its owner alone, and Qt checks its
    // permissions.
    QFile::setPermissions(home.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("TMPDIR", home.path() + "/tmp");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
    env.insert("HOME", home.path());
    // The window is looked for on an X display, so the program must not pick Wayland or another
    // platform.
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    // Started before the process, so that creating and loading it counts too.
    clock.start();
    process.start(program, arguments);
    Window window = 0;
    // Looks about every half millisecond, which bounds the precision of the result, and gives up
    // after 60 seconds.
    while (!(window = shown(display, title)) && clock.elapsed() < 60000)
        QThread::usleep(500);
    // Read before the window is asked to close, which keeps shutdown out of the time.
    const double ms = clock.nsecsElapsed() / 1e6;
    if (window)
        ask_to_close(display, window);
    // A program that showed no window was never asked to close, so it uses up these 15 seconds and
    // is killed. The second wait then collects it.
    if (!process.waitForFinished(15000))
        process.kill();
    process.waitForFinished(5000);
    return window ? ms : -1;
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty; an even count
// gives the upper middle value, index 2 of four.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    // The same executable serves as the baseline: main starts it again with this flag and finds it
    // by the title "bare".
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.setWindowTitle("bare");
        window.resize(1440, 900);
        window.show();
        return app.exec();
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display: run under xvfb-run\n");
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<double> program;
    std::vector<double> bare;
    // The two programs alternate, so a slow spell of the machine touches both.
    for (int i = 0; i < runs; ++i) {
        program.push_back(time_to_window(display, VELMORA_PROGRAM, {}, "Velmora TC Sync"));
        bare.push_back(time_to_window(display, QString::fromLocal8Bit(argv[0]), {"--bare"}, "bare"));
    }
    XCloseDisplay(display);
    const double p = median(program);
    const double b = median(bare);
    std::printf("start to window shown, median of %d: program %.1f ms, bare Qt window %.1f ms, ratio %.2f\n", runs,
                p, b, p / b);
    // A timed-out start counts as -1 and sorts first, so a median turns negative, and the exit
    // code 1, once more than half the runs of one program time out.
    return p > 0 && b > 0 ? 0 : 1;
}
