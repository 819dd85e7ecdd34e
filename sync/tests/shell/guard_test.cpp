// The single-instance guard as the program holds it: one per runtime folder, a folder of the
// account's own that no other account decides; a guard that cannot be had never keeps a start
// out and says why; released at the quit even while a child process forked from the program
// still runs, and claimed again after the update's failed reopen unless another instance took
// it meanwhile.
#include <QByteArray>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quit.h"
#include "support/foreignLock.h"
#include "support/testSupport.h"

namespace {

namespace fs = std::filesystem;

using velmora_test::kNobody;

// Sets an environment variable for the object's lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value) : _name(name), _saved(qgetenv(name)), _was_set(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (_was_set)
            qputenv(_name, _saved);
        else
            qunsetenv(_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* _name;
    QByteArray _saved;
    bool _was_set;
};

QByteArray bytes(const fs::path& path)
{
    return QByteArray::fromStdString(path.string());
}

using keelwork_test::privateFolder;

// Each test has a runtime folder and a temporary folder of its own, so that no other test or
// program sees its guard.
class InstanceGuard : public ::testing::Test {
protected:
    void TearDown() override { release_instance_guard(); }

    // Claims the guard as the program's start-up does and holds it.
    void hold_as_the_program_does()
    {
        SingleApplication claimed = claim_single_instance();
        ASSERT_FALSE(claimed.is_running);
        ASSERT_TRUE(claimed.guard->held()) << claimed.unavailable;
        hold_instance_guard(std::move(claimed.guard));
    }

    static bool another_start_runs()
    {
        SingleApplication next = claim_single_instance();
        return !next.is_running;  // its guard goes with it
    }

    fs::path runtime_folder() const { return _home.path() / "runtime"; }
    fs::path guard_file() const { return runtime_folder() / kInstanceGuardName; }

    keelwork_test::TempDir _home;
    const ScopedVariable _runtime{"XDG_RUNTIME_DIR", bytes(privateFolder(runtime_folder()))};
    const ScopedVariable _temporary{"TMPDIR", bytes(privateFolder(_home.path() / "tmp"))};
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

// Instances of many accounts, each with a runtime folder of its own: each first start runs; once
// every other account's instance has ended, each second start still meets its own first, never
// another's, and every start where the instance ended runs.
TEST_F(InstanceGuard, EveryRuntimeFolderGuardsItsOwnInstanceAlone)
{
    constexpr int kAccounts = 500;
    std::vector<fs::path> runtimes;
    for (int i = 0; i < kAccounts; ++i)
        runtimes.push_back(privateFolder(_home.path() / ("account" + std::to_string(i)) / "runtime"));
    const auto claim_in = [&](int account) {
        const ScopedVariable runtime("XDG_RUNTIME_DIR", bytes(runtimes[account]));
        return claim_single_instance();
    };
    std::vector<SingleApplication> first;
    int refused = 0;
    for (int i = 0; i < kAccounts; ++i) {
        first.push_back(claim_in(i));
        refused += first.back().is_running || !first.back().guard->held() ? 1 : 0;
    }
    EXPECT_EQ(refused, 0) << "first starts that did not take their account's guard";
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

// A file that anyone can make under the old name in a shared temporary folder (sticky, open to
// all), mode 0666 and locked by another holder (another account where this test may make one)
// decides nothing: the first start takes its guard in its runtime folder, and a second start
// still meets that first.
TEST_F(InstanceGuard, ALockInASharedTemporaryFolderKeepsNoStartOut)
{
    const fs::path shared = _home.path() / "shared-tmp";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const ScopedVariable temporary("TMPDIR", bytes(shared));
    const velmora_test::ForeignLock foreign(shared / ("brannick.sync.shared." + std::to_string(::getuid()) + ".lock"));
    ASSERT_TRUE(foreign.held());

    hold_as_the_program_does();
    EXPECT_TRUE(InstanceLock::is_held(guard_file().string()));
    EXPECT_FALSE(another_start_runs());
}

// Where the guard cannot be had, the start runs all the same (unseen by other starts), and the
// line for the log names the place and the reason.
TEST_F(InstanceGuard, AGuardThatCannotBeHadNeverKeepsAStartOutAndSaysWhy)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool needs_root;
        std::function<void(const fs::path& runtime, const fs::path& file)> make;
        const char* where;  // "runtime": the runtime folder; "file": the guard's file
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a folder of that name", false, [](const fs::path&, const fs::path& file) { fs::create_directory(file); },
         "file", "the file cannot be opened: Is a directory"},
        {"a pipe of that name", false, [](const fs::path&, const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "file", "it is not a regular file"},
        {"a link to a file of the account's", false,
         [](const fs::path& runtime, const fs::path& file) {
             keelwork_test::writeFile(runtime.parent_path() / "elsewhere", "");
             fs::create_symlink(runtime.parent_path() / "elsewhere", file);
         },
         "file", "the file cannot be opened: Too many levels of symbolic links"},
        {"another account's file", true,
         [](const fs::path&, const fs::path& file) {
             keelwork_test::writeFile(file, "");
             ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
         },
         "file", "the file belongs to another account (user id 65534)"},
        // Qt takes no runtime folder that is not the account's own with mode 0700; the fallback
        // in the temporary folder is taken away too.
        {"no runtime folder of the account's own", false,
         [](const fs::path& runtime, const fs::path&) {
             fs::permissions(runtime, fs::perms::all);
             const passwd* account = ::getpwuid(::geteuid());
             ASSERT_NE(account, nullptr);
             keelwork_test::writeFile(fs::path(qgetenv("TMPDIR").toStdString()) /
                                          (std::string("runtime-") + account->pw_name),
                                      "");
         },
         "", "this account has no runtime folder of its own (XDG_RUNTIME_DIR)"},
    };
    int account = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root)
            continue;
        const fs::path home = _home.path() / ("case" + std::to_string(account++));
        const fs::path runtime = privateFolder(home / "runtime");
        const ScopedVariable runtime_variable("XDG_RUNTIME_DIR", bytes(runtime));
        const ScopedVariable temporary("TMPDIR", bytes(privateFolder(home / "tmp")));
        c.make(runtime, runtime / kInstanceGuardName);

        SingleApplication claimed = claim_single_instance();
        EXPECT_FALSE(claimed.is_running);
        EXPECT_FALSE(claimed.guard->held());
        const std::string where = std::string(c.where) == "file" ? (runtime / kInstanceGuardName).string() + ": " : "";
        EXPECT_EQ(claimed.unavailable,
                  "the single-instance guard is unavailable, so this instance runs unseen by other starts: " + where + c.why);
        EXPECT_TRUE(another_start_runs());
    }
}

// The guard's own checks of its folder, whoever hands it the folder: one that other accounts may
// enter, or one of another account, is never used.
TEST_F(InstanceGuard, TheLockTakesOnlyAFolderOfTheAccountsOwnThatNoOneElseMayEnter)
{
    const fs::path open_folder = _home.path() / "open";
    fs::create_directory(open_folder);
    fs::permissions(open_folder, fs::perms::all | fs::perms::sticky_bit);
    InstanceLock in_open(open_folder.string(), "guard.lock");
    EXPECT_EQ(in_open.claim(), InstanceLock::Claim::Unavailable);
    EXPECT_EQ(in_open.failure(), "other accounts may enter the folder (mode 1777)");
    EXPECT_FALSE(fs::exists(open_folder / "guard.lock"));

    if (::geteuid() == 0) {  // only root can make a folder another account's
        const fs::path foreign_folder = privateFolder(_home.path() / "foreign");
        ASSERT_EQ(::chown(foreign_folder.c_str(), kNobody, kNobody), 0);
        InstanceLock in_foreign(foreign_folder.string(), "guard.lock");
        EXPECT_EQ(in_foreign.claim(), InstanceLock::Claim::Unavailable);
        EXPECT_EQ(in_foreign.failure(), "the folder belongs to another account (user id 65534)");
    }
}

// The guard's file carries the sticky bit, which clean-ups of runtime and temporary folders
// honour (a file made before without it gets it at the next claim), and the lock never takes the
// number of a closed standard stream, where what the program prints would land in it.
TEST_F(InstanceGuard, TheLockFileIsKeptFromCleanUpsAndOffTheStandardStreams)
{
    keelwork_test::writeFile(guard_file(), "");
    fs::permissions(guard_file(), fs::perms::owner_read | fs::perms::owner_write);
    hold_as_the_program_does();
    struct stat info = {};
    ASSERT_EQ(::stat(guard_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, S_ISVTX | S_IRUSR | S_IWUSR);
    release_instance_guard();

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
                ::close(fd);
            InstanceLock lock(runtime_folder().string(), kInstanceGuardName);
            const bool taken = lock.claim() == InstanceLock::Claim::Taken;
            bool streams_closed = true;
            for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
                streams_closed = streams_closed && ::fcntl(fd, F_GETFD) == -1;
            ::_exit(taken && streams_closed && InstanceLock::is_held(guard_file().string()) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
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
