// Files the engine cannot read are named after an import: one toast with their count in the
// program's language, one program-log line each with its path and the engine's reason.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "app_log.h"
#include "avlist/avlist.h"
#include "avlist/avlist_manager.h"
#include "avlist/import_gui.h"
#include "common/i18n_extensions.h"
#include "common/language_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "components/info_bar.h"
#include "support/grabSupport.h"
#include "support/testSupport.h"

namespace {

// Every toast shown while it lives, caught as it is shown: its text, its window, the first
// one's picture. However late the test looks, a toast that faded already is counted.
class ToastWatch : public QObject
{
public:
    ToastWatch() { qApp->installEventFilter(this); }
    ~ToastWatch() override { qApp->removeEventFilter(this); }

    QStringList shown;
    QList<QWidget*> parents;
    QImage picture;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* toast = qobject_cast<Toast*>(watched);
        if (toast && event->type() == QEvent::Show) {
            shown.append(toast->content);
            parents.append(toast->parentWidget());
            if (picture.isNull())
                picture = velmora_test::grabAndSave(toast, QStringLiteral("import_refused_toast"));
        }
        return false;
    }
};

class RefusedImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        window.resize(800, 600);
        panel = new AVListManager(&window);
        panel->resize(400, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        QStringList all;
        for (const auto& entry : sdk()->media_infos())
            all.append(entry.first);
        sdk()->remove_files(all);
        QCoreApplication::processEvents();
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    }
    // Imports through the panel's import step and returns once its overlay has gone.
    void import(const QStringList& paths)
    {
        panel->show_import_loading_dialog(paths);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !MenuMixin::import_running() && !window.findChild<ImportLoadingDialog*>(); }, 30000));
    }
    QString path(const char* name) const { return QString::fromStdString((dir / name).string()); }

    keelwork_test::TempDir dir;
    QWidget window;
    AVListManager* panel = nullptr;
};

}  // namespace

// An empty .mov, a .mov cut short, random bytes named .mxf beside two good files and a text
// file: two rows, one toast for three files, a log line for each with its reason. The text file
// is filtered out by name, and the good files imported again are no refusals.
TEST_F(RefusedImport, OneToastAndALogLinePerRefusedFile)
{
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=4", "-f",
                                       "lavfi", "-i", "sine=r=48000:d=4", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                                       "-timecode", "10:00:00:00", (dir / "good.mov").string()}));
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=2", "-c:a", "pcm_s16le",
                                       (dir / "good.wav").string()}));
    const std::string good = keelwork_test::readFile(dir / "good.mov");
    ASSERT_GT(good.size(), 2000u);
    // The cut loses the index ffmpeg writes at the file's end.
    keelwork_test::writeFile(dir / "cut.mov", good.substr(0, std::min<size_t>(100000, good.size() / 2)));
    keelwork_test::writeFile(dir / "empty.mov", "");
    std::string noise(3 * 1024 * 1024, '\0');
    std::mt19937 random(7);
    for (char& byte : noise)
        byte = char(random() & 0xff);
    keelwork_test::writeFile(dir / "noise.mxf", noise);
    keelwork_test::writeFile(dir / "notes.txt", "not media");
    const QStringList refused = {path("empty.mov"), path("cut.mov"), path("noise.mxf")};
    const QStringList readable = {path("good.mov"), path("good.wav")};

    keelwork_test::TempDir logs;
    const QString log_file = app_log::setup_file_output(QString::fromStdString(logs.path().string()));
    ToastWatch toasts;
    import(refused + readable + QStringList{path("notes.txt")});
    EXPECT_EQ(int(sdk()->media_infos().size()), 2);
    EXPECT_EQ(panel->avlist->list_widget->count(), 2);
    EXPECT_EQ(toasts.shown, QStringList{QStringLiteral("3 files could not be read")});
    EXPECT_EQ(toasts.parents, QList<QWidget*>{&window});
    EXPECT_TRUE(velmora_test::hasContent(toasts.picture));

    import(readable);
    EXPECT_EQ(toasts.shown.size(), 1) << "files already listed are no refusals";
    EXPECT_EQ(panel->avlist->list_widget->count(), 2);
    app_log::shutdown();

    QFile file(log_file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (line.contains(QStringLiteral("could not be read")))
            lines.append(line);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    for (const QString& name : refused) {
        const auto named = std::count_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(QStringLiteral(": ") + name + QStringLiteral(" (")) && !line.endsWith(QStringLiteral("()"));
        });
        EXPECT_EQ(named, 1) << name.toStdString();
    }
}

TEST_F(RefusedImport, ToastCountsInTheProgramsLanguageAndNoneWithoutRefusals)
{
    struct Case {
        int language;
        int count;
        const char* text;  // nullptr: no toast
    };
    ToastManager* toasts = ToastManager::instance();
    for (const Case& c : {Case{LanguageManager::Language::English, 0, nullptr},
                          Case{LanguageManager::Language::English, 1, "1 file could not be read"},
                          Case{LanguageManager::Language::English, 3, "3 files could not be read"},
                          Case{LanguageManager::Language::Chinese, 3, "3 个文件无法读取"}}) {
        LanguageManager::instance().set_language(c.language, false);
        QList<std::pair<QString, QString>> refused;
        for (int i = 0; i < c.count; ++i)
            refused.append({QStringLiteral("/shoot/clip%1.mov").arg(i), QStringLiteral("cannot be opened")});
        panel->avlist->report_refused_files(refused);
        if (!c.text) {
            EXPECT_FALSE(toasts->info_bar);
            continue;
        }
        ASSERT_TRUE(toasts->info_bar);
        EXPECT_EQ(toasts->info_bar->content, QString::fromUtf8(c.text));
        toasts->info_bar->close();
        QCoreApplication::processEvents();
    }
}
