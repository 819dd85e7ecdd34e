// The feedback page's busy overlay when the settings dialog goes under it: Escape while the
// overlay waits for its request to start leaves no overlay, no registered dialog, and the
// menu's guarded commands reach their handlers again.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app_menu_bar.h"
#include "common/dialog_manager.h"
#include "components/button.h"
#include "components/loading.h"
#include "httpsStub.h"
#include "settings/app_settings.h"
#include "settings/feedback.h"
#include "settings/settings_dialog.h"
#include "settingsFixture.h"
#include "update/service_addresses.h"

namespace settings_test {
namespace {

class FeedbackOverlay : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        service_addresses::set_service_base_url_for_tests(stub.url());
        qputenv("VELMORA_CA_FILE", update_test::test_certificates().ca_file.toUtf8());
        stub.set_reply({200, R"({"status": 200, "file_url": "https://files.example/1.png"})"});
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::blue);
        picture = folder.filePath("shot.png");
        image.save(picture);
        DescriptionEditView::set_picture_chooser([this](QWidget*) { return picture; });
    }
    void TearDown() override
    {
        DescriptionEditView::set_picture_chooser({});
        service_addresses::set_service_base_url_for_tests(QUrl());
        qunsetenv("VELMORA_CA_FILE");
        SettingsTest::TearDown();
    }

    QList<components::LoadingDialog*> shown_overlays() const
    {
        QList<components::LoadingDialog*> shown;
        for (components::LoadingDialog* overlay : window->findChildren<components::LoadingDialog*>()) {
            if (overlay->isVisible())
                shown << overlay;
        }
        return shown;
    }

    update_test::HttpsStub stub;
    QTemporaryDir folder;
    QString picture;
};

TEST_F(FeedbackOverlay, EscapeWhileTheOverlayWaitsClosesItAndFreesTheMenu)
{
    enum Action { Submit, AddPicture };
    for (const Action action : {Submit, AddPicture}) {
        SCOPED_TRACE(action == Submit ? "submit" : "add a picture");
        bool overlay_was_up = false;
        bool escape_sent = false;
        const bool shown = while_open([&] { SettingDialogManager::instance()->show_feedback(window.get()); },
                                      [&](SettingsDialog* dialog) {
            auto* page = dialog->findChild<Feedback*>();
            ASSERT_NE(page, nullptr);
            page->_email_edit->setText("someone@example.com");
            page->_edit->edit()->setPlainText("it broke");
            if (action == Submit)
                QTest::mouseClick(page->_submit_button, Qt::LeftButton);
            else
                QTest::mouseClick(page->_edit->_add_button, Qt::LeftButton);
            overlay_was_up = shown_overlays().size() == 1 && DialogManager::instance().has_dialog_show();
            // Escape before the event loop turns again: the overlay's request timer cannot have
            // fired yet, however slow the machine (a timed Escape could come after it).
            escape_sent = stub.requests().isEmpty();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        ASSERT_TRUE(shown);
        EXPECT_TRUE(overlay_was_up);
        EXPECT_TRUE(escape_sent) << "the request went before Escape";
        EXPECT_EQ(SettingDialogManager::instance()->dialog(), nullptr);
        EXPECT_TRUE(shown_overlays().isEmpty());
        EXPECT_FALSE(DialogManager::instance().has_dialog_show());

        // Past the moment the request would have started: nothing was sent, nothing came back.
        QTest::qWait(400);
        EXPECT_TRUE(stub.requests().isEmpty());
        EXPECT_TRUE(shown_overlays().isEmpty());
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
}

}  // namespace
}  // namespace settings_test
