// The "Sync Setting" page: loading the stored options, Reset, Done (file, log, engine) and every
// way out without Done, the codec fold and the failed write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QVBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/configuration_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "components/button.h"
#include "components/combo_box.h"
#include "components/info_bar.h"
#include "components/label.h"
#include "settings/codec_support_settings.h"
#include "settings/export_settings.h"
#include "settings/option_groups.h"
#include "settings/settings_dialog.h"
#include "settings/settings_group_frame.h"
#include "settings/sync_settings.h"
#include "settingsFixture.h"
#include "support/grabSupport.h"
#include "support/testSupport.h"

namespace settings_test {
namespace {

// A stored file that differs from the defaults in every group.
const QByteArray kSeeded =
    R"({"audioTimeCodeEnabled": true, "shiftEnabled": true, "autoSetSyncGroupsEnabled": false, )"
    R"("linearTimelineModeEnabled": true, "exportNameRule": 3, "addSuffixEnabled": true, )"
    R"("exportMetadataRule": 4, "prefix": "\u8f68\u9053", "muteAudioTimeCodeEnabled": false, "mxfImportAudioType": 2})";

// Finds a choice by its visible text and clicks it in code, which works while the codec section is
// still folded away. An unknown text is recorded as a failure, but the caller goes on with the old
// choice.
void choose_mxf(CodecSupportSettings* codec, const QString& text)
{
    for (QRadioButton* choice : codec->metadata_combo_box->findChildren<QRadioButton*>()) {
        if (choice->text() == text) {
            choice->click();
            return;
        }
    }
    ADD_FAILURE() << "no choice " << text.toStdString();
}

// Writing the file does not touch the record that SetUp put in memory; load() brings the record in
// line with the file before a dialog opens.
void seed(const QByteArray& bytes)
{
    write_file(ConfigurationManager::instance().sync_settings_path(), bytes);
    ConfigurationManager::instance().load();
}

using SyncPage = SettingsTest;

// Follows one dialog through three states: the seeded options in its fields, the defaults in its
// fields after Reset with file and record untouched, and the defaults stored after Done.
TEST_F(SyncPage, ShowsTheStoredOptionsAndResetThenDoneStoresTheDefaults)
{
    seed(kSeeded);
    const bool shown = while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); },
                                  [&](SettingsDialog* dialog) {
        SyncSettings* page = dialog->sync_settings;
        EXPECT_TRUE(page->_import_settings->read_audio_timecode_check_box->isChecked());
        EXPECT_FALSE(page->_sync_behavior_settings->auto_set_groups_check_box->isChecked());
        EXPECT_TRUE(page->_sync_behavior_settings->linear_time_mode_check_box->isChecked());
        // The fields show texts for stored numbers: exportNameRule 3 gives this one, and
        // exportMetadataRule 4 gives the metadata text below.
        EXPECT_EQ(page->_export_settings->name_combo_box->text(), "audio name + video name");
        EXPECT_TRUE(page->_export_settings->add_suffix_check_box->isChecked());
        EXPECT_EQ(page->_export_settings->metadata_combo_box->text(), "use audio for non existent video");
        EXPECT_EQ(page->_export_settings->track_prefix_input->text(), QStringLiteral("轨道"));
        EXPECT_FALSE(page->_other_settings->mute_audio_timecode_check_box->isChecked());
        // Folded away, the codec choice is loaded all the same.
        EXPECT_FALSE(page->_codec_settings->isVisible());
        EXPECT_EQ(page->_codec_settings->metadata_combo_box->check_id(), 2);
        EXPECT_EQ(page->_codec_settings->metadata_combo_box->text(), "Import Tracks 1-4");

        // On this page cancel_button is the Reset control: it puts the defaults into the fields
        // and leaves the dialog open.
        QTest::mouseClick(page->cancel_button, Qt::LeftButton);
        EXPECT_TRUE(page->_sync_behavior_settings->auto_set_groups_check_box->isChecked());
        EXPECT_FALSE(page->_sync_behavior_settings->linear_time_mode_check_box->isChecked());
        EXPECT_EQ(page->_export_settings->name_combo_box->text(), "video name");
        EXPECT_EQ(page->_export_settings->metadata_combo_box->text(), "use video metadata only");
        EXPECT_EQ(page->_export_settings->track_prefix_input->text(), "Trk");
        EXPECT_EQ(page->_codec_settings->metadata_combo_box->check_id(), 0);
        // Reset alone stores nothing.
        EXPECT_EQ(read_file(sync_file()), kSeeded);
        // The seed holds false and the default is true, so false here shows that Reset left the
        // record in memory alone as well.
        EXPECT_FALSE(ConfigurationManager::instance().sync_settings.auto_set_groups_enabled());
        QTest::mouseClick(page->done_button, Qt::LeftButton);
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(SettingDialogManager::instance()->dialog(), nullptr);
    // Compares whole files byte for byte, so key order and spacing are part of what is checked.
    EXPECT_EQ(read_file(sync_file()), QByteArray(kDefaultSyncLine));
    EXPECT_EQ(ConfigurationManager::instance().sync_settings, common::SyncSettings());
}

// Edits one field in each of three groups, presses Done and then follows the values to the stored
// file, the application log and the engine log.
TEST_F(SyncPage, DoneStoresTheEditsInOrderAndHandsThemToTheEngine)
{
    LogCapture log;
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    // These two values belong to the wrapper and have no field on the page. Setting them away from
    // the values restored at the end shows that Done carries them along instead of resetting them.
    bridge->set_sync_type(2);
    bridge->set_is_keep_camera_audio(true);
    // The engine log keeps growing across tests, so the lines already there are counted and
    // skipped later.
    const qsizetype engine_lines_before = engine_log_lines().size();
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        SyncSettings* page = dialog->sync_settings;
        QLineEdit* prefix = page->_export_settings->track_prefix_input;
        prefix->selectAll();
        prefix->insert(QStringLiteral("轨"));  // typed over the selection (keyClicks takes ASCII only)
        // Clicks near the left edge, because a check box reacts on its indicator and label, while
        // the centre of a wide one may be empty space.
        QTest::mouseClick(page->_other_settings->mute_audio_timecode_check_box, Qt::LeftButton,
                          {}, QPoint(5, 5));
        choose_mxf(page->_codec_settings, QStringLiteral("Import Tracks 1-8"));
        QTest::mouseClick(page->done_button, Qt::LeftButton);
    });
    EXPECT_EQ(bridge->sync_type(), 2);  // Done starts no sync
    const QByteArray stored = read_file(sync_file());
    // Builds the expected file from the default line with just the three edited values replaced,
    // so a change to any other option fails too.
    EXPECT_EQ(stored, QByteArray(kDefaultSyncLine)
                          .replace(R"("prefix": "Trk")", R"("prefix": "\u8f68")")
                          .replace(R"("muteAudioTimeCodeEnabled": true)", R"("muteAudioTimeCodeEnabled": false)")
                          .replace(R"("mxfImportAudioType": 0)", R"("mxfImportAudioType": 3)"));
    for (const char byte : stored) {
        EXPECT_LT(static_cast<unsigned char>(byte), 0x80);
    }
    const QStringList saves = log.starting_with(QStringLiteral("save "));
    // Comparing the full list fixes the order of the five groups and also fails if a group is
    // saved twice or left out.
    EXPECT_EQ(saves, (QStringList{
                         "save import settings, read_audio_timecode True",
                         "save sync behavior settings, auto_set_groups True linear_time_mode False",
                         QStringLiteral("save export settings, name_rule 0 add_suffix False metadata_rule 0 name_prefix 轨"),
                         "save other options, mute_audio_timecode False",
                         "save codec settings, mxf_import_audio_type 3",
                     }));

    QStringList settings_lines;
    for (const QString& line : engine_log_lines().mid(engine_lines_before)) {
        if (line.contains(QStringLiteral("syncType: "))) {
            settings_lines << line;
        }
    }
    // Done must hand the options over exactly once. The ASSERT also protects the front() call
    // below from an empty list.
    ASSERT_EQ(settings_lines.size(), 1);
    // The space after a value closes it, so "syncType: 2 " cannot match a value such as 21. The
    // last part has no such end.
    for (const char* part : {"syncType: 2 ", "autoReadAudioTC: true ", "keepCameraAudio: true ",
                             "autoSetGroup: true ", "unnamedTrackSubrolePrefix: 轨 ", "mxfImportAudioType: 3"}) {
        EXPECT_TRUE(settings_lines.front().contains(QString::fromUtf8(part))) << part;
    }
    // The wrapper is shared by all tests and SetUp does not reset these two values, so they are
    // put back here.
    bridge->set_sync_type(0);
    bridge->set_is_keep_camera_audio(false);
}

// What Done hands over is what the engine's next import uses.
TEST_F(SyncPage, TheNextImportFollowsTheStoredMxfChoice)
{
    QTemporaryDir folder;
    const QString mxf = folder.filePath(QStringLiteral("C001_eight.mxf"));
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=0.4", "-f", "lavfi",
                                     "-i", "sine=r=48000:d=0.4", "-map", "0:v"};
    // Maps the same sine input eight times, which gives the clip eight separate audio streams from
    // one source.
    for (int i = 0; i < 8; ++i) {
        args.insert(args.end(), {"-map", "1:a"});
    }
    args.insert(args.end(), {"-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-timecode", "11:00:00:00", mxf.toStdString()});
    ASSERT_TRUE(keelwork_test::ffmpeg(args));

    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        choose_mxf(dialog->sync_settings->_codec_settings, QStringLiteral("Import Tracks 1-2"));
        QTest::mouseClick(dialog->sync_settings->done_button, Qt::LeftButton);
    });
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    // The spy is connected before the import starts, so the signal cannot be missed. wait() then
    // runs the event loop for up to 60 seconds.
    QSignalSpy finished(bridge, &SyncSdkWrapper::import_finished);
    bridge->import_files({mxf});
    ASSERT_TRUE(finished.wait(60000));
    // The clip has eight audio tracks, so a count of two can only come from the choice stored
    // through the dialog.
    EXPECT_EQ(bridge->media_info(mxf)->audioTracks.size(), 2u);
    // Takes the clip out of the shared wrapper before the temporary folder and its file go away.
    bridge->remove_files({mxf});
}

TEST_F(SyncPage, AnEmptiedPrefixIsStoredEmpty)
{
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        dialog->sync_settings->_export_settings->track_prefix_input->clear();
        QTest::mouseClick(dialog->sync_settings->done_button, Qt::LeftButton);
    });
    // The comma after the quotes shows that the value is empty and that the key is still written,
    // with no fallback to "Trk".
    EXPECT_TRUE(read_file(sync_file()).contains(R"("prefix": "",)"));
    EXPECT_EQ(ConfigurationManager::instance().sync_settings.prefix(), QString(""));
}

TEST_F(SyncPage, LeavingWithoutDoneChangesNothingAnywhere)
{
    seed(kSeeded);
    // A copy by value, so later changes to the manager's record cannot alter what it is compared
    // with.
    const common::SyncSettings record = ConfigurationManager::instance().sync_settings;
    enum class Way { CloseButton, Escape };
    // Four rounds: edited or reset fields, each left by the close button or by Escape. Seeding
    // once is enough, because no round may change the file or the record.
    for (const bool reset : {false, true}) {
        for (const Way way : {Way::CloseButton, Way::Escape}) {
            const qsizetype engine_lines_before = engine_log_lines().size();
            while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); },
                       [&](SettingsDialog* dialog) {
                SyncSettings* page = dialog->sync_settings;
                if (reset) {
                    QTest::mouseClick(page->cancel_button, Qt::LeftButton);
                } else {
                    page->_export_settings->track_prefix_input->setText(QStringLiteral("Edited"));
                    page->_import_settings->read_audio_timecode_check_box->setChecked(false);
                }
                if (way == Way::CloseButton) {
                    QTest::mouseClick(dialog->close_button, Qt::LeftButton);
                } else {
                    QCheckBox* box = page->_other_settings->mute_audio_timecode_check_box;
                    box->setFocus();
                    QTest::keyClick(box, Qt::Key_Escape);
                }
            });
            EXPECT_EQ(read_file(sync_file()), kSeeded);
            EXPECT_EQ(ConfigurationManager::instance().sync_settings, record);
            // An equal count means that the engine logged nothing at all during the round, not
            // merely no new options.
            EXPECT_EQ(engine_log_lines().size(), engine_lines_before);
        }
    }
}

TEST_F(SyncPage, AFailedWriteKeepsTheDialogOpenWithItsEditsUntilADoneStores)
{
    // A folder where the file should be: the write fails and the folder stays as it was.
    ASSERT_TRUE(QDir().mkpath(sync_file()));
    const qsizetype engine_lines_before = engine_log_lines().size();
    // Noted inside the body, because while_open closes a dialog that is still open and so a check
    // made afterwards would pass either way.
    bool second_done_closed = false;
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        SyncSettings* page = dialog->sync_settings;
        page->_export_settings->track_prefix_input->setText(QStringLiteral("Sub"));
        QTest::mouseClick(page->done_button, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(SettingDialogManager::instance()->dialog(), dialog);
        EXPECT_EQ(page->_export_settings->track_prefix_input->text(), "Sub");
        Toast* toast = ToastManager::instance()->info_bar;
        // In a lambda a failed ASSERT leaves only the lambda. while_open then closes the dialog,
        // and second_done_closed stays false, so the test still fails at the end.
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->content, "Settings could not be saved.");
        EXPECT_TRUE(QFileInfo(sync_file()).isDir());
        // The engine has this run's options all the same.
        const QStringList engine = engine_log_lines().mid(engine_lines_before);
        // Reads only lines written since the test began. The space after the prefix keeps a longer
        // one starting with "Sub" from matching.
        EXPECT_TRUE(std::any_of(engine.begin(), engine.end(), [](const QString& line) {
            return line.contains(QStringLiteral("unnamedTrackSubrolePrefix: Sub "));
        }));
        toast->close();
        // Clears the obstacle, so the same edits can be stored by a second Done without being
        // typed again.
        ASSERT_TRUE(QDir(sync_file()).removeRecursively());
        QTest::mouseClick(page->done_button, Qt::LeftButton);
        second_done_closed = SettingDialogManager::instance()->dialog() == nullptr;
    });
    EXPECT_TRUE(second_done_closed);
    EXPECT_TRUE(read_file(sync_file()).contains(R"("prefix": "Sub")"));
}

// Done while an export is being written: the engine cannot take the options, so nothing is
// stored and the dialog stays open with its edits and the toast saying why. Done once the export
// has ended stores and hands over: the file, the reopened dialog and the engine then agree.
TEST_F(SyncPage, DoneWhileAnExportIsWrittenStoresNothingAndTheFileTheDialogAndTheEngineAgree)
{
    LogCapture log;
    SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
    // SetUp has removed the file, so this is the marker read_file returns for an unreadable path.
    // Finding it again after the refused Done shows that no file was created.
    const QByteArray stored_before = read_file(sync_file());
    const qsizetype engine_lines_before = engine_log_lines().size();
    // Reads the engine log afresh on each call and looks only at lines added since the test began,
    // so it can be asked before and after the export ends.
    const auto engine_took = [&](const QString& prefix) {
        const QStringList engine = engine_log_lines().mid(engine_lines_before);
        return std::any_of(engine.begin(), engine.end(), [&](const QString& line) {
            return line.contains(QStringLiteral("unnamedTrackSubrolePrefix: %1 ").arg(prefix));
        });
    };
    auto export_running = bridge->hold_for_export();  // as a started export job holds it
    bool refused_kept_open = false;
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        SyncSettings* page = dialog->sync_settings;
        page->_export_settings->track_prefix_input->setText(QStringLiteral("Sub"));
        QTest::mouseClick(page->done_button, Qt::LeftButton);
        // Evaluated before the second Done closes the dialog. The variable starts as false, so it
        // also fails the test when the body never runs.
        refused_kept_open = dialog->isVisible() && SettingDialogManager::instance()->dialog() == dialog;
        EXPECT_EQ(page->_export_settings->track_prefix_input->text(), "Sub");
        Toast* toast = ToastManager::instance()->info_bar;
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->content, "An export is still being written. Try again when it has finished.");
        EXPECT_EQ(read_file(sync_file()), stored_before);
        // The record must keep the default prefix too; otherwise the memory would differ from the
        // file and the engine.
        EXPECT_EQ(ConfigurationManager::instance().sync_settings.prefix(), "Trk");
        EXPECT_FALSE(engine_took("Sub"));
        toast->close();

        // Releasing the hold stands for the end of the export. The next click then sends the edits
        // that are still in the fields.
        export_running.reset();
        QTest::mouseClick(page->done_button, Qt::LeftButton);
    });
    EXPECT_TRUE(refused_kept_open);
    EXPECT_TRUE(log.lines().contains("engine busy with an export: command refused")) << log.lines().join('\n').toStdString();
    EXPECT_EQ(SettingDialogManager::instance()->dialog(), nullptr);
    EXPECT_TRUE(read_file(sync_file()).contains(R"("prefix": "Sub")"));
    EXPECT_TRUE(engine_took("Sub"));
    // Stays empty if the second dialog never shows, so the comparison below covers that case as
    // well.
    QString reopened;
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        reopened = dialog->sync_settings->_export_settings->track_prefix_input->text();
    });
    EXPECT_EQ(reopened, "Sub");
}

TEST_F(SyncPage, TheCodecToggleShowsTheSectionAtOnceAndGlidesTheView)
{
    // The dialog takes its size from the window, so a lower window leaves the page less height and
    // gives the opened section something to scroll.
    window->resize(1440, 700);
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        SyncSettings* page = dialog->sync_settings;
        QScrollBar* bar = page->scroll_area->verticalScrollBar();
        QTest::mouseClick(page->codec_toggle_button, Qt::LeftButton);
        EXPECT_TRUE(page->_codec_settings->isVisible());
        // The scroll range follows from the layout, which may settle after the click, so the test
        // waits for it before working out the target.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 10000));
        // The view glides down by at most 1000: a maximum of 240 ends at 240, a maximum of 1500 at
        // 1000.
        const int end = std::min(1000, bar->maximum());
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == end; }, 10000));
        velmora_test::grabAndSave(dialog->content, QStringLiteral("settings_codec_section"));

        // A second click replaces the running animation: the view returns to the top.
        QTest::mouseClick(page->codec_toggle_button, Qt::LeftButton);
        // Holds the animation that the folding click has just started, so the next click can be
        // seen to get rid of it.
        QPointer<QParallelAnimationGroup> closing = page->animation;
        QTest::mouseClick(page->codec_toggle_button, Qt::LeftButton);
        // Must be null straight after the click: the replaced animation is destroyed, so it cannot
        // go on moving the bar against the new one.
        EXPECT_TRUE(closing.isNull());
        EXPECT_TRUE(page->_codec_settings->isVisible());
        // The fourth click folds the section again. It is hidden at once, while the scroll bar
        // takes its time to reach 0, hence the wait.
        QTest::mouseClick(page->codec_toggle_button, Qt::LeftButton);
        EXPECT_FALSE(page->_codec_settings->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, 10000));
    });
}

// Puts a plain QLabel and a styled Label into one frame. In Qt style sheets a QLabel selector also
// matches derived classes, so the frame's rule must stay narrow enough to leave Label with its own
// colour.
TEST_F(SyncPage, TheGroupFrameStylesPlainLabelsOnly)
{
    SettingsGroupFrame frame(QStringLiteral("Title"));
    auto* layout = new QVBoxLayout();
    auto* plain = new QLabel(QStringLiteral("plain"));
    auto* styled = new Label(QStringLiteral("styled"), QStringLiteral("field"));
    layout->addWidget(plain);
    layout->addWidget(styled);
    frame.set_layout(layout);
    frame.show();
    // Style sheets take effect when a widget is polished. Forcing that here makes sure the font
    // and palette read below are the final ones.
    plain->ensurePolished();
    styled->ensurePolished();
    EXPECT_EQ(plain->font().weight(), QFont::Bold);
    EXPECT_EQ(plain->font().pixelSize(), 16);
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), QColor(0x99, 0x98, 0x93));
    // Checks only that the frame's colour did not reach this label; which colour it has instead is
    // left open.
    EXPECT_NE(styled->palette().color(QPalette::WindowText), QColor(0x99, 0x98, 0x93));
    EXPECT_EQ(frame.title_label->text(), "Title");
}

}  // namespace
}  // namespace settings_test
