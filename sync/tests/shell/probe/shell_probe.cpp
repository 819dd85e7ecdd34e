// Runs one error case through the program's own application object and hook:
//   shell_probe slot <log folder>   a button whose first click throws; clicked twice
//   shell_probe main                an error escapes the start-up function
//   shell_probe thread <log folder> an error escapes a thread of the program
//   shell_probe save                saves the settings over and over (prints "saving <folder>"
//                                   after the first save) until it is killed
// It prints "captured <n>" (crash events made) and "clicks <n>" on standard output.
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#include "app_log.h"
#include "common/configuration_manager.h"
#include "data_collect.h"
#include "main.h"
#include "utils.h"

namespace {

struct ProbeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int slot_case(int argc, char* argv[])
{
    Application app(argc, argv);
    if (argc > 2)
        app_log::setup_file_output(QString::fromLocal8Bit(argv[2]));
    QPushButton button("probe");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        if (++clicks == 1)
            throw ProbeError("first click fails");
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    app_log::shutdown();
    std::printf("captured %d\nclicks %d\n", DataCollector::instance()->captured_exceptions(), clicks);
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "thread") == 0) {
        install_exception_hook();
        if (argc > 2)
            app_log::setup_file_output(QString::fromLocal8Bit(argv[2]));
        std::thread([] { throw ProbeError("worker fails"); }).join();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "slot") == 0)
        return slot_case(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "save") == 0) {
        Application app(argc, argv);
        const QString folder = utils::application_data_path();
        QDir().mkpath(folder);
        ConfigurationManager& settings = ConfigurationManager::instance();
        for (long round = 0;; ++round) {
            // Every round a different length, so that a half-written file could not pass.
            settings.sync_settings.set_prefix(QString(int(round % 4000), QLatin1Char('p')));
            settings.app_settings.set_language(int(round % 3));
            settings.save();
            settings.save_app_settings();
            if (round == 0) {
                std::printf("saving %s\n", qPrintable(folder));
                std::fflush(stdout);
            }
        }
    }
    const int status = run_guarded([]() -> int { throw ProbeError("start-up fails"); });
    std::printf("captured %d\n", DataCollector::instance()->captured_exceptions());
    return status;
}
