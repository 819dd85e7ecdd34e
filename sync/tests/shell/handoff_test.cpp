// The main window on the real engine: a sync that ends in conflicts opens the conflict dialog
// from the central widget, and closing the window ends the engine's own ExifTool only.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <set>

#include "app_menu_bar.h"
#include "common/configuration_manager.h"
#include "common/dialog_manager.h"
#include "common/i18n_extensions.h"
#include "components/conflict_dialog.h"
#include "components/dot.h"
#include "shellWindow.h"
#include "support/testSupport.h"

namespace shell_test {
namespace {

// Drives the main window through real syncs of two short clips made with ffmpeg. The fixture
// imports the clips, and sync_with() queues a callback that works the conflict dialog while the
// sync call is still running, so the results can be checked as soon as it returns. The last test
// instead closes the window and follows processes through /proc. The clips are shared by the
// tests, so each teardown takes them out of the engine again.
QPushButton* button(QWidget* dialog, const char* key)
{
    for (auto* candidate : dialog->findChildren<QPushButton*>())
        if (candidate->text() == I18nMixin::translate(key))
            return candidate;
    return nullptr;
}

// A missing label gives an empty string, so a comparison with the expected text fails instead of
// crashing.
QString text_of(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// The daily log from byte `from` on (the file is shared with the other tests of the folder).
QString read_log(qint64 from)
{
    QFile file(utils::application_data_path() + "/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Process ids of this process's descendants whose command line names ExifTool.
std::set<int> exiftool_children()
{
    std::map<int, int> parents;
    std::map<int, QString> commands;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        // A process may end between the listing and these opens; it is then skipped.
        QFile stat("/proc/" + entry + "/stat");
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // The name in parentheses may itself hold spaces or parentheses, so the split starts after
        // the last one. For "42 (a (b) c) S 7 ..." the parts are "S", "7" and so on, and value(1)
        // gives the parent, 7.
        const QStringList after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        parents[pid] = after.value(1).toInt();
        commands[pid] = QString::fromLocal8Bit(cmdline.readAll());
    }
    std::set<int> found;
    for (const auto& [pid, command] : commands) {
        if (!command.contains("exiftool"))
            continue;
        // Climbs from parent to parent, so that an ExifTool started through a helper process
        // counts too: with 120 under 110 under this process 100, the walk goes 110, 100 and keeps
        // 120. It stops at process 1 or at a parent that was not read.
        for (int up = parents[pid]; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == getpid()) {
                found.insert(pid);
                break;
            }
        }
    }
    return found;
}

// Two clips of one camera format and start timecode: automatic grouping puts them in one group,
// and a sync by timecode and user bits places them over each other.
class ShellOnEngine : public ShellWindowTest {
protected:
    // Static, because each test gets a new fixture object while the clips are to be made only
    // once.
    static QStringList& clips()
    {
        static QStringList list;
        return list;
    }
    static keelwork_test::TempDir& folder()
    {
        static keelwork_test::TempDir dir;  // the media outlive every test
        return dir;
    }

    void SetUp() override
    {
        if (clips().isEmpty()) {
            for (const char* name : {"A001_same.mov", "A002_same.mov"}) {
                ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=2", "-c:v", "mpeg4",
                                                   "-timecode", "10:00:00:00", (folder() / name).string()}));
                clips().append(QString::fromStdString((folder() / name).string()));
            }
        }
        ConfigurationManager::instance().sync_settings = common::SyncSettings();
        ShellWindowTest::SetUp();
        // The spy has to be connected before the import starts, and its wait runs the event loop
        // that delivers the signal.
        QSignalSpy finished(sdk(), &SyncSdkWrapper::import_finished);
        sdk()->import_files(clips());
        ASSERT_TRUE(finished.wait(60000));
    }

    // Clears the engine before the base class tears down. The files and the list stay, and the
    // next SetUp imports them again.
    void TearDown() override
    {
        sdk()->set_sync_type(common::SyncType::TimeCode);
        sdk()->reset_sync_info();
        sdk()->cancel_sync();
        sdk()->remove_files(clips());
        ShellWindowTest::TearDown();
    }

    // Runs a sync; while the dialog it opens shows, `inside` runs once.
    void sync_with(const std::function<void(ConflictDialog*)>& inside)
    {
        // The timer is queued before the sync and fires in the event loop that runs while the
        // dialog is open. Capturing by reference works because sync() has not returned by then.
        // The ASSERT inside leaves only the callback.
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = window->findChild<ConflictDialog*>();
            ASSERT_NE(dialog, nullptr) << "no conflict dialog";
            opened = dialog;
            inside(dialog);
        });
        sdk()->sync(common::SyncType::TimeCodeAndUserBits, 25, true);
    }

    // Turns null when the dialog is destroyed, so the checks after a sync test it before they use
    // it.
    QPointer<ConflictDialog> opened;
};

TEST_F(ShellOnEngine, ConflictDialogOpensOverTheWindowAndAutomaticAllocationMakesTwoGroups)
{
    QObject context;
    int imports = 0;
    AppMenuBar::instance()->add_event(AppMenuBar::Import, &context, [&] { ++imports; });
    bool dialog_open_at_success = false;
    // The local context object ends the connection with the test, so the lambda cannot run later
    // on variables that are gone.
    QObject::connect(sdk(), &SyncSdkWrapper::sync_succeed, &context, [&] { dialog_open_at_success = opened && opened->isVisible(); });
    QSignalSpy succeed(sdk(), &SyncSdkWrapper::sync_succeed);
    QTest::qWait(50);  // earlier records are written before the size is taken
    const qint64 log_start = QFileInfo(utils::application_data_path() + "/" +
                                       QDate::currentDate().toString("yyyy-MM-dd") + ".log").size();

    sync_with([&](ConflictDialog* dialog) {
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->parentWidget(), window.get());
        auto* list = dialog->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        // The two clips lie over each other in one group, which makes a single conflict row.
        ASSERT_EQ(list->count(), 1);
        QWidget* row = list->itemWidget(list->item(0));
        EXPECT_EQ(text_of(row, "group"), "Group 1");
        EXPECT_NE(row->findChild<Dot*>(), nullptr);
        const auto files = row->findChildren<QLabel*>("file");
        ASSERT_FALSE(files.isEmpty());
        // The label's text may contain line breaks, which are taken out before it is compared with
        // the path.
        EXPECT_TRUE(clips().contains(files[0]->text().remove('\n'))) << files[0]->text().toStdString();

        // Meanwhile guarded events wait, and the direct ones run.
        AppMenuBar::instance()->_triggered(AppMenuBar::Import);
        EXPECT_EQ(imports, 0);
        // Skews the panes far from the default first (100 to 1750 is about 0.06), so the ratio of
        // 0.85 below can only come from the restore event.
        app->horizontal_splitter->setSizes({100, 1750});
        AppMenuBar::instance()->emit_event(AppMenuBar::RestoreLayout);
        const QList<int> sizes = app->horizontal_splitter->sizes();
        EXPECT_NEAR(double(sizes[0]) / sizes[1], 0.85, 0.02);

        QTest::mouseClick(button(dialog, "home_import_exception_auto_allocate"), Qt::LeftButton);
    });

    ASSERT_EQ(succeed.count(), 1);
    EXPECT_TRUE(dialog_open_at_success);
    // The dropped event left no line in the log; the direct one did.
    QString log;
    // Event 13 was sent after the dropped one, so once its record is in the file, a record of
    // event 2 would be there as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (log = read_log(log_start)).contains("INFO app menu emit event 13"); }, 20000));
    // The newline in the pattern keeps a longer number that starts with 2 from matching.
    EXPECT_FALSE(log.contains("emit event 2\n")) << log.toStdString();
    EXPECT_TRUE(opened.isNull() || !opened->isVisible());
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
    EXPECT_FALSE(sdk()->is_auto_set_group());
    std::set<int> groups;
    for (const auto& [path, record] : sdk()->media_infos())
        groups.insert(record->groupID);
    // The clips began in one group; after the allocation each has its own.
    EXPECT_EQ(groups, (std::set<int>{1, 2}));
}

TEST_F(ShellOnEngine, UnsyncedMaterialsClosesTheDialogBeforeTheResultIsDropped)
{
    QObject context;
    int resets = 0;
    // Starts as true, so the test also fails if the reset signal never comes.
    bool open_at_reset = true;
    QObject::connect(sdk(), &SyncSdkWrapper::sync_info_reseted, &context, [&] {
        ++resets;
        open_at_reset = opened && opened->isVisible();
    });
    sync_with([&](ConflictDialog* dialog) {
        QTest::mouseClick(button(dialog, "home_import_exception_unsynced"), Qt::LeftButton);
    });
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(open_at_reset);
    EXPECT_EQ(sdk()->sync_info(), nullptr);
    const auto records = sdk()->media_infos();
    ASSERT_EQ(records.size(), 2u);
    // Group 0 here means that neither clip is left in a group.
    for (const auto& [path, record] : records)
        EXPECT_EQ(record->groupID, 0) << path.toStdString();
}

TEST_F(ShellOnEngine, ClosingEndsTheEnginesExifToolOnlyAndRunsNoShell)
{
    // Taken before the unrelated ExifTool starts, since that one is a child of this process too
    // and would be counted.
    const std::set<int> engines = exiftool_children();
    ASSERT_FALSE(engines.empty()) << "the import started no ExifTool";

    // Someone else's ExifTool, and decoys first on PATH that leave a mark when run.
    QProcess unrelated;
    // With these arguments it keeps reading commands from standard input, so it runs on until it
    // is told to stop.
    unrelated.start("exiftool", {"-stay_open", "True", "-@", "-"});
    ASSERT_TRUE(unrelated.waitForStarted(10000));
    keelwork_test::TempDir decoys;
    const QString mark = QString::fromStdString((decoys / "ran").string());
    for (const char* name : {"taskkill", "sh"}) {
        QFile decoy(QString::fromStdString((decoys / name).string()));
        ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
        // The interpreter is given by its full path, so the decoy named sh does not depend on the
        // PATH that it is placed in.
        decoy.write(QStringLiteral("#!/bin/dash\necho %1 >> %2\n").arg(name, mark).toUtf8());
        decoy.close();
        decoy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QString::fromStdString(decoys.path().string()).toUtf8() + ":" + path);

    const bool closed = window->close();
    // Restored before any check, so that later process starts find the real programs again.
    qputenv("PATH", path);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(QFile::exists(mark));
    // Signal 0 only asks whether the process exists. An ended child that has not been reaped still
    // answers, but its command line reads as empty, so the second condition no longer counts it as
    // an ExifTool.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (int pid : engines)
            if (kill(pid, 0) == 0 && exiftool_children().count(pid))
                return false;
        return true;
    }, 10000));
    EXPECT_EQ(unrelated.state(), QProcess::Running);
    // Asks ExifTool to leave its waiting loop; the kill follows only if it has not ended after
    // five seconds.
    unrelated.write("-stay_open\nFalse\n");
    unrelated.closeWriteChannel();
    if (!unrelated.waitForFinished(5000))
        unrelated.kill();
}

}  // namespace
}  // namespace shell_test
