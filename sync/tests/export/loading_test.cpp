// The export progress card: its creeping bar, completion and failure, the detail panel and OK.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "common/configuration_manager.h"
#include "common/language_manager.h"
#include "components/button.h"
#include "export/loading.h"
#include "exportWindow.h"
#include "support/grabSupport.h"

namespace {

using export_test::settle;
using export_test::shown_window;

// Every value the bar takes, in order.
struct BarValues {
    // valueChanged fires on a real change, so the starting 0 and repeated values are not recorded.
    // The connection holds this, so the object must stay where it is and outlive the bar's last
    // change.
    explicit BarValues(QProgressBar* bar)
    {
        QObject::connect(bar, &QProgressBar::valueChanged, [this](int v) { values.push_back(v); });
    }
    std::vector<int> values;
};

// Both ends count: climb(1, 3) gives 1, 2, 3, and a start above the end gives an empty list.
std::vector<int> climb(int from, int to)
{
    std::vector<int> out;
    for (int v = from; v <= to; ++v)
        out.push_back(v);
    return out;
}

// The card prints the process-wide sync settings, so they go back to their defaults before and
// after a test.
class LoadingCard : public ::testing::Test {
protected:
    void SetUp() override { ConfigurationManager::instance().sync_settings = common::SyncSettings(); }
    void TearDown() override
    {
        ConfigurationManager::instance().sync_settings = common::SyncSettings();
        settle();
    }
};

TEST_F(LoadingCard, CompletionBeforeTheFirstTickStillClimbsOnePercentATick)
{
    auto window = shown_window();
    auto* card = new LoadingDialog("Velmora XML 1.xml", QString(), "/tmp/Velmora XML 1.xml", window.get());
    BarValues bar(card->progress_bar);
    card->set_is_completed(true);
    card->show();
    QTRY_COMPARE_WITH_TIMEOUT(card->progress_bar->value(), 100, 20000);
    QTest::qWait(100);  // the timer has stopped: nothing moves after 100
    // Comparing the full sequence catches a jump, a step back or a skipped percent, which the end
    // value 100 would hide.
    EXPECT_EQ(bar.values, climb(1, 100));
    EXPECT_EQ(card->progress_label->text(), "100%");
    card->close();
}

TEST_F(LoadingCard, HoldsAt99UntilCompletedThenRunsOnWithoutJumping)
{
    auto window = shown_window();
    auto* card = new LoadingDialog("a.xml", QString(), "/tmp/a.xml", window.get());
    BarValues bar(card->progress_bar);
    card->show();
    QTRY_COMPARE_WITH_TIMEOUT(card->progress_bar->value(), 99, 20000);
    QTest::qWait(200);  // many ticks at 99 change nothing
    EXPECT_EQ(bar.values, climb(1, 99));
    EXPECT_EQ(card->progress_label->text(), "99%");
    EXPECT_FALSE(card->is_completed());

    // set_progress() may move the bar backwards. The climb goes on from there, so after 1 to 99
    // the bar takes 57, then 58 to 100.
    card->set_progress(57);
    // Goes through the Qt property by name. If the property were not declared, setProperty() would
    // merely attach a dynamic one and the bar would stay below 100.
    card->setProperty("is_completed", true);
    QTRY_COMPARE_WITH_TIMEOUT(card->progress_bar->value(), 100, 20000);
    std::vector<int> expected = climb(1, 99);
    expected.push_back(57);
    for (int v : climb(58, 100))
        expected.push_back(v);
    EXPECT_EQ(bar.values, expected);
    card->close();
}

TEST_F(LoadingCard, FailureFreezesTheBarEmptiesThePercentageInEitherLanguage)
{
    auto window = shown_window();
    // English comes last, so the language is back to English when later tests compare texts. The
    // failure title below is the same English text in both rounds.
    for (int language : {LanguageManager::Language::Chinese, LanguageManager::Language::English}) {
        LanguageManager::instance().set_language(language, false);
        auto* card = new LoadingDialog("cut.fcpxml", QString(), "/tmp/cut.fcpxml", window.get());
        card->set_title(I18nMixin::translate("navigation_bar_file_export_xml"));
        card->show();
        QTRY_COMPARE_WITH_TIMEOUT(card->progress_bar->value(), 99, 20000);
        // Finds the icon by its object name, since the card has other labels of the same type.
        auto* icon = card->findChild<QLabel*>("stateIcon");
        // QPixmap has no pixel comparison, so the icons are compared as QImage.
        const QImage hourglass = QPixmap(":/images/homepage_export_waiting_n.png").toImage();
        EXPECT_EQ(icon->pixmap().toImage(), hourglass);
        // The failed signal carries no text, so the reason has to be set before it is emitted.
        card->set_failure_reason("write: No space left on device");
        // Sender and receiver live on this thread, so the card has changed by the time emit
        // returns and can be checked without waiting.
        emit card->failed();
        EXPECT_EQ(card->title(), "Export failed. Please try again.");
        EXPECT_EQ(card->progress_label->text(), "");
        // the failed look: the hourglass gives way to the failure mark
        EXPECT_EQ(icon->pixmap().toImage(), QPixmap(":/images/sync_fail_n.png").toImage());
        EXPECT_NE(icon->pixmap().toImage(), hourglass);
        EXPECT_EQ(card->accessibleDescription(), "write: No space left on device");
        EXPECT_NE(card->detail_text_area->text().indexOf("Failure Reason"), -1);
        EXPECT_NE(card->detail_text_area->text().indexOf("write: No space left on device"), -1);
        QTest::qWait(100);
        EXPECT_EQ(card->progress_bar->value(), 99);
        card->set_is_completed(true);  // completion after a failure moves nothing either
        QTest::qWait(100);
        EXPECT_EQ(card->progress_bar->value(), 99);
        // Screenshots are taken in the English round. The second, with the panel open, must differ
        // from the first, which shows that the click made the panel visible.
        if (language == LanguageManager::Language::English) {
            const QImage shot = velmora_test::grabAndSave(card, "export_card_failed");
            EXPECT_TRUE(velmora_test::hasContent(shot));
            QTest::mouseClick(card->show_detail_button, Qt::LeftButton);
            const QImage open = velmora_test::grabAndSave(card, "export_card_failed_reason");
            EXPECT_TRUE(velmora_test::hasContent(open));
            EXPECT_NE(open, shot);
        }
        card->close();
        settle();
    }
}

TEST_F(LoadingCard, NotificationsChangeNameAndPanelOnlyWhenNew)
{
    auto window = shown_window();
    auto* card = new LoadingDialog("take.aaf", QString(), "/media/out/take.aaf", window.get());
    EXPECT_NE(card->detail_text_area->text().indexOf("/media/out/take.aaf"), -1);
    EXPECT_NE(card->detail_text_area->text().indexOf("Metadata processing: video only"), -1);

    // A marker text: a rebuilt panel would overwrite it, so its survival shows that an unchanged
    // path or name leaves the panel alone.
    card->set_detail("custom");
    emit card->export_path_changed("/media/out/take.aaf");  // the same path: no rebuild
    emit card->file_name_changed("take.aaf");
    EXPECT_EQ(card->detail_text_area->text(), "custom");
    EXPECT_EQ(card->file_name_label->text(), "take.aaf");

    // The options are read afresh when the path changes.
    auto& settings = ConfigurationManager::instance().sync_settings;
    // The card is already built, so these values can reach the panel just by the rebuild that the
    // new path sets off.
    settings.set_name_rule(common::ExportNameRule::AudioNameAppendVideoName);
    settings.set_metadata_rule(common::ExportMetaDataRule::UseVideoForNonEcistentAudio);
    settings.set_add_suffix_enabled(true);
    emit card->file_name_changed("take(2).aaf");
    emit card->export_path_changed("/media/out/take(2).aaf");
    const QString text = card->detail_text_area->text();
    EXPECT_EQ(card->file_name_label->text(), "take(2).aaf");
    // The fragments are looked up one by one, so their order in the panel is not fixed by the
    // test. The three settings changed above show their new values, the other options their
    // defaults.
    for (const char* line : {"Velmora Sync Studio V1.0, ", "Metadata processing: video for non existent audio",
                             "Synchronized clip naming: audio + video", "Add sync-info suffixes: True",
                             "Mute audio timecode: True", "Keep camera audio: False", "Linear Timeline mode: False",
                             "Use File Creation Date to separate footage: TRUE",
                             "MXF Importer: Apple Pro Video Formats MXF Importer", "/media/out/take(2).aaf"})
        EXPECT_NE(text.indexOf(line), -1) << line;
    card->close();
}

TEST_F(LoadingCard, RuleNamesAsShown)
{
    using common::ExportMetaDataRule;
    using common::ExportNameRule;
    EXPECT_EQ(LoadingDialog::_get_name_rule_display(ExportNameRule::VideoName), "video");
    EXPECT_EQ(LoadingDialog::_get_name_rule_display(ExportNameRule::AudioName), "audio");
    EXPECT_EQ(LoadingDialog::_get_name_rule_display(ExportNameRule::VideoNameAppendAudioName), "video + audio");
    EXPECT_EQ(LoadingDialog::_get_name_rule_display(ExportNameRule::AudioNameAppendVideoName), "audio + video");
    EXPECT_EQ(LoadingDialog::_get_metadata_rule_display(ExportMetaDataRule::UseAudioDataOnly), "audio only");
    EXPECT_EQ(LoadingDialog::_get_metadata_rule_display(ExportMetaDataRule::UseAudioButPreserveVideoReel),
              "audio but preserve video reel");
    EXPECT_EQ(LoadingDialog::_get_metadata_rule_display(ExportMetaDataRule::MergeAudioVideo), "merge audio and video");
    EXPECT_EQ(LoadingDialog::_get_metadata_rule_display(ExportMetaDataRule::UseAudioForNonEcistentVideo),
              "audio for non ecistent video");
}

TEST_F(LoadingCard, DetailPanelOpensAboveOkAndOkClosesTheCardThenReportsCompleted)
{
    auto window = shown_window();
    auto* card = new LoadingDialog("Velmora XML 1.xml", QString(), "/Users/me/Downloads/Velmora XML 1.xml",
                                   window.get());
    card->set_title("Export XML");
    card->show();
    // The layout needs a few events before its size hint can serve as the closed height.
    QTest::qWait(50);
    const int closed_height = card->content->sizeHint().height();
    QTest::mouseClick(card->show_detail_button, Qt::LeftButton);
    EXPECT_TRUE(card->show_detail_button->isChecked());
    ASSERT_TRUE(card->detail_text_area->isVisible());
    EXPECT_GT(card->content->sizeHint().height(), closed_height);
    // geometry() is relative to the parent widget, so this comparison holds while panel and button
    // share one parent.
    EXPECT_LT(card->detail_text_area->geometry().bottom(), card->ok_button->geometry().top());

    // A language change leaves the card's fixed texts alone.
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    EXPECT_EQ(card->title(), "Export XML");
    // Put back because the language belongs to the process, and later checks expect English.
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);

    const QImage shot = velmora_test::grabAndSave(card, "export_card_detail_open");
    EXPECT_TRUE(velmora_test::hasContent(shot));

    QTest::mouseClick(card->show_detail_button, Qt::LeftButton);
    EXPECT_FALSE(card->detail_text_area->isVisible());
    // The layout shrinks after the click has returned, so the height is polled until it equals the
    // starting one exactly.
    QTRY_COMPARE_WITH_TIMEOUT(card->content->sizeHint().height(), closed_height, 10000);

    QPointer<LoadingDialog> guard(card);
    QSignalSpy completed(card, &LoadingDialog::completed);
    bool closed_first = false;
    // The slot runs during the emission and notes whether the card was already hidden, an order
    // that QSignalSpy alone cannot show.
    QObject::connect(card, &LoadingDialog::completed, [&] { closed_first = !card->isVisible(); });
    QTest::mouseClick(card->ok_button, Qt::LeftButton);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(closed_first);
    settle();
    // Closing hides the card at once; its deletion waits for the event loop, hence the settle()
    // before this check.
    EXPECT_TRUE(guard.isNull());
}

}  // namespace
