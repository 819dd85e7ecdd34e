/*
 * Checks the wrapper that `pprof::pprof` puts around a callable: which environment settings turn
 * it on, when the statistics file appears, and how results and exceptions come back. The fixture
 * makes a scratch folder the current directory, so relative names such as main.prof land there.
 * Each test sets both variables through `set` before it makes the wrapped call, and teardown
 * clears them again.
 */
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include "pprof.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears both variables for one test and works in a scratch folder.
class Profiling : public testing::Test {
protected:
    void SetUp() override
    {
        saved_folder = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
    }
    void TearDown() override
    {
        // `dir` is destroyed after this, and some platforms refuse to remove a folder that is
        // still current.
        QDir::setCurrent(saved_folder);
        qunsetenv("PROFILE");
        qunsetenv("profile");
    }
    static void set(const char* upper, const char* lower)
    {
        // Null unsets the variable, while "" sets it to an empty value; the table below needs
        // both.
        upper ? qputenv("PROFILE", upper) : qunsetenv("PROFILE");
        lower ? qputenv("profile", lower) : qunsetenv("profile");
    }
    static int busy(int rounds)
    {
        // `volatile` keeps the compiler from dropping the loop, which exists to use processor
        // time.
        volatile double sum = 0;
        for (int i = 0; i < rounds * 1000000; ++i)
            sum = sum + i * 0.5;
        return rounds;
    }
    keelwork_test::TempDir dir;
    QString saved_folder;
};

TEST_F(Profiling, WhichVariablesTurnItOn)
{
    // A non-empty PROFILE decides alone, so "0" beats a lower-case "1"; an empty one falls through
    // to `profile`.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {nullptr, nullptr, false}, {"0", "1", false}, {"", "1", true}, {"1", nullptr, true},
        {"-3", nullptr, true},     {"", "", false},   {"on", nullptr, false},
    };
    for (const auto& [upper, lower, on] : cases) {
        set(upper, lower);
        EXPECT_EQ(pprof::profiling_requested(), on) << (upper ? upper : "unset") << "/" << (lower ? lower : "unset");
        EXPECT_EQ(pprof::pprof("main", busy)(1), 1);
        EXPECT_EQ(fs::exists(dir / "main.prof"), on);
        fs::remove(dir / "main.prof");
    }
}

TEST_F(Profiling, WritesAfterTheEventLoopAndKeepsTheExitCode)
{
    set("1", nullptr);
    bool file_during_loop = true;
    auto start_up = [&] {
        QEventLoop loop;
        QTimer::singleShot(50, [&] {
            busy(20);
            file_during_loop = fs::exists(dir / "main.prof");
            loop.exit(3);
        });
        return loop.exec();
    };
    EXPECT_EQ(pprof::pprof("main", start_up)(), 3);
    EXPECT_FALSE(file_during_loop);
    ASSERT_TRUE(fs::exists(dir / "main.prof"));
    EXPECT_GT(fs::file_size(dir / "main.prof"), 0u);
}

TEST_F(Profiling, ExceptionComesAfterTheStatistics)
{
    set(nullptr, "1");
    auto failing = [](int) -> int { throw std::logic_error("start-up failed"); };
    EXPECT_THROW(pprof::pprof("Window.start", failing, "")(1), std::logic_error);
    EXPECT_TRUE(fs::exists(dir / "Window.start.prof"));
    EXPECT_THROW(pprof::pprof("custom.prof")("main", failing)(1), std::logic_error);
    EXPECT_TRUE(fs::exists(dir / "custom.prof"));
    EXPECT_FALSE(fs::exists(dir / "main.prof"));
}

TEST_F(Profiling, UnwritableFolderReachesTheCallerAfterTheCall)
{
    set("1", nullptr);
    int calls = 0;
    auto counted = [&calls] { ++calls; };
    EXPECT_THROW(pprof::pprof("main", counted, (dir / "no/such/folder/main.prof").string())(),
                 pprof::ProfileWriteError);
    // The failed write must neither skip the call nor repeat it.
    EXPECT_EQ(calls, 1);
}

}  // namespace
