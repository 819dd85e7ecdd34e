// While an export writes, the window keeps answering: the commands that need the engine are
// refused with a toast that says why instead of waiting on the GUI thread for the whole write.
#include <gtest/gtest.h>

#include <QDir>
#include <QMainWindow>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "bridgeFixture.h"
#include "common/language_manager.h"
#include "components/button.h"
#include "export/export_jobs.h"
#include "fcpxml/shootFixture.h"
#include "export/export_xml.h"
#include "export/functions_widget.h"
#include "export/loading.h"
#include "support/grabSupport.h"
#include "toolsSupport.h"
#include "userbits/user_bits.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using bridge_test::media;

const char* const kBusy = "An export is still being written. Try again when it has finished.";

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

keelwork_test::TempDir& folder()
{
    static keelwork_test::TempDir dir;  // the media outlive every test
    return dir;
}

// n recordings of 50 ms, one second apart by their Broadcast Wave time reference, registered
// with the engine as an import would without probing them (probing 5,000 files would make
// the test about the import).
void inject_recordings(SyncSdkWrapper& bridge, int n)
{
    std::vector<std::shared_ptr<MediaFileInfo>> records;
    for (int i = 0; i < n; ++i) {
        const std::string path = (folder().path() / ("take" + std::to_string(i) + ".wav")).string();
        auto record = fcpxml_test::recorder(path, 48000LL * (36000 + i), 0.05);
        // A device of its own each: recordings of one device are linked as the parts of one take.
        record->uniqueDeviceID = "recorder " + std::to_string(i);
        records.push_back(record);
    }
    bridge.inject_for_testing(records);
}

class ExportBusy : public bridge_test::BridgeTest {
protected:
    void SetUp() override
    {
        allow_platform_warnings();
        BridgeTest::SetUp();
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        bridge = SyncSdkWrapper::instance();
    }
    void TearDown() override
    {
        export_jobs::wait_for_all();
        window.reset();
        QStringList paths;
        for (const auto& entry : bridge->media_infos())
            paths << entry.first;
        if (!paths.isEmpty())
            bridge->remove_files(paths);
        bridge->set_sync_type(common::SyncType::TimeCode);
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        BridgeTest::TearDown();
    }

    void synced(const QStringList& files)
    {
        import_and_wait(*bridge, files);
        bridge->sync(common::SyncType::TimeCode);
        ASSERT_EQ(bridge->state(), common::SyncState::Synced);
    }

    void build()
    {
        window = std::make_unique<QMainWindow>();
        column = tools_test::show_tool_column(*window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    SyncSdkWrapper* bridge = nullptr;
    std::unique_ptr<QMainWindow> window;
    FunctionsWidget* column = nullptr;
};

TEST_F(ExportBusy, CommandsThatNeedTheEngineAreRefusedWithAToastAndChangeNothing)
{
    synced({media().mov, media().wav});
    build();
    const SyncInfoPtr before = bridge->sync_info();
    QSignalSpy synced_again(bridge, &SyncSdkWrapper::sync_succeed);
    QSignalSpy conflicts(bridge, &SyncSdkWrapper::sync_failed);
    QSignalSpy read_asked(bridge, &SyncSdkWrapper::read_audio_tc_clicked);
    QSignalSpy offsets(bridge, &SyncSdkWrapper::offset_changed);
    QSignalSpy busy(bridge, &SyncSdkWrapper::engine_busy);

    auto export_running = bridge->hold_for_export();  // as a started export job holds it
    {
        ToastWatcher toasts;
        QTest::mouseClick(column->smart_sync_button, Qt::LeftButton);
        EXPECT_EQ(toasts.shown, QStringList{kBusy});
    }
    {
        // Sync Mode > Confirm keeps the mode: it would not match the result on screen.
        ToastWatcher toasts;
        QTest::mouseClick(column->set_user_bits_button, Qt::LeftButton);
        ASSERT_TRUE(column->user_bits_widget);
        UserBitsView* view = column->user_bits_widget->view();
        view->button_group->button(common::SyncType::TimeCodeAndDateTime)->setChecked(true);
        QTest::mouseClick(view->confirm_button, Qt::LeftButton);
        EXPECT_EQ(toasts.shown, QStringList{kBusy});
        EXPECT_EQ(bridge->sync_type(), common::SyncType::TimeCode);
        QTest::qWait(30);  // the caption is read once the popup has hidden
        EXPECT_EQ(column->set_user_bits_button->text(), "TC Only");
    }
    {
        ToastWatcher toasts;
        QTest::mouseClick(column->read_audio_tc_button, Qt::LeftButton);
        EXPECT_EQ(toasts.shown, QStringList{kBusy});
    }
    // A command from elsewhere (the file menu) is refused by the bridge itself.
    EXPECT_EQ(bridge->set_offset_times({media().mov}, 2000, 0), QStringList{media().mov});
    EXPECT_EQ(bridge->media_info(media().mov)->offsetTime, 0);

    EXPECT_EQ(busy.count(), 4);
    EXPECT_EQ(synced_again.count() + conflicts.count() + read_asked.count() + offsets.count(), 0);
    EXPECT_EQ(bridge->sync_info(), before);

    // In Chinese the toast says the same in Chinese.
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    QCoreApplication::processEvents();
    {
        ToastWatcher toasts;
        QTest::mouseClick(column->smart_sync_button, Qt::LeftButton);
        EXPECT_EQ(toasts.shown, QStringList{QString::fromUtf8("导出仍在写入文件，请在完成后再试。")});
    }
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    QCoreApplication::processEvents();

    // Once the export has ended the same press syncs.
    export_running.reset();
    EXPECT_FALSE(bridge->export_running());
    {
        ToastWatcher toasts;
        QTest::mouseClick(column->smart_sync_button, Qt::LeftButton);
        EXPECT_TRUE(toasts.shown.isEmpty());
    }
    EXPECT_EQ(synced_again.count(), 1);
}

TEST_F(ExportBusy, AFormExportOfFiveThousandFilesLeavesTheWindowAnswering)
{
    inject_recordings(*bridge, 5000);
    bridge->sync(common::SyncType::TimeCode);
    ASSERT_EQ(bridge->state(), common::SyncState::Synced);
    ASSERT_EQ(bridge->media_infos().size(), 5000u);
    build();
    const fs::path out = folder().path() / "out";
    fs::create_directories(out);
    const SyncInfoPtr before = bridge->sync_info();
    QSignalSpy synced_again(bridge, &SyncSdkWrapper::sync_succeed);
    QSignalSpy conflicts(bridge, &SyncSdkWrapper::sync_failed);

    // The GUI thread's ticks, counted from the moment the card shows until the export ends.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });

    // XML, the form filled in, Export; the card dismissed with OK while the job writes. A step
    // that finds nothing closes what is open, so that no modal loop is left waiting.
    bool card_dismissed = false;
    QTimer::singleShot(0, window.get(), [&] {
        auto* form = window->findChild<ExportXmlDialog*>();
        if (!form) {
            ADD_FAILURE() << "no export form";
            return;
        }
        form->_directory = q(out);
        form->file_name_input->setText("Five thousand");
        QTimer::singleShot(0, window.get(), [&, form] {
            if (auto* card = window->findChild<LoadingDialog*>()) {
                ticker.start(10);
                QTest::mouseClick(card->ok_button, Qt::LeftButton);
                card_dismissed = true;
            } else {
                ADD_FAILURE() << "no progress card";
                form->close();
            }
        });
        QTest::mouseClick(form->export_button, Qt::LeftButton);
    });
    QTest::mouseClick(column->export_xml_button, Qt::LeftButton);
    ASSERT_TRUE(card_dismissed);
    ASSERT_TRUE(bridge->export_running()) << "the export ended before the card was dismissed";

    // Smart Sync while the job writes: refused at once, with its toast, and not after the write.
    ToastWatcher toasts;
    const int ticks_before_press = ticks;
    QTest::mouseClick(column->smart_sync_button, Qt::LeftButton);
    EXPECT_TRUE(bridge->export_running()) << "Smart Sync returned only after the export ended";
    EXPECT_EQ(toasts.shown, QStringList{kBusy});

    ASSERT_TRUE(QTest::qWaitFor([&] { return !bridge->export_running(); }, 120000));
    ticker.stop();
    // The ticks went on while the engine wrote the file.
    EXPECT_GT(ticks - ticks_before_press, 0);
    EXPECT_TRUE(fs::is_regular_file(out / "Five thousand.xml"));
    EXPECT_EQ(synced_again.count() + conflicts.count(), 0);
    EXPECT_EQ(bridge->sync_info(), before);
    std::printf("export of 5000 files: %d GUI ticks while it wrote, %d of them after Smart Sync\n", ticks,
                ticks - ticks_before_press);
}

}  // namespace
}  // namespace tools_test
