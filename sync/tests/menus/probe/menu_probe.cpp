// Fires menu shortcuts through the program's own application object, whose hook takes errors
// that escape a handler. Import's handler always throws; Copy Timecode's counts. Prints
// "captured <n>" (crash events made), "imports <n>" and "copies <n>".
#include <QMainWindow>
#include <QTest>

#include <cstdio>
#include <stdexcept>

#include "app_menu_bar.h"
#include "data_collect.h"
#include "main.h"

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    QMainWindow window;
    AppMenuBar* bar = AppMenuBar::instance();
    bar->init(&window);
    int imports = 0;
    int copies = 0;
    bar->add_event(AppMenuBar::Import, &window, [&] {
        ++imports;
        throw std::runtime_error("import handler fails");
    });
    bar->add_event(AppMenuBar::CopyTimecode, &window, [&] { ++copies; });
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return 2;
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    std::printf("captured %d\nimports %d\ncopies %d\n", DataCollector::instance()->captured_exceptions(), imports,
                copies);
    return 0;
}
