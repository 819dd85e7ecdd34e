// The program's handling of SIGTERM, SIGINT and SIGHUP through the life of its player cores: mpv
// puts them back to their default handling when the core that owns the terminal ends, and a
// signal then would end the program without its quit.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "mpv/mpv_core.h"
#include "mpv/mpv_teardown.h"
#include "quit.h"
#include "support/testSupport.h"

namespace {

// Whether each termination signal is caught (not at the default action) right now.
bool all_caught()
{
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action = {};
        ::sigaction(signal_number, nullptr, &action);
        if (action.sa_handler == SIG_DFL)
            return false;
    }
    return true;
}

}  // namespace

// With the terminal held for the process, a player core's end leaves the handling alone at every
// moment: right after mpv's teardown, before the program could put anything back.
TEST(TerminationSignals, StayCaughtThroughAPlayerCoresEnd)
{
    TerminationSignals termination;
    ASSERT_TRUE(mpv::qt::hold_terminal());
    std::atomic<int> ends{0};
    std::atomic<bool> caught_at_every_end{true};
    mpv::qt::set_after_core_end([&] {
        caught_at_every_end = caught_at_every_end && all_caught();
        ++ends;
    });
    mpv_handle* core = mpv::qt::create_core({{"terminal", "yes"}, {"quiet", "yes"}, {"video", "no"}, {"ao", "null"}},
                                            "no", "audio core 1");
    mpv::qt::end_core(mpv::qt::announce_core_end("audio core 1"), core);
    EXPECT_TRUE(mpv::qt::wait_for_cores(std::chrono::steady_clock::now() + std::chrono::seconds(60)).empty());
    mpv::qt::set_after_core_end({});
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(caught_at_every_end);
    EXPECT_TRUE(all_caught());
}

// A core that takes the terminal and then cannot start (an output file of no known format)
// hands the signals back too: the program catches them again once it is gone.
TEST(TerminationSignals, AreCaughtAgainAfterAPlayerCoreThatCouldNotStart)
{
    keelwork_test::TempDir folder;
    TerminationSignals termination;
    const std::string output = (folder.path() / "out.unknown-format").string();
    EXPECT_THROW(mpv::qt::create_core({{"terminal", "yes"}, {"quiet", "yes"}, {"o", output.c_str()}}, "no",
                                      "audio core 1"),
                 std::runtime_error);
    EXPECT_TRUE(all_caught());
}
