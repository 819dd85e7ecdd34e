/*
 * Checks how metadata from ExifTool reaches the media record and how its child processes are
 * started, queried and ended. The date and JSON tests feed fixed texts to the parser; the others
 * run the real ExifTool or small shell scripts in its place. The process side comes in layers:
 * runOnce starts a child for one file, Session keeps a child open for many queries, and
 * SessionPool spreads queries over several sessions. Several tests end by counting zombies, so the
 * children they ended must have been reaped by then. The process checks read /proc and therefore
 * need Linux.
 */
#include "MediaFileDecoder/base/exifToolProcess.h"
#include "MediaFileDecoder/base/exifToolReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/testSupport.h"

namespace {

using keelwork_test::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

// Children of this process that ended but were never reaped.
int zombieChildren() {
    int zombies = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries that are no process, and processes that went away during the walk, give no line
        // here.
        if (!std::getline(stat, line)) continue;
        // The program name in parentheses may itself hold blanks or brackets, so fields are taken
        // from behind the last closing one. State and parent pid come first there: "7 (sh) Z 5"
        // gives Z and 5.
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 4 > line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self && state == "Z") ++zombies;
    }
    return zombies;
}

fs::path script(const TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir / name;
    fs::create_directories(path.parent_path());
    // The shebang line and mode 0755 let the script be executed directly, like a real program.
    keelwork_test::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

fs::path makeMovie(const fs::path& path) {
    keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=d=0.2:s=32x24:r=25", "-metadata", "encoder=kw-test",
                           path.string()});
    return path;
}

json cliJson(const fs::path& file) {
    const auto result = keelwork_test::runCommand({"exiftool", "-json", file.string()});
    return json::parse(result.output);
}

// Reading a file changes its access date between two runs; every other field must agree.
json comparable(const std::string& output) {
    json parsed = json::parse(output);
    for (auto& element : parsed) element.erase("FileAccessDate");
    return parsed;
}

// Every record field ExifTool can fill.
std::vector<std::string> exifFields(const MediaFileInfo& info) {
    // One list lets a single comparison cover the fields; the flag becomes a text to fit in.
    return {info.manufacturer,     info.modelName,        info.serialNumber,         info.file,
            info.exifFileSize,     info.exifDuration,     info.fileCreationDate,     info.fileCreationDateUTC,
            info.originalCreationDate, info.localCreationDate, info.xmlMateData,
            info.isExifOriginalDate ? "exif date" : ""};
}

// Changes the working directory for a scope and restores it in the destructor, also when an ASSERT
// leaves the test early. The directory belongs to the whole process, so other threads using
// relative paths are affected too.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~CurrentDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

TEST(ExifDate, ConvertsCameraDatesOnly) {
    // A zone or a fraction behind the seconds is cut off without converting the time:
    // 10:20:30+02:00 stays 10:20:30. A zero month gives an empty text, while text that is no
    // camera date passes through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2023:05:01 10:20:30", "2023-05-01 10:20:30"},
        {"2023:05:01 10:20:30+02:00", "2023-05-01 10:20:30"},
        {"2023:05:01 10:20:30.123", "2023-05-01 10:20:30"},
        {"2023:05:01 10:20:30.123+02:00", "2023:05:01 10:20:30.123+02:00"},  // two extras: no pattern
        {"0000:00:00 00:00:00", ""},
        {"2023:00:01 10:20:30", ""},
        {"2023-05-01 10:20:30", "2023-05-01 10:20:30"},  // file-system form stays as it is
        {"", ""},
        {"not a date", "not a date"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(exifDateToText(in), out) << in;
}

TEST(ExifToolJson, RecordingDates) {
    struct Case {
        const char* json;
        const char* original;
        const char* local;
        bool fromExif;
    };
    // The original date is converted and loses its zone; the local one keeps ExifTool's own form,
    // with OffsetTimeOriginal appended where present. ModifyDate steps in when DateTimeOriginal is
    // absent.
    const Case cases[] = {
        {R"([{"DateTimeOriginal":"2023:05:01 10:20:30","OffsetTimeOriginal":"+02:00"}])", "2023-05-01 10:20:30",
         "2023:05:01 10:20:30+02:00", true},
        {R"([{"ModifyDate":"2023:05:01 10:20:30"}])", "2023-05-01 10:20:30", "2023:05:01 10:20:30", true},
        {R"([{"DateTimeOriginal":"2023:05:01 10:20:30.123+02:00"}])", "2023:05:01 10:20:30.123+02:00",
         "2023:05:01 10:20:30.123+02:00", true},
        // A camera without a set clock: no date, and the container's date stays allowed.
        {R"([{"DateTimeOriginal":"0000:00:00 00:00:00"}])", "", "", false},
        {R"([{"DateTimeOriginal":null,"FileName":"x"}])", "", "", false},
    };
    for (const auto& c : cases) {
        MediaFileInfo info;
        readExifToolJson("clip.mov", c.json, info);
        EXPECT_EQ(info.originalCreationDate, c.original) << c.json;
        EXPECT_EQ(info.localCreationDate, c.local) << c.json;
        EXPECT_EQ(info.isExifOriginalDate, c.fromExif) << c.json;
    }
}

TEST(ExifToolJson, TextsFillEmptyFieldsAndNumbersReplace) {
    MediaFileInfo info;
    // These presets separate the two rules: the JSON number 4711 replaces "Sony", while the JSON
    // text "Other" leaves "FX6" alone.
    info.manufacturer = "Sony";
    info.modelName = "FX6";
    info.fileCreationDate = "2024-01-31 23:59:59";
    readExifToolJson("clip.mov",
                     R"([{"DeviceManufacturer":4711,"DeviceModelName":"Other","SerialNumber":12345,
                          "DeviceSerialNo":"999","FileName":"clip.mov","FileSize":"1 kB","Duration":12.9,
                          "FileModifyDate":"2020:01:01 00:00:00+00:00",
                          "PanasonicSemi-ProMetadataXml":"<ClipMain/>"}])",
                     info);
    EXPECT_EQ(info.manufacturer, "4711");
    EXPECT_EQ(info.modelName, "FX6");
    // The order of the two serial keys does not matter: the text 999 cannot displace 12345, and
    // the number would replace 999.
    EXPECT_EQ(info.serialNumber, "12345");
    EXPECT_EQ(info.file, "clip.mov");
    EXPECT_EQ(info.exifFileSize, "1 kB");
    // 12.9 is cut to whole seconds, not rounded to 13.
    EXPECT_EQ(info.exifDuration, "12");
    // A creation date already present keeps FileModifyDate out of the UTC field as well; the fresh
    // record below takes both.
    EXPECT_EQ(info.fileCreationDate, "2024-01-31 23:59:59");
    EXPECT_EQ(info.fileCreationDateUTC, "");
    EXPECT_EQ(info.xmlMateData, "<ClipMain/>");

    MediaFileInfo fresh;
    readExifToolJson("clip.mov", R"([{"FileModifyDate":"2020:01:02 03:04:05+00:00"}])", fresh);
    EXPECT_EQ(fresh.fileCreationDateUTC, "2020:01:02 03:04:05+00:00");
    EXPECT_EQ(fresh.fileCreationDate, "2020-01-02 03:04:05");
}

TEST(ExifToolJson, WrongTypeEndsReadingAndBadJsonChangesNothing) {
    MediaFileInfo info;
    // The boolean model name ends the reading. The manufacturer taken before it stays, while
    // serial number, dates and XML are no longer reached.
    readExifToolJson("clip.mov",
                     R"([{"DeviceManufacturer":"Canon","DeviceModelName":true,"SerialNumber":"1",
                          "ModifyDate":"2023:05:01 10:20:30","PanasonicSemi-ProMetadataXml":"<x/>"}])",
                     info);
    EXPECT_EQ(info.manufacturer, "Canon");
    EXPECT_EQ(info.serialNumber, "");
    EXPECT_EQ(info.originalCreationDate, "");
    EXPECT_EQ(info.xmlMateData, "");

    // In turn: text that breaks off, an object without the outer array, an element that is no
    // object, a size of the wrong type, and a number too large for an integer.
    for (const char* bad : {"[{\"FileName\":", "{\"FileName\":\"x\"}", "[1]", "[{\"FileSize\":[1]}]",
                            "[{\"FileSize\":1e300}]"}) {
        MediaFileInfo untouched;
        readExifToolJson("clip.mov", bad, untouched);
        EXPECT_EQ(untouched.file, "") << bad;
        EXPECT_EQ(untouched.exifFileSize, "") << bad;
    }
}

TEST(ExifTool, FieldsMatchCommandLineForAwkwardPath) {
    TempDir dir;
    // Blanks, quotes, $HOME and the backticks would be split or expanded if the path passed
    // through a shell unquoted.
    const auto movie = makeMovie(dir / "take 1 'a' \"b\" $HOME `id`.mov");
    const json cli = cliJson(movie).at(0);

    for (auto run : {ExifToolRun::Shared, ExifToolRun::PerFile}) {
        MediaFileInfo info;
        ASSERT_TRUE(getFileInfoByExifTool(movie.string(), info, run));
        EXPECT_EQ(info.file, cli.at("FileName").get<std::string>());
        EXPECT_EQ(info.exifFileSize, cli.at("FileSize").get<std::string>());
        EXPECT_EQ(info.exifDuration, cli.at("Duration").get<std::string>());
        EXPECT_EQ(info.fileCreationDateUTC, cli.at("FileModifyDate").get<std::string>());
        EXPECT_EQ(info.fileCreationDate, exifDateToText(cli.at("FileModifyDate").get<std::string>()));
    }
}

TEST(ExifTool, FileNameStartingWithDashIsNoOption) {
    TempDir dir;
    makeMovie(dir / "clip.mov");
    // ExifTool knows -ver as the option that prints its version. Only a relative path can begin
    // with the dash, hence the change of directory below.
    fs::copy_file(dir / "clip.mov", dir / "-ver");
    // Declared after the TempDir, so the old working directory is back before that object is
    // destroyed.
    CurrentDirectory here(dir.path());
    for (auto run : {ExifToolRun::Shared, ExifToolRun::PerFile}) {
        MediaFileInfo info;
        ASSERT_TRUE(getFileInfoByExifTool("-ver", info, run));
        EXPECT_EQ(info.file, "-ver");
    }
}

TEST(ExifTool, MissingFileLeavesRecordAlone) {
    TempDir dir;
    for (auto run : {ExifToolRun::Shared, ExifToolRun::PerFile}) {
        MediaFileInfo info;
        EXPECT_FALSE(getFileInfoByExifTool((dir / "none.mov").string(), info, run));
        EXPECT_EQ(info.file, "");
    }
}

TEST(ExifTool, StayOpenAnswersLikeOneRunPerFileFromSeveralThreads) {
    TempDir dir;
    std::vector<fs::path> files = {makeMovie(dir / "a.mov"), makeMovie(dir / "b $`'\" c.mov")};
    keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=d=0.1", "-metadata", "artist=TC=01:00:00:00",
                           (dir / "s.wav").string()});
    files.push_back(dir / "s.wav");
    keelwork_test::writeFile(dir / "notes.txt", "line\n");
    files.push_back(dir / "notes.txt");

    const auto exe = exiftool::findExecutable(exiftool::executableDir());
    ASSERT_TRUE(exe);
    // Answers from one run per file serve as the reference for the shared session.
    std::vector<json> expected;
    for (const auto& file : files) {
        auto answer = exiftool::runOnce(*exe, file.string());
        ASSERT_EQ(answer.status, exiftool::Status::Ok);
        expected.push_back(comparable(answer.json));
    }

    exiftool::Session session(*exe);
    std::vector<std::thread> workers;
    // Sized before the threads start, and each thread appends to its own row, so no lock is
    // needed.
    std::vector<std::vector<json>> got(4);
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (const auto& file : files) {
                auto answer = session.query(file.string());
                // A failed query is kept as a null value, so it shows up as a difference in the
                // comparison instead of ending the thread.
                got[t].push_back(answer.status == exiftool::Status::Ok ? comparable(answer.json) : json());
            }
        });
    }
    for (auto& worker : workers) worker.join();
    for (const auto& answers : got) EXPECT_EQ(answers, expected);

    // The record the probe sees is the same either way.
    for (const auto& file : files) {
        MediaFileInfo shared, perFile;
        getFileInfoByExifTool(file.string(), shared, ExifToolRun::Shared);
        getFileInfoByExifTool(file.string(), perFile, ExifToolRun::PerFile);
        EXPECT_EQ(exifFields(shared), exifFields(perFile)) << file;
    }

    // Taken before shutdown, after which the session reports -1.
    const pid_t child = session.childPid();
    EXPECT_GT(child, 0);
    session.shutdown();
    EXPECT_EQ(session.childPid(), -1);
    // Signal 0 sends nothing and just asks whether the pid exists. A zombie would still count as
    // existing, so -1 shows that the child was waited for too.
    EXPECT_EQ(::kill(child, 0), -1);  // ended and reaped
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(ExifToolProcess, LooksBesideTheProgramAndNeverInWorkingDirectory) {
    TempDir bundle;
    const auto shipped = script(bundle, "bin/exiftool/exiftool", "exit 0");
    EXPECT_EQ(exiftool::findExecutable(bundle / "bin"), shipped.lexically_normal());

    const auto resources = script(bundle, "Resources/exiftool/exiftool", "exit 0");
    // The copy below bin is still there, so this shows that the Resources directory next to bin
    // takes precedence.
    EXPECT_EQ(exiftool::findExecutable(bundle / "bin"), resources.lexically_normal());

    TempDir work;
    script(work, "exiftool/exiftool", "exit 0");
    CurrentDirectory here(work.path());
    // The working directory holds a matching exiftool/exiftool that "." would lead to, yet the
    // search must end at the installed program.
    const auto found = exiftool::findExecutable(fs::path("."));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, fs::path("/usr/bin/exiftool"));
    EXPECT_EQ(exiftool::findExecutable(bundle / "empty"), fs::path("/usr/bin/exiftool"));
}

TEST(ExifToolProcess, HungOrFloodingChildIsKilledAndReaped) {
    TempDir dir;
    // With exec the shell turns into sleep or yes itself, so killing the child's pid hits the
    // right process and leaves no grandchild running.
    const auto hangs = script(dir, "hangs", "exec sleep 30");
    const auto floods = script(dir, "floods", "exec yes");
    // 300 ms, and 1u << 20 bytes, which is 1 MiB.
    const exiftool::Limits limits{std::chrono::milliseconds(300), 1u << 20};

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exiftool::runOnce(hangs, "x", limits).status, exiftool::Status::TimedOut);
    {
        // The inner scope destroys the session before zombies are counted at the end.
        exiftool::Session session(hangs, limits);
        EXPECT_EQ(session.query("x").status, exiftool::Status::TimedOut);
        EXPECT_EQ(session.childPid(), -1);
    }
    // Two limits of 300 ms should take well under a second. The bound of 20 s leaves room for a
    // loaded machine but stays below the 30 s of the sleep, so waiting for the script to finish
    // would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // A generous time limit here: on a loaded machine the flood must hit the size cap first.
    const exiftool::Limits floodLimits{std::chrono::seconds(60), 1u << 20};
    EXPECT_EQ(exiftool::runOnce(floods, "x", floodLimits).status, exiftool::Status::TooLarge);
    EXPECT_EQ(exiftool::runOnce(dir / "absent", "x", limits).status, exiftool::Status::StartFailed);
    EXPECT_EQ(zombieChildren(), 0);
}

// A real ExifTool and a small movie for it.
class ExifToolSession : public ::testing::Test {
protected:
    void SetUp() override {
        movie = makeMovie(dir / "a.mov");
        const auto found = exiftool::findExecutable(exiftool::executableDir());
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
        // exe.
        ASSERT_TRUE(found);
        exe = *found;
    }

    TempDir dir;
    fs::path movie;
    fs::path exe;
};

TEST_F(ExifToolSession, SessionReplacesChildThatDied) {
    exiftool::Session session(exe);
    ASSERT_EQ(session.query(movie.string()).status, exiftool::Status::Ok);
    const pid_t first = session.childPid();
    ::kill(first, SIGKILL);
    // Gives the kill time to take effect, so the next query meets a child that is already dead.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto answer = session.query(movie.string());
    EXPECT_EQ(answer.status, exiftool::Status::Ok);
    EXPECT_EQ(json::parse(answer.json).at(0).at("FileName"), "a.mov");
    EXPECT_NE(session.childPid(), first);
    session.shutdown();
    EXPECT_EQ(zombieChildren(), 0);
}

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer by this macro, Clang through __has_feature. The feature test has
// to be a nested #if, as a preprocessor without __has_feature could not parse it in one condition
// with the defined check.
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// The process has ended: it is gone, or it is a zombie waiting for a parent that is not us.
bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // No readable line means that the pid is gone. Unlike a kill with signal 0, the test below
    // also takes a zombie for ended, since its new parent may reap it late.
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    // The state letter stands two places behind the closing bracket: in "7 (sh) Z 5" that is the
    // Z. X marks a process that is dead.
    return close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

TEST_F(ExifToolSession, SessionOutlivesTheThreadThatStartedIt) {
    exiftool::Session session(exe);
    // Linux ties the parent-death signal to the thread that started the child, not to the whole
    // process. This thread ends at once, and the child must live on.
    std::thread([&] { EXPECT_EQ(session.query(movie.string()).status, exiftool::Status::Ok); }).join();
    const pid_t child = session.childPid();
    ASSERT_GT(child, 0);
    // Leaves time for such a signal to arrive before the child is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(processEnded(child));
    EXPECT_EQ(session.query(movie.string()).status, exiftool::Status::Ok);
    EXPECT_EQ(session.childPid(), child);
}

TEST_F(ExifToolSession, ChildInheritsNoneOfTheHostsFiles) {
    const fs::path held = dir / "engine.log";
    const int fd = ::open(held.c_str(), O_WRONLY | O_CREAT, 0644);  // as a log opened without close-on-exec
    ASSERT_GE(fd, 0);
    exiftool::Session session(exe);
    ASSERT_EQ(session.query(movie.string()).status, exiftool::Status::Ok);
    std::error_code ec;
    // Entries in the fd directory are links to the open files, so an inherited descriptor would
    // show the path of engine.log.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(session.childPid()) + "/fd", ec))
        EXPECT_NE(fs::read_symlink(entry.path(), ec), held);
    ::close(fd);
}

// A stay-open child must not outlive its host, whether the host is killed or terminated. The
// relayed case runs ExifTool as a grandchild, which the parent-death signal does not reach:
// there the end of the command socket alone must end it. The host is a fresh run of this
// program (a death test in its own process, as a forked copy of a threaded test may not start
// threads); it reports its pid and ExifTool's through a file named after the tester.
TEST_F(ExifToolSession, StayOpenChildEndsWithItsHost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* tester = std::getenv("KW_EXIFTOOL_TESTER");
    // Tester and host run this same body. The host inherits the variable and finds its parent's
    // pid in it, which tells the two apart.
    const bool isHost = tester != nullptr && tester == std::to_string(::getppid());
    if (!isHost) ::setenv("KW_EXIFTOOL_TESTER", std::to_string(::getpid()).c_str(), 1);
    // Both sides need the same number, as it is part of the report's file name.
    const pid_t testerPid = isHost ? ::getppid() : ::getpid();
    // A shell gives a background command /dev/null as its input, so the command socket is first
    // saved as descriptor 3 and handed to ExifTool from there. The relay then notes the pid of the
    // grandchild and waits for it.
    const auto relay = script(dir, "relay",
                              "exec 3<&0\n" + exe.string() + " \"$@\" <&3 3<&- &\necho $! > " +
                                  (dir / "grandchild").string() + "\nwait");
    struct Case {
        fs::path program;
        int signal;
        bool relayed;
    };
    const Case cases[] = {{exe, SIGKILL, false}, {exe, SIGTERM, false}, {relay, SIGKILL, true}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The watcher is a forked copy of a threaded host that runs on without exec, which
        // ThreadSanitizer's runtime does not support; the plain build covers it.
        if (c.relayed && kThreadSanitizer) continue;
        SCOPED_TRACE(c.program.string() + " signal " + std::to_string(c.signal));
        const fs::path report =
            fs::temp_directory_path() / ("kw-exiftool-host-" + std::to_string(testerPid) + "-" + std::to_string(i));
        pid_t target = -1;
        std::unique_ptr<keelwork_test::HeldProcess> tool;
        std::thread killer;
        if (!isHost) {
            // A report left by an earlier run with the same pid would name the wrong processes.
            fs::remove(report);
            // Has to be running before EXPECT_EXIT, which blocks the tester until the host has
            // ended.
            killer = std::thread([&] {
                pid_t host = -1;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (host <= 0 && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    std::ifstream in(report);
                    in >> host >> target;
                }
                // ExifTool runs as long as its host waits: taken hold of before the host goes.
                tool = std::make_unique<keelwork_test::HeldProcess>(target);
                // Without a report host is still -1, and kill would then signal every process it
                // is permitted to reach.
                if (host > 0) ::kill(host, c.signal);
            });
        }
        // The statement runs in the host. It writes the report under another name and renames it,
        // so the killer does not read half a line. Then it sleeps until the signal comes; reaching
        // the plain exit instead would fail the expectation. An unanswered query is reported as
        // pid -1.
        EXPECT_EXIT(
            {
                exiftool::Session session(c.program);
                const bool answered = session.query(movie.string()).status == exiftool::Status::Ok;
                pid_t child = session.childPid();
                if (c.relayed) std::ifstream(dir / "grandchild") >> child;
                const fs::path written = report.string() + ".part";
                std::ofstream(written) << ::getpid() << " " << (answered ? child : -1) << std::endl;
                fs::rename(written, report);
                std::this_thread::sleep_for(std::chrono::seconds(60));
                std::_Exit(0);
            },
            ::testing::KilledBySignal(c.signal), "");
        // The host passes over the cases it was not started for; the checks below belong to the
        // tester.
        if (isHost) continue;
        // The thread sets target and tool without a lock, so they may be read only after the join.
        killer.join();
        fs::remove(report);
        ASSERT_GT(target, 0);
        ASSERT_TRUE(tool->held()) << target;
        const bool ended = tool->endsWithin(std::chrono::seconds(10));
        EXPECT_TRUE(ended);
        // An ExifTool that outlived its host has failed the test already; it is ended here so that
        // it does not keep running.
        if (!ended) tool->kill();
    }
}

// Speaks the stay-open protocol. A file whose name holds "slow" takes five seconds; one with
// "dies" ends the child the first time it is asked for (it leaves a mark beside the file),
// one with "kills" every time.
constexpr const char* kFakeStayOpen = R"(while IFS= read -r line; do
  case "$line" in
    -json) ;;
    -stay_open) exit 0 ;;
    -execute*) case "$file" in
                 *slow*) sleep 5 ;;
                 *dies*) [ -e "$file.died" ] || { : > "$file.died"; kill -9 $$; } ;;
                 *kills*) kill -9 $$ ;;
               esac
               printf '[{"SourceFile": "%s"}]\n{ready%s}\n' "$file" "${line#-execute}" ;;
    *) file=$line ;;
  esac
done)";

// An ExifTool that trims its argument lines at both ends, as some versions do; run once, it
// answers the path it was given on its command line.
constexpr const char* kTrimmingExifTool = R"([ "$1" = "-json" ] && { printf '[{"SourceFile": "%s"}]\n' "$2"; exit 0; }
while IFS= read -r line; do
  line=$(printf '%s' "$line" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')
  case "$line" in
    -json) ;;
    -stay_open) exit 0 ;;
    -execute*) printf '[{"SourceFile": "%s"}]\n{ready%s}\n' "$file" "${line#-execute}" ;;
    *) file=$line ;;
  esac
done)";

TEST(ExifToolProcess, NameWithABlankAtItsEndReachesExifToolWhole) {
    TempDir dir;
    const auto trimming = script(dir, "trimming", kTrimmingExifTool);
    exiftool::Session session(trimming);
    // The script strips blanks from its input lines, so the first name comes back whole only if it
    // travels another way, such as the command line of a single run.
    for (const std::string name : {"take .wav ", "take.wav"}) {
        const std::string path = (dir / name).string();
        const auto answer = session.query(path);
        ASSERT_EQ(answer.status, exiftool::Status::Ok) << name;
        EXPECT_EQ(json::parse(answer.json).at(0).at("SourceFile"), path) << name;
    }
    EXPECT_GT(session.childPid(), 0);  // ordinary names still go through the session
    session.shutdown();

    // The real ExifTool reads the file by that name, shared or run per file.
    const fs::path take = dir / "take .wav ";
    // The format is named outright, as ffmpeg cannot derive it from an extension that ends in a
    // blank.
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=d=0.1", "-f", "wav", take.string()}));
    for (auto run : {ExifToolRun::Shared, ExifToolRun::PerFile}) {
        MediaFileInfo info;
        ASSERT_TRUE(getFileInfoByExifTool(take.string(), info, run));
        EXPECT_EQ(info.file, "take .wav ");
    }
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(ExifToolProcess, FileWhoseChildDiesIsAskedAgainOnce) {
    TempDir dir;
    const auto fake = script(dir, "fake", kFakeStayOpen);
    exiftool::Session session(fake);
    const std::string once = (dir / "dies.mov").string();
    // The first child leaves its mark and dies; the second finds the mark and answers, so the
    // caller sees a plain Ok.
    const auto answer = session.query(once);
    EXPECT_EQ(answer.status, exiftool::Status::Ok);
    EXPECT_EQ(json::parse(answer.json).at(0).at("SourceFile"), once);
    // A file that ends every child costs two of them, then the session goes on.
    EXPECT_EQ(session.query((dir / "kills.mov").string()).status, exiftool::Status::IoError);
    EXPECT_EQ(session.query((dir / "next.mov").string()).status, exiftool::Status::Ok);
    session.shutdown();
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(ExifToolProcess, PoolAnswersOtherFilesWhileOneWaitsForItsTimeLimit) {
    TempDir dir;
    const auto fake = script(dir, "fake", kFakeStayOpen);
    // Two sessions with a limit of 3 s, which is below the 5 s that the script sleeps for a slow
    // name, so that query has to time out.
    exiftool::SessionPool pool(fake, 2, {std::chrono::seconds(3), 1u << 20});
    std::atomic<bool> slowDone{false};
    std::thread slow([&] {
        EXPECT_EQ(pool.query("/media/slow.mov").status, exiftool::Status::TimedOut);
        slowDone = true;
    });
    // Lets the slow query occupy its session before the others start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Two threads share the one session left beside the slow file's.
    std::vector<std::thread> fast;
    for (int t = 0; t < 2; ++t) {
        fast.emplace_back([&pool, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string path = "/media/t" + std::to_string(t) + "_" + std::to_string(i) + ".mov";
                const auto answer = pool.query(path);
                EXPECT_EQ(answer.status, exiftool::Status::Ok);
                // The script echoes the path it was asked for, so an answer meant for the other
                // thread would be noticed.
                EXPECT_EQ(json::parse(answer.json).at(0).at("SourceFile"), path);
            }
        });
    }
    for (auto& thread : fast) thread.join();
    // Twenty quick queries are through while the slow one is still waiting, so none of them was
    // held up until its limit ran out.
    EXPECT_FALSE(slowDone);
    EXPECT_EQ(pool.childPids().size(), 2u);
    slow.join();

    // Read after the slow query has ended but before shutdown, which empties the list.
    const auto pids = pool.childPids();
    EXPECT_EQ(pids.size(), 1u);  // the slow file's child was killed and reaped
    pool.shutdown();
    for (const pid_t pid : pids) EXPECT_TRUE(processEnded(pid));
    EXPECT_TRUE(pool.childPids().empty());
    EXPECT_EQ(zombieChildren(), 0);
}

}  // namespace
