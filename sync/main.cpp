#include "main.h"

#include <QApplication>
#include <QMainWindow>

int run_main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora TC Sync"));
    window.resize(1440, 900);
    window.show();
    return app.exec();
}
