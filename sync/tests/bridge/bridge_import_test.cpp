// Import, cancel and removal through the bridge, observed by receivers on the GUI thread.
#include <QCoreApplication>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>

#include "bridgeFixture.h"
#include "common/configuration_manager.h"

namespace bridge_test {
namespace {

bool on_gui_thread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

QStringList keys_of(const std::vector<MediaInfoMap::Entry>& entries)
{
    QStringList keys;
    for (const auto& entry : entries) {
        keys.append(entry.first);
    }
    return keys;
}

TEST_F(BridgeTest, NewBridgeIsDefaultAndHasThePushedSettingsCached)
{
    ConfigurationManager::instance().sync_settings.set_linear_timeline_mode_enabled(true);
    SyncSdkWrapper bridge;
    EXPECT_EQ(bridge.state(), common::SyncState::Default);
    EXPECT_EQ(bridge.sync_info(), nullptr);
    EXPECT_TRUE(bridge.media_infos().empty());
    EXPECT_EQ(bridge.sync_type(), common::SyncType::TimeCode);
    EXPECT_EQ(bridge.fps(), 25);
    EXPECT_TRUE(bridge.is_auto_set_group());
    EXPECT_TRUE(bridge.is_linear_time_mode());
    EXPECT_FALSE(bridge.is_keep_camera_audio());
    EXPECT_TRUE(bridge.signal_visible());
    EXPECT_THROW(bridge.media_info(media().mov), std::out_of_range);
}

// The engine's own default is no automatic groups: a group proves the stored settings arrived.
TEST_F(BridgeTest, StoredSettingsDecideGroupsAndMxfTracksOfImports)
{
    struct Case {
        bool auto_groups;
        common::MXFImportAudioType mxf;
        bool grouped;
        size_t mxf_tracks;
    };
    for (const Case& c : {Case{true, common::MXFImportAudioType::OneToTwo, true, 2},
                          Case{false, common::MXFImportAudioType::All, false, 8}}) {
        auto& stored = ConfigurationManager::instance().sync_settings;
        stored.set_auto_set_groups_enabled(c.auto_groups);
        stored.set_mxf_import_audio_type(c.mxf);
        SyncSdkWrapper bridge;
        import_and_wait(bridge, {media().mov, media().mxf});
        EXPECT_EQ(bridge.media_info(media().mov)->groupID != 0, c.grouped);
        EXPECT_EQ(bridge.media_info(media().mxf)->audioTracks.size(), c.mxf_tracks);
    }
}

TEST_F(BridgeTest, BatchAnnouncesEachFileThenTheGoodPathsOnTheGuiThread)
{
    SyncSdkWrapper bridge;
    QObject context;
    QStringList order;
    std::vector<int> numbers;
    MediaInfoList received;
    QStringList finished;
    bool gui_only = true;
    auto note = [&](const QString& what) {
        gui_only = gui_only && on_gui_thread();
        order.append(what);
    };
    QObject::connect(&bridge, &SyncSdkWrapper::imported_number, &context, [&](int n) {
        note("number");
        numbers.push_back(n);
    });
    QObject::connect(&bridge, &SyncSdkWrapper::imported, &context, [&](const MediaInfoList& records) {
        note("imported");
        received += records;
    });
    QObject::connect(&bridge, &SyncSdkWrapper::import_finished, &context, [&](const QStringList& paths) {
        note("finished");
        finished = paths;
    });
    QObject::connect(&bridge, &SyncSdkWrapper::files_changed, &context, [&] { note("changed"); });

    bridge.import_files({media().mov, media().wav, media().noise});
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains("changed"); }, 60000));

    EXPECT_TRUE(gui_only);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(order.count("imported"), 2);
    EXPECT_EQ(order.mid(order.size() - 2), (QStringList{"finished", "changed"}));
    EXPECT_EQ(QSet<QString>(finished.begin(), finished.end()), (QSet<QString>{media().mov, media().wav}));
    EXPECT_EQ(bridge.state(), common::SyncState::Imported);

    // The map holds the very records the receivers got, in the order they came.
    const auto entries = bridge.media_infos();
    ASSERT_EQ(entries.size(), 2u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].second, received.at(static_cast<qsizetype>(i)));
        EXPECT_EQ(entries[i].first, QString::fromStdString(entries[i].second->sourceURL));
    }

    // Importing a known path again announces it and keeps its place.
    const QStringList before = keys_of(entries);
    received.clear();
    EXPECT_EQ(import_and_wait(bridge, {before.front()}), QStringList{before.front()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 10000));
    EXPECT_EQ(received.front(), entries.front().second);
    EXPECT_EQ(keys_of(bridge.media_infos()), before);
}

TEST_F(BridgeTest, NothingImportableAndEmptyBatches)
{
    SyncSdkWrapper bridge;
    QObject context;
    int imported = 0;
    std::vector<int> numbers;
    QObject::connect(&bridge, &SyncSdkWrapper::imported, &context, [&] { ++imported; });
    QObject::connect(&bridge, &SyncSdkWrapper::imported_number, &context, [&](int n) { numbers.push_back(n); });
    EXPECT_EQ(import_and_wait(bridge, {media().noise}), QStringList{});
    EXPECT_EQ(numbers, std::vector<int>{1});
    EXPECT_EQ(imported, 0);
    EXPECT_EQ(bridge.state(), common::SyncState::Default);

    // An empty list says nothing at all, and a command right after it does not wait.
    int finished = 0;
    QObject::connect(&bridge, &SyncSdkWrapper::import_finished, &context, [&] { ++finished; });
    bridge.import_files({});
    bridge.create_groups({});
    QTest::qWait(100);
    EXPECT_EQ(finished, 0);
}

// An import refused while an export is being written runs no batch: it reports nothing of the
// batch before it again and tells its waiter by import_refused, so that no finished import is
// announced (nor counted).
TEST_F(BridgeTest, AnImportRefusedDuringAnExportReportsNothingOfTheBatchBefore)
{
    SyncSdkWrapper bridge;
    import_and_wait(bridge, {media().noise});
    ASSERT_FALSE(bridge.refused_files().isEmpty());
    QObject context;
    int finished = 0;
    int refused = 0;
    QObject::connect(&bridge, &SyncSdkWrapper::import_finished, &context, [&] { ++finished; });
    QObject::connect(&bridge, &SyncSdkWrapper::import_refused, &context, [&] { ++refused; });
    QSignalSpy busy(&bridge, &SyncSdkWrapper::engine_busy);
    auto export_running = bridge.hold_for_export();  // as a started export job holds it
    bridge.import_files({media().wav});
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused == 1; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(busy.count(), 1);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(bridge.refused_files().isEmpty());
    EXPECT_THROW(bridge.media_info(media().wav), std::out_of_range);
}

TEST_F(BridgeTest, CancelledBatchNamesExactlyTheFilesItStored)
{
    SyncSdkWrapper bridge;
    const QStringList files = copies(200);
    QObject context;
    int finished_count = 0;
    QStringList finished;
    QObject::connect(&bridge, &SyncSdkWrapper::import_finished, &context, [&](const QStringList& paths) {
        ++finished_count;
        finished = paths;
    });
    // The news reaches its receivers on the GUI thread while the workers go on: a receiver may
    // read the bridge, and cancels at the fifth file, so that the stop comes early whatever the
    // machine's speed.
    std::atomic<int> seen{0};
    std::atomic<bool> lookups_ok{true};
    QObject::connect(
        &bridge, &SyncSdkWrapper::imported, &bridge,
        [&](const MediaInfoList& records) {
            const QString path = QString::fromStdString(records.front()->sourceURL);
            if (bridge.media_info(path) != records.front() || bridge.state() != common::SyncState::Imported) {
                lookups_ok = false;
            }
            if (++seen == 5) {
                bridge.cancel_import_files();
            }
        },
        Qt::DirectConnection);

    bridge.import_files(files);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished_count > 0; }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(finished_count, 1);
    EXPECT_TRUE(lookups_ok);
    EXPECT_GE(finished.size(), 5);
    EXPECT_LT(finished.size(), files.size());
    EXPECT_EQ(finished, keys_of(bridge.media_infos()));
}

// The engine must not sync, group or export while it imports: such calls wait for the batch.
TEST_F(BridgeTest, SyncCalledDuringABatchRunsAfterIt)
{
    SyncSdkWrapper bridge;
    const QStringList files = copies(200);
    bridge.import_files(files);
    bridge.sync(common::SyncType::TimeCode);
    EXPECT_EQ(bridge.media_infos().size(), static_cast<size_t>(files.size()));
    ASSERT_NE(bridge.sync_info(), nullptr);
    EXPECT_EQ(bridge.sync_info()->fileInfoMap.size(), static_cast<size_t>(files.size()));
}

TEST_F(BridgeTest, RemovalDropsEntriesAndTheSyncResult)
{
    SyncSdkWrapper bridge;
    import_and_wait(bridge, {media().mov, media().wav, media().plain_wav});
    const QStringList order = keys_of(bridge.media_infos());
    bridge.sync(common::SyncType::TimeCode);
    ASSERT_EQ(bridge.state(), common::SyncState::Synced);

    QSignalSpy removed(&bridge, &SyncSdkWrapper::file_removed);
    QSignalSpy changed(&bridge, &SyncSdkWrapper::files_changed);
    QSignalSpy reseted(&bridge, &SyncSdkWrapper::sync_info_reseted);
    const QStringList some = {order.at(1), "/nowhere/never.wav"};
    bridge.remove_files(some);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(0).toStringList(), some);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(keys_of(bridge.media_infos()), (QStringList{order.at(0), order.at(2)}));
    EXPECT_THROW(bridge.media_info(order.at(1)), std::out_of_range);
    // The engine dropped its result with the file: so does the bridge, and exports stop.
    EXPECT_EQ(bridge.sync_info(), nullptr);
    EXPECT_EQ(bridge.state(), common::SyncState::Imported);

    bridge.remove_files(order);
    EXPECT_TRUE(bridge.media_infos().empty());
    EXPECT_EQ(bridge.state(), common::SyncState::Default);
    EXPECT_EQ(reseted.count(), 0);
}

TEST_F(BridgeTest, SingleImportIsStoredUnderItsPathAndAnnounced)
{
    SyncSdkWrapper bridge;
    QSignalSpy imported(&bridge, &SyncSdkWrapper::imported);
    QSignalSpy changed(&bridge, &SyncSdkWrapper::files_changed);
    bridge.import_file(media().noise);
    EXPECT_EQ(imported.count(), 0);
    bridge.import_file(media().wav);
    ASSERT_EQ(imported.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(imported.first().at(0).value<MediaInfoList>().front(), bridge.media_info(media().wav));
}

}  // namespace
}  // namespace bridge_test
