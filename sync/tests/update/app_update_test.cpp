/*
 * Drives the update check and the shop banner through a real main window, with HTTPS stubs on
 * loopback answering for the services. Both fixtures redirect addresses through process-wide
 * overrides before the base fixture starts the window, because the start-up check is already one
 * of the requests being counted, and they withdraw them in TearDown. The update tests ask for more
 * checks through the menu bar's event, wait on the stub's request count and the check thread, and
 * act on the notice from timers. The banner test clicks through stored languages and compares the
 * page opened with the report the analytics stub received.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "app_menu_bar.h"
#include "common/configuration_manager.h"
#include "common/dialog_manager.h"
#include "components/label.h"
#include "httpsStub.h"
#include "shell/shellWindow.h"
#include "support/grabSupport.h"
#include "update/check_for_updates_thread.h"
#include "update/new_version_notify_dialog.h"
#include "update/service_addresses.h"
#include "update/updating_dialog.h"
#include "urlWatcher.h"

namespace update_test {
namespace {

// Each channel is judged on its own and alpha is ignored. With the default tolerance, (240, 200,
// 20) passes for (255, 191, 0) because it is off by 15, 9 and 20, while white fails on blue, which
// is 255 away.
bool near(const QColor& seen, const QColor& wanted, int tolerance = 24)
{
    return std::abs(seen.red() - wanted.red()) <= tolerance && std::abs(seen.green() - wanted.green()) <= tolerance &&
           std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

// The card picture and the close picture really drawn, read from the window's picture: amber sky
// at the card's top, white where the texts sit, nothing of the card in its rounded corner; a dark
// grey disc under the card with the light grey cross at its centre.
void expect_notice_pictures(NewVersionNotifyDialog* dialog, QWidget* window, const QImage& picture)
{
    // The picture shows the whole window, so a widget's own point is mapped to the window first.
    // The result is used directly as a pixel index, which fits a picture with one pixel per
    // logical unit.
    const auto at = [&](QWidget* widget, QPoint point) {
        return picture.pixelColor(widget->mapTo(window, point));
    };
    QFrame* card = dialog->content_frame;
    EXPECT_TRUE(near(at(card, {40, 60}), QColor(255, 191, 0))) << at(card, {40, 60}).name().toStdString();
    EXPECT_TRUE(near(at(card, {100, 24}), QColor(255, 191, 0)));
    EXPECT_TRUE(near(at(card, {12, 250}), Qt::white)) << at(card, {12, 250}).name().toStdString();
    EXPECT_TRUE(near(at(card, {228, 340}), Qt::white));
    // Both card colours have to be ruled out here, since an unrounded corner could show either.
    EXPECT_FALSE(near(at(card, {0, 0}), QColor(255, 191, 0)));
    EXPECT_FALSE(near(at(card, {0, 0}), Qt::white));
    QPushButton* close = dialog->close_button;
    EXPECT_TRUE(close->text().isEmpty());
    EXPECT_EQ(close->accessibleName(), "Close");
    EXPECT_EQ(close->toolTip(), "Close");
    // For an even size this is the pixel just right of and below the true centre: a width of 40
    // gives 20, while the centre lies between 19 and 20. The cross is therefore sampled one pixel
    // up and left.
    const QPoint middle(close->width() / 2, close->height() / 2);
    EXPECT_TRUE(near(at(close, middle + QPoint(-13, 0)), QColor(0x4F, 0x4F, 0x4F)))
        << at(close, middle + QPoint(-13, 0)).name().toStdString();
    EXPECT_TRUE(near(at(close, middle + QPoint(0, 13)), QColor(0x4F, 0x4F, 0x4F)));
    // The wider tolerance still keeps cross and disc apart: red may run from 168 to 248, and the
    // disc's is 79.
    EXPECT_TRUE(near(at(close, middle - QPoint(1, 1)), QColor(0xD0, 0xD4, 0xD1), 40))
        << at(close, middle - QPoint(1, 1)).name().toStdString();
    // The tolerance is tightened because this check must fail for the disc's grey alone. Each
    // channel would have to lie within 71 to 87 to count as disc, so a merely dark backdrop still
    // passes.
    EXPECT_FALSE(near(at(close, middle + QPoint(-30, 0)), QColor(0x4F, 0x4F, 0x4F), 8));  // beside the disc
}

// The main window of a shipped build whose version service is the stub; the start-up check
// gets `startup_reply`.
class UpdateWindow : public shell_test::ShellWindowTest {
protected:
    // The reply is set in the constructor because GoogleTest runs it before SetUp, and the
    // start-up check can already ask for it from there.
    explicit UpdateWindow(const QString& startup_version = QStringLiteral("1.9.19"))
    {
        stub.set_reply({200, version_answer(startup_version)});
    }

    void SetUp() override
    {
        // These overrides must be in place before the base SetUp, as the window it starts sends
        // its first check by itself.
        service_addresses::set_service_base_url_for_tests(stub.url());
        qputenv("VELMORA_CA_FILE", test_certificates().ca_file.toUtf8());
        // Without this the window counts as a development build, which makes no checks, and the
        // tests waiting for a request would time out.
        utils::override_compiled_code(true);
        ShellWindowTest::SetUp();
    }

    void TearDown() override
    {
        // The base goes first, while the overrides still stand, so whatever runs during its
        // shutdown still sees the stub's address.
        ShellWindowTest::TearDown();
        service_addresses::set_service_base_url_for_tests(QUrl());
        qunsetenv("VELMORA_CA_FILE");
        utils::override_compiled_code(std::nullopt);
    }

    // Looks the dialog up in the window's object tree each time instead of keeping a pointer, so
    // it turns null once the dialog is deleted. answer_notice relies on that to see the end of the
    // notice.
    NewVersionNotifyDialog* notice() const { return window->findChild<NewVersionNotifyDialog*>(); }
    bool notice_visible() const { return notice() && notice()->isVisible(); }

    // The notice runs in a nested event loop: act on it from a timer inside that loop, then
    // wait until it has gone. False when no notice came.
    bool answer_notice(const std::function<void(NewVersionNotifyDialog*)>& act, int timeout_ms = 10000)
    {
        bool acted = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (acted || !notice() || !notice()->isVisible())
                return;
            // Set before act runs, because act may turn the event loop itself, as the progress
            // dialog does, and this timer then fires again. Set afterwards, it would let act be
            // entered a second time.
            acted = true;
            act(notice());
        });
        poll.start(20);
        // Having acted is part of the condition because there is no notice before it opens either,
        // and the wait would otherwise succeed at once.
        return QTest::qWaitFor([&] { return acted && notice() == nullptr; }, timeout_ms);
    }

    // Waits for `count` requests and for every check thread to be handled and gone.
    void wait_for_checks(int count)
    {
        // The count is the total since the fixture was built, start-up check included, and must
        // match exactly: one request too many makes this time out as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stub.requests().size() == count; }, 10000));
        // The stub sees a request before the application has dealt with its answer, so a test that
        // expects no notice has to wait for the thread to go too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->check_for_updates_thread.isNull(); }, 10000));
    }

    HttpsStub stub;
};

// 1.10.0 is newer than 1.9.19 only if the parts are compared as numbers (10 against 9). Compared
// as text it would sort first and no notice would come.
class UpdateWindowOffered : public UpdateWindow {
protected:
    UpdateWindowOffered() : UpdateWindow(QStringLiteral("1.10.0")) {}
};

TEST_F(UpdateWindowOffered, ANewerVersionOpensTheNoticeAfterStartUpAndFromTheMenu)
{
    // Round 1 answers the notice of the start-up check and round 2 the one asked for from the
    // menu, so the round number is also the number of requests expected so far.
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        if (request == 2)
            AppMenuBar::instance()->emit_event(AppMenuBar::CheckForUpdates);
        ASSERT_TRUE(answer_notice([&](NewVersionNotifyDialog* dialog) {
            EXPECT_EQ(stub.requests().size(), request);
            EXPECT_EQ(dialog->content_frame->size(), QSize(240, 348));
            EXPECT_EQ(dialog->title->text(), "Discover new version");
            EXPECT_EQ(dialog->info->text(), "Check for a new version and update immediately.");
            EXPECT_EQ(dialog->update_button->text(), "Update Now");
            EXPECT_TRUE(DialogManager::instance().has_dialog_show());
            const QImage picture = velmora_test::grabAndSave(window.get(), "update_notice");
            EXPECT_TRUE(velmora_test::hasContent(picture));
            expect_notice_pictures(dialog, window.get(), picture);
            if (request == 1) {
                QTest::mouseClick(dialog->close_button, Qt::LeftButton);
                return;
            }
            // Update hands over to the progress dialog over the whole window; the stub's
            // package address is unreachable, so the attempt fails and Close ends it.
            bool covered = false;
            // This timer has to run before the update button is clicked: the progress dialog holds
            // the click until it is closed, so nothing after the click could press its button.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* updating = window->findChild<UpdatingDialog*>();
                if (!updating || !updating->cancel_button->isVisible())
                    return;
                // Recorded while the progress dialog is still up, since it can't be checked after
                // the click returns. It stays false if that dialog never showed its button.
                covered = updating->parentWidget() == window.get() && !notice_visible();
                QTest::mouseClick(updating->cancel_button, Qt::LeftButton);
            });
            poll.start(20);
            QTest::mouseClick(dialog->update_button, Qt::LeftButton);
            EXPECT_TRUE(covered);
        }));
    }
    EXPECT_FALSE(DialogManager::instance().has_dialog_show());
}

TEST_F(UpdateWindow, NoUpdateNoAnswerOrAFailureShowsNothing)
{
    wait_for_checks(1);  // start-up: the same version
    // The HTTP 500 and status 0 cases offer 9.0.0, which would be newer, so the failure itself
    // must be what keeps the notice away.
    const struct {
        const char* what;
        HttpsStub::Reply reply;
    } cases[] = {
        {"equal", {200, version_answer("1.9.19")}},
        {"HTTP 500", {500, version_answer("9.0.0")}},
        {"status 0", {200, version_answer("9.0.0", 0)}},
        {"empty data", {200, R"({"status": 200, "data": []})"}},
    };
    // Starts at 1 for the start-up check, so the four cases wait for totals of 2, 3, 4 and 5.
    int asked = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stub.set_reply(c.reply);
        AppMenuBar::instance()->emit_event(AppMenuBar::CheckForUpdates);
        wait_for_checks(++asked);
        QTest::qWait(50);
        EXPECT_EQ(notice(), nullptr);
    }
    // No answer at all.
    service_addresses::set_service_base_url_for_tests(QUrl("https://127.0.0.1:1/api/"));
    AppMenuBar::instance()->emit_event(AppMenuBar::CheckForUpdates);
    // This request never reaches the stub, so its count can't be waited for and the end of the
    // thread is the signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->check_for_updates_thread.isNull(); }, 10000));
    EXPECT_EQ(notice(), nullptr);
}

TEST_F(UpdateWindowOffered, TwoQuickRequestsReachTheServiceOnceAndTheGuiStaysResponsive)
{
    // The start-up notice is dismissed and its thread awaited first, or the requests below could
    // find that check still running.
    ASSERT_TRUE(answer_notice([](NewVersionNotifyDialog* dialog) { dialog->close(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->check_for_updates_thread.isNull(); }, 20000));

    // The last value holds the answer back by 1500 ms, which leaves time for the second request to
    // meet the first one still running.
    stub.set_reply({200, version_answer("1.10.0"), 1500});
    AppMenuBar::instance()->emit_event(AppMenuBar::CheckForUpdates);
    AppMenuBar::instance()->emit_event(AppMenuBar::CheckForUpdates);
    // While the service takes its time, the event loop keeps turning: a 10 ms timer fires again
    // and again (a blocked loop would deliver it once, late).
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    qint64 shown_after = 0;
    ASSERT_TRUE(answer_notice([&](NewVersionNotifyDialog* dialog) {
        ticker.stop();
        shown_after = clock.elapsed();
        dialog->close();
    }));
    // The clock starts after the requests were made, so the bound is 1000 rather than the full
    // 1500. A 10 ms timer could fire about 100 times in that span, and 10 are enough to show a
    // turning loop.
    EXPECT_GE(shown_after, 1000);
    EXPECT_GE(ticks, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->check_for_updates_thread.isNull(); }, 20000));
    QTest::qWait(50);
    EXPECT_EQ(notice(), nullptr);  // the second request found the first running: no notice
    // One request from start-up and one for the pair.
    EXPECT_EQ(stub.requests().size(), 2);
}

TEST_F(UpdateWindow, ADevelopmentBuildNeverChecks)
{
    wait_for_checks(1);
    window.reset();
    app_log::shutdown();
    utils::override_compiled_code(false);
    window = std::make_unique<Window>();
    // The central widget belongs to the window and went with the old one, so app has to be fetched
    // from the new window before it is used.
    app = qobject_cast<App*>(window->centralWidget());
    AppMenuBar::instance()->emit_event(AppMenuBar::CheckForUpdates);
    // There is no event to wait for when nothing should happen, so a fixed pause gives both the
    // new window's start-up and the menu request time to show up as a second request.
    QTest::qWait(300);
    EXPECT_TRUE(app->check_for_updates_thread.isNull());
    EXPECT_EQ(stub.requests().size(), 1);
}

// The banner with the analytics endpoint and both shop pages on loopback.
class Banner : public shell_test::ShellWindowTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so the window finds the stub and the shop pages from its
        // first use of them.
        qputenv("VELMORA_ANALYTICS_URL", analytics.url("/matomo.php").toString().toUtf8());
        qputenv("VELMORA_CA_FILE", test_certificates().ca_file.toUtf8());
        qputenv("VELMORA_SHOP_URL_ZH", "https://shop.example/zh");
        qputenv("VELMORA_SHOP_URL_EN", "https://shop.example/en");
        ConfigurationManager::instance().privacy_settings.set_user_experience_plan(true);  // reports go out
        ShellWindowTest::SetUp();
        banner = app->findChild<ClickableLabel*>();
        ASSERT_NE(banner, nullptr);
    }

    void TearDown() override
    {
        // The handler, the language and the consent are process-wide, so they are put back for the
        // tests that follow.
        QDesktopServices::unsetUrlHandler("https");
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        ConfigurationManager::instance().privacy_settings.set_user_experience_plan(false);
        ShellWindowTest::TearDown();
        for (const char* name : {"VELMORA_ANALYTICS_URL", "VELMORA_CA_FILE", "VELMORA_SHOP_URL_ZH", "VELMORA_SHOP_URL_EN"})
            qunsetenv(name);
    }

    HttpsStub analytics;
    ClickableLabel* banner = nullptr;
};

TEST_F(Banner, PictureAndPageFollowTheStoredLanguage)
{
    EXPECT_LE(banner->width(), 500);
    EXPECT_EQ(banner->height(), 46);
    EXPECT_EQ(banner->maximumWidth(), 500);
    EXPECT_TRUE(banner->hasScaledContents());
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(banner, "banner")));

    const QImage chinese = QPixmap(":/images/banner_ch.png").toImage();
    const QImage english = QPixmap(":/images/banner_en.png").toImage();
    // The picture is twice as wide as the 500 the banner may take, so it depends on the scaled
    // contents checked above to fit.
    ASSERT_EQ(chinese.size(), QSize(1000, 94));
    // If both pictures were the same, the comparisons below could not tell the languages apart.
    ASSERT_NE(chinese, english);
    // The number 7 stands for no known language and must lead to the English picture and page. The
    // buttons vary because any of these three must open the page.
    const struct {
        int stored;  // this test program runs under a Chinese system locale
        bool chinese;
        Qt::MouseButton button;
    } cases[] = {
        {LanguageManager::Language::Auto, true, Qt::LeftButton},
        {LanguageManager::Language::English, false, Qt::RightButton},
        {LanguageManager::Language::Chinese, true, Qt::MiddleButton},
        {7, false, Qt::LeftButton},
    };
    // Grows over all cases, so its size is also the number of reports expected so far: one for
    // each click.
    QList<QUrl> opened;
    int reports_seen_when_opened = -1;
    UrlWatcher browser([&](const QUrl& url) {
        opened << url;
        // The click was reported before the page opens: its request leaves meanwhile.
        (void)QTest::qWaitFor([&] { return analytics.requests().size() == opened.size(); }, 20000);
        // Had the report been left until after the page, the wait would run out and this would be
        // one short of the pages opened.
        reports_seen_when_opened = analytics.requests().size();
    });
    QDesktopServices::setUrlHandler("https", &browser, "open");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The language switch stores the number first; the change event reaches the banner.
        LanguageManager::instance().set_language(c.stored, false);
        QCoreApplication::processEvents();
        EXPECT_EQ(banner->pixmap().toImage(), c.chinese ? chinese : english);
        const qsizetype before = opened.size();
        QTest::mouseClick(banner, c.button);
        // The handler runs inside the click, so the page is already recorded when mouseClick
        // returns.
        ASSERT_EQ(opened.size(), before + 1);
        EXPECT_EQ(opened.last(), QUrl(c.chinese ? "https://shop.example/zh" : "https://shop.example/en"));
        EXPECT_EQ(reports_seen_when_opened, opened.size());
        // value() gives an empty string when the report is absent, so the checks below fail
        // cleanly instead of reading past the list.
        const QString report = analytics.requests().value(opened.size() - 1);
        EXPECT_TRUE(report.startsWith("/matomo.php?idsite=")) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("e_c=click_banner&e_a=click&e_n=banner&e_v=") +
                                    (c.chinese ? "zh-CN" : "en-US") + "&res="))
            << report.toStdString();
        EXPECT_FALSE(report.contains("shop.example"));
    }
}

}  // namespace
}  // namespace update_test
