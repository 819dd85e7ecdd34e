// The feedback page's busy overlay when the settings dialog goes under it, before its request
// starts or while the request waits for its reply: no overlay, no registered dialog, no report
// to a page that is gone, and the menu's guarded commands reach their handlers again. The test
// holds each request until it lets it go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "app_menu_bar.h"
#include "common/dialog_manager.h"
#include "components/button.h"
#include "components/info_bar.h"
#include "components/loading.h"
#include "components/message_box.h"
#include "httpsStub.h"
#include "settings/app_settings.h"
#include "settings/feedback.h"
#include "settings/settings_dialog.h"
#include "settingsFixture.h"
#include "update/service_addresses.h"
#include "utils.h"

namespace settings_test {
namespace {

class FeedbackOverlay : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The development form: the packaged one has the page check for updates when it shows,
        // a request of its own to the same stub.
        utils::override_compiled_code(false);
        service_addresses::set_service_base_url_for_tests(stub.url());
        qputenv("VELMORA_CA_FILE", update_test::test_certificates().ca_file.toUtf8());
        stub.set_reply({200, R"({"status": 200, "file_url": "https://files.example/1.png"})"});
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::blue);
        picture = folder.filePath("shot.png");
        image.save(picture);
        DescriptionEditView::set_picture_chooser([this](QWidget*) { return picture; });
        Feedback::set_request_hold([this](std::function<void()> start) { held.push_back(std::move(start)); });
    }
    void TearDown() override
    {
        Feedback::set_request_hold({});
        utils::override_compiled_code(std::nullopt);
        DescriptionEditView::set_picture_chooser({});
        service_addresses::set_service_base_url_for_tests(QUrl());
        qunsetenv("VELMORA_CA_FILE");
        SettingsTest::TearDown();
    }

    template <typename Overlay>
    QList<Overlay*> shown() const
    {
        QList<Overlay*> overlays;
        for (Overlay* overlay : window->findChildren<Overlay*>()) {
            if (overlay->isVisible())
                overlays << overlay;
        }
        return overlays;
    }

    enum Action { Submit, AddPicture };

    // Fills the form and starts the action; its request is held.
    static void start(SettingsDialog* dialog, Action action)
    {
        auto* page = dialog->findChild<Feedback*>();
        ASSERT_NE(page, nullptr);
        page->_email_edit->setText("someone@example.com");
        page->_edit->edit()->setPlainText("it broke");
        QTest::mouseClick(action == Submit ? page->_submit_button : page->_edit->_add_button, Qt::LeftButton);
    }

    void expect_nothing_left_and_the_menu_free()
    {
        EXPECT_EQ(SettingDialogManager::instance()->dialog(), nullptr);
        EXPECT_TRUE(shown<components::LoadingDialog>().isEmpty());
        EXPECT_TRUE(shown<MessageBox>().isEmpty()) << "a page that went got a report";
        EXPECT_FALSE(DialogManager::instance().has_dialog_show());

        // The Edit menu's guarded commands work again.
        QObject context;
        int new_groups = 0;
        AppMenuBar::instance()->add_event(AppMenuBar::NewGroup, &context, [&] { ++new_groups; });
        AppMenuBar::instance()->add_event(AppMenuBar::SyncSettings, &context,
                                          [&] { SettingDialogManager::instance()->show_dialog(window.get()); });
        AppMenuBar::instance()->_triggered(AppMenuBar::NewGroup);
        EXPECT_EQ(new_groups, 1);
        EXPECT_TRUE(while_open([&] { AppMenuBar::instance()->_triggered(AppMenuBar::SyncSettings); },
                               [](SettingsDialog*) {}))
            << "Sync Settings did not open";
    }

    update_test::HttpsStub stub;
    QTemporaryDir folder;
    QString picture;
    std::vector<std::function<void()>> held;
};

TEST_F(FeedbackOverlay, TheDialogGoingBeforeTheRequestStartsClosesTheOverlayAndSendsNothing)
{
    for (const Action action : {Submit, AddPicture}) {
        SCOPED_TRACE(action == Submit ? "submit" : "add a picture");
        held.clear();
        bool overlay_was_up = false;
        bool escape_ignored = false;
        const bool opened = while_open([&] { SettingDialogManager::instance()->show_feedback(window.get()); },
                                       [&](SettingsDialog* dialog) {
            start(dialog, action);
            overlay_was_up = shown<components::LoadingDialog>().size() == 1 && held.size() == 1;
            // The busy overlay holds the keyboard and has no Cancel: Escape changes nothing.
            QWidget* focus = window->focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, Qt::Key_Escape);
            escape_ignored = SettingDialogManager::instance()->dialog() == dialog &&
                             shown<components::LoadingDialog>().size() == 1;
            dialog->close();
        });
        ASSERT_TRUE(opened);
        EXPECT_TRUE(overlay_was_up);
        EXPECT_TRUE(escape_ignored);
        ASSERT_EQ(held.size(), 1u);
        held.front()();  // the start comes after its page has gone
        QCoreApplication::processEvents();
        EXPECT_TRUE(stub.requests().isEmpty());
        expect_nothing_left_and_the_menu_free();
    }
}

// A port on loopback where nothing listens: a request there fails at once, with no reply.
QUrl refusing_address()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("https://127.0.0.1:%1/api/").arg(port));
}

TEST_F(FeedbackOverlay, TheDialogGoingWhileTheRequestWaitsClosesTheOverlayAndReportsNothing)
{
    // Whatever comes of the request once its page has gone: a reply, or no connection at all.
    const struct {
        const char* name;
        bool refused;
    } outcomes[] = {{"a 200 reply", false}, {"connection refused", true}};
    for (const auto& outcome : outcomes) {
        for (const Action action : {Submit, AddPicture}) {
            SCOPED_TRACE(std::string(outcome.name) + (action == Submit ? ", submit" : ", add a picture"));
            held.clear();
            service_addresses::set_service_base_url_for_tests(outcome.refused ? refusing_address() : stub.url());
            const qsizetype requests_before = stub.requests().size();
            const QPointer<Toast> toast_before = ToastManager::instance()->info_bar;
            LogCapture log;
            bool overlay_was_up = false;
            bool toast_shown = false;
            const bool opened = while_open([&] { SettingDialogManager::instance()->show_feedback(window.get()); },
                                           [&](SettingsDialog* dialog) {
                start(dialog, action);
                ASSERT_EQ(held.size(), 1u);
                overlay_was_up = shown<components::LoadingDialog>().size() == 1;
                // Queued before the request exists, so the request's wait for its reply runs it
                // before any reply or refusal can arrive: the dialog and its page are gone while
                // the request is out.
                QMetaObject::invokeMethod(qApp, [gone = QPointer<SettingsDialog>(dialog)] { delete gone.data(); },
                                          Qt::QueuedConnection);
                held.front()();
                toast_shown = ToastManager::instance()->info_bar != toast_before || !shown<Toast>().isEmpty();
            });
            ASSERT_TRUE(opened);
            EXPECT_TRUE(overlay_was_up);
            EXPECT_FALSE(toast_shown) << "a page that went had its failure shown";
            if (outcome.refused) {
                EXPECT_EQ(stub.requests().size(), requests_before);
                const QString failure = action == Submit ? "feedback submit exception, " : "upload image exception, ";
                EXPECT_EQ(log.lines().filter(failure).size(), 1) << log.lines().join('\n').toStdString();
            } else {
                EXPECT_EQ(stub.requests().size(), requests_before + 1) << "the request did not go";
            }
            expect_nothing_left_and_the_menu_free();
        }
    }
}

}  // namespace
}  // namespace settings_test
