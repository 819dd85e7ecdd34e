#include "common/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include "childProcess.h"
#include "common/appPaths.h"
#include "common/logFileSink.h"
#include "support/logCapture.h"
#include "support/scopedTimeZone.h"
#include "support/testSupport.h"

namespace {

using keelwork_test::TempDir;
namespace fs = std::filesystem;

// Puts a logger made like the engine's into Log::g_log for one test.
class EngineLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Log::g_log;
        Log::g_log = keelwork_log::makeEngineLogger(file().string());
    }
    void TearDown() override { Log::g_log = saved_; }

    fs::path file() const { return dir_ / "sync_sdk.log"; }

    TempDir dir_;
    std::shared_ptr<spdlog::logger> saved_;
};

TEST(EngineLogMacros, DoNothingWithoutLogger) {
    const auto saved = Log::g_log;
    Log::g_log.reset();
    KW_LOG_ERROR("nobody listens {}", 1);
    KW_LOG_INFO("plain text");
    Log::flush();
    PrintStackTrace(true);
    Log::g_log = saved;
}

TEST_F(EngineLogTest, LineCarriesPatternAndCallerPrefix) {
    const int line = __LINE__ + 1;
    KW_LOG_INFO("timeCode: {} msg: {}", "01:00:00:00", "ok");
    KW_LOG_DEBUG("dropped below info");
    KW_LOG_WARN("no arguments");
    Log::flush();

    const std::string text = keelwork_test::readFile(file());
    const std::regex expected(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[tid:\d+\] \[info\] )"
        R"(\[TestBody\]\(log_test\.cpp:)" +
        std::to_string(line) + R"(\): timeCode: 01:00:00:00 msg: ok\n)");
    EXPECT_TRUE(std::regex_search(text, expected)) << text;
    EXPECT_EQ(text.find("dropped below info"), std::string::npos);
    EXPECT_NE(text.find("[warning] [TestBody](log_test.cpp:"), std::string::npos) << text;
}

// Without any flush, a line reaches the file by itself soon after it was written, and a warning
// takes what is pending before it along at once: a reader of the file, or a process that is
// killed, misses at most the last moments.
TEST_F(EngineLogTest, LinesReachTheFileUnflushedAndWarningsAtOnce) {
    KW_LOG_INFO("info before the warning");
    KW_LOG_WARN("a warning");
    std::string text = keelwork_test::readFile(file());
    EXPECT_NE(text.find("info before the warning"), std::string::npos) << text;
    EXPECT_NE(text.find("a warning"), std::string::npos) << text;

    KW_LOG_INFO("a later info line");
    const auto written = std::chrono::steady_clock::now();
    while (keelwork_test::readFile(file()).find("a later info line") == std::string::npos &&
           std::chrono::steady_clock::now() - written < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto waited = std::chrono::steady_clock::now() - written;
    EXPECT_NE(keelwork_test::readFile(file()).find("a later info line"), std::string::npos);
    // Written half a second after the line; the bound leaves room for a loaded machine.
    EXPECT_LT(waited, std::chrono::seconds(5));
}

// A sink that goes while lines are pending writes them, also lines of other threads.
TEST(EngineLogSink, PendingLinesOfOtherThreadsAreWrittenWhenTheLoggerGoes) {
    TempDir dir;
    const fs::path file = dir / "sync_sdk.log";
    {
        auto logger = keelwork_log::makeEngineLogger(file.string());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < 100; ++i) logger->info("thread {} line {}", t, i);
            });
        }
        for (auto& thread : threads) thread.join();
    }
    const std::string text = keelwork_test::readFile(file);
    for (int t = 0; t < 4; ++t) {
        EXPECT_NE(text.find("thread " + std::to_string(t) + " line 99\n"), std::string::npos);
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 400);
}

// The engine's own formatter writes what spdlog's pattern formatter writes for the
// engine's pattern: every level, thread numbers, milliseconds at both ends, seconds that
// repeat, go back and cross midnight, a date with summer time and one before 1970.
TEST(EngineLogFormat, LinesMatchThePatternFormatterByteForByte) {
    const keelwork_test::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    spdlog::pattern_formatter pattern(keelwork_log::kPattern, spdlog::pattern_time_type::local);
    keelwork_log::LineFormatter ours;
    auto clone = ours.clone();
    using std::chrono::milliseconds;
    const std::int64_t instants[] = {1718661599999, 1718661599000, 1718661599999, 1718661600000,
                                     1718661600001, 1700000000123, 1718661600002, 0,
                                     -1500,         4102444800456, 1711846799999, 1711846800000};
    const spdlog::level::level_enum levels[] = {spdlog::level::trace, spdlog::level::debug, spdlog::level::info,
                                                spdlog::level::warn,  spdlog::level::err,   spdlog::level::critical,
                                                spdlog::level::off};
    size_t n = 0;
    for (const std::int64_t ms : instants) {
        for (const auto level : levels) {
            spdlog::details::log_msg msg(spdlog::log_clock::time_point(milliseconds(ms)), {}, "Keelwork", level,
                                         "[f](a.cpp:1): text {} with braces\tand tab");
            msg.thread_id = n++ % 3 == 0 ? 0 : 4000000000u + n;
            spdlog::memory_buf_t expected, actual, cloned;
            pattern.format(msg, expected);
            ours.format(msg, actual);
            clone->format(msg, cloned);
            EXPECT_EQ(fmt::to_string(actual), fmt::to_string(expected)) << ms;
            EXPECT_EQ(fmt::to_string(cloned), fmt::to_string(expected)) << ms;
        }
    }
}

TEST_F(EngineLogTest, RotatesAtFiveMiBKeepingThreeOlderFiles) {
    const std::string payload(1000, 'x');
    constexpr int kLines = 24000;  // about 24 MB: more than four full files
    for (int i = 0; i < kLines; ++i) KW_LOG_INFO("{:06} {}", i, payload);
    Log::flush();

    const fs::path rotated[] = {dir_ / "sync_sdk.1.log", dir_ / "sync_sdk.2.log",
                                dir_ / "sync_sdk.3.log"};
    for (const auto& f : rotated) {
        ASSERT_TRUE(fs::exists(f)) << f;
        EXPECT_LE(fs::file_size(f), 5u * 1024 * 1024);
        EXPECT_GT(fs::file_size(f), 5u * 1024 * 1024 - 2000);
    }
    EXPECT_FALSE(fs::exists(dir_ / "sync_sdk.4.log"));
    EXPECT_NE(keelwork_test::readFile(file()).find(std::to_string(kLines - 1) + " x"),
              std::string::npos);
    // The oldest lines are gone with the file that rotated out.
    EXPECT_EQ(keelwork_test::readFile(rotated[2]).find("000000 x"), std::string::npos);
}

// The engine's log file rotates where spdlog's rotating sink rotates and holds the same
// bytes: lines one by one and in batches, a file that was there before, a line longer than
// the limit (also as a new file's first), flushes between; every file kept, and more
// rotations than kept files.
TEST(EngineLogFile, WritesAndRotatesAsSpdlogsRotatingSink) {
    for (const std::size_t kept : {std::size_t{100}, std::size_t{3}}) {
        SCOPED_TRACE(kept);
        TempDir ours;
        TempDir theirs;
        // One run appends to a file of an earlier run, one starts a new file with a line
        // longer than the limit.
        const bool fresh = kept == 100;
        for (const TempDir* dir : {&ours, &theirs}) {
            if (!fresh) keelwork_test::writeFile(*dir / "x.log", "from an earlier run\n");
            keelwork_test::writeFile(*dir / "x.1.log", "older\n");
        }
        constexpr std::size_t kLimit = 1000;
        auto file = std::make_shared<keelwork_log::LogFileSink>((ours / "x.log").string(), kLimit, kept, 256);
        auto reference =
            std::make_shared<spdlog::sinks::rotating_file_sink_mt>((theirs / "x.log").string(), kLimit, kept);
        file->set_formatter(std::make_unique<keelwork_log::LineFormatter>());
        reference->set_formatter(std::make_unique<keelwork_log::LineFormatter>());

        const std::size_t sizes[] = {10, 80, 300, 5, 1200, 40, 700, 0, 999, 60, 20, 30};
        spdlog::details::log_msg like(spdlog::log_clock::time_point(std::chrono::milliseconds(1718661599999)), {},
                                      "Keelwork", spdlog::level::info, {});
        const std::string head = "head: ";
        std::string text;
        std::vector<std::size_t> ends;
        std::vector<std::string> batched;  // what the reference gets when the batch is written
        for (int i = 0; i < 120; ++i) {
            const std::string payload = std::to_string(i) + std::string(sizes[(i + (fresh ? 4 : 0)) % 12], char('a' + i % 26));
            if (i % 3 == 0) {  // batches of one to four lines
                text += payload;
                ends.push_back(text.size());
                batched.push_back(head + payload);
                if (ends.size() > static_cast<std::size_t>(i / 3 % 4) || i == 117) {
                    file->write_lines(like, head, text, ends);
                    for (const std::string& line : batched) {
                        like.payload = line;
                        reference->log(like);
                    }
                    text.clear();
                    ends.clear();
                    batched.clear();
                }
            } else {
                like.payload = payload;
                file->log(like);
                reference->log(like);
            }
            if (i % 17 == 0) {
                file->flush();
                reference->flush();
            }
        }
        ASSERT_TRUE(batched.empty());
        file.reset();
        reference->flush();
        std::size_t files = 0;
        for (std::size_t k = 0; k <= kept + 1; ++k) {
            const std::string name = k == 0 ? "x.log" : "x." + std::to_string(k) + ".log";
            ASSERT_EQ(fs::exists(ours / name), fs::exists(theirs / name)) << name;
            if (!fs::exists(ours / name)) continue;
            ++files;
            EXPECT_EQ(keelwork_test::readFile(ours / name), keelwork_test::readFile(theirs / name)) << name;
        }
        EXPECT_EQ(files, kept == 3 ? 4u : 41u);  // all full, or every line kept
    }
}

// A walk's lines come out as KW_LOG_* lines of their own, in the order of writing: through
// the engine's log file and through any other logger.
TEST_F(EngineLogTest, LineBatchWritesItsLinesWhereTheyBelong) {
    auto logSome = [] {
        KW_LOG_INFO("before");
        {
            keelwork_log::LineBatch lines(spdlog::level::info);
            EXPECT_TRUE(lines.enabled());
            lines.begin("[walk](w.cpp:1): ");
            lines.add({"one", " "});
            lines.add({"two"});
            lines.write();
            KW_LOG_INFO("between");
            lines.add({"thr", "ee"});
            lines.begin("[next](w.cpp:2): ");
            lines.add({});
            keelwork_log::LineBatch quiet(spdlog::level::debug);
            EXPECT_FALSE(quiet.enabled());
            quiet.add({"not logged"});
        }
        KW_LOG_INFO("after");
    };
    const std::regex stamp(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] (\[tid:\d+\] |\[test-log\] ))");
    const std::string expected =
        "[info] [operator()](log_test.cpp:LINE): before\n[info] [walk](w.cpp:1): one \n[info] [walk](w.cpp:1): two\n"
        "[info] [operator()](log_test.cpp:LINE): between\n[info] [walk](w.cpp:1): three\n[info] [next](w.cpp:2): \n"
        "[info] [operator()](log_test.cpp:LINE): after\n";
    auto normalised = [&](const std::string& text) {
        return std::regex_replace(std::regex_replace(text, stamp, ""), std::regex(R"(log_test\.cpp:\d+)"),
                                  "log_test.cpp:LINE");
    };
    logSome();
    Log::flush();
    EXPECT_EQ(normalised(keelwork_test::readFile(file())), expected);

    keelwork_test::LogCapture capture;
    logSome();
    EXPECT_EQ(normalised(capture.text()), expected);
}

TEST(EngineLogInit, OpensLogUnderSupportPathOnce) {
    keelwork_test::TempDir dir;
    const auto child = keelwork_test::runInChild([&] {
        Log::g_log.reset();
        SetAppSupportPath(dir.path().string());
        const bool first = Log::init();
        const auto logger = Log::g_log;
        const bool second = Log::init();
        KW_LOG_ERROR("written {}", 42);
        Log::flush();
        return std::string(first && second && logger == Log::g_log ? "once" : "twice");
    });
    EXPECT_EQ(child.answer, "once");
    const std::string text = keelwork_test::readFile(dir / "logs/sync_sdk.log");
    EXPECT_NE(text.find("[error] [operator()](log_test.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("): written 42\n"), std::string::npos) << text;
}

TEST(EngineLogInit, FailsWithoutLoggerWhenFolderCannotBeMade) {
    keelwork_test::TempDir dir;
    keelwork_test::writeFile(dir / "file", "not a folder");
    const auto child = keelwork_test::runInChild([&] {
        Log::g_log.reset();
        SetAppSupportPath((dir / "file").string());
        const bool opened = Log::init();
        KW_LOG_ERROR("goes nowhere");
        Log::flush();
        return std::string(opened || Log::g_log ? "opened" : "no log");
    });
    EXPECT_EQ(child.answer, "no log");
}

TEST_F(EngineLogTest, StackTraceGoesToLogOnlyWhenAsked) {
    testing::internal::CaptureStdout();
    PrintStackTrace(false);
    const std::string console = testing::internal::GetCapturedStdout();
    Log::flush();
    EXPECT_EQ(console.rfind("[0] ", 0), 0u) << console;
    EXPECT_EQ(fs::file_size(file()), 0u);

    testing::internal::CaptureStdout();
    PrintStackTrace(true);
    testing::internal::GetCapturedStdout();
    const std::string text = keelwork_test::readFile(file());
    EXPECT_NE(text.find("[error] [PrintStackTrace](log.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("): [0] "), std::string::npos) << text;
    // Exported C++ frames are shown demangled on a line of their own.
    EXPECT_NE(text.find("):  PrintStackTrace(bool)"), std::string::npos) << text;
}

}  // namespace
