// The single-instance guard as the program holds it: released at the quit even while a child
// process forked from the program still runs, and claimed again after the update's failed
// reopen unless another instance took it meanwhile.
#include <QSharedMemory>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quit.h"
#include "support/testSupport.h"

namespace {

// The guard's key files live in the temporary folder: one of this test's own, so that no other
// test or program sees its segment.
class InstanceGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        _saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(_keys.path().string()));
    }
    void TearDown() override
    {
        release_instance_guard();
        if (_saved.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", _saved);
    }

    // Claims the guard as the program's start-up does and holds it.
    void hold_as_the_program_does()
    {
        SingleApplication claimed = claim_single_instance();
        ASSERT_FALSE(claimed.is_running);
        hold_instance_guard(std::move(claimed.shared_memory));
    }

    static bool another_start_runs()
    {
        SingleApplication next = claim_single_instance();
        return !next.is_running;  // its segment goes with it
    }

private:
    keelwork_test::TempDir _keys;
    QByteArray _saved;
};

// A child forked while the guard is held (ExifTool's watcher is one, and it never execs) does
// not keep the segment: once the program lets go of it, the next start runs.
TEST_F(InstanceGuard, AForkedChildDoesNotKeepTheGuardAfterItsRelease)
{
    hold_as_the_program_does();
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte;
        ::close(gate[1]);
        [[maybe_unused]] const ssize_t ended = ::read(gate[0], &byte, 1);  // until the parent closes it
        ::_exit(0);
    }
    ::close(gate[0]);
    EXPECT_FALSE(another_start_runs());
    release_instance_guard();
    EXPECT_TRUE(another_start_runs());
    ::close(gate[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// After the update's reopen could not start: the guard is taken again (a further start then
// meets it), or, when another instance holds it by then, the claim fails and leaves it to that
// instance.
TEST_F(InstanceGuard, IsClaimedAgainUnlessAnotherInstanceTookIt)
{
    hold_as_the_program_does();
    release_instance_guard();
    ASSERT_TRUE(reclaim_instance_guard());
    EXPECT_FALSE(another_start_runs());

    release_instance_guard();
    SingleApplication other = claim_single_instance();
    ASSERT_FALSE(other.is_running);
    EXPECT_FALSE(reclaim_instance_guard());
    other.shared_memory.reset();  // the other instance ends
    EXPECT_TRUE(another_start_runs());
}

}  // namespace
