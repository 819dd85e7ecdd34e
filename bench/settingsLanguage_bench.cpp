// A language confirmed in the settings dialog, to the last widget re-texted: the main window with
// 0 (baseline), 1,000 and 5,000 imported files shown as a list and as a grid, the dialog open on
// its language panel over it. Each round confirms Chinese, then English; the time of one switch
// is from the Confirm click until Qt's language-change events have reached every widget.
// Prints the best and the median of the rounds per case and the ratio to the baseline.
//
// Usage: settingsLanguage_bench [rounds=5] [counts=1000,5000]   (QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app.h"
#include "avlist/avlist_manager.h"
#include "common/appPaths.h"
#include "common/language_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "main.h"
#include "settings/app_settings.h"
#include "settings/settings_dialog.h"
#include "support/testSupport.h"
#include "utils.h"

namespace {

namespace fs = std::filesystem;

void put_le32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// count copies of one tiny WAV, each with a sample rate of its own so that the engine keeps
// them in separate link sets (the panel bench does the same).
QStringList make_wavs(const fs::path& dir, const std::string& prefix, int count)
{
    const fs::path source = dir / ("source_" + prefix + ".wav");
    keelwork_test::runCommand({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "sine=r=8000:d=0.05",
                               "-c:a", "pcm_s16le", "-ac", "1", "-bitexact", source.string()});
    std::string bytes = keelwork_test::readFile(source);
    if (bytes.size() < 44 || bytes.compare(12, 4, "fmt ") != 0) {
        std::fprintf(stderr, "unexpected WAV layout from ffmpeg\n");
        std::exit(2);
    }
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const uint32_t rate = 8000 + uint32_t(i);
        put_le32(bytes, 24, rate);
        put_le32(bytes, 28, rate * 2);
        const fs::path copy = dir / (prefix + "_take" + std::to_string(i) + ".wav");
        keelwork_test::writeFile(copy, bytes);
        paths.append(QString::fromStdString(copy.string()));
    }
    return paths;
}

void import_all(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QEventLoop loop;
    QObject::connect(SyncSdkWrapper::instance(), &SyncSdkWrapper::import_finished, &loop, [&] { loop.quit(); });
    SyncSdkWrapper::instance()->import_files(paths);
    loop.exec();
    QCoreApplication::processEvents();
}

void remove_all()
{
    QStringList all;
    for (const auto& entry : SyncSdkWrapper::instance()->media_infos())
        all.append(entry.first);
    SyncSdkWrapper::instance()->remove_files(all);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One Confirm of row, until the posted language change has been handed to every widget.
double switch_seconds(LanguageSetting* panel, int row)
{
    panel->languages_widget->setCurrentRow(row);
    const auto start = std::chrono::steady_clock::now();
    panel->confirm_button->click();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    double best = 0;
    double median = 0;
};

// Opens the dialog over window on its language panel and switches rounds times each way.
Result measure(Window& window, int rounds)
{
    std::vector<double> times;
    QTimer::singleShot(0, [&] {
        SettingsDialog* dialog = SettingDialogManager::instance()->dialog();
        auto* panel = dialog->system_settings->findChild<LanguageSetting*>();
        QCoreApplication::processEvents();
        for (int i = 0; i < rounds; ++i) {
            times.push_back(switch_seconds(panel, LanguageManager::Language::Chinese));
            times.push_back(switch_seconds(panel, LanguageManager::Language::English));
        }
        dialog->close();
    });
    SettingDialogManager::instance()->show_system(&window);
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> counts = {1000, 5000};
    if (argc > 2) {
        counts.clear();
        for (const QString& part : QString::fromLatin1(argv[2]).split(QLatin1Char(',')))
            counts.push_back(std::max(1, part.toInt()));
    }
    QApplication app(argc, argv);
    keelwork_test::TempDir dir;
    SetAppSupportPath(dir.path().string() + "/");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir.path() / "data").string()));
    QDir().mkpath(utils::application_data_path());  // start-up makes it; Confirm writes into it
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    SyncSdkWrapper::instance();

    Window window;
    window.show();
    QCoreApplication::processEvents();
    auto* app_widget = qobject_cast<App*>(window.centralWidget());

    const Result base = measure(window, rounds);
    std::printf("%-24s best %8.2f ms  median %8.2f ms\n", "none imported", base.best * 1e3, base.median * 1e3);
    for (const int count : counts) {
        import_all(make_wavs(dir.path(), "n" + std::to_string(count), count));
        for (const AVListMode mode : {AVListMode::List, AVListMode::Grid}) {
            app_widget->avlist->switch_list_mode(mode);
            QCoreApplication::processEvents();
            const Result r = measure(window, rounds);
            const std::string name = std::to_string(count) + (mode == AVListMode::List ? " files, list" : " files, grid");
            std::printf("%-24s best %8.2f ms  median %8.2f ms  (x%.2f of the baseline's best)\n", name.c_str(),
                        r.best * 1e3, r.median * 1e3, r.best / base.best);
        }
        remove_all();
    }
    return 0;
}
