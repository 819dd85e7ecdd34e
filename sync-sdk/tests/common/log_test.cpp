#include "common/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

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

}  // namespace
