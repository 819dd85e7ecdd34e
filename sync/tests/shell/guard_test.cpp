// The single-instance guard as the program holds it: one per temporary folder, whatever other
// programs keep there; released at the quit even while a child process forked from the program
// still runs, and claimed again after the update's failed reopen unless another instance took
// it meanwhile.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "quit.h"
#include "support/testSupport.h"

namespace {

// The guard's file lives in the temporary folder: one of this test's own, so that no other test
// or program sees it.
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
        hold_instance_guard(std::move(claimed.guard));
    }

    // Where the test homes' temporary folders are made.
    QString system_temporary_folder() const
    {
        return _saved.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(_saved);
    }

    static bool another_start_runs()
    {
        SingleApplication next = claim_single_instance();
        return !next.is_running;  // its guard goes with it
    }

private:
    keelwork_test::TempDir _keys;
    QByteArray _saved;
};

// A child forked while the guard is held (ExifTool's watcher is one, and it never execs) does
// not keep the guard: once the program lets go of it, the next start runs.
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

// Instances of many accounts, each with a home of its own in the system's temporary folder and
// its temporary folder in there (as the test homes that run side by side): each first start
// runs; once every other account's instance has ended, each second start still meets its own
// first, never another's, and every start where the instance ended runs. Guards named by System
// V keys fail this as soon as two accounts' key files share a key: ftok keeps only 16 bits of a
// file's inode.
TEST_F(InstanceGuard, EveryTemporaryFolderGuardsItsOwnInstanceAlone)
{
    constexpr int kAccounts = 500;
    std::vector<std::unique_ptr<QTemporaryDir>> homes;
    for (int i = 0; i < kAccounts; ++i) {
        homes.push_back(std::make_unique<QTemporaryDir>(system_temporary_folder() + "/velmora-account-XXXXXX"));
        ASSERT_TRUE(homes.back()->isValid());
        for (const char* folder : {"data", "tmp", "work", "bin"})
            ASSERT_TRUE(QDir(homes.back()->path()).mkdir(folder));
    }
    const auto claim_in = [&](int account) {
        qputenv("TMPDIR", (homes[account]->path() + "/tmp").toUtf8());
        return claim_single_instance();
    };
    std::vector<SingleApplication> first;
    int refused = 0;
    for (int i = 0; i < kAccounts; ++i) {
        first.push_back(claim_in(i));
        refused += first.back().is_running ? 1 : 0;
    }
    EXPECT_EQ(refused, 0) << "first starts that met another account's instance";
    for (int i = 0; i < kAccounts; i += 2)
        first[i] = SingleApplication{};  // every other instance ends
    int beside = 0;
    int kept_out = 0;
    for (int i = 0; i < kAccounts; ++i) {
        if (i % 2 == 0)
            kept_out += claim_in(i).is_running ? 1 : 0;
        else
            beside += claim_in(i).is_running ? 0 : 1;
    }
    EXPECT_EQ(beside, 0) << "second starts that ran beside their account's instance";
    EXPECT_EQ(kept_out, 0) << "starts refused where the instance had ended";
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
    other.guard.reset();  // the other instance ends
    EXPECT_TRUE(another_start_runs());
}

}  // namespace
