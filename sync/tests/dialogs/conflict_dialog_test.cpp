// The sync-conflict dialog: its rows as shown, and its two answers on the real engine with two
// camera clips that one sync places over each other.
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "SyncSDK.h"
#include "common/configuration_manager.h"
#include "common/dialog_manager.h"
#include "common/group_manager.h"
#include "common/i18n_extensions.h"
#include "common/sync_sdk_wrapper.h"
#include "components/conflict_dialog.h"
#include "components/dot.h"
#include "dialogWindow.h"
#include "support/grabSupport.h"
#include "support/messageCapture.h"
#include "support/testSupport.h"
#include "utils.h"

using dialogs_test::shown_window;

namespace {

// The measured ink of each line, the way the rows break paths.
int widest_line(const QString& text, const QFontMetrics& metrics)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        int width = 0;
        for (const QChar c : line) {
            // Each character's bounding box is measured alone, without kerning or side spacing, so
            // the sum can differ from the width of the drawn line.
            width += metrics.boundingRect(c).width();
        }
        widest = std::max(widest, width);
    }
    return widest;
}

QFontMetrics row_metrics()
{
    // The limits of 350 and 255 px in the tests mean something only in the font in which the rows
    // measure their paths, so size and weight are fixed here.
    QFont font;
    font.setPointSize(14);
    font.setWeight(QFont::Medium);
    return QFontMetrics(font);
}

QPushButton* button(QWidget* dialog, const char* key)
{
    for (auto* candidate : dialog->findChildren<QPushButton*>()) {
        // Buttons are found by the text they show, so the key is translated first; a key that no
        // button shows gives nullptr.
        if (candidate->text() == I18nMixin::translate(key)) {
            return candidate;
        }
    }
    return nullptr;
}

}  // namespace

TEST(ConflictDialog, ListsEachGroupInOrderWithItsDotNameAndWrappedPaths)
{
    // Sixty letters in a row offer no separator to break at, so the wrapping has to cut inside a
    // name.
    const QString long_path = QStringLiteral("C:\\Footage\\Day 01\\Camera A\\") + QString(60, QLatin1Char('x')) +
                              QStringLiteral(".mov");
    // Given as 5, 2, 77 and expected as 2, 5, 77; group 77 has no files and must still get a row.
    const MapIffyGroups iffy = {{5, {"/media/b.mov"}}, {2, {long_path.toStdString(), "/media/a.mov"}}, {77, {}}};
    auto window = shown_window();
    auto* dialog = new ConflictDialog(conflict_groups(iffy), iffy, window.get());
    dialog->show();
    QCoreApplication::processEvents();

    auto* list = dialog->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    const std::vector<int> ids = {2, 5, 77};
    for (int row = 0; row < 3; ++row) {
        QWidget* item = list->itemWidget(list->item(row));
        const auto group = GroupManager::instance().group(ids[row]);
        EXPECT_EQ(dialogs_test::label_text(item, "group"), group->name());
        const auto* dot = item->findChild<Dot*>();
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->color, QColor(group->color()));
        EXPECT_EQ(dot->size, 10);
    }
    EXPECT_EQ(dialogs_test::label_text(list->itemWidget(list->item(2)), "group"),
              I18nMixin::translate("home_import_exception_group") + QStringLiteral(" 77"));
    EXPECT_EQ(list->itemWidget(list->item(2))->findChildren<QLabel*>(QStringLiteral("file")).size(), 0);

    const auto files = list->itemWidget(list->item(0))->findChildren<QLabel*>(QStringLiteral("file"));
    ASSERT_EQ(files.size(), 2);
    const QString shown = files[0]->text();
    EXPECT_FALSE(shown.contains(QLatin1Char('\\')));
    EXPECT_TRUE(shown.contains(QLatin1Char('\n')));
    // Taking the line breaks out must give the whole path again with only its slashes turned, so
    // wrapping drops and adds nothing else.
    EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')), QString(long_path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    EXPECT_LE(widest_line(shown, row_metrics()), 350);
    EXPECT_EQ(files[1]->text(), QStringLiteral("/media/a.mov"));

    const auto* title = dialog->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), I18nMixin::translate("home_import_exception_title"));
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));  // every line of the question shows
    EXPECT_EQ(dialogs_test::label_text(dialog, "subtitle"), I18nMixin::translate("home_import_exception_file"));
    const QImage picture = velmora_test::grabAndSave(window.get(), QStringLiteral("conflict_dialog"));
    EXPECT_EQ(picture.size(), QSize(1440, 900));
    EXPECT_TRUE(velmora_test::hasContent(picture));
    // The frame is opaque: its centre is not the mask's dark grey.
    const QPoint centre = dialog->content->geometry().center();
    EXPECT_NE(picture.pixelColor(centre), picture.pixelColor(5, 5));
    dialog->close();
}

TEST(ConflictDialog, PathsWrapNarrowerOnMacOS)
{
    const QString path = QStringLiteral("/Volumes/Card/") + QString(30, QLatin1Char('m')) + QStringLiteral(".mov");
    const MapIffyGroups iffy = {{1, {path.toStdString()}}};
    auto lines_at = [&](const QString& system) {
        // The path is broken while the row is built, so the system name is overridden around the
        // constructor only and put back before the text is read.
        utils::override_system_name(system);
        ConflictItemWidget row(GroupManager::instance().group(1), {path});
        utils::override_system_name(QString());
        return row.findChild<QLabel*>(QStringLiteral("file"))->text();
    };
    const QString linux_text = lines_at(QString());
    const QString mac_text = lines_at(QStringLiteral("Darwin"));
    EXPECT_LE(widest_line(mac_text, row_metrics()), 255);
    // A line wider than 255 px here shows that the narrower limit comes from the system name and
    // not from the path itself.
    EXPECT_GT(widest_line(linux_text, row_metrics()), 255);
    EXPECT_GT(mac_text.count(QLatin1Char('\n')), linux_text.count(QLatin1Char('\n')));
}

// Two clips of one camera format with one start timecode: automatic grouping puts them in one
// group, and a sync by timecode and user bits places them over each other on one track.
class ConflictOnEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Keeps QStandardPaths away from the user's own settings and data folders.
        QStandardPaths::setTestModeEnabled(true);
        SetAppSupportPath((folder() / "support").string());
        for (const char* name : {"A001_same.mov", "A002_same.mov"}) {
            // Two seconds at 25 frames a second, both from 10:00:00:00: the clips cover the same
            // 50 frames, which is what makes them collide.
            ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=2", "-c:v", "mpeg4",
                                               "-timecode", "10:00:00:00", (folder() / name).string()}));
            clips().append(QString::fromStdString((folder() / name).string()));
        }
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=2", "-c:v", "mpeg4",
                                           "-timecode", "11:00:00:00", other_clip().toStdString()}));
    }

    // A clip of another hour, which conflicts with neither.
    static QString other_clip() { return QString::fromStdString((folder() / "B001_other.mov").string()); }

    void SetUp() override
    {
        // The settings and the bridge outlive a single test, so each test begins by putting the
        // sync settings back to their defaults.
        ConfigurationManager::instance().sync_settings = common::SyncSettings();
        bridge = SyncSdkWrapper::instance();
        // The spy is in place before the import starts, and the wait gives up after a minute.
        QSignalSpy finished(bridge, &SyncSdkWrapper::import_finished);
        bridge->import_files(clips());
        ASSERT_TRUE(finished.wait(60000));
        window = shown_window();
        // What the main window's slot does with a failed sync.
        QObject::connect(bridge, &SyncSdkWrapper::sync_failed, &context, [this](const SyncInfoPtr& info) {
            ++failures;
            auto* dialog = new ConflictDialog(conflict_groups(info->iffyFiles), info->iffyFiles, window.get());
            // Held as a QPointer, so the entry turns null once the dialog is deleted; the tests
            // read that as proof that it is gone.
            dialogs.append(dialog);
            // Queued before exec(), which blocks: the dialog's own event loop then runs the test's
            // on_shown, and that has to end the dialog or exec() would not return. With the dialog
            // as context, the call is dropped if the dialog is deleted first.
            QTimer::singleShot(0, dialog, [this, dialog] { on_shown(dialog); });
            // The signal is handled inside sync(), so that call returns only after the dialog is
            // answered, and a test can check the outcome on its next line.
            dialog->exec();
        });
    }

    void TearDown() override
    {
        // Comes first: handlers connected by a test refer to locals that are gone by now, and the
        // reset below could still call them.
        QObject::disconnect(bridge, nullptr, &context, nullptr);
        // One test leaves a sync type that does not exist on the shared bridge.
        bridge->set_sync_type(common::SyncType::TimeCode);
        bridge->reset_sync_info();
        bridge->cancel_sync();
        // Only one test imports the other clip, but it is named here for each of them.
        bridge->remove_files(clips() + QStringList{other_clip()});
    }

    // The sync by timecode and user bits that meets the conflict; what reaches standard output
    // while it runs comes back, and the log's error lines go to critical.
    std::string conflicting_sync(QString& critical)
    {
        // Both captures start before the sync and cover all of it, including the dialog and the
        // answer to it, which run inside the call.
        velmora_test::MessageCapture messages;
        ::testing::internal::CaptureStdout();
        bridge->sync(common::SyncType::TimeCodeAndUserBits);
        critical = messages.lines().filter(QStringLiteral("critical")).join(QLatin1Char('\n'));
        return ::testing::internal::GetCapturedStdout();
    }

    static keelwork_test::TempDir& folder()
    {
        static keelwork_test::TempDir dir;  // the media outlive every test
        return dir;
    }
    static QStringList& clips()
    {
        static QStringList list;
        return list;
    }

    SyncSdkWrapper* bridge = nullptr;
    std::unique_ptr<QWidget> window;
    // Receiver of the lambda connections, so that TearDown can cut them with one call.
    QObject context;
    int failures = 0;
    QList<QPointer<ConflictDialog>> dialogs;
    // Must be set before a sync that fails, since calling an empty std::function throws.
    std::function<void(ConflictDialog*)> on_shown;
};

TEST_F(ConflictOnEngine, AutomaticAllocationResyncsIntoTwoGroupsBeforeClosing)
{
    bool shown_as_expected = false;
    // Runs inside the dialog's event loop; what it finds is stored and judged after sync()
    // returns.
    on_shown = [&](ConflictDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>();
        QWidget* row = list && list->count() == 1 ? list->itemWidget(list->item(0)) : nullptr;
        shown_as_expected = row && DialogManager::instance().has_dialog_show() &&
                            dialogs_test::label_text(row, "group") ==
                                I18nMixin::translate("home_import_exception_group") + QStringLiteral(" 1") &&
                            row->findChild<Dot*>() != nullptr &&
                            row->findChildren<QLabel*>(QStringLiteral("file")).size() >= 1;
        QTest::mouseClick(button(dialog, "home_import_exception_auto_allocate"), Qt::LeftButton);
    };
    // Notes whether the dialog was still on screen when the second sync succeeded, which tells the
    // order of re-sync and closing.
    bool open_at_success = false;
    QObject::connect(bridge, &SyncSdkWrapper::sync_succeed, &context,
                     [&] { open_at_success = !dialogs.isEmpty() && dialogs.first() && dialogs.first()->isVisible(); });
    QSignalSpy succeed(bridge, &SyncSdkWrapper::sync_succeed);

    bridge->sync(common::SyncType::TimeCodeAndUserBits, 25, true);
    // One failure and, below, one success: the second sync met no conflict.
    ASSERT_EQ(failures, 1);
    EXPECT_TRUE(shown_as_expected);
    ASSERT_EQ(succeed.count(), 1);
    EXPECT_TRUE(open_at_success);
    // Null and not merely hidden: the dialog has been deleted by the time sync() returns.
    EXPECT_FALSE(dialogs.first());
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
    EXPECT_FALSE(bridge->is_auto_set_group());
    std::set<int> groups;
    for (const auto& [path, record] : bridge->media_infos()) {
        groups.insert(record->groupID);
    }
    // Two clips in two groups, and neither in 0, the number a clip has without a group.
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.count(0), 0u);
}

TEST_F(ConflictOnEngine, UnsyncedMaterialsClosesFirstThenDropsResultAndGroups)
{
    on_shown = [&](ConflictDialog* dialog) {
        QTest::mouseClick(button(dialog, "home_import_exception_unsynced"), Qt::LeftButton);
    };
    int resets = 0;
    // Starts as true, so the check below also fails if no reset is signalled.
    bool open_at_reset = true;
    QObject::connect(bridge, &SyncSdkWrapper::sync_info_reseted, &context, [&] {
        ++resets;
        // The pointer is tested first, since the dialog may already be deleted.
        open_at_reset = dialogs.first() && dialogs.first()->isVisible();
    });
    QSignalSpy succeed(bridge, &SyncSdkWrapper::sync_succeed);

    bridge->sync(common::SyncType::TimeCodeAndUserBits);
    ASSERT_EQ(failures, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(open_at_reset);
    EXPECT_EQ(succeed.count(), 0);
    EXPECT_EQ(bridge->sync_info(), nullptr);
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
    const auto records = bridge->media_infos();
    // The clips stay imported; only their group numbers go back to 0.
    ASSERT_EQ(records.size(), 2u);
    for (const auto& [path, record] : records) {
        EXPECT_EQ(record->groupID, 0) << path.toStdString();
    }
}

TEST_F(ConflictOnEngine, FailedAllocationIsReportedAndLoggedAsErrorAndTheDialogStillCloses)
{
    on_shown = [&](ConflictDialog* dialog) {
        bridge->set_sync_type(9);  // no such sync method: the re-sync throws
        QTest::mouseClick(button(dialog, "home_import_exception_auto_allocate"), Qt::LeftButton);
    };
    QSignalSpy succeed(bridge, &SyncSdkWrapper::sync_succeed);
    QString critical;
    const std::string out = conflicting_sync(critical);

    // The re-sync ends in an exception and not in sync_failed, so the count stays at 1 and no
    // second dialog opens.
    ASSERT_EQ(failures, 1);
    EXPECT_NE(out.find("auto allocate error: SyncType has no member 9"), std::string::npos) << out;
    EXPECT_TRUE(critical.contains(QStringLiteral("SyncType has no member 9"))) << critical.toStdString();
    EXPECT_EQ(succeed.count(), 0);
    EXPECT_FALSE(dialogs.first());
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
}

// With the highest group number (32767) in use the engine can move no conflicting file: the
// allocation syncs nothing again and the dialog stays with both ways out, saying why; the
// diagnostic line and the log say it too.
TEST_F(ConflictOnEngine, AllocationThatCanMoveNoFileSaysSoAndLeavesTheDialogOpen)
{
    QSignalSpy finished(bridge, &SyncSdkWrapper::import_finished);
    bridge->import_files({other_clip()});
    ASSERT_TRUE(finished.wait(60000));
    // The rest means something only if 32767 is really taken, so the call must hand back an empty
    // list.
    ASSERT_EQ(bridge->set_group_ids({other_clip()}, 32767), QStringList{});

    bool open_after_allocation = false;
    int failures_after_allocation = 0;
    QString failure_shown;
    bool failure_fits = false;
    on_shown = [&](ConflictDialog* dialog) {
        // Answering such a dialog here ends its event loop, so an unwanted second sync fails the
        // test instead of hanging it.
        if (dialog != dialogs.first()) {  // the allocation synced again and met the conflict
            QTest::mouseClick(button(dialog, "home_import_exception_unsynced"), Qt::LeftButton);
            return;
        }
        QTest::mouseClick(button(dialog, "home_import_exception_auto_allocate"), Qt::LeftButton);
        // Read right after the click: a second sync would already have raised the count, as its
        // dialog would run inside the click.
        failures_after_allocation = failures;
        open_after_allocation = !dialog->closed() && dialog->isVisible();
        if (!open_after_allocation)
            return;
        // Lets the layout make room for the line that has just appeared before its size is judged.
        QCoreApplication::processEvents();
        const auto* failure = dialog->findChild<QLabel*>(QStringLiteral("failure"));
        if (failure && failure->isVisible()) {
            failure_shown = failure->text();
            // The label's own position is relative to its parent, so the rectangle is mapped to
            // the dialog before it is compared with the frame.
            const QRect in_dialog(failure->mapTo(dialog, QPoint(0, 0)), failure->size());
            // Tall enough for all its wrapped lines, and wholly inside the frame.
            failure_fits = failure->height() >= failure->heightForWidth(failure->width()) &&
                           dialog->content->geometry().contains(in_dialog);
            velmora_test::grabAndSave(dialog->window(), QStringLiteral("conflict_dialog_no_group_left"));
        }
        // The way out that still works.
        QTest::mouseClick(button(dialog, "home_import_exception_unsynced"), Qt::LeftButton);
    };
    QSignalSpy succeed(bridge, &SyncSdkWrapper::sync_succeed);
    QString critical;
    const std::string out = conflicting_sync(critical);

    EXPECT_EQ(failures, 1);
    EXPECT_EQ(failures_after_allocation, 1) << "no second sync";
    EXPECT_TRUE(open_after_allocation);
    EXPECT_EQ(failure_shown.toStdString(), I18nMixin::translate("home_import_exception_no_group").toStdString());
    EXPECT_TRUE(failure_fits);
    EXPECT_EQ(succeed.count(), 0);
    EXPECT_NE(out.find("auto allocate error: files stayed in conflict: no group number is left above 32767"),
              std::string::npos)
        << out;
    EXPECT_TRUE(critical.contains(QStringLiteral("files stayed in conflict"))) << critical.toStdString();
    EXPECT_FALSE(dialogs.first());
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
}

// Both buttons change the sync, and neither is a Cancel: Escape chooses nothing and the dialog
// stays; ended another way, it leaves the failed result in place.
TEST_F(ConflictOnEngine, EscapeIsIgnoredAndAnotherEndingLeavesTheFailedResultInPlace)
{
    bool open_after_escape = false;
    on_shown = [&](ConflictDialog* dialog) {
        // The key goes where a user's would, to the focused widget, or to the dialog itself if
        // nothing has the focus.
        QWidget* focus = dialog->window()->focusWidget();
        QTest::keyClick(focus != nullptr ? focus : dialog, Qt::Key_Escape);
        open_after_escape = !dialog->closed() && dialog->isVisible();
        // Ends the dialog by neither button, which also lets exec() return.
        dialog->close();
    };
    QSignalSpy resets(bridge, &SyncSdkWrapper::sync_info_reseted);
    bridge->sync(common::SyncType::TimeCodeAndUserBits);
    ASSERT_EQ(failures, 1);
    EXPECT_TRUE(open_after_escape);
    EXPECT_FALSE(dialogs.first());
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
    EXPECT_EQ(resets.count(), 0);
    // The failed result is kept with its conflicts, and the clips keep the group they were given;
    // the unsynced button would have dropped both.
    ASSERT_NE(bridge->sync_info(), nullptr);
    EXPECT_FALSE(bridge->sync_info()->iffyFiles.empty());
    for (const auto& [path, record] : bridge->media_infos()) {
        EXPECT_NE(record->groupID, 0) << path.toStdString();
    }
}
