/*
 * Checks the sync mode popup that the tool column opens beside its button: where it appears and
 * how it looks, what Confirm changes, and that closing it another way changes nothing. A test
 * opens the popup with open(), selects a mode with pick() and then confirms or dismisses it.
 * Results are read from the SyncSdkWrapper singleton, from the button's caption and from the
 * requests received by a local analytics stub. Caption and requests arrive later through the event
 * loop, so they are waited for, while the bridge is checked right after the click.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "bridgeFixture.h"
#include "common/configuration_manager.h"
#include "common/language_manager.h"
#include "components/button.h"
#include "export/functions_widget.h"
#include "support/grabSupport.h"
#include "toolsSupport.h"
#include "userbits/user_bits.h"

namespace tools_test {
namespace {

using bridge_test::media;

// Finds a choice by its exact text, so the interface language has to be English. An unknown text
// records a failure and gives null.
QRadioButton* choice(UserBitsWidget* popup, const QString& text)
{
    for (auto* button : popup->view()->findChildren<QRadioButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    ADD_FAILURE() << "no choice " << text.toStdString();
    return nullptr;
}

// A radio button takes clicks on its circle and its text only, not on the rest of its row.
void pick(UserBitsWidget* popup, const QString& text)
{
    QRadioButton* button = choice(popup, text);
    // Eight pixels in from the left at half the height lands on the circle; the middle of a wide
    // row could miss both circle and text.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    EXPECT_TRUE(button->isChecked()) << text.toStdString();
}

class SyncModePopup : public bridge_test::BridgeTest {
protected:
    void SetUp() override
    {
        allow_platform_warnings();
        BridgeTest::SetUp();
        // The stub is a member and already listens when SetUp runs, so its port is known here. The
        // address is in place before the column is built and before any event is sent.
        qputenv("VELMORA_ANALYTICS_URL", analytics.url().toUtf8());
        ConfigurationManager::instance().privacy_settings.set_user_experience_plan(true);  // events go out
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        bridge = SyncSdkWrapper::instance();
        bridge->set_sync_type(common::SyncType::TimeCode);
        window = std::make_unique<QMainWindow>();
        auto* central = new QWidget;
        auto* layout = new QHBoxLayout(central);
        layout->addStretch(1);
        column = new FunctionsWidget(central);
        layout->addWidget(column);
        window->setCentralWidget(central);
        // The column sits at the right edge of a 900 pixel wide window, which leaves room on the
        // screen for the popup to open on its left.
        window->setGeometry(100, 50, 900, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // Takes the column and any open popup away before the files are removed and the sync type
        // is put back. That type lives in the singleton and would otherwise decide the next test's
        // caption.
        window.reset();
        QStringList paths;
        for (const auto& entry : bridge->media_infos()) {
            paths << entry.first;
        }
        if (!paths.isEmpty()) {
            bridge->remove_files(paths);
        }
        bridge->set_sync_type(common::SyncType::TimeCode);
        qunsetenv("VELMORA_ANALYTICS_URL");
        ConfigurationManager::instance().privacy_settings.set_user_experience_plan(false);
        BridgeTest::TearDown();
    }

    // Opens the popup with a real click. The popup does not block, so it can be handed back while
    // still on screen.
    UserBitsWidget* open()
    {
        QTest::mouseClick(column->set_user_bits_button, Qt::LeftButton);
        UserBitsWidget* popup = column->user_bits_widget;
        EXPECT_TRUE(popup && popup->isVisible());
        return popup;
    }

    AnalyticsStub analytics;
    SyncSdkWrapper* bridge = nullptr;
    std::unique_ptr<QMainWindow> window;
    FunctionsWidget* column = nullptr;
};

TEST_F(SyncModePopup, OpensLeftOfTheButtonOnTheCurrentMode)
{
    UserBitsWidget* popup = open();
    ASSERT_TRUE(popup);
    // The ids in the button group are the sync type values themselves, so the checked id can be
    // compared with the bridge's type directly.
    EXPECT_EQ(popup->view()->button_group->checkedId(), common::SyncType::TimeCode);
    EXPECT_TRUE(choice(popup, "TC Only")->isChecked());
    EXPECT_GE(popup->width(), 285);

    QWidget* target = column->set_user_bits_button;
    const QPoint p = target->mapToGlobal(QPoint(0, 0));
    const int top = popup->layout()->contentsMargins().top();
    // The panel overlaps the button by 10 pixels and is centred on its height; the top margin
    // comes off because the popup's position includes the space around the panel. With a button at
    // (840, 300) of height 40, a panel of 285 by 200 and a margin of 10, x is 840 - 285 + 10 = 565
    // and y is 300 + 20 - 100 - 10 = 210.
    EXPECT_EQ(popup->pos(), QPoint(p.x() - popup->view()->width() + 10,
                                   p.y() + target->height() / 2 - popup->view()->sizeHint().height() / 2 - top));

    QStringList texts{popup->view()->title->text()};
    // The order of the buttons counts too: four modes, then Confirm.
    for (auto* button : popup->view()->findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    EXPECT_EQ(texts, (QStringList{"Sync Mode", "TC + Ubits", "TC + Date", "TC + Soundroll", "TC Only", "Confirm"}));
    const QImage image = velmora_test::grabAndSave(popup, "sync_mode_popup");
    // The panel's dark fill, and its arrow at the right edge level with the middle.
    const QPoint view = popup->view()->geometry().topLeft();
    const int w = popup->view()->width();
    const int h = popup->view()->height();
    const QColor fill = image.pixelColor(view + QPoint(w / 2, 8));
    EXPECT_NEAR(fill.red(), 38, 2);
    EXPECT_NEAR(fill.blue(), 38, 2);
    EXPECT_GE(fill.alpha(), 245);
    // Both points lie 5 pixels in from the right edge. Halfway down, the arrow makes the pixel
    // nearly opaque; near the top the same column must be fully transparent, so only the arrow
    // reaches into that strip.
    EXPECT_GT(qAlpha(image.pixel(view + QPoint(w - 5, h / 2))), 200);
    EXPECT_EQ(qAlpha(image.pixel(view + QPoint(w - 5, 4))), 0);
}

TEST_F(SyncModePopup, ConfirmStoresTheModeSyncsOnceReportsItAndTheCaptionFollows)
{
    import_and_wait(*bridge, {media().mov, media().mov_later});
    // Set to known values so that the checks after Confirm can show the sync kept them: confirming
    // changes the mode and leaves the rate and the three flags alone.
    bridge->set_fps(30);
    bridge->set_is_auto_set_group(false);
    bridge->set_is_linear_time_mode(true);
    bridge->set_is_keep_camera_audio(true);
    QSignalSpy synced(bridge, &SyncSdkWrapper::sync_succeed);
    QSignalSpy failed(bridge, &SyncSdkWrapper::sync_failed);
    const SyncInfoPtr before = bridge->sync_info();

    UserBitsWidget* popup = open();
    ASSERT_TRUE(popup);
    pick(popup, "TC + Date");
    EXPECT_EQ(bridge->sync_type(), common::SyncType::TimeCode);  // nothing before Confirm
    EXPECT_EQ(popup->view()->button_group->checkedId(), common::SyncType::TimeCodeAndDateTime);
    EXPECT_TRUE(popup->isVisible());
    QTest::mouseClick(popup->view()->confirm_button, Qt::LeftButton);

    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(bridge->sync_type(), common::SyncType::TimeCodeAndDateTime);
    EXPECT_NE(bridge->sync_info(), before);  // one sync ran
    // The test does not depend on whether the files match by date: one success or one failure is
    // accepted, but two outcomes would mean a second sync.
    EXPECT_LE(synced.count() + failed.count(), 1);
    EXPECT_EQ(bridge->fps(), 30);
    EXPECT_FALSE(bridge->is_auto_set_group());
    EXPECT_TRUE(bridge->is_linear_time_mode());
    EXPECT_TRUE(bridge->is_keep_camera_audio());
    // The caption is read once the event loop has run the popup's hiding through.
    EXPECT_EQ(column->set_user_bits_button->text(), "TC Only");
    QTRY_COMPARE_WITH_TIMEOUT(column->set_user_bits_button->text(), QString("TC + Date"), 10000);

    QTRY_COMPARE_WITH_TIMEOUT(analytics.requests.size(), 1, 10000);
    // The stub keeps the request's target, path and query together, so it parses as a relative
    // URL. The mode is sent by name in e_v and not as a number.
    const QUrlQuery query(QUrl(analytics.requests[0]).query());
    EXPECT_EQ(query.queryItemValue("e_c"), "user_bits");
    EXPECT_EQ(query.queryItemValue("e_a"), "sync_type");
    EXPECT_EQ(query.queryItemValue("e_n"), "user_bits");
    EXPECT_EQ(query.queryItemValue("e_v"), "TimeCodeAndDateTime");
    // Leaves time for a second request to arrive, since the wait above ends as soon as the first
    // is there.
    QTest::qWait(200);
    EXPECT_EQ(analytics.requests.size(), 1);
}

TEST_F(SyncModePopup, ConfirmWithNothingImportedStillStoresAndReports)
{
    // Guards the premise: a file left over from another test would let Confirm start a sync.
    ASSERT_EQ(bridge->state(), common::SyncState::Default);
    UserBitsWidget* popup = open();
    ASSERT_TRUE(popup);
    pick(popup, "TC + Soundroll");
    QTest::mouseClick(popup->view()->confirm_button, Qt::LeftButton);
    EXPECT_EQ(bridge->sync_type(), common::SyncType::TimeCodeAndSoundRoll);
    // The state has not moved, yet the type is stored, the caption follows and the event is sent,
    // so none of these depends on a sync.
    EXPECT_EQ(bridge->state(), common::SyncState::Default);
    QTRY_COMPARE_WITH_TIMEOUT(column->set_user_bits_button->text(), QString("TC + Soundroll"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(analytics.requests.size(), 1, 10000);
    EXPECT_EQ(QUrlQuery(QUrl(analytics.requests[0]).query()).queryItemValue("e_v"), "TimeCodeAndSoundRoll");
}

TEST_F(SyncModePopup, EscapeOrAClickOutsideChangesNothing)
{
    QSignalSpy synced(bridge, &SyncSdkWrapper::sync_succeed);
    UserBitsWidget* popup = open();
    ASSERT_TRUE(popup);
    // A mode other than the current one is picked before each way of closing; otherwise an
    // accidental store would not show.
    pick(popup, "TC + Ubits");
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());

    popup = open();
    ASSERT_TRUE(popup);
    pick(popup, "TC + Soundroll");
    // A popup holds the mouse: a press anywhere else reaches it outside its own rectangle.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(-40, 10));
    EXPECT_FALSE(popup->isVisible());

    // Gives a late caption change or request time to turn up before their absence is checked.
    QTest::qWait(100);
    EXPECT_EQ(bridge->sync_type(), common::SyncType::TimeCode);
    EXPECT_EQ(column->set_user_bits_button->text(), "TC Only");
    EXPECT_EQ(synced.count(), 0);
    EXPECT_TRUE(analytics.requests.isEmpty());
}

TEST_F(SyncModePopup, AReplacedPopupRelabelsNothingAndGoes)
{
    QPointer<UserBitsWidget> first = open();
    ASSERT_TRUE(first);
    // The type changes while the first popup is open, and the direct call then puts a second popup
    // in its place. A caption written by the first one's hiding would now read "TC + Ubits".
    bridge->set_sync_type(common::SyncType::TimeCodeAndUserBits);
    column->set_user_bits();
    QPointer<UserBitsWidget> second = column->user_bits_widget.data();
    ASSERT_NE(first, second);
    // The replaced popup is deleted through the event loop, so the test waits for its QPointer to
    // become null. The old caption after the further wait shows that its going relabelled nothing.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 10000);
    QTest::qWait(100);
    EXPECT_EQ(column->set_user_bits_button->text(), "TC Only");

    // The current popup's hiding relabels, confirmed or not.
    QTest::keyClick(second, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(column->set_user_bits_button->text(), QString("TC + Ubits"), 10000);
}

}  // namespace
}  // namespace tools_test
