#include "common/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "childProcess.h"
#include "common/appPaths.h"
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
