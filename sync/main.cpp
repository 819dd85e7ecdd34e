#include "main.h"

#include <QApplication>
#include <QMainWindow>

#include "common/appPaths.h"
#include "common/sync_sdk_wrapper.h"
#include "utils.h"

int run_main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    SetAppSupportPath(utils::application_data_path().toStdString());
    SyncSdkWrapper::instance();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora TC Sync"));
    window.resize(1440, 900);
    window.show();
    return app.exec();
}
