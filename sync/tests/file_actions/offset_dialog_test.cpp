// The Set Offset dialog on the real engine.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "avlist/av_item_mixin.h"
#include "avlist/offset.h"
#include "avlistFixture.h"
#include "common/language_manager.h"
#include "components/combo_box.h"
#include "export/models.h"
#include "support/grabSupport.h"

namespace {

// A selected row as the dialog sees it: path, record and last option.
struct Item : AVItemMixin {
    // The record is looked up by path, so the file has to be imported before an Item is built for
    // it; SetUp waits for that.
    explicit Item(const QString& path)
    {
        filepath = path;
        media_info = sdk()->media_info(path);
    }
    QWidget* item_widget() override { return nullptr; }
};

// Imports three clips and shows a parent window for the dialogs. The helpers press buttons by
// their text and retype fields by keyboard, so the tests take the same way through the dialog as a
// user.
class OffsetDialogTest : public avlist_test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Buttons and labels are looked up by their English text, so the language is fixed before
        // a dialog is built.
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        const auto& media = bridge_test::media();
        import_and_wait(*sdk(), {media.mov, media.mov_later, media.ntsc_mov});
        window.resize(900, 700);
        window.show();
    }
    // ADD_FAILURE records the miss but does not end the test, hence the null return. Callers click
    // the result at once, so the text must match a button exactly, case included.
    QPushButton* button(OffsetDialog& dialog, const QString& text)
    {
        for (auto* b : dialog.findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // Reads the option stored with the current row, not the text the combo box displays.
    static QString rate_label(OffsetDialog& dialog)
    {
        return dialog.frame_rate_box->current_data().value<FrameRateOption>().label();
    }
    static void retype(QAbstractSpinBox* box, const QString& text)
    {
        box->findChild<QLineEdit*>()->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }
    QWidget window;
};

}  // namespace

TEST_F(OffsetDialogTest, OneFrameReachesEveryFileAndReopensOnFrames)
{
    const auto& media = bridge_test::media();
    Item first(media.mov), second(media.mov_later);
    // The window is the parent, so Qt deletes the dialog with it at the latest.
    auto* dialog = new OffsetDialog({&first, &second}, &window);
    EXPECT_EQ(rate_label(*dialog), "25 FPS");
    // Seconds is the unit a new dialog starts with. Its ticked checkbox is disabled, so a click
    // cannot untick it and leave no unit chosen.
    EXPECT_TRUE(dialog->seconds_checkbox->isChecked());
    EXPECT_FALSE(dialog->seconds_checkbox->isEnabled());
    dialog->show();
    QTest::mouseClick(dialog->frames_checkbox, Qt::LeftButton);
    EXPECT_TRUE(dialog->frames_box->isEnabled());
    EXPECT_FALSE(dialog->seconds_box->isEnabled());
    // One frame at 25 fps is 1 / 25 = 0.04 s; the other two boxes follow while they are not the
    // chosen unit.
    retype(dialog->frames_box, "1");
    EXPECT_EQ(dialog->seconds_box->text(), "0.04");
    EXPECT_EQ(dialog->timecode_box->text(), "00:00:00:01");
    velmora_test::grabAndSave(&window, "set_offset_dialog");

    // A spy counts from its construction on, so both are set up before the click: one for the
    // dialog's own report, one for the engine's.
    QSignalSpy reported(dialog, &OffsetDialog::offset_changed);
    QSignalSpy bridge_reported(sdk(), &SyncSdkWrapper::offset_changed);
    button(*dialog, "Set")->click();
    // ASSERT rather than EXPECT, because first() on an empty list is not allowed.
    ASSERT_EQ(reported.count(), 1);
    EXPECT_EQ(reported.first().at(0).toStringList(), (QStringList{media.mov, media.mov_later}));
    const auto option = reported.first().at(1).value<OffsetOption>();
    // The option carries milliseconds together with the unit they were entered in: 0.04 s becomes
    // 40, marked as Frames.
    EXPECT_EQ(option, (OffsetOption{40, OffsetType::Frames}));
    ASSERT_EQ(bridge_reported.count(), 1);
    EXPECT_EQ(bridge_reported.first().at(1).toLongLong(), 40);
    EXPECT_EQ(sdk()->media_info(media.mov)->offsetTime, 40);
    EXPECT_EQ(sdk()->media_info(media.mov_later)->offsetTime, 40);

    // The test hands the reported option back to the row itself. The next dialog opens from it on
    // the frames unit: 40 ms * 25 fps = 1 frame.
    first.offset_option = option;
    OffsetDialog reopened({&first}, &window);
    EXPECT_TRUE(reopened.frames_checkbox->isChecked());
    EXPECT_EQ(reopened.frames_box->value(), 1);
    EXPECT_EQ(reopened.seconds_box->value(), 0.04);
}

TEST_F(OffsetDialogTest, SecondsRoundToTheNearestMillisecondAndRemoveCancel)
{
    const auto& media = bridge_test::media();
    Item item(media.mov);
    // 2.01 * 1000 is slightly less than 2010 in binary floating point, so cutting off the fraction
    // would send 2009. Rounding to the nearest gives 2010, and works for negative values too.
    for (const auto& [typed, ms] : std::vector<std::pair<QString, qint64>>{{"2.01", 2010}, {"4.02", 4020},
                                                                            {"-2.03", -2030}}) {
        auto* dialog = new OffsetDialog({&item}, &window);
        dialog->show();
        retype(dialog->seconds_box, typed);
        QSignalSpy reported(dialog, &OffsetDialog::offset_changed);
        button(*dialog, "Set")->click();
        ASSERT_EQ(reported.count(), 1) << typed.toStdString();
        EXPECT_EQ(reported.first().at(1).value<OffsetOption>(), (OffsetOption{ms, OffsetType::Seconds}));
        EXPECT_EQ(sdk()->media_info(media.mov)->offsetTime, ms);
    }

    auto* removing = new OffsetDialog({&item}, &window);
    removing->show();
    // The typed 3.00 has to be ignored: Remove Current reports 0 ms, not 3000, and keeps the unit.
    retype(removing->seconds_box, "3.00");
    QSignalSpy removed(removing, &OffsetDialog::offset_changed);
    button(*removing, "Remove Current")->click();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(1).value<OffsetOption>(), (OffsetOption{0, OffsetType::Seconds}));
    EXPECT_EQ(sdk()->media_info(media.mov)->offsetTime, 0);

    // Cancel with a changed field must reach neither the dialog's listeners nor the engine.
    auto* cancelling = new OffsetDialog({&item}, &window);
    cancelling->show();
    retype(cancelling->seconds_box, "5.00");
    QSignalSpy cancelled(cancelling, &OffsetDialog::offset_changed);
    QSignalSpy bridge_reported(sdk(), &SyncSdkWrapper::offset_changed);
    button(*cancelling, "Cancel")->click();
    EXPECT_TRUE(cancelled.isEmpty());
    EXPECT_TRUE(bridge_reported.isEmpty());
}

// While an export is being written the engine refuses the offset: the file keeps its offset,
// and neither Set nor Remove Current is remembered for the next dialog.
TEST_F(OffsetDialogTest, AnOffsetRefusedDuringAnExportIsNotRemembered)
{
    const auto& media = bridge_test::media();
    Item item(media.mov);
    // Taken from the engine instead of assumed to be 0, so the check means unchanged whatever the
    // offset was.
    const qint64 before = sdk()->media_info(media.mov)->offsetTime;
    // Held until the reset at the end, so both button presses meet a busy engine.
    auto export_running = sdk()->hold_for_export();  // as a started export job holds it
    for (const char* press : {"Set", "Remove Current"}) {
        SCOPED_TRACE(press);
        auto* dialog = new OffsetDialog({&item}, &window);
        dialog->show();
        retype(dialog->seconds_box, "2.00");
        QSignalSpy reported(dialog, &OffsetDialog::offset_changed);
        QSignalSpy busy(sdk(), &SyncSdkWrapper::engine_busy);
        button(*dialog, press)->click();
        // The refusal is announced once per press through engine_busy, while the dialog's own
        // signal stays silent; that silence keeps a caller from storing the option.
        EXPECT_EQ(busy.count(), 1);
        EXPECT_TRUE(reported.isEmpty());
        EXPECT_EQ(sdk()->media_info(media.mov)->offsetTime, before);
    }
    export_running.reset();
}

TEST_F(OffsetDialogTest, UnsendableValuesAreMarkedNotSent)
{
    const auto& media = bridge_test::media();
    Item item(media.mov);
    // This dialog lives on the stack and is destroyed before its parent, the fixture's window,
    // which then no longer counts it among its children.
    OffsetDialog dialog({&item}, &window);
    dialog.show();
    QSignalSpy bridge_reported(sdk(), &SyncSdkWrapper::offset_changed);

    // Text that is no timecode would read as 0, a removal: nothing is sent.
    QTest::mouseClick(dialog.timecode_checkbox, Qt::LeftButton);
    // Frame 25 does not exist at 25 fps, where frames run from 0 to 24.
    retype(dialog.timecode_box, "00:00:01:25");
    button(dialog, "Set")->click();
    EXPECT_TRUE(bridge_reported.isEmpty());
    // An unset property converts to false, so this holds only once the dialog has marked the
    // field.
    EXPECT_TRUE(dialog.timecode_box->property("invalid").toBool());
    EXPECT_TRUE(dialog.isVisible());

    // Beyond the signed 32-bit millisecond range: refused, never wrapped.
    QTest::mouseClick(dialog.seconds_checkbox, Qt::LeftButton);
    // 2147484 s are 2147484000 ms, just above the limit of 2147483647. Wrapped to 32 bits they
    // would turn into -2147483296, a large offset in the wrong direction.
    retype(dialog.seconds_box, "2147484");
    button(dialog, "Set")->click();
    EXPECT_TRUE(bridge_reported.isEmpty());
    EXPECT_TRUE(dialog.seconds_box->property("invalid").toBool());

    // A typed zero timecode still sets 0.
    QTest::mouseClick(dialog.timecode_checkbox, Qt::LeftButton);
    retype(dialog.timecode_box, "00:00:00:00");
    button(dialog, "Set")->click();
    // The spy has watched since the start of the test, so a count of one also shows that the two
    // refused values sent nothing.
    ASSERT_EQ(bridge_reported.count(), 1);
    EXPECT_EQ(bridge_reported.first().at(1).toLongLong(), 0);
    EXPECT_EQ(bridge_reported.first().at(2).toInt(), OffsetType::Timecode);
}

TEST_F(OffsetDialogTest, RatesFollowTheFirstFileAndTheChosenRow)
{
    const auto& media = bridge_test::media();
    Item ntsc(media.ntsc_mov), pal(media.mov);
    OffsetDialog dialog({&ntsc, &pal}, &window);
    // The row reads as not set, yet offset_fps() still supplies the first file's own rate, 24000 /
    // 1001 or about 23.976. The second file's 25 fps plays no part.
    EXPECT_EQ(rate_label(dialog), "framerate not set");
    EXPECT_NEAR(dialog.offset_fps(), 24000.0 / 1001, 1e-3);
    EXPECT_EQ(dialog.findChild<QLabel*>("subtitle")->text(), "2 File(s) selected");

    // Choosing 24 FPS with 2.00 s entered keeps the seconds and recomputes the frames.
    dialog.seconds_box->setValue(2.0);
    EXPECT_EQ(dialog.frames_box->value(), 48);
    // The seconds stay as the fixed quantity when the rate changes, and the frames are worked out
    // again: 2.0 * 25 = 50.
    dialog.frame_rate_box->set_current_index(3);  // 25 FPS
    EXPECT_EQ(dialog.seconds_box->value(), 2.0);
    EXPECT_EQ(dialog.frames_box->value(), 50);
    // Ties go to the even frame: 0.02 * 25 = 0.5 gives 0, and 0.06 * 25 = 1.5 gives 2.
    dialog.seconds_box->setValue(0.02);
    EXPECT_EQ(dialog.frames_box->value(), 0);
    dialog.seconds_box->setValue(0.06);
    EXPECT_EQ(dialog.frames_box->value(), 2);
    // About -53.7 billion frames at 25 fps, so the frame count stops at its lower bound instead of
    // overflowing.
    dialog.seconds_box->setValue(-2147483647.0);
    EXPECT_EQ(dialog.frames_box->value(), -2147483647);
}
