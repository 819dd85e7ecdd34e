/*
 * Works the Read Audio TC dialog from opening to closing and checks the signal it causes, the
 * timecode stored on the bridge and the log lines. The media are built once, with a generated LTC
 * signal in a known channel, and the expected timecode is read from the same samples by libltc.
 * The dialog blocks its caller, so each test passes its steps to run(), which carries them out
 * from a timer while the dialog is open. The last rate and offset live in static members of the
 * dialog, so the fixture zeroes them before each test.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "app_log.h"
#include "bridgeFixture.h"
#include "common/language_manager.h"
#include "components/button.h"
#include "components/combo_box.h"
#include "components/label.h"
#include "export/models.h"
#include "ltc/ltcSignal.h"
#include "read_audio_tc/read_audio_tc.h"
#include "support/grabSupport.h"
#include "toolsSupport.h"
#include "support/messageCapture.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using keelwork_test::ffmpeg;

struct Media {
    QString wav;  // stereo 48 kHz: a tone, then LTC at 25 fps from 01:00:00:00
    QString mov;  // four audio streams: that stereo pair, two mono, one of eight channels
    // The samples written to the second channel of the wav, kept so that libltc_start() can decode
    // them without reading a file.
    std::vector<std::int16_t> ltc;
};

// Built at the first call and shared afterwards. A failing ffmpeg run is reported in the test that
// made that first call.
const Media& ltc_media()
{
    static keelwork_test::TempDir folder;  // the media outlive every test
    static keelwork_test::TempDir* const dir = &folder;
    static const Media m = [] {
        Media made;
        ltc_signal::Spec spec;
        spec.start = {1, 0, 0, 0};
        // 50 frames at 25 fps last 2 seconds, the same length as the video and the sine given to
        // ffmpeg below.
        spec.frameCount = 50;
        const auto signal = ltc_signal::make(spec);
        made.ltc = ltc_signal::toInt16(signal.samples);
        // The tone's length is taken from the LTC's own sample count, so both channels of the wav
        // end together.
        const auto tone = ltc_signal::toInt16(ltc_signal::tone(48000, double(signal.samples.size()) / 48000));
        ltc_signal::writeWav(*dir / "R001_rec.wav", {tone, made.ltc}, 48000);
        made.wav = QString::fromStdString((*dir / "R001_rec.wav").string());
        // Input 0 is the picture, 1 the wav and 2 the sine. The wav becomes the first audio stream
        // and the sine is mapped three times after it, with -ac:a:3 widening the last of these,
        // counted from zero, to eight channels. 16-bit PCM keeps the LTC samples free of lossy
        // compression.
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=2", "-i", made.wav.toStdString(), "-f",
                            "lavfi", "-i", "sine=r=48000:d=2", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map",
                            "2:a", "-map", "2:a", "-ac:a:3", "8", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest",
                            "-timecode", "01:00:00:00", (*dir / "C001_four.mov").string()}));
        made.mov = QString::fromStdString((*dir / "C001_four.mov").string());
        return made;
    }();
    return m;
}

// The timecode libltc reads at the first sample of the LTC channel, plus extra frames at 25 fps.
std::string libltc_start(int extra_frames)
{
    const std::string start = ltc_signal::libltcStartTimecode(ltc_media().ltc, 48000, 25, extra_frames);
    if (start.empty())
        ADD_FAILURE() << "libltc finds no LTC";
    return start;
}

// Reads the texts from the model, so the list does not have to be dropped down.
QStringList rows(CustomComboBox* box)
{
    QStringList texts;
    auto* model = box->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        texts << model->data(model->index(row, 0)).toString();
    }
    return texts;
}

class ReadAudioTc : public bridge_test::BridgeTest {
protected:
    void SetUp() override
    {
        allow_platform_warnings();
        BridgeTest::SetUp();
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        // Without this, a rate or offset confirmed in one test would be preselected in the next
        // one.
        ReadAudioTCDialog::last_frame_rate_index = 0;
        ReadAudioTCDialog::last_offset = 0;
        bridge = SyncSdkWrapper::instance();
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        QStringList paths;
        for (const auto& entry : bridge->media_infos()) {
            paths << entry.first;
        }
        if (!paths.isEmpty()) {
            bridge->remove_files(paths);
        }
        BridgeTest::TearDown();
    }

    // Runs show_dialog and hands the open dialog to act, which ends it.
    void run(const MediaInfoList& files, const std::function<void(ReadAudioTCDialog*)>& act)
    {
        // Stays false when the dialog is not found or does not become visible, because the checks
        // in the callback leave only the callback. The expectation after show_dialog() then
        // reports that act did not run.
        bool acted = false;
        // Queued before show_dialog(), which returns only when the dialog has ended. An act that
        // leaves the dialog open would therefore hang the test.
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = window.findChild<ReadAudioTCDialog*>();
            ASSERT_TRUE(dialog);
            QTRY_VERIFY(dialog->isVisible());
            acted = true;
            act(dialog);
        });
        ReadAudioTCDialog::show_dialog(files, &window);
        EXPECT_TRUE(acted);
        // Carries out a pending deleteLater, so the check below can demand that no dialog is left
        // for the next run() to find.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChild<ReadAudioTCDialog*>(), nullptr);
    }

    SyncSdkWrapper* bridge = nullptr;
    QWidget window;
};

TEST_F(ReadAudioTc, ReadsTheChosenTrackAndChannelOfEveryFileAndRemembersRateAndOffset)
{
    import_and_wait(*bridge, {ltc_media().wav, ltc_media().mov});
    // The order matters: the signal is expected to list the paths in the same order.
    const MediaInfoList files = {bridge->media_info(ltc_media().wav), bridge->media_info(ltc_media().mov)};
    QSignalSpy read(bridge, &SyncSdkWrapper::read_audio_tc_succeed);

    run(files, [&](ReadAudioTCDialog* dialog) {
        EXPECT_EQ(dialog->title_label->text(), "Identify A-TC");
        EXPECT_EQ(dialog->file_count_label->text(), "2 File(s) selected");
        // The lists cover the largest file of the selection: the mov has four audio streams
        // against the wav's one, and its last stream has eight channels.
        EXPECT_EQ(rows(dialog->track_combo_box()), (QStringList{"Auto", "Track 1", "Track 2", "Track 3", "Track 4"}));
        QStringList channels{"Auto"};
        for (int i = 1; i <= 8; ++i) {
            channels << QStringLiteral("Channel %1").arg(i);
        }
        EXPECT_EQ(rows(dialog->channel_combo_box()), channels);
        EXPECT_EQ(dialog->frame_rate_combo_box()->text(), "Auto");
        EXPECT_EQ(dialog->offset_spin_box()->text(), "0 Frames");
        EXPECT_EQ(dialog->export_button->text(), "Read  Timecode");
        EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(dialog->content, "read_audio_tc_dialog")));

        // Row 0 is "Auto" in each list, so track 1 and channel 2 are rows 1 and 2. Channel 2 is
        // the one with the LTC, since the wav has the tone first. Row 3 of the rates is 25 FPS, as
        // checked below.
        dialog->frame_rate_combo_box()->set_current_index(3);
        dialog->track_combo_box()->set_current_index(1);
        dialog->channel_combo_box()->set_current_index(2);
        // Twelve steps from 0 shift the result by 12 frames. That is less than a second at 25 fps,
        // so 01:00:00:00 becomes 01:00:00:12 with no carry.
        for (int i = 0; i < 12; ++i) {
            dialog->offset_spin_box()->stepUp();
        }
        EXPECT_EQ(dialog->frame_rate_combo_box()->text(), "25 FPS");
        QTest::mouseClick(dialog->export_button, Qt::LeftButton);
    });
    ASSERT_EQ(read.count(), 1);
    EXPECT_EQ(read[0][0].toStringList(), (QStringList{ltc_media().wav, ltc_media().mov}));
    EXPECT_EQ(bridge->media_info(ltc_media().wav)->timeCode.audioTC, libltc_start(12));
    // Pins the reference value itself, so the comparison above cannot pass on two equal but wrong
    // or empty strings.
    EXPECT_EQ(libltc_start(12), "01:00:00:12");

    // Reopened: the rate and offset come back, also after a cancelled change; track and channel
    // start at Auto again.
    for (int round = 0; round < 2; ++round) {
        run(files, [&](ReadAudioTCDialog* dialog) {
            EXPECT_EQ(dialog->frame_rate_combo_box()->text(), "25 FPS");
            EXPECT_EQ(dialog->offset_spin_box()->text(), "12 Frames");
            EXPECT_EQ(dialog->track_combo_box()->current_index(), 0);
            dialog->frame_rate_combo_box()->set_current_index(5);
            dialog->offset_spin_box()->stepDown();
            QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
        });
    }
    EXPECT_EQ(read.count(), 1);
}

TEST_F(ReadAudioTc, ZeroFilesStillConfirmWithAnEmptyListAndLogTheThreeLines)
{
    QSignalSpy read(bridge, &SyncSdkWrapper::read_audio_tc_succeed);
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    // Level and message only, with no time or thread, so that the whole output can be compared as
    // one string.
    sink->set_pattern("%l %v");
    // The sink writes into the local stream and hangs on the logger shared by the process, so it
    // is taken off again before the stream goes. pop_back() relies on it still being the last one.
    app_log::logger()->sinks().push_back(sink);
    run({}, [&](ReadAudioTCDialog* dialog) {
        EXPECT_EQ(dialog->file_count_label->text(), "0 File(s) selected");
        EXPECT_EQ(rows(dialog->track_combo_box()), QStringList{"Auto"});
        EXPECT_EQ(rows(dialog->channel_combo_box()), QStringList{"Auto"});
        // The offset stops at the largest int either way and takes no typing.
        QSpinBox* offset = dialog->offset_spin_box();
        // The lower limit is the negative of the upper one, one above the smallest 32-bit int, so
        // the range is symmetric. A step at either end must stay there and not wrap round.
        EXPECT_EQ(offset->minimum(), -2147483647);
        EXPECT_EQ(offset->maximum(), 2147483647);
        offset->setValue(2147483647);
        offset->stepUp();
        EXPECT_EQ(offset->value(), 2147483647);
        offset->setValue(-2147483647);
        offset->stepDown();
        EXPECT_EQ(offset->value(), -2147483647);
        QLineEdit* edit = offset->findChild<QLineEdit*>();
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
        // Sent straight to the line edit, past its missing focus, to show that a key press does
        // not change the value.
        QTest::keyClicks(edit, "5");
        EXPECT_EQ(offset->value(), -2147483647);
        // Back to zero, because the confirm line in the log is expected to say offset 0.
        offset->setValue(0);
        QTest::mouseClick(dialog->export_button, Qt::LeftButton);
    });
    ASSERT_EQ(read.count(), 1);
    EXPECT_TRUE(read[0][0].toStringList().isEmpty());
    app_log::logger()->flush();
    app_log::logger()->sinks().pop_back();
    // With nothing chosen the three lists stand at row 0, their "Auto" entry, and those row
    // numbers are what the middle line shows.
    EXPECT_EQ(out.str(), "info read audio tc start\n"
                         "info confirm read audio tc, frame 0 track_id 0 channel_id 0 offset 0\n"
                         "info read audio tc end\n");
}

TEST_F(ReadAudioTc, AReadRefusedWhileAnExportWritesLogsTheRefusalAndNoStart)
{
    QSignalSpy read(bridge, &SyncSdkWrapper::read_audio_tc_succeed);
    QSignalSpy busy(bridge, &SyncSdkWrapper::engine_busy);
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%l %v");
    app_log::logger()->sinks().push_back(sink);
    run({}, [&](ReadAudioTCDialog* dialog) {
        {
            // The bridge counts as exporting for as long as this object lives. The inner braces
            // keep the hold around the click alone, so it is gone before the dialog is cancelled.
            auto export_running = bridge->hold_for_export();
            QTest::mouseClick(dialog->export_button, Qt::LeftButton);
        }
        EXPECT_TRUE(dialog->isVisible());  // kept open with its choices for a later try
        EXPECT_EQ(busy.count(), 1);
        // The refused read left the dialog open, and show_dialog() would not return without this.
        dialog->on_cancel();
    });
    EXPECT_EQ(read.count(), 0);
    app_log::logger()->flush();
    app_log::logger()->sinks().pop_back();
    // The bridge's own refusal line, then the command's.
    EXPECT_EQ(out.str(), "info engine busy with an export: command refused\n"
                         "info read audio tc refused, engine busy with an export\n");
}

}  // namespace
}  // namespace tools_test
