// The program started as a user starts it, from another folder, under an X server: one window,
// one instance, its logs, and a clean end.
#include <QClipboard>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <vector>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include "support/foreignLock.h"
#include "support/programHome.h"
#include "support/testSupport.h"
#include "support/x11Windows.h"

namespace {

using velmora_test::x11::Popup;
using velmora_test::x11::TopWindow;

class Screen {
public:
    Screen() : _display(XOpenDisplay(nullptr)) {}
    ~Screen()
    {
        if (_display)
            XCloseDisplay(_display);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    bool open() const { return _display != nullptr; }

    std::vector<TopWindow> shown(const QString& title) { return velmora_test::x11::shown(_display, title); }
    void ask_to_close(::Window window) { velmora_test::x11::ask_to_close(_display, window); }

    // The colour 0xRRGGBB at (x, y) of the window.
    unsigned long pixel(::Window window, int x, int y)
    {
        XImage* image = XGetImage(_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return value;
    }

    void focus(::Window window)
    {
        XSetInputFocus(_display, window, RevertToParent, CurrentTime);
        XSync(_display, False);
    }

    std::vector<Popup> popups(qint64 pid) { return velmora_test::x11::popups(_display, pid); }

    // Where the window's own (0, 0) lies on the root window.
    QPoint origin(::Window window)
    {
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(_display, window, DefaultRootWindow(_display), 0, 0, &x, &y, &child);
        return {x, y};
    }

private:
    Display* _display;
};

const QString kTitle = QStringLiteral("Velmora TC Sync");

// The names (comm) of the threads of process pid.
QStringList thread_names(qint64 pid)
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    return names;
}

void save_screen(const char* name)
{
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(VELMORA_TEST_PNG_DIR "/%1.png").arg(name));
}

// The same colour but for the rounding of a blend.
bool near(unsigned long colour, unsigned long expected)
{
    for (const int shift : {0, 8, 16})
        if (std::abs(int((colour >> shift) & 0xff) - int((expected >> shift) & 0xff)) > 2)
            return false;
    return true;
}

// A colour under the dimming layer of the program's dialogs, rgba(27, 27, 27, 0.8).
constexpr unsigned long dimmed(unsigned long colour)
{
    unsigned long result = 0;
    for (const int shift : {0, 8, 16})
        result |= ((((colour >> shift) & 0xff) * 2 + 27 * 8 + 5) / 10) << shift;
    return result;
}

QString hex(unsigned long colour) { return QStringLiteral("#%1").arg(colour, 6, 16, QLatin1Char('0')); }

// A point of a window and the colour it shows once the expected widget is drawn there.
struct Spot {
    int x = 0;
    int y = 0;
    unsigned long colour = 0;
};

// One private account: its own data folder, temporary folder, runtime folder (the guard's file)
// and a working folder that is not the program's.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.open()) << "no X display";
    }

    QString path(const QString& name) const { return home.path(name); }
    QString app_data() const { return home.app_data(); }
    QString log_file() const { return app_data() + "/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log"; }
    QString engine_log() const { return app_data() + "/logs/sync_sdk.log"; }
    static QString read(const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The process ids of running ExifTool sessions started from this test's home.
    QStringList exiftool_processes() const
    {
        QStringList found;
        const QByteArray ours = "HOME=" + home.root().toUtf8() + '\0';
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile command("/proc/" + pid + "/cmdline");
            QFile environment("/proc/" + pid + "/environ");
            if (!command.open(QIODevice::ReadOnly) || !command.readAll().contains("exiftool"))
                continue;
            if (environment.open(QIODevice::ReadOnly) && environment.readAll().contains(ours))
                found.append(pid);
        }
        return found;
    }
    int engine_starts() const
    {
        QFile file(app_data() + "/logs/sync_sdk.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).count("SDK Init") : 0;
    }

    std::unique_ptr<QProcess> start(const QString& program = QStringLiteral(VELMORA_PROGRAM),
                                    const QString& path_prefix = QString())
    {
        auto process = home.start(program, home.environment(path_prefix));
        EXPECT_EQ(process->state(), QProcess::Running);
        return process;
    }

    bool wait_shown(const QString& title, size_t count = 1, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return screen.shown(title).size() == count; }, ms);
    }

    // Presses OK on the already-running warning; returns the second start's exit code.
    int answer_warning(QProcess& second, const QString& title)
    {
        if (!wait_shown(title))
            return -100;
        screen.focus(screen.shown(title).front().id);
        QProcess::execute(VELMORA_XDOTOOL, {"key", "Return"});
        if (!second.waitForFinished(15000))
            return -101;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -102;
    }

    // Waits until every spot of the window shows its colour; else keeps the screen as png.
    ::testing::AssertionResult drawn(::Window window, std::initializer_list<Spot> spots, const char* what,
                                     const char* png, int ms = 30000)
    {
        const std::vector<Spot> wanted(spots);
        const auto all = [&] {
            return std::all_of(wanted.begin(), wanted.end(), [&](const Spot& spot) {
                return near(screen.pixel(window, spot.x, spot.y), spot.colour);
            });
        };
        if (QTest::qWaitFor(all, ms))
            return ::testing::AssertionSuccess();
        save_screen(png);
        ::testing::AssertionResult failure = ::testing::AssertionFailure() << what << ":";
        for (const Spot& spot : wanted)
            failure << " (" << spot.x << ", " << spot.y << ") shows "
                    << hex(screen.pixel(window, spot.x, spot.y)).toStdString() << " for "
                    << hex(spot.colour).toStdString() << ";";
        return failure << " see " << png << ".png";
    }

    // Waits for a popup of process pid that covers the root point; else keeps the screen as png.
    ::testing::AssertionResult popup_at(qint64 pid, const QPoint& point, Popup& found, const char* what,
                                        const char* png, int ms = 30000)
    {
        const auto covering = [&] {
            for (const Popup& popup : screen.popups(pid))
                if (popup.area.contains(point)) {
                    found = popup;
                    return true;
                }
            return false;
        };
        if (QTest::qWaitFor(covering, ms))
            return ::testing::AssertionSuccess();
        save_screen(png);
        ::testing::AssertionResult failure = ::testing::AssertionFailure()
                                             << what << ": nothing of the program at (" << point.x() << ", "
                                             << point.y() << "), its popups:";
        const std::vector<Popup> shown = screen.popups(pid);
        for (const Popup& popup : shown)
            failure << " " << popup.area.width() << "x" << popup.area.height() << "+" << popup.area.x() << "+"
                    << popup.area.y();
        return failure << (shown.empty() ? " none" : "") << "; see " << png << ".png";
    }

    // Waits until the popup is no longer shown; else keeps the screen as png.
    ::testing::AssertionResult popup_gone(qint64 pid, const Popup& popup, const char* what, const char* png,
                                          int ms = 30000)
    {
        const auto gone = [&] {
            const std::vector<Popup> shown = screen.popups(pid);
            return std::none_of(shown.begin(), shown.end(), [&](const Popup& other) { return other.id == popup.id; });
        };
        if (QTest::qWaitFor(gone, ms))
            return ::testing::AssertionSuccess();
        save_screen(png);
        return ::testing::AssertionFailure() << what << "; see " << png << ".png";
    }

    // In the shown import dialog: every file of the folder's list selected, then opened. The
    // dialog lists the folder in the background and "select all" takes only the rows listed so
    // far; the file name field names the selection, so a copy of it tells when all of names are.
    ::testing::AssertionResult open_all(const QStringList& names, int ms = 60000)
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString unset = QStringLiteral("nothing copied yet");
        QString copied;
        const auto all_selected = [&] {
            clipboard->setText(unset);
            // The field (its label's mnemonic, wherever the focus is), back to the list, every
            // row, then the field again and its text copied.
            QProcess::execute(VELMORA_XDOTOOL, {"key", "alt+n", "shift+Tab", "ctrl+a", "alt+n", "ctrl+a", "ctrl+c"});
            if (!QTest::qWaitFor([&] { return clipboard->text() != unset; }, 10000))
                return false;
            copied = clipboard->text();
            return std::all_of(names.begin(), names.end(),
                               [&](const QString& name) { return copied.contains('"' + name + '"'); });
        };
        if (!QTest::qWaitFor(all_selected, ms)) {
            save_screen("program_import_not_all_selected");
            return ::testing::AssertionFailure() << "the import dialog's selection never named all " << names.size()
                                                 << " files; the file name field held: " << copied.toStdString();
        }
        QProcess::execute(VELMORA_XDOTOOL, {"key", "Return"});
        return ::testing::AssertionSuccess();
    }

    void close_main(QProcess& program)
    {
        ASSERT_EQ(screen.shown(kTitle).size(), 1u);
        screen.ask_to_close(screen.shown(kTitle).front().id);
        ASSERT_TRUE(program.waitForFinished(15000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }

    velmora_test::ProgramHome home;
    Screen screen;
};

TEST_F(ProgramTest, OneStyledWindowItsLogsASecondStartThatOnlyWarnsAndACleanClose)
{
    // A copy of the program beside a style sheet that paints the central widget magenta.
    const QString copy = path("bin") + "/velmora-tc-sync";
    ASSERT_TRUE(QFile::copy(VELMORA_PROGRAM, copy));
    QDir().mkpath(path("bin") + "/resource/qss");
    QFile sheet(path("bin") + "/resource/qss/style.qss");
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("App { background: rgb(255, 0, 255); }\n");
    sheet.close();
    // Decoys first on PATH: closing must run neither.
    const QString decoys = path("decoys");
    QDir().mkpath(decoys);
    for (const char* name : {"taskkill", "sh"}) {
        QFile decoy(decoys + "/" + name);
        ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
        decoy.write(QStringLiteral("#!/bin/dash\necho %1 >> %2/ran\n").arg(name, decoys).toUtf8());
        decoy.close();
        decoy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Dated logs of earlier runs: at the close the 16-day-old one goes, the 14-day-old one stays.
    QDir().mkpath(app_data());
    for (const auto& [name, days] : {std::pair{"2020-01-01.log", 16}, std::pair{"2020-01-03.log", 14}}) {
        QFile old(app_data() + "/" + name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier run\n");
        old.flush();
        old.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime);
    }

    auto first = start(copy, decoys);
    ASSERT_TRUE(wait_shown(kTitle)) << first->readAllStandardError().toStdString();
    const TopWindow window = screen.shown(kTitle).front();
    EXPECT_EQ(window.width, 1440);
    EXPECT_EQ(window.height, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.pixel(window.id, 4, window.height - 4) == 0xff00ff; }, 20000))
        << std::hex << screen.pixel(window.id, 4, window.height - 4);
    EXPECT_TRUE(QFileInfo::exists(log_file()));
    EXPECT_TRUE(QFileInfo::exists(app_data() + "/logs/sync_sdk.log"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine_starts() == 1; }, 10000));
    const qint64 log_size = QFileInfo(log_file()).size();

    auto second = start();
    EXPECT_EQ(answer_warning(*second, "Application already running"), 0);
    EXPECT_EQ(screen.shown(kTitle).size(), 1u);
    EXPECT_EQ(engine_starts(), 1);
    EXPECT_EQ(QFileInfo(log_file()).size(), log_size);

    EXPECT_TRUE(QFileInfo::exists(app_data() + "/2020-01-01.log"));
    close_main(*first);
    EXPECT_FALSE(QFileInfo::exists(decoys + "/ran"));
    EXPECT_FALSE(QFileInfo::exists(app_data() + "/2020-01-01.log"));
    EXPECT_TRUE(QFileInfo::exists(app_data() + "/2020-01-03.log"));
    EXPECT_TRUE(QFileInfo::exists(log_file()));

    // The guard went with the first instance: the next start runs.
    auto third = start();
    EXPECT_TRUE(wait_shown(kTitle));
    close_main(*third);
}

TEST_F(ProgramTest, AfterAKilledInstanceTheNextStartRuns)
{
    auto first = start();
    ASSERT_TRUE(wait_shown(kTitle));
    first->kill();  // SIGKILL: nothing of the program lets go of the guard
    first->waitForFinished(10000);
    ASSERT_TRUE(wait_shown(kTitle, 0));
    auto next = start();
    ASSERT_TRUE(wait_shown(kTitle)) << next->readAllStandardError().toStdString();
    close_main(*next);
}

// A world-writable lock that another account holds under the guard's old name, in a temporary
// folder that every account may write to (sticky), decides nothing: the first start shows its
// window, and a second start beside it still only warns.
TEST_F(ProgramTest, ALockAnotherAccountHoldsInTheTemporaryFolderKeepsNoStartOut)
{
    const std::filesystem::path shared = path("tmp").toStdString();
    std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    const velmora_test::ForeignLock foreign(shared / ("brannick.sync.shared." + std::to_string(::getuid()) + ".lock"));
    ASSERT_TRUE(foreign.held());

    auto first = start();
    ASSERT_TRUE(wait_shown(kTitle)) << first->readAllStandardError().toStdString();
    auto second = start();
    EXPECT_EQ(answer_warning(*second, "Application already running"), 0);
    EXPECT_EQ(screen.shown(kTitle).size(), 1u);
    close_main(*first);
}

// Without a runtime folder of the account's own (none in the session, and Qt's own in the
// temporary folder cannot be made) the guard cannot be had: the program starts all the same, its
// log says where and why, and a second start runs beside it.
TEST_F(ProgramTest, WithoutARuntimeFolderOfItsOwnTheProgramRunsAndLogsWhy)
{
    QProcessEnvironment env = home.environment();
    env.remove("XDG_RUNTIME_DIR");
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    QFile blocker(path("tmp") + "/runtime-" + QString::fromLocal8Bit(account->pw_name));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto first = home.start(VELMORA_PROGRAM, env);
    ASSERT_TRUE(wait_shown(kTitle)) << first->readAllStandardError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return read(log_file()).contains(
                QStringLiteral("WARNING the single-instance guard is unavailable, so this instance runs unseen by "
                               "other starts: this account has no runtime folder of its own (XDG_RUNTIME_DIR)"));
        },
        10000))
        << read(log_file()).toStdString();
    auto second = home.start(VELMORA_PROGRAM, env);
    EXPECT_TRUE(wait_shown(kTitle, 2)) << second->readAllStandardError().toStdString();
    for (const TopWindow& window : screen.shown(kTitle))
        screen.ask_to_close(window.id);
    for (QProcess* program : {first.get(), second.get()}) {
        ASSERT_TRUE(program->waitForFinished(15000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    }
}

TEST_F(ProgramTest, TwoSimultaneousStartsGiveOneWindowAndTheWarningInTheStoredChinese)
{
    QDir().mkpath(app_data());
    QFile settings(app_data() + "/app_settings.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"language": 2})");
    settings.close();

    auto a = start();
    auto b = start();
    const QString warning = QStringLiteral("应用程序已在运行");
    ASSERT_TRUE(wait_shown(warning)) << "no warning in Chinese";
    ASSERT_TRUE(wait_shown(kTitle));
    screen.focus(screen.shown(warning).front().id);
    QProcess::execute(VELMORA_XDOTOOL, {"key", "Return"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }, 15000));
    QProcess& warned = a->state() == QProcess::NotRunning ? *a : *b;
    QProcess& running = &warned == a.get() ? *b : *a;
    EXPECT_EQ(warned.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(warned.exitCode(), 0);
    EXPECT_EQ(screen.shown(kTitle).size(), 1u);
    EXPECT_EQ(engine_starts(), 1);
    close_main(running);
}

// Qt's info messages are program log records too: the settings read at start-up come out as
// "<time> INFO init sync settings, {...}", on standard error since the daily file comes later.
TEST_F(ProgramTest, TheSettingsReadAtStartUpAreLoggedAsInfoRecords)
{
    QDir().mkpath(app_data());
    QFile settings(app_data() + "/sync_settings.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"audioTimeCodeEnabled": false, "shiftEnabled": true, "autoSetSyncGroupsEnabled": true, )"
                   R"("linearTimelineModeEnabled": false, "exportNameRule": 1, "addSuffixEnabled": false, )"
                   R"("exportMetadataRule": 0, "prefix": "Trk", "muteAudioTimeCodeEnabled": true, "mxfImportAudioType": 0})");
    settings.close();

    auto program = start();
    ASSERT_TRUE(wait_shown(kTitle)) << program->readAllStandardError().toStdString();
    close_main(*program);
    const QString err = QString::fromUtf8(program->readAllStandardError());
    const QRegularExpression record(QStringLiteral(R"(^\S+ INFO init sync settings, \{"audioTimeCodeEnabled": false, )"),
                                    QRegularExpression::MultilineOption);
    EXPECT_TRUE(record.match(err).hasMatch()) << err.toStdString();
}

// Each termination signal quits the program as File > Exit does: status 0, both logs written
// out to their last line, and the next start shows its window (the guard was released).
TEST_F(ProgramTest, TerminationSignalsQuitLikeFileExit)
{
    int starts = 0;
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        auto program = start();
        ASSERT_TRUE(wait_shown(kTitle)) << program->readAllStandardError().toStdString();
        ++starts;
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine_starts() == starts; }, 10000));
        ASSERT_EQ(::kill(pid_t(program->processId()), signal_number), 0);
        ASSERT_TRUE(program->waitForFinished(30000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
        EXPECT_TRUE(wait_shown(kTitle, 0));
        // Lines written on the way out are in the files.
        EXPECT_TRUE(read(log_file()).contains(QStringLiteral("quitting on signal %1").arg(signal_number)));
        EXPECT_EQ(read(engine_log()).count(QStringLiteral("cancle async Import files")), starts);
    }
    auto next = start();
    ASSERT_TRUE(wait_shown(kTitle));
    close_main(*next);
}

// SIGTERM in the middle of an import of 200 files chosen in the import dialog: the batch is
// cancelled, the program ends with status 0, the engine log holds the batch's start, a line for
// every file probed before the batch's end, and no ExifTool session of the program is left.
TEST_F(ProgramTest, SigtermDuringAnImportEndsTheBatchAndLeavesNothingBehind)
{
    const QString downloads = path("Downloads");
    QDir().mkpath(downloads);
    const std::string source = home.path("source.mov").toStdString();
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=0.4", "-f", "lavfi",
                                       "-i", "sine=r=8000:d=0.4", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-timecode",
                                       "10:00:00:00", source}));
    QStringList names;
    for (int i = 0; i < 200; ++i) {
        names.append(QStringLiteral("take%1.mov").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(source), downloads + "/" + names.back()));
    }

    auto program = start();
    ASSERT_TRUE(wait_shown(kTitle)) << program->readAllStandardError().toStdString();
    screen.focus(screen.shown(kTitle).front().id);
    QProcess::execute(VELMORA_XDOTOOL, {"key", "ctrl+i"});
    ASSERT_TRUE(wait_shown(QStringLiteral("Open file"))) << "no import dialog";
    screen.focus(screen.shown(QStringLiteral("Open file")).front().id);
    ASSERT_TRUE(open_all(names));
    ASSERT_TRUE(QTest::qWaitFor([&] { return read(engine_log()).count(QStringLiteral("ret: 0 path:")) >= 20; }, 60000))
        << read(engine_log()).toStdString();

    ASSERT_EQ(::kill(pid_t(program->processId()), SIGTERM), 0);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();

    const QString engine = read(engine_log());
    EXPECT_TRUE(engine.contains(QStringLiteral("import 200 files")));
    EXPECT_TRUE(engine.contains(QStringLiteral("cancle async Import files")));
    EXPECT_TRUE(engine.contains(QStringLiteral("async import files finish")));
    // Every file a worker took up reached its "ret:" line before the batch's end.
    const int ended = int(engine.indexOf(QStringLiteral("async import files finish")));
    EXPECT_EQ(engine.mid(ended).count(QStringLiteral("ret: ")), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return exiftool_processes().isEmpty(); }, 15000))
        << exiftool_processes().join(' ').toStdString();

    auto next = start();
    ASSERT_TRUE(wait_shown(kTitle));
    close_main(*next);
}

// Fifty takes a second apart, imported through the import dialog and synced with the tool
// column's Smart Sync, then the window closed: status 0 and no sanitizer report on the way (in a
// sanitized build the program carries the same instrumentation as this test).
TEST_F(ProgramTest, ImportsFiftyFilesSyncsAndExitsCleanly)
{
    const QString downloads = path("Downloads");
    QDir().mkpath(downloads);
    const std::string source = home.path("source.mov").toStdString();
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=0.4", "-f", "lavfi",
                                       "-i", "sine=r=8000:d=0.4", "-c:v", "mpeg4", "-c:a", "pcm_s16le", source}));
    // One run copies the source into every take, each with its own start.
    std::vector<std::string> takes = {"-i", source};
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        names.append(QStringLiteral("take%1.mov").arg(i, 2, 10, QLatin1Char('0')));
        const QString name = downloads + "/" + names.back();
        const QString start = QStringLiteral("10:00:%1:00").arg(i, 2, 10, QLatin1Char('0'));
        for (const QString& argument : {QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                                        QStringLiteral("0:a"), QStringLiteral("-c"), QStringLiteral("copy"),
                                        QStringLiteral("-timecode"), start, name})
            takes.push_back(argument.toStdString());
    }
    ASSERT_TRUE(keelwork_test::ffmpeg(takes));

    auto program = start();
    ASSERT_TRUE(wait_shown(kTitle, 1, 120000)) << program->readAllStandardError().toStdString();
    const TopWindow window = screen.shown(kTitle).front();
    screen.focus(window.id);
    QProcess::execute(VELMORA_XDOTOOL, {"key", "ctrl+i"});
    ASSERT_TRUE(wait_shown(QStringLiteral("Open file"), 1, 60000)) << "no import dialog";
    screen.focus(screen.shown(QStringLiteral("Open file")).front().id);
    ASSERT_TRUE(open_all(names));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return read(log_file()).contains(QStringLiteral("SyncState.Imported")); }, 240000))
        << read(engine_log()).toStdString();
    EXPECT_TRUE(read(engine_log()).contains(QStringLiteral("import 50 files")));
    // The engine writes its log out on its own time, a moment after the program heard of the end.
    const auto probed = [&] { return read(engine_log()).count(QStringLiteral("ret: 0 path:")); };
    (void)QTest::qWaitFor([&] { return probed() >= 50; }, 20000);
    EXPECT_EQ(probed(), 50);

    // Smart Sync is the third button of the tool column's lower group, at the window's right.
    const auto synced = [&] { return read(log_file()).contains(QStringLiteral("SyncState.Synced")); };
    screen.focus(window.id);
    QProcess::execute(VELMORA_XDOTOOL, {"mousemove", "--window", QString::number(window.id),
                                        QString::number(window.width - 60), "420", "click", "1"});
    (void)QTest::qWaitFor(synced, 120000);
    if (!synced())  // what the screen showed instead, for the person reading the failure
        QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(VELMORA_TEST_PNG_DIR "/program_not_synced.png"));
    EXPECT_TRUE(synced()) << read(log_file()).toStdString();

    screen.ask_to_close(window.id);
    ASSERT_TRUE(program->waitForFinished(120000));
    const QString errors = QString::fromUtf8(program->readAllStandardError());
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0) << errors.toStdString();
    for (const char* report :
         {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_FALSE(errors.contains(QLatin1String(report))) << errors.toStdString();
}

// A session as a user has it, on this machine's own sound output (mpv's default: without a sound
// device every output fails to open): a camera and three recorders imported and synced, ten
// seconds played across the recorders' starts, an offset set, the language switched, then
// File > Exit. The process is gone within ten seconds with status 0 and no sanitizer report on
// the way, no core ran a script thread while it played, and the next start shows its window.
TEST_F(ProgramTest, ASessionWithPlaybackEndsWithinTenSecondsOfExitAndTheNextStartRuns)
{
    const QString downloads = path("Downloads");
    QDir().mkpath(downloads);
    ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=20", "-f", "lavfi",
                                       "-i", "sine=f=300:r=48000:d=20", "-ac", "2", "-c:v", "mpeg4", "-q:v", "4", "-c:a",
                                       "pcm_s16le", "-timecode", "10:00:00:00",
                                       (downloads + "/cam_a.mov").toStdString()}));
    // Recorders at 10:00:02, 10:00:04 and 10:00:06, by their bext time reference at 25 fps.
    for (int i = 1; i <= 3; ++i) {
        const std::string reference = std::to_string((36000LL + 2 * i) * 48000);
        ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=f=" + std::to_string(400 + 100 * i) + ":r=48000:d=14",
                                           "-ac", "2", "-c:a", "pcm_s16le", "-write_bext", "1", "-metadata",
                                           "description=sSPEED=025.000-ND", "-metadata", "time_reference=" + reference,
                                           (downloads + QStringLiteral("/rec_%1.wav").arg(i)).toStdString()}));
    }

    auto program = start();
    ASSERT_TRUE(wait_shown(kTitle, 1, 60000)) << program->readAllStandardError().toStdString();
    const TopWindow window = screen.shown(kTitle).front();
    const auto click = [&](int x, int y, int button = 1) {
        QProcess::execute(VELMORA_XDOTOOL, {"mousemove", "--window", QString::number(window.id), QString::number(x),
                                            QString::number(y), "click", QString::number(button)});
    };
    const auto key = [&](const QString& keys) {
        screen.focus(window.id);
        QProcess::execute(VELMORA_XDOTOOL, {"key", keys});
    };

    key("ctrl+i");
    ASSERT_TRUE(wait_shown(QStringLiteral("Open file"), 1, 60000)) << "no import dialog";
    screen.focus(screen.shown(QStringLiteral("Open file")).front().id);
    ASSERT_TRUE(open_all({"cam_a.mov", "rec_1.wav", "rec_2.wav", "rec_3.wav"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return read(log_file()).contains(QStringLiteral("SyncState.Imported")); }, 120000))
        << read(engine_log()).toStdString();

    // Smart Sync in the tool column.
    click(window.width - 60, 420);
    const auto synced = [&] { return read(log_file()).count(QStringLiteral("SyncState.Synced")); };
    if (!QTest::qWaitFor([&] { return synced() == 1; }, 60000))
        save_screen("program_session_not_synced");
    ASSERT_EQ(synced(), 1) << read(log_file()).toStdString();

    // Ten seconds of play: the recorders join at 2, 4 and 6 s.
    QElapsedTimer playing;
    key("space");
    playing.start();
    const QString third = QStringLiteral("audio playback tracks: path=%1/rec_3.wav").arg(downloads);
    EXPECT_TRUE(QTest::qWaitFor([&] { return read(log_file()).contains(third); }, 30000))
        << read(log_file()).toStdString();
    const QStringList threads = thread_names(program->processId());
    EXPECT_GT(threads.filter(QRegularExpression("^mpv/")).size(), 0) << threads.join(", ").toStdString();
    EXPECT_TRUE(threads.filter(QStringLiteral("lua")).isEmpty()) << threads.join(", ").toStdString();
    QTest::qWait(int(std::max<qint64>(0, 10000 - playing.elapsed())));
    key("space");

    // Menus are windows of their own, placed on the root window; the dialogs are drawn inside the
    // main window over a dimming layer, which covers its grey bottom-left corner too. Each click
    // waits until what it aims at is there.
    const qint64 pid = program->processId();
    const QPoint origin = screen.origin(window.id);
    const Spot bare{4, window.height - 4, 0xefefef};
    const Spot dimmed_corner{bare.x, bare.y, dimmed(bare.colour)};

    // An offset of two seconds on the first recorder, from its row's context menu.
    click(330, 303, 3);
    Popup menu;
    ASSERT_TRUE(popup_at(pid, origin + QPoint(387, 538), menu, "no context menu under its Set Offset row",
                         "program_session_no_context_menu"));
    click(387, 538);  // "Set Offset"
    ASSERT_TRUE(popup_gone(pid, menu, "the context menu stayed open after Set Offset", "program_session_menu_stays"));
    const Spot seconds{791, 413, 0xffffff};  // the seconds field, right of its text
    const Spot set{830, 695, 0x3879f2};      // "Set", left of its label
    ASSERT_TRUE(drawn(window.id, {dimmed_corner, seconds, set}, "no Set Offset dialog",
                      "program_session_no_offset_dialog"));
    QProcess::execute(VELMORA_XDOTOOL, {"mousemove", "--window", QString::number(window.id), QString::number(seconds.x),
                                        QString::number(seconds.y), "click", "--repeat", "3", "1"});
    QProcess::execute(VELMORA_XDOTOOL, {"key", "ctrl+a"});
    QProcess::execute(VELMORA_XDOTOOL, {"type", "2"});
    click(set.x, set.y);
    if (!QTest::qWaitFor([&] { return read(engine_log()).contains(QStringLiteral("offsetTime: 2000")); }, 20000))
        save_screen("program_session_no_offset");
    EXPECT_TRUE(read(engine_log()).contains(QStringLiteral("offsetTime: 2000")));
    // The settings shortcut does nothing while another dialog is open.
    ASSERT_TRUE(drawn(window.id, {bare}, "the Set Offset dialog stayed open", "program_session_offset_stays"));

    // Personal and System Settings: Simplified Chinese, confirmed, the dialog closed.
    key("ctrl+period");
    const Spot confirm{840, 742, 0x3879f2};        // "Confirm", left of its label
    const Spot close_button{1145, 141, 0xffffff};  // the middle of the close button's cross
    ASSERT_TRUE(drawn(window.id, {dimmed_corner, confirm, close_button}, "no settings dialog",
                      "program_session_no_settings"));
    click(640, 418);  // "简体中文"
    click(confirm.x, confirm.y);
    if (!QTest::qWaitFor([&] { return read(log_file()).contains(QStringLiteral("change language to zh-CN")); }, 20000))
        save_screen("program_session_no_language");
    EXPECT_TRUE(read(log_file()).contains(QStringLiteral("change language to zh-CN")));
    click(close_button.x, close_button.y);
    ASSERT_TRUE(drawn(window.id, {bare}, "the settings dialog stayed open", "program_session_settings_stay"));

    // 文件 > 退出: the menu's last item.
    click(17, 10);
    Popup file_menu;
    ASSERT_TRUE(popup_at(pid, origin + QPoint(17, 30), file_menu, "no File menu below its title",
                         "program_session_no_file_menu"));
    QElapsedTimer quitting;
    QProcess::execute(VELMORA_XDOTOOL, {"key", "Up", "Return"});
    quitting.start();
    const bool ended = program->waitForFinished(30000);
    const qint64 quit_ms = quitting.elapsed();
    RecordProperty("quit_ms", int(quit_ms));
    std::printf("quit took %lld ms\n", static_cast<long long>(quit_ms));
    if (!ended) {
        save_screen("program_session_no_exit");
        ::kill(pid_t(program->processId()), SIGKILL);
        program->waitForFinished(10000);
    }
    ASSERT_TRUE(ended);
    const QString errors = QString::fromUtf8(program->readAllStandardError());
    EXPECT_LT(quit_ms, 10000) << read(log_file()).toStdString();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0) << errors.toStdString();
    for (const char* report :
         {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_FALSE(errors.contains(QLatin1String(report))) << errors.toStdString();
    // The teardown ended the program, not the quit's deadlines: every core ended in time and the
    // clock never had to step in (either writes its line before it ends the process with status
    // 0). With VELMORA_MPV_LOG set, a core's own last lines say what it waited for.
    const QStringList lines = read(log_file()).split('\n');
    EXPECT_TRUE(lines.filter(QStringLiteral("the quit did not end within")).isEmpty())
        << lines.filter(QStringLiteral("the quit did not end within")).join('\n').toStdString();
    for (const QString& line : lines) {
        static const QRegularExpression left(QStringLiteral("mpv (.* core \\d+).* did not end in time"));
        const QRegularExpressionMatch match = left.match(line);
        if (!match.hasMatch())
            continue;
        const QStringList own = lines.filter(QStringLiteral("mpv ") + match.captured(1) + QLatin1Char(' '));
        ADD_FAILURE() << line.toStdString() << "\n"
                      << own.mid(std::max<qsizetype>(0, own.size() - 60)).join('\n').toStdString();
    }

    auto next = start();
    ASSERT_TRUE(wait_shown(kTitle)) << next->readAllStandardError().toStdString();
    close_main(*next);
}

// The update's reopen (the progress dialog's button) in a program that then takes five seconds
// more to end: the guard is released before the reopened program starts, so that the new
// instance shows its window beside the old one's instead of the already-running warning, and
// the old one ends with status 0. The updater's release of the guard is the one the program's
// start-up wires: asked for it, the guard is free at once.
TEST_F(ProgramTest, TheUpdatesReopenStartsAnInstanceThatRunsWhileTheOldOneEnds)
{
    const QString decoys = path("decoys");
    QDir().mkpath(decoys);
    QFile open_decoy(decoys + "/open");
    ASSERT_TRUE(open_decoy.open(QIODevice::WriteOnly));
    // It records its arguments and becomes the reopened program, its output in a file of its own.
    open_decoy.write(QStringLiteral("#!/bin/sh\nprintf '%s ' \"$@\" > %1/open.ran\necho $$ > %1/reopened.pid\n"
                                    "exec %2 < /dev/null > %1/reopened.out 2>&1\n")
                         .arg(decoys, QStringLiteral(VELMORA_PROGRAM))
                         .toUtf8());
    open_decoy.close();
    open_decoy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    auto old = start(QStringLiteral(VELMORA_RESTART_PROBE), decoys);
    ASSERT_TRUE(wait_shown(kTitle)) << old->readAllStandardError().toStdString();
    const ::Window old_window = screen.shown(kTitle).front().id;
    // A window of the new instance while the old one is still ending.
    const auto new_window = [&] {
        for (const TopWindow& window : screen.shown(kTitle))
            if (window.id != old_window)
                return true;
        return false;
    };
    const bool both = QTest::qWaitFor([&] { return new_window() || old->state() == QProcess::NotRunning; }, 30000) &&
                      new_window() && old->state() == QProcess::Running;
    EXPECT_TRUE(both) << read(decoys + "/reopened.out").toStdString();
    EXPECT_TRUE(screen.shown(QStringLiteral("Application already running")).empty());
    EXPECT_TRUE(read(decoys + "/open.ran").startsWith("-n -a /")) << read(decoys + "/open.ran").toStdString();
    ASSERT_TRUE(old->waitForFinished(30000));
    EXPECT_EQ(old->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(old->exitCode(), 0) << old->readAllStandardError().toStdString();
    EXPECT_TRUE(old->readAllStandardOutput().contains("guard after the updater's release: free"));

    // The reopened program is not this test's child: closed by its window, watched through a pidfd.
    const qint64 reopened = read(decoys + "/reopened.pid").trimmed().toLongLong();
    ASSERT_GT(reopened, 0);
    const keelwork_test::HeldProcess reopened_program{int(reopened)};  // it runs: it shows a window or warns
    ASSERT_TRUE(reopened_program.held());
    if (!both) {
        // What it showed instead: answer the warning, if that is it.
        for (const TopWindow& warning : screen.shown(QStringLiteral("Application already running")))
            screen.ask_to_close(warning.id);
    }
    ASSERT_TRUE(wait_shown(kTitle, 1)) << "the reopened program shows no window";
    screen.ask_to_close(screen.shown(kTitle).front().id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened_program.endsWithin(std::chrono::milliseconds(0)); }, 15000));
    if (!reopened_program.endsWithin(std::chrono::milliseconds(0)))
        reopened_program.kill();
}

}  // namespace
