// The daily log: its record layout, records from many threads, and what the retention rule
// deletes when the log closes.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app_log.h"
#include "app_menu_bar.h"
#include "support/testSupport.h"

namespace {

// Writes records through app_log into a file in a temporary folder and reads that file back as
// lines. Records reach the file from a writer thread, so a test either polls until the expected
// number of lines is there or calls shutdown() first. The log is one per process, so each test
// that sets up a file also shuts it down before the next one starts.
QString folder_of(const keelwork_test::TempDir& dir)
{
    return QString::fromStdString(dir.path().string());
}

// Gives an empty list when the file cannot be opened. Empty parts are skipped, so the newline that
// ends the last record adds no extra line to the counts.
QStringList lines_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Waits until the writer thread has put n lines into the file.
QStringList wait_for_lines(const QString& path, int n)
{
    // Declared outside the lambda, so that after a timeout the caller still gets the last reading
    // and can print it.
    QStringList lines;
    (void)QTest::qWaitFor([&] { return (lines = lines_of(path)).size() >= n; }, 10000);
    return lines;
}

// The ASSERT leaves only this function, not the test that calls it.
void age(const QString& path, int days)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old\n");
    file.flush();  // before the time is set, or the write stamps it again
    file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime);
}

}  // namespace

TEST(AppLog, FileIsNamedByTheStartDateExistsAtOnceAndHoldsInfoAndAboveInItsLayout)
{
    keelwork_test::TempDir dir;
    const QString folder = folder_of(dir) + "/fresh/data";  // missing folders are made
    const QString path = app_log::setup_file_output(folder);
    EXPECT_EQ(path, folder + "/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    EXPECT_TRUE(QFileInfo::exists(path));

    // Logged before the others, so once the later records are in the file, its absence means that
    // it was filtered and not merely late.
    app_log::logger()->debug("below the threshold");
    AppMenuBar::instance()->emit_event(13);
    app_log::logger()->warn("careful {}", 1);
    app_log::error_with_trace("broken", "frame one\nframe two");
    // Five lines come from three records: the event, the warning, and the error with its two trace
    // frames.
    const QStringList lines = wait_for_lines(path, 5);
    app_log::shutdown();

    // Must stop the test on failure, since the checks below index into the list.
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    static const QRegularExpression emitted(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d{4} INFO app menu emit event 13$)");
    EXPECT_TRUE(emitted.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" WARNING careful 1")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(" ERROR broken")) << lines[2].toStdString();
    // Trace frames stand as bare lines below their record, without time or level.
    EXPECT_EQ(lines.mid(3), (QStringList{"frame one", "frame two"}));
    EXPECT_FALSE(lines.join('\n').contains("below the threshold"));
}

TEST(AppLog, TimestampShowsLocalTimeWithItsOffsetWithoutColon)
{
    // The zone is process-wide, and tzset() makes the C library take up the changed variable.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // 2026-01-31 13:05:09.123456 UTC is 14:05:09 in Berlin's winter time.
    const auto time = std::chrono::system_clock::time_point(std::chrono::microseconds(1769864709123456LL));
    EXPECT_EQ(app_log::format_timestamp(time), "2026-01-31T14:05:09.123456+0100");
    qunsetenv("TZ");
    tzset();
}

TEST(AppLog, RecordsOfEightThreadsAllArriveEachThreadsInOrder)
{
    keelwork_test::TempDir dir;
    const QString path = app_log::setup_file_output(folder_of(dir));
    constexpr int threads = 8;
    constexpr int per_thread = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < per_thread; ++i)
                app_log::info("thread {} record {}", t, i);
        });
    }
    // All writers must be done before the shutdown, or some records might come after the drain.
    for (auto& writer : writers)
        writer.join();
    app_log::shutdown();  // drains the queue

    const QStringList lines = lines_of(path);
    ASSERT_EQ(lines.size(), threads * per_thread);
    // Holds for each thread the record number expected next. After records 0 and 1 of thread 3,
    // next[3] is 2, so a lost, repeated or swapped record fails at once.
    std::vector<int> next(threads, 0);
    static const QRegularExpression record(R"( INFO thread (\d) record (\d+)$)");
    for (const QString& line : lines) {
        const auto match = record.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int t = match.captured(1).toInt();
        ASSERT_EQ(match.captured(2).toInt(), next[t]++) << "thread " << t << " out of order";
    }
}

TEST(AppLog, ClosingDeletesLogFilesFifteenDaysOldOrMoreAndNothingElse)
{
    keelwork_test::TempDir dir;
    const QString folder = folder_of(dir);
    QDir(folder).mkdir("logs");
    // Ages of 16 and 14 days lie a day to either side of the limit of 15, so the time the test
    // itself takes cannot tip a file over.
    const struct {
        const char* name;
        int days;
        bool kept;
    } files[] = {
        {"2026-01-01.log", 16, false},
        {"2026-01-02.log.1", 16, false},
        {"2026-01-03.log", 14, true},
        {"2026-01-04.log.2", 14, true},
        {"notes.txt", 30, true},
        {"logs/sync_sdk.log", 30, true},  // subfolders are not entered
        {"logs/sync_sdk.log.1", 30, true},
    };
    for (const auto& file : files)
        age(folder + "/" + file.name, file.days);
    const QString today = app_log::setup_file_output(folder);
    app_log::info("closing");
    app_log::shutdown();

    for (const auto& file : files)
        EXPECT_EQ(QFileInfo::exists(folder + "/" + file.name), file.kept) << file.name;
    // The file just closed must outlive the clean-up that its own closing starts.
    EXPECT_TRUE(QFileInfo::exists(today));
    app_log::info("after closing: to standard error");  // no writer left, no crash
}
