// Exports from a worker thread, read back by independent tools, and their place among the
// other engine calls.
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

#include "bridgeFixture.h"
#include "common/appPaths.h"
#include "common/log.h"

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

namespace bridge_test {
namespace {

namespace fs = std::filesystem;

template <typename Call>
auto on_worker(Call&& call)
{
    return std::async(std::launch::async, std::forward<Call>(call)).get();
}

std::string xpath(const fs::path& file, const std::string& expression)
{
    auto result = keelwork_test::runCommand({"xmllint", "--xpath", expression, file.string()});
    if (result.exitCode != 0) {
        return "xmllint failed: " + result.output;
    }
    while (!result.output.empty() && result.output.back() == '\n') {
        result.output.pop_back();
    }
    return result.output;
}

bool is_compound_file(const fs::path& file)
{
    const std::string head = keelwork_test::readFile(file).substr(0, 8);
    return head == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

class ExportTest : public BridgeTest {
protected:
    void synced(SyncSdkWrapper& bridge, const QStringList& more = {})
    {
        import_and_wait(bridge, QStringList{media().mov, media().wav} + more);
        bridge.sync(common::SyncType::TimeCode);
        ASSERT_EQ(bridge.state(), common::SyncState::Synced);
    }
    QString target(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
    keelwork_test::TempDir dir;
};

TEST_F(ExportTest, EveryFlavourIsWrittenFromAWorkerThread)
{
    SyncSdkWrapper bridge;
    synced(bridge);
    QSignalSpy exported(&bridge, &SyncSdkWrapper::export_succeed);

    EXPECT_EQ(on_worker([&] {
                  return bridge.save_as_fcp_xml(target("cut.fcpxml"), 25, 1920, 1080, 48000, false, false, 0, true);
              }),
              0);
    EXPECT_EQ(xpath(dir / "cut.fcpxml", "string(/fcpxml/@version)"), "1.5");

    EXPECT_EQ(on_worker([&] { return bridge.save_as_xml(target("cut.xml"), 25, 1920, 1080, 48000, false, 0, false); }),
              0);
    EXPECT_EQ(xpath(dir / "cut.xml", "string(/xmeml/@version)"), "4");

    EXPECT_EQ(on_worker([&] {
                  return bridge.save_as_davinci(target("resolve.fcpxml"), 25, 1920, 1080, 48000, false, false, true);
              }),
              0);
    EXPECT_TRUE(fs::exists(dir / "resolve.fcpxml"));

    EXPECT_TRUE(on_worker([&] { return bridge.save_as_aaf(target("cut.aaf"), 25, false, 0); }));
    EXPECT_TRUE(is_compound_file(dir / "cut.aaf"));

    EXPECT_FALSE(on_worker([&] { return bridge.save_as_aaf(target("cut.omf"), 25, false, 0); }));
    EXPECT_FALSE(fs::exists(dir / "cut.omf"));
    EXPECT_EQ(bridge.save_as_xml(target("cut.txt"), 25, 1920, 1080, 48000, false, 0, false), -1);
    EXPECT_EQ(exported.count(), 0);
}

// The AAF library is taken from the executable's folder, never from the working folder.
TEST_F(ExportTest, PlantedLibraryInTheWorkingFolderIsNeverLoaded)
{
    const fs::path planted = dir / "libcom-api.so";
    fs::copy_file(GetBoundleExecutablePath() + "libcom-api.so", planted);
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    {
        SyncSdkWrapper bridge;
        synced(bridge);
        EXPECT_TRUE(on_worker([&] { return bridge.save_as_aaf(target("planted.aaf"), 25, false, 1); }));
    }
    fs::current_path(previous);
    EXPECT_TRUE(is_compound_file(dir / "planted.aaf"));
    EXPECT_EQ(keelwork_test::readFile("/proc/self/maps").find(fs::canonical(planted).string()), std::string::npos);
}

// Holds the engine's export at its first log line, which it writes under the engine lock, until
// released, and numbers the export's first and last lines in one sequence with the test's own
// events: the order of events, never wall-clock margins, on however busy a machine. The sink
// takes no lock of its own, so that other threads' lines pass while the export is held.
class ExportGate : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    std::atomic<int>& sequence;
    std::atomic<int> entered{0};
    std::atomic<int> finished{0};
    std::promise<void> release;
    explicit ExportGate(std::atomic<int>& shared) : sequence(shared) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const std::string_view line(msg.payload.data(), msg.payload.size());
        if (line.find("[saveAsAAF]") != 0) {
            return;
        }
        int none = 0;
        if (entered.compare_exchange_strong(none, -1)) {
            entered = ++sequence;
            release.get_future().wait();
        } else if (line.find("finish error_code") != std::string_view::npos) {
            finished = ++sequence;
        }
    }
    void flush_() override {}
};

// A GUI-thread command issued while an export runs is refused at once, with engine_busy, and
// changes nothing, and the import's cancel returns at once; the export goes on and writes its
// file. A worker thread's command, issued while the export is held, waits for the export's end
// and then runs.
TEST_F(ExportTest, CommandDuringAnExportIsRefusedOnTheGuiThreadAndWaitsElsewhere)
{
    SyncSdkWrapper bridge;
    synced(bridge, copies(200));  // an AAF of 200 clips takes a while to write
    std::atomic<int> sequence{0};
    auto gate = std::make_shared<ExportGate>(sequence);
    bridge.stop_import_and_wait();  // no import worker logs while the logger is swapped
    const auto saved_log = Log::g_log;
    Log::g_log = std::make_shared<spdlog::logger>("gate", gate);
    QSignalSpy busy(&bridge, &SyncSdkWrapper::engine_busy);
    QSignalSpy offsets(&bridge, &SyncSdkWrapper::offset_changed);
    auto job = std::async(std::launch::async, [&] { return bridge.save_as_aaf(target("long.aaf"), 25, false, 0); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->entered > 0; }, 60000)) << "the export never started";

    // Should the command wait for the export, the gate opens after a while so that the test
    // fails on the order below instead of hanging.
    std::atomic<bool> command_returned{false};
    std::atomic<bool> opened_for_a_waiting_command{false};
    std::once_flag opened;
    const auto open_gate = [&] { std::call_once(opened, [&] { gate->release.set_value(); }); };
    auto hang_breaker = std::async(std::launch::async, [&] {
        for (int tick = 0; tick < 600 && !command_returned; ++tick)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!command_returned) {
            opened_for_a_waiting_command = true;
            open_gate();
        }
    });
    const int command_start = ++sequence;
    const qint64 offset_before = bridge.media_info(media().wav)->offsetTime;
    const QStringList refused = bridge.set_offset_times({media().wav}, 1500, 1);
    const int command_end = ++sequence;
    // A quit cancels the import from the GUI thread while the export writes: it never waits.
    bridge.cancel_import_files();
    const int cancel_end = ++sequence;
    command_returned = true;
    hang_breaker.get();
    EXPECT_FALSE(opened_for_a_waiting_command) << "the GUI thread waited for the export";
    EXPECT_EQ(refused, QStringList{media().wav});
    EXPECT_EQ(busy.count(), 1);
    EXPECT_EQ(offsets.count(), 0);
    EXPECT_EQ(bridge.media_info(media().wav)->offsetTime, offset_before);

    // The worker's command begins while the export is still held at its gate.
    std::atomic<int> worker_command_start{0};
    int worker_command_end = 0;
    QStringList worker_refused{QStringLiteral("not run")};
    auto worker = std::async(std::launch::async, [&] {
        worker_command_start = ++sequence;
        worker_refused = bridge.set_offset_times({media().wav}, 1500, 1);
        worker_command_end = ++sequence;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker_command_start != 0; }, 60000));
    QTest::qWait(100);  // lets the worker reach the engine; the order below holds either way
    const int released = ++sequence;
    open_gate();
    const bool written = job.get();
    worker.get();
    Log::g_log = saved_log;

    EXPECT_TRUE(written);
    EXPECT_TRUE(is_compound_file(dir / "long.aaf"));
    EXPECT_LT(gate->entered, command_start);
    EXPECT_LT(command_end, gate->finished.load()) << "the command waited for the export";
    EXPECT_LT(cancel_end, gate->finished.load()) << "the import's cancel waited for the export";
    EXPECT_LT(worker_command_start.load(), released);
    EXPECT_LT(gate->finished.load(), worker_command_end) << "the worker's command ran during the export";
    // ... and then ran: the record took the offset, announced once, and nothing was refused.
    EXPECT_TRUE(worker_refused.isEmpty()) << worker_refused.join(", ").toStdString();
    EXPECT_EQ(bridge.media_info(media().wav)->offsetTime, 1500);
    EXPECT_EQ(offsets.count(), 1);
    EXPECT_FALSE(bridge.export_running());
}

}  // namespace
}  // namespace bridge_test
