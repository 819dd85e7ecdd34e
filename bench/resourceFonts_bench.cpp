// Start-up cost of the embedded resources: adding the ten fonts from the resource bundle (as
// start-up does, in place; and by resource path, which copies every byte) and opening the
// bundled pictures, against adding the same ten font files from disk (baseline).
//
// Prints the best of several runs for each and the ratio embedded / files. The bundles are
// registered when the library loads, so what is measured is what start-up does with them.
//
// Usage: resourceFonts_bench [runs, default 10]

#include "resource/fonts.h"
#include "utils.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

template <class F>
double best_seconds(int runs, F&& run)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        QFontDatabase::removeAllApplicationFonts();
    }
    return best;
}

bool add_fonts(const QStringList& paths)
{
    bool all = true;
    for (const QString& path : paths)
        if (QFontDatabase::addApplicationFont(path) < 0) {
            std::fprintf(stderr, "cannot add %s\n", qPrintable(path));
            all = false;
        }
    return all;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Any call into the program's library keeps it loaded, and loading it registers the bundles.
    if (utils::product_id() != 4)
        return 1;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QStringList embedded, files;
    for (const char* path : resource::FONT_FILES) {
        embedded << QString::fromLatin1(path);
        files << QStringLiteral(VELMORA_FONT_OUTPUT "/") + QFileInfo(QString::fromLatin1(path)).fileName();
    }
    QStringList pictures;
    for (const char* folder : {":/images", ":/icons"})
        for (QDirIterator it(QString::fromLatin1(folder)); it.hasNext();)
            pictures << it.next();

    bool ok = true;
    const double from_resources = best_seconds(runs, [&] {
        ok = !resource::add_application_fonts().contains(-1) && ok;
        for (const QString& picture : pictures) {
            QFile file(picture);
            ok = file.open(QIODevice::ReadOnly) && !file.readAll().isEmpty() && ok;
        }
    });
    const double by_path = best_seconds(runs, [&] { ok = add_fonts(embedded) && ok; });
    const double in_place = best_seconds(runs, [&] { ok = !resource::add_application_fonts().contains(-1) && ok; });
    const double from_files = best_seconds(runs, [&] { ok = add_fonts(files) && ok; });
    if (!ok) {
        std::fprintf(stderr, "a font or picture did not load\n");
        return 1;
    }
    std::printf("ten fonts + %lld pictures from the resources: %8.2f ms\n", (long long)pictures.size(),
                from_resources * 1e3);
    std::printf("ten fonts from the resources, by path:     %8.2f ms\n", by_path * 1e3);
    std::printf("ten fonts from the resources, in place:    %8.2f ms\n", in_place * 1e3);
    std::printf("ten fonts from files (baseline):           %8.2f ms\n", from_files * 1e3);
    std::printf("ratio resources / files: fonts %.2f, fonts and pictures %.2f (by path: %.2f)\n",
                in_place / from_files, from_resources / from_files, by_path / from_files);
    return 0;
}
