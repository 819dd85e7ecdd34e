// The "Personal & System" page: the language panel, the About panel with the background version
// check against a loopback stub, and the dot after "About".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "common/configuration_manager.h"
#include "common/language_manager.h"
#include "components/button.h"
#include "components/info_bar.h"
#include "components/combo_box.h"
#include "httpsStub.h"
#include "settings/app_settings.h"
#include "settings/export_settings.h"
#include "settings/option_groups.h"
#include "settings/settings_dialog.h"
#include "settings/sync_settings.h"
#include "settingsFixture.h"
#include "update/updating_dialog.h"
#include "support/grabSupport.h"
#include "support/messageCapture.h"
#include "update/check_for_updates_thread.h"
#include "update/service_addresses.h"
#include "utils.h"

namespace settings_test {
namespace {

// Drives the language and About panels by clicks and row changes, then reads the outcome from
// widgets, the settings file, the log and grabbed pixels. The mark in the language list and the
// dot in the menu are found by colour, through one shared amber test. In the About tests the
// stub's reply is set before the page is shown, because showing it starts the version check on a
// thread. Those tests wait for that thread and then process events, so that the result has reached
// the panel before they read it.
QStackedWidget* panel_stack(AppSettings* page)
{
    return page->findChild<QStackedWidget*>();
}

// Where the mark of row sits, in the list's viewport.
QPoint mark_point(QListWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    return QPoint(rect.right() - 10, rect.center().y());
}

// Accepts a band of colours rather than one value, so smoothed edges do not matter. For example
// (255, 180, 40) passes, white fails on green and blue, and pure red fails on green.
bool amber(const QColor& color)
{
    return color.red() > 200 && color.green() > 140 && color.green() < 230 && color.blue() < 90;
}

// Grabs the list's viewport and searches the last 20 pixel columns of the row over its full
// height; one amber pixel is enough. Item rectangles are in viewport coordinates, so they index
// the picture directly as long as the grab has one pixel per logical unit.
bool has_mark(QListWidget* list, int row)
{
    const QImage picture = list->viewport()->grab().toImage();
    const QRect rect = list->visualItemRect(list->item(row));
    for (int x = rect.right() - 19; x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (amber(picture.pixelColor(x, y))) {
                return true;
            }
        }
    }
    return false;
}

using LanguagePanel = SettingsTest;

TEST_F(LanguagePanel, ClickingMovesTheMarkOnlyAndReopeningShowsTheStoredRow)
{
    // This stores the choice without switching the interface, which is why the caption checked
    // further down is still English although row 2 is current.
    ConfigurationManager::instance().app_settings.set_language(LanguageManager::Language::Chinese);
    while_open([&] { SettingDialogManager::instance()->show_system(window.get()); }, [&](SettingsDialog* dialog) {
        auto* language = dialog->system_settings->findChild<LanguageSetting*>();
        QListWidget* list = language->languages_widget;
        EXPECT_EQ(list->currentRow(), 2);
        QCoreApplication::processEvents();
        EXPECT_TRUE(has_mark(list, 2));
        // Item views take mouse input on their viewport, and visualItemRect is in the viewport's
        // coordinates, so the click goes there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_TRUE(has_mark(list, 1));
        EXPECT_FALSE(has_mark(list, 2));
        EXPECT_EQ(dialog->sync_button->text(), "Sync Setting");  // nothing switched
        // Away to Feedback and back: the stored row again.
        dialog->system_settings->left_tab_container->setCurrentRow(1);
        dialog->system_settings->left_tab_container->setCurrentRow(0);
        EXPECT_EQ(list->currentRow(), 2);
        velmora_test::grabAndSave(dialog, QStringLiteral("settings_personal_language_en"));
    });
    // A stored value with no row of its own must leave the list without a current row and without
    // a mark, rather than fall back to some language.
    ConfigurationManager::instance().app_settings.set_language(7);
    while_open([&] { SettingDialogManager::instance()->show_system(window.get()); }, [&](SettingsDialog* dialog) {
        auto* list = dialog->system_settings->findChild<LanguageSetting*>()->languages_widget;
        EXPECT_EQ(list->currentRow(), -1);
        QCoreApplication::processEvents();
        for (int row = 0; row < 3; ++row) {
            EXPECT_FALSE(has_mark(list, row)) << row;
        }
    });
}

TEST_F(LanguagePanel, ConfirmChineseSwitchesEverythingAtOnceAndStoresIt)
{
    LogCapture log;
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        ExportSettings* export_group = dialog->sync_settings->_export_settings;
        export_group->name_combo_box->set_current_index(2);  // not saved: reverts
        export_group->track_prefix_input->setText(QStringLiteral("Kept"));  // not saved: stays
        velmora_test::grabAndSave(dialog, QStringLiteral("settings_sync_en"));
        dialog->go_to_system();
        QCoreApplication::processEvents();
        auto* language = dialog->system_settings->findChild<LanguageSetting*>();
        language->languages_widget->setCurrentRow(2);
        // Selecting the row changes nothing yet; this press is what applies and stores the
        // language.
        QTest::mouseClick(language->confirm_button, Qt::LeftButton);
        // Qt posts its language-change event; every open widget takes it in the next turn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->sync_button->text() == QStringLiteral("同步设置"); }, 10000));

        // The whole file is compared, so the unsaved edits made on the other page must not have
        // been written along with the language.
        EXPECT_EQ(read_file(app_file()), R"({"language": 2})");
        EXPECT_EQ(log.starting_with(QStringLiteral("change language to")), QStringList{"change language to zh-CN"});
        EXPECT_EQ(dialog->sync_button->text(), QStringLiteral("同步设置"));
        EXPECT_EQ(dialog->system_button->text(), QStringLiteral("个人与系统"));
        EXPECT_EQ(dialog->system_settings->left_tab_container->item(0)->text(), QStringLiteral("语言"));
        EXPECT_EQ(language->languages_widget->item(0)->text(), QStringLiteral("自动"));
        EXPECT_EQ(language->languages_widget->item(1)->text(), "English");
        EXPECT_EQ(language->languages_widget->item(2)->text(), QStringLiteral("简体中文"));
        EXPECT_EQ(language->confirm_button->text(), QStringLiteral("确认"));
        // The switch re-texts the dialog in place: the user stays on the same page and the same
        // panel.
        EXPECT_EQ(dialog->content_stack->currentIndex(), 1);
        EXPECT_EQ(panel_stack(dialog->system_settings)->currentIndex(), 0);
        // The sync page is not the one on show here, yet its texts must have changed too.
        EXPECT_EQ(dialog->sync_settings->_import_settings->title_label->text(), QStringLiteral("导入"));
        EXPECT_EQ(dialog->sync_settings->done_button->text(), QStringLiteral("完成"));
        // The pick of index 2 made above was never saved, so the box is back on another entry, now
        // shown in Chinese.
        EXPECT_EQ(export_group->name_combo_box->text(), QStringLiteral("视频名称"));
        EXPECT_EQ(export_group->track_prefix_input->text(), "Kept");
        velmora_test::grabAndSave(dialog, QStringLiteral("settings_personal_language_zh"));
        dialog->go_to_sync();
        QCoreApplication::processEvents();
        velmora_test::grabAndSave(dialog, QStringLiteral("settings_sync_zh"));
    });
    EXPECT_EQ(ConfigurationManager::instance().app_settings.language(), 2);
}

TEST_F(LanguagePanel, AFailedWriteStillSwitchesAndSaysSo)
{
    // A directory at the settings file's path makes opening that path for writing fail, whatever
    // the user's permissions are.
    ASSERT_TRUE(QDir().mkpath(app_file()));
    while_open([&] { SettingDialogManager::instance()->show_system(window.get()); }, [&](SettingsDialog* dialog) {
        auto* language = dialog->system_settings->findChild<LanguageSetting*>();
        language->languages_widget->setCurrentRow(2);
        QTest::mouseClick(language->confirm_button, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->sync_button->text() == QStringLiteral("同步设置"); }, 10000));
        Toast* toast = ToastManager::instance()->info_bar;
        ASSERT_NE(toast, nullptr);
        // The message is itself in Chinese, so it was composed after the switch had taken effect.
        EXPECT_EQ(toast->content, QStringLiteral("设置保存失败。"));
        toast->close();
    });
    // The failed save must not have replaced or removed what stood at the path.
    EXPECT_TRUE(QFileInfo(app_file()).isDir());
    // The path is still blocked, so a direct call has to report the failure through its return
    // value.
    EXPECT_FALSE(LanguageManager::instance().set_language(LanguageManager::Language::English));
}

// Run by its own CTest entry under a Chinese system locale.
TEST_F(LanguagePanel, AutoFollowsTheSystemLocale)
{
    // A variable that is set but empty skips the test as well.
    if (qEnvironmentVariableIsEmpty("VELMORA_EXPECT_CHINESE_LOCALE")) {
        GTEST_SKIP() << "needs a Chinese system locale";
    }
    LogCapture log;
    // Starts from English, so that both the text change and the stored 0 below can only come from
    // the confirmation.
    ConfigurationManager::instance().app_settings.set_language(1);
    while_open([&] { SettingDialogManager::instance()->show_system(window.get()); }, [&](SettingsDialog* dialog) {
        auto* language = dialog->system_settings->findChild<LanguageSetting*>();
        language->languages_widget->setCurrentRow(0);
        QTest::mouseClick(language->confirm_button, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->sync_button->text() == QStringLiteral("同步设置"); }, 10000));
    });
    EXPECT_EQ(log.starting_with(QStringLiteral("change language to")), QStringList{"change language to zh-CN"});
    // The automatic choice is stored as 0, not as the language it resolved to, although the log
    // names zh-CN.
    EXPECT_EQ(read_file(app_file()), R"({"language": 0})");
}

// The page against the loopback version service, as a shipped build that trusts the test
// authority.
class AboutPanel : public SettingsTest {
protected:
    // The address, the certificate file and the packaged form must all be in place before a test
    // opens the dialog, because the page makes its version request as soon as it shows.
    void SetUp() override
    {
        SettingsTest::SetUp();
        service_addresses::set_service_base_url_for_tests(stub.url());
        qputenv("VELMORA_CA_FILE", update_test::test_certificates().ca_file.toUtf8());
        utils::override_compiled_code(true);
    }

    // These settings apply to the whole process, so they are undone here; otherwise tests that run
    // later would still use this stub's address.
    void TearDown() override
    {
        service_addresses::set_service_base_url_for_tests(QUrl());
        qunsetenv("VELMORA_CA_FILE");
        utils::override_compiled_code(std::nullopt);
        SettingsTest::TearDown();
    }

    // A finished thread has not necessarily delivered its result: signals queued for the page need
    // another turn of the event loop. Callers that read the panel therefore process events after
    // this returns true.
    static bool check_done(AppSettings* page)
    {
        return QTest::qWaitFor([&] { return page->_check_for_updates_thread->isFinished(); }, 40000);
    }

    // The dot's rectangle in page coordinates, as the page computes it.
    static QRectF dot_rect(AppSettings* page, int offset)
    {
        // The dot starts one offset plus the text's width from the item's left edge, and 2 below
        // the top of the vertically centred text. With an item at (0, 80) that is 40 high, text 45
        // by 20 and offset 40, it starts at (85, 92), and its centre is (88, 95).
        QListWidget* menu = page->left_tab_container;
        const QRect item = menu->visualItemRect(menu->item(2));
        QFont font;
        font.setPointSize(14);
        const QRect text = QFontMetrics(font).boundingRect(menu->item(2)->text());
        return QRectF(menu->mapToParent(QPointF(item.left() + offset + text.width(),
                                                item.top() + (item.height() - text.height()) / 2.0 + 2)),
                      QSizeF(6, 6));
    }

    update_test::HttpsStub stub;
};

TEST_F(AboutPanel, TheOfferedVersionDecidesTheNoticeTheButtonAndTheDot)
{
    // The running version is 1.9, and parts compare as numbers, so 1.10.0 is newer although it
    // sorts lower as text. 1.9.19-beta and 1.9.5 differ from it only in the third part and offer
    // nothing. The notice drops the third part but keeps the suffix: 2.0.1-beta reads V2.0-beta.
    const struct {
        const char* offered;  // none: HTTP 500
        const char* notice;
        bool update;
    } cases[] = {
        {"1.10.0", "Discover new version V1.10", true},
        {"2.0.1-beta", "Discover new version V2.0-beta", true},
        {"1.9.19-beta", "Currently the latest version.", false},
        {"1.9.5", "Currently the latest version.", false},
        {nullptr, "Currently the latest version.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered ? c.offered : "HTTP 500");
        stub.set_reply(c.offered ? update_test::HttpsStub::Reply{200, update_test::version_answer(c.offered)}
                                 : update_test::HttpsStub::Reply{500, "{}"});
        while_open([&] { SettingDialogManager::instance()->show_system(window.get()); }, [&](SettingsDialog* dialog) {
            AppSettings* page = dialog->system_settings;
            // A failed ASSERT leaves only this lambda, so the remaining cases still run.
            ASSERT_TRUE(check_done(page));
            QCoreApplication::processEvents();
            AboutSetting* about = page->_about_setting;
            EXPECT_EQ(about->_version_label->text(), "V 1.9");
            EXPECT_EQ(about->_app_name_label->text(), "Velmora TC Sync");
            EXPECT_EQ(about->_version_tip_label->text(), QString::fromUtf8(c.notice));
            // The About panel is not the current one, so isVisible() would be false in every case;
            // isVisibleTo reports whether the button would show once its panel does.
            EXPECT_EQ(about->_update_button->isVisibleTo(about), c.update);
            // The dot shows on any panel: the language panel is the one shown.
            const QImage picture = page->grab().toImage();
            const QPointF centre = dot_rect(page, 40).center();
            // Checked in both directions: without an update, the pixel at the dot's place must not
            // be amber.
            EXPECT_EQ(amber(picture.pixelColor(centre.toPoint())), c.update);
            if (c.update && QString::fromUtf8(c.offered) == "1.10.0") {
                // Windows measures from 30.
                utils::override_system_name(QStringLiteral("Windows"));
                const QImage windows = page->grab().toImage();
                utils::override_system_name(QString());
                // The two places do not overlap: a dot 6 wide at offset 40 covers 40 to 46 past
                // the text, while this centre lies at 33. A dot painted at the other offset would
                // therefore miss this pixel.
                EXPECT_TRUE(amber(windows.pixelColor(dot_rect(page, 30).center().toPoint())));
                page->left_tab_container->setCurrentRow(2);
                QCoreApplication::processEvents();
                velmora_test::grabAndSave(dialog, QStringLiteral("settings_about_new_version"));
            }
        });
    }
}

TEST_F(AboutPanel, OneCheckPerSwitchToTheTabAndNoneOnSyncSetting)
{
    stub.set_reply({200, update_test::version_answer("1.9.19")});
    while_open([&] { SettingDialogManager::instance()->show_dialog(window.get()); }, [&](SettingsDialog* dialog) {
        // Leaves time for a request that should not happen to arrive; checking at once would pass
        // even if one had just been started.
        QTest::qWait(300);
        EXPECT_EQ(stub.requests().size(), 0);
        AppSettings* page = dialog->system_settings;
        for (int round = 1; round <= 3; ++round) {
            QTest::mouseClick(dialog->system_button, Qt::LeftButton);
            EXPECT_EQ(dialog->content_stack->currentIndex(), 1);
            // Waiting here before going back means the next switch finds no check running, so each
            // round must add exactly one request.
            ASSERT_TRUE(check_done(page));
            EXPECT_TRUE(QTest::qWaitFor([&] { return stub.requests().size() == round; }, 10000));
            QTest::mouseClick(dialog->sync_button, Qt::LeftButton);
        }
    });
    // A switch while a check runs starts none.
    stub.set_reply({200, update_test::version_answer("1.9.19"), 5000});
    // The stub keeps counting across dialogs, so the second half measures from here: after three
    // rounds, before is 3 and the total must reach 4 and stay there.
    const qsizetype before = stub.requests().size();
    while_open([&] { SettingDialogManager::instance()->show_system(window.get()); }, [&](SettingsDialog* dialog) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return stub.requests().size() == before + 1; }, 10000));
        // Leaves the page and returns while the first check is still waiting for its reply.
        dialog->go_to_sync();
        dialog->go_to_system();
        ASSERT_TRUE(check_done(dialog->system_settings));
        EXPECT_EQ(stub.requests().size(), before + 1);
    });
}

TEST_F(AboutPanel, ClosingDuringAStalledCheckDropsTheResultCleanly)
{
    velmora_test::MessageCapture messages;
    stub.set_reply({200, update_test::version_answer("1.10.0"), 10000});
    // A QPointer turns null when its object is destroyed, so the test can follow the thread's
    // lifetime without owning it.
    QPointer<CheckForUpdatesThread> thread;
    while_open([&] { SettingDialogManager::instance()->show_system(window.get()); }, [&](SettingsDialog* dialog) {
        thread = dialog->system_settings->_check_for_updates_thread;
        // Closing only after the request has arrived ensures that the check is in the middle of
        // its exchange, not still about to start.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stub.requests().size() == 1; }, 10000));
        QTest::qWait(1000);
        QTest::mouseClick(dialog->close_button, Qt::LeftButton);
    });
    ASSERT_FALSE(thread.isNull());  // still running, still alive
    // Released once its run has ended, on this thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 40000));
    for (const QString& line : messages.lines()) {
        // Qt prints this message when a QThread object is destroyed while its thread still runs.
        EXPECT_FALSE(line.contains(QStringLiteral("QThread: Destroyed"))) << line.toStdString();
    }
}

// The update runs in its progress dialog over the main window, not only over the settings; the
// stub's package address is unreachable, so it fails and Close ends it.
TEST_F(AboutPanel, UpdateHandsTheStoredReleaseOverOnce)
{
    stub.set_reply({200, update_test::version_answer("1.10.0")});
    QStringList shown;
    while_open([&] { SettingDialogManager::instance()->show_system(window.get()); }, [&](SettingsDialog* dialog) {
        AppSettings* page = dialog->system_settings;
        ASSERT_TRUE(check_done(page));
        QCoreApplication::processEvents();
        page->left_tab_container->setCurrentRow(2);
        QCoreApplication::processEvents();  // the panel is laid out before it is clicked
        ASSERT_TRUE(page->_about_setting->_update_button->isVisible());
        // The timer is a local and the click below is the last statement, so its ticks have to
        // come while that click is still being handled. It must therefore be started first.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* updating = window->findChild<UpdatingDialog*>();
            // Ticks that come before the dialog exists or before its button shows do nothing, and
            // the timer tries again.
            if (!updating || !updating->cancel_button->isVisible())
                return;
            shown << updating->findChild<QLabel*>(QStringLiteral("version"))->text();
            EXPECT_EQ(updating->parentWidget(), window.get());
            QTest::mouseClick(updating->cancel_button, Qt::LeftButton);
        });
        poll.start(20);
        QTest::mouseClick(page->_about_setting->_update_button, Qt::LeftButton);
    });
    // Each progress dialog that gets closed adds its version text, so a second hand-over would
    // make this two.
    ASSERT_EQ(shown.size(), 1);
    // The leading space makes the match exact at the front: 1.10 passes, while 11.10 or 1.10.0
    // would not.
    EXPECT_TRUE(shown.front().endsWith(QStringLiteral(" 1.10")));
}

}  // namespace
}  // namespace settings_test
