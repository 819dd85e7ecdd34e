/*
 * Takes the updating dialog through its running, succeeded and failed states and checks its texts,
 * colours and visible buttons. The first test calls the dialog's handlers directly and needs no
 * download; the others call _update, which starts a worker that fetches the package from a local
 * HTTPS stub. The dialog is a child of the test window but can go away by itself, so the fixture
 * holds it in a QPointer that turns null when that happens.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "common/language_manager.h"
#include "httpsStub.h"
#include "packageFixtures.h"
#include "support/grabSupport.h"
#include "update/update_thread.h"
#include "update/updating_dialog.h"

namespace update_test {
namespace {

QColor text_colour(QWidget* widget) { return widget->palette().color(widget->foregroundRole()); }

class UpdatingDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        qputenv("VELMORA_CA_FILE", test_certificates().ca_file.toUtf8());
        window.resize(1000, 700);
        window.show();
    }
    void TearDown() override
    {
        // Deleting null does nothing, which covers a dialog that cancelling has already removed.
        // Left to the window, a remaining dialog would outlive the stub, since members are
        // destroyed in reverse order of declaration.
        delete dialog.data();
        qunsetenv("VELMORA_CA_FILE");
    }

    // Only shows the dialog; a test that wants the download calls _update itself. The default
    // checksum fits none of the content served here, so a download made with it ends in failure.
    UpdatingDialog* open_dialog(const QString& checksum = QStringLiteral("0123456789abcdef0123456789abcdef"))
    {
        dialog = new UpdatingDialog(common::UpdateInformation("1.9.19", stub.url("/pkg.zip").toString(), checksum),
                                    &window);
        dialog->show();
        return dialog;
    }

    // isVisible is also false when a parent is hidden, so this holds only while the dialog itself
    // is on screen.
    bool failed_shown() const { return dialog->retry_button->isVisible() && dialog->cancel_button->isVisible(); }

    QWidget window;
    HttpsStub stub;
    QPointer<UpdatingDialog> dialog;
};

TEST_F(UpdatingDialogTest, ShowsProgressThenSuccessWithReopenAlone)
{
    open_dialog();
    EXPECT_EQ(dialog->findChild<QLabel*>("version")->text(), "Version\uff1a 1.9");
    EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "Velmora TC Sync Update");
    EXPECT_EQ(dialog->_progress_label->text(), "Updating 0%");
    EXPECT_FALSE(dialog->_restart_button->isVisible() || dialog->cancel_button->isVisible() ||
                 dialog->retry_button->isVisible());
    // The label takes its percentage from the first argument; the size text in the second does not
    // appear in it.
    dialog->_on_progress_changed(37, "downloaded 1.50M total 80.00M");
    EXPECT_EQ(dialog->_progress->value(), 37);
    EXPECT_EQ(dialog->_progress_label->text(), "Updating 37%");
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(&window, "updating_dialog_running")));

    // Success must fill the bar by itself: it stood at 37 and no further progress is reported
    // before this call.
    dialog->_completed(true, QString());
    EXPECT_EQ(dialog->_progress_label->text(), "Update succeed!");
    EXPECT_EQ(dialog->_progress->value(), 100);
    EXPECT_TRUE(dialog->_restart_button->isVisible());
    EXPECT_FALSE(dialog->cancel_button->isVisible() || dialog->retry_button->isVisible());
    EXPECT_EQ(text_colour(dialog->_progress_label), QColor(255, 191, 0));
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(&window, "updating_dialog_succeeded")));
}

// A package whose digest does not match fails; Retry asks the server again.
TEST_F(UpdatingDialogTest, AFailedDownloadTurnsRedAndRetryDownloadsAgain)
{
    stub.set_reply({200, "not the package"});
    // The capture has to exist before the update starts, or early log lines would be missed.
    AppLogCapture log;
    open_dialog()->_update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed_shown(); }, 20000));
    EXPECT_EQ(dialog->_progress_label->text(), "Update failed!: failed to download");
    EXPECT_EQ(dialog->_progress_label->property("style").toString(), "error");
    EXPECT_EQ(text_colour(dialog->_progress_label), QColor(254, 72, 67));
    EXPECT_FALSE(dialog->_restart_button->isVisible());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("info update completed, result False message failed to download")));
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(&window, "updating_dialog_failed")));
    EXPECT_EQ(stub.requests().size(), 1);

    QTest::mouseClick(dialog->retry_button, Qt::LeftButton);
    // These checks run with no wait after the click, so the click handler itself must reset the
    // style and hide the buttons. The wait below depends on that: with the buttons still visible,
    // failed_shown() would be true at once for the old failure.
    EXPECT_EQ(dialog->_progress_label->property("style").toString(), "");
    EXPECT_EQ(text_colour(dialog->_progress_label), QColor(255, 191, 0));
    EXPECT_FALSE(dialog->retry_button->isVisible() || dialog->cancel_button->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed_shown(); }, 20000));
    EXPECT_EQ(stub.requests().size(), 2);

    QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
    // The dialog's deletion may need the event loop, so the test waits for the QPointer to turn
    // null instead of checking directly.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 20000));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("info update dialog retry")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("info update dialog cancel")));
}

// While the download stalls, Escape changes nothing; a dialog that goes anyway gets no report,
// and its worker ends by itself.
TEST_F(UpdatingDialogTest, EscapeWaitsForTheWorkerAndAGoneDialogGetsNoReport)
{
    const QByteArray package(200000, 'p');
    HttpsStub::Reply stalled{200, package};
    stalled.stall_after = 1000;
    stalled.stall_ms = 1500;
    stub.set_reply(stalled);
    // The checksum is computed from the served package, so the digest gives no reason for the
    // download to fail.
    open_dialog(QString::fromLatin1(md5_hex(package)))->_update();
    // Either sign will do: progress above zero or a recorded request shows that the worker has
    // reached the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->_progress->value() > 0 || stub.requests().size() == 1; }, 10000));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // A close or deferred deletion set off by Escape would happen in the event loop, so it gets
    // time to run before the dialog is checked.
    QTest::qWait(50);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());

    // The worker is reached through the dialog, so its pointer is taken before the dialog is
    // deleted. It turns null only when the thread object is destroyed, which makes the final wait
    // proof that the worker was cleaned up without the dialog.
    QPointer<UpdateThread> worker = dialog->thread;
    ASSERT_FALSE(worker.isNull());
    delete dialog.data();
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 20000));
}

}  // namespace
}  // namespace update_test
