#include "main.h"

#include "common/appPaths.h"
#include "common/media_locale.h"
#include "common/sync_sdk_wrapper.h"
#include "config.h"
#include "pprof.h"
#include "utils.h"

#include <QApplication>
#include <QMainWindow>

namespace {

int main_function(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Its own data folder is $XDG_DATA_HOME/velmora-tc-sync, whatever the executable is called.
    QApplication::setApplicationName(QStringLiteral("velmora-tc-sync"));
    configure_media_locale();
    SetAppSupportPath(utils::application_data_path().toStdString());
    SyncSdkWrapper::instance();
    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8(config::APP_NAME));
    window.resize(1440, 900);
    window.show();
    return app.exec();
}

}  // namespace

int run_main(int argc, char* argv[])
{
    return pprof::pprof("main", main_function)(argc, argv);
}
