#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "app_menu_bar.h"
#include "bridgeFixture.h"
#include "common/configuration_manager.h"
#include "common/language_manager.h"
#include "components/button.h"
#include "components/label.h"
#include "components/mask_dialog.h"
#include "export/export_aaf.h"
#include "export/export_xml.h"
#include "export/functions_widget.h"
#include "settings/settings_dialog.h"
#include "support/grabSupport.h"
#include "toolsSupport.h"
#include "userbits/user_bits.h"

namespace tools_test {
namespace {

using bridge_test::media;

// Toast texts, compared in full and in English: the first is the refusal while nothing is
// imported, the second the one for an export after an import but before a sync.
const char* const kNoFile = "Please import the file first before proceeding with the operation.";
const char* const kNoSync = "Please synchronize the file first before exporting.";

// The order is relied on by position: 0 is the label, 1 and 2 are XML and AAF, 6 is the sync mode
// button, whose caption follows the sync type. Moving an entry shifts the indices used in the
// language test.
QStringList captions(FunctionsWidget* column)
{
    return {column->export_label->text(),          column->export_xml_button->text(),
            column->export_aaf_button->text(),     column->show_sync_info_button->text(),
            column->read_audio_tc_button->text(),  column->smart_sync_button->text(),
            column->set_user_bits_button->text(),  column->open_settings_button->text()};
}

class ToolColumn : public bridge_test::BridgeTest {
protected:
    void SetUp() override
    {
        allow_platform_warnings();
        BridgeTest::SetUp();
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        bridge = SyncSdkWrapper::instance();
        clear_bridge();
    }
    void TearDown() override
    {
        // The column belongs to the window's widget tree and goes with it, so clearing the bridge
        // afterwards cannot reach its widgets. The raw column pointer dangles from here on.
        window.reset();
        clear_bridge();
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        BridgeTest::TearDown();
    }

    // Puts the singleton into the state the tests start from. The paths are gathered first, so no
    // file is removed inside the loop over media_infos(). TimeCode is what makes the sync mode
    // button read "TC Only", and 25 fps without camera audio differs from what the sync test sets
    // later.
    void clear_bridge()
    {
        QStringList paths;
        for (const auto& entry : bridge->media_infos()) {
            paths << entry.first;
        }
        if (!paths.isEmpty()) {
            bridge->remove_files(paths);
        }
        bridge->set_sync_type(common::SyncType::TimeCode);
        bridge->set_fps(25);
        bridge->set_is_keep_camera_audio(false);
    }

    // A failed ASSERT here ends only this helper; the test that called it goes on.
    void build()
    {
        window = std::make_unique<QMainWindow>();
        column = tools_test::show_tool_column(*window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Runs command and closes the export dialog it opens over the window; the dialogs that
    // were open are counted by kind.
    void run(const std::function<void()>& command)
    {
        QObject guard;  // no dialog: the check goes with the command
        // The zero timer is queued before the command because a dialog that blocks in its own
        // event loop would keep any later line from running. It fires inside that loop. When the
        // command spins no loop, the timer is still pending at the end and dies with guard, so
        // nothing is counted.
        QTimer::singleShot(0, &guard, [this] {
            // findChild searches the whole tree below the window, so a dialog hung on some inner
            // widget is found too; the recorded parent tells the two cases apart.
            if (auto* xml = window->findChild<ExportXmlDialog*>()) {
                xml_opened << xml->parentWidget();
                xml->close();
            }
            if (auto* aaf = window->findChild<ExportAAFDialog*>()) {
                aaf_opened << aaf->parentWidget();
                aaf->close();
            }
            if (auto* settings = window->findChild<SettingsDialog*>()) {
                settings_opened << settings->parentWidget();
                settings->close();
            }
        });
        command();
        // Deletes closed dialogs that still wait on deleteLater. Left alive, one could be found by
        // the next run() and counted a second time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void click(QAbstractButton* button)
    {
        run([button] { QTest::mouseClick(button, Qt::LeftButton); });
    }

    SyncSdkWrapper* bridge = nullptr;
    std::unique_ptr<QMainWindow> window;
    FunctionsWidget* column = nullptr;
    // One entry for each dialog seen, holding its parent. The lists are not emptied within a test,
    // so sizes are running totals: the menu test expects one XML dialog at first and two after its
    // last command.
    QList<QWidget*> xml_opened;
    QList<QWidget*> aaf_opened;
    QList<QWidget*> settings_opened;
};

TEST_F(ToolColumn, ShowsItsGroupsInTheInterfaceLanguageAndStartsWithSyncInfoOn)
{
    // Set up before build(), so a signal sent while the column is being constructed would be
    // counted as well. The zero below shows that starting checked announces nothing.
    QSignalSpy visible(bridge, &SyncSdkWrapper::signal_visible_changed);
    build();
    EXPECT_EQ(column->width(), 100);
    EXPECT_EQ(captions(column), (QStringList{"Export", "XML", "AAF", "Sync info", "Identify A-TC", "Smart Sync",
                                             "TC Only", "Settings"}));
    EXPECT_TRUE(column->show_sync_info_button->isChecked());
    EXPECT_EQ(visible.count(), 0);
    for (QAbstractButton* button : column->findChildren<QAbstractButton*>()) {
        // A button without an accessible name passes by falling back to its text; one that has a
        // name must have it equal to the caption.
        EXPECT_EQ(button->accessibleName().isEmpty() ? button->text() : button->accessibleName(), button->text());
        EXPECT_FALSE(button->text().isEmpty());
    }
    const QImage image = velmora_test::grabAndSave(column, "tool_column");
    EXPECT_TRUE(velmora_test::hasContent(image));

    // A sync type outside the four leaves the caption; the others name it in the new language.
    bridge->set_sync_type(7);
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    QCoreApplication::processEvents();  // the language change arrives as a posted event
    const QStringList chinese = captions(column);
    EXPECT_EQ(chinese[1], "XML");
    EXPECT_EQ(chinese[2], "AAF");
    const QStringList english{"Export", "Sync info", "Identify A-TC", "Smart Sync", "TC Only", "Settings"};
    // These positions hold the captions that must change with the language. XML and AAF are
    // checked above as unchanged, and 6 is left out because sync type 7 keeps its old "TC Only".
    for (int i : {0, 3, 4, 5, 7}) {
        EXPECT_FALSE(english.contains(chinese[i])) << chinese[i].toStdString();
    }
    EXPECT_EQ(chinese[6], "TC Only");
    // Setting the type does not relabel the button by itself; the switch back to English reads it
    // again and gives "TC + Soundroll".
    bridge->set_sync_type(common::SyncType::TimeCodeAndSoundRoll);
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(column->set_user_bits_button->text(), "TC + Soundroll");
    velmora_test::grabAndSave(column, "tool_column_after_language_switches");
}

TEST_F(ToolColumn, WithNothingImportedTheFileCommandsOnlyAskForAnImport)
{
    build();
    QSignalSpy visible(bridge, &SyncSdkWrapper::signal_visible_changed);
    QSignalSpy read(bridge, &SyncSdkWrapper::read_audio_tc_clicked);
    QSignalSpy synced(bridge, &SyncSdkWrapper::sync_succeed);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(column->export_xml_button),
                                    static_cast<QAbstractButton*>(column->export_aaf_button),
                                    static_cast<QAbstractButton*>(column->show_sync_info_button),
                                    static_cast<QAbstractButton*>(column->read_audio_tc_button),
                                    static_cast<QAbstractButton*>(column->smart_sync_button)}) {
        SCOPED_TRACE(button->text().toStdString());
        // A new watcher for each button, so the comparison means exactly one toast from this press
        // and none left over from the one before.
        ToastWatcher toasts;
        click(button);
        EXPECT_EQ(toasts.shown, QStringList{kNoFile});
    }
    EXPECT_TRUE(xml_opened.isEmpty());
    EXPECT_TRUE(aaf_opened.isEmpty());
    // Counts cannot be negative, so a zero sum means that none of the three signals was sent.
    EXPECT_EQ(visible.count() + read.count() + synced.count(), 0);
    // The refused press leaves the button toggled.
    EXPECT_FALSE(column->show_sync_info_button->isChecked());

    ToastWatcher toasts;
    // The sync mode popup needs no imported file. It opens without blocking, so the click does not
    // have to go through run().
    QTest::mouseClick(column->set_user_bits_button, Qt::LeftButton);
    ASSERT_TRUE(column->user_bits_widget);
    EXPECT_TRUE(column->user_bits_widget->isVisible());
    EXPECT_TRUE(toasts.shown.isEmpty());
    column->user_bits_widget->close();
}

TEST_F(ToolColumn, ImportedFilesSyncWithTheStoredAndCachedOptionsThenTheExportsOpen)
{
    build();
    import_and_wait(*bridge, {media().mov, media().mov_later});
    ASSERT_EQ(bridge->state(), common::SyncState::Imported);
    for (auto* button : {column->export_xml_button, column->export_aaf_button}) {
        ToastWatcher toasts;
        click(button);
        EXPECT_EQ(toasts.shown, QStringList{kNoSync});
    }
    EXPECT_TRUE(xml_opened.isEmpty() && aaf_opened.isEmpty());

    // Stored options give the two flags; the bridge's own cache the type, rate and keep flag.
    auto& settings = ConfigurationManager::instance().sync_settings;
    // These two go to the configuration and not to the bridge. The checks on is_auto_set_group()
    // and is_linear_time_mode() below read them back from the bridge after the press.
    settings.set_auto_set_groups_enabled(false);
    settings.set_linear_timeline_mode_enabled(true);
    bridge->set_sync_type(common::SyncType::TimeCodeAndDateTime);
    bridge->set_fps(30);
    bridge->set_is_keep_camera_audio(true);
    // Only the identity of the result is compared. That proves a new result was made, not that the
    // files matched; the Synced state is asked for after the second press, by timecode.
    const SyncInfoPtr before = bridge->sync_info();
    {
        ToastWatcher toasts;
        QTest::mouseClick(column->smart_sync_button, Qt::LeftButton);
        EXPECT_TRUE(toasts.shown.isEmpty());
    }
    EXPECT_NE(bridge->sync_info(), before);  // a new result: the engine ran
    EXPECT_EQ(bridge->sync_type(), common::SyncType::TimeCodeAndDateTime);
    EXPECT_EQ(bridge->fps(), 30);
    EXPECT_FALSE(bridge->is_auto_set_group());
    EXPECT_TRUE(bridge->is_linear_time_mode());
    EXPECT_TRUE(bridge->is_keep_camera_audio());

    // Every press syncs again with the options of its moment: by timecode these two line up.
    bridge->set_sync_type(common::SyncType::TimeCode);
    // Created after the first sync, so it counts the second press alone.
    QSignalSpy synced(bridge, &SyncSdkWrapper::sync_succeed);
    QTest::mouseClick(column->smart_sync_button, Qt::LeftButton);
    EXPECT_EQ(synced.count(), 1);
    EXPECT_EQ(bridge->state(), common::SyncState::Synced);

    {
        ToastWatcher toasts;
        click(column->export_xml_button);
        click(column->export_aaf_button);
        EXPECT_TRUE(toasts.shown.isEmpty());
    }
    // A list with just the window means one dialog, parented to the main window itself.
    EXPECT_EQ(xml_opened, QList<QWidget*>{window.get()});
    EXPECT_EQ(aaf_opened, QList<QWidget*>{window.get()});

    // Sync Info and Read Audio TC reach the bridge once files are there.
    QSignalSpy visible(bridge, &SyncSdkWrapper::signal_visible_changed);
    QSignalSpy read(bridge, &SyncSdkWrapper::read_audio_tc_clicked);
    // The button starts checked, so the first click switches sync info off and the second on
    // again: the spy holds false, then true.
    QTest::mouseClick(column->show_sync_info_button, Qt::LeftButton);
    QTest::mouseClick(column->show_sync_info_button, Qt::LeftButton);
    QTest::mouseClick(column->read_audio_tc_button, Qt::LeftButton);
    ASSERT_EQ(visible.count(), 2);
    EXPECT_FALSE(visible[0][0].toBool());
    EXPECT_TRUE(visible[1][0].toBool());
    EXPECT_EQ(read.count(), 1);
}

TEST_F(ToolColumn, MenuEventsReachTheCommandsUnlessADialogIsShown)
{
    build();
    import_and_wait(*bridge, {media().mov, media().mov_later});
    bridge->sync(common::SyncType::TimeCode, 25);
    ASSERT_EQ(bridge->state(), common::SyncState::Synced);
    AppMenuBar* bar = AppMenuBar::instance();

    run([bar] { bar->_triggered(AppMenuBar::ExportXML); });
    run([bar] { bar->_triggered(AppMenuBar::ExportAAF); });
    run([bar] { bar->_triggered(AppMenuBar::SystemSettings); });
    run([bar] { bar->_triggered(AppMenuBar::SyncSettings); });
    run([bar] { bar->emit_event(AppMenuBar::Feedback); });
    EXPECT_EQ(xml_opened.size(), 1);
    EXPECT_EQ(aaf_opened.size(), 1);
    // SystemSettings, SyncSettings and Feedback each bring up a SettingsDialog, which makes three.
    EXPECT_EQ(settings_opened.size(), 3);

    bar->emit_event(AppMenuBar::HideToolBar);
    EXPECT_FALSE(column->isVisible());
    bar->emit_event(AppMenuBar::ShowToolBar);
    EXPECT_TRUE(column->isVisible());
    EXPECT_TRUE(column->show_sync_info_button->isChecked());

    // Shown with show(), so the call returns and the test can send commands while the dialog is
    // up.
    auto* dialog = new MaskDialog(window.get());
    dialog->show();
    for (int event : {AppMenuBar::ExportXML, AppMenuBar::ExportAAF, AppMenuBar::SystemSettings,
                      AppMenuBar::SyncSettings}) {
        // Still sent through run(), so that a dialog opened against the rule would be closed and
        // would raise the totals instead of blocking the test.
        run([bar, event] { bar->_triggered(event); });
    }
    // Nor does a press that reaches the column's buttons past the dialog, as assistive
    // software's does (a click() ignores modality).
    run([this] { column->export_xml_button->click(); });
    run([this] { column->export_aaf_button->click(); });
    EXPECT_EQ(xml_opened.size(), 1);
    EXPECT_EQ(aaf_opened.size(), 1);
    EXPECT_EQ(settings_opened.size(), 3);
    dialog->close();
    // With the dialog closed the same event works again and takes the XML total from one to two.
    run([bar] { bar->_triggered(AppMenuBar::ExportXML); });
    EXPECT_EQ(xml_opened.size(), 2);
}

}  // namespace
}  // namespace tools_test
