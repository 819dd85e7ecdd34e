/*
 * Pins the text forms of sizes, timecodes, durations and dates, first with hand-worked tables of
 * edge cases, then by comparison with a Python script. The comparison collects request lines and
 * this code's answers in two lists of equal order, sends all the requests to the script at once
 * and compares its output line by line. Rounding is the main concern: ties go to the even digit or
 * frame, and a rounded-up frame must carry into the seconds.
 */
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

#include "support/scopedTimeZone.h"
#include "utils.h"

namespace {

TEST(FormattedFileSize, StepsOfThousandWithTwoDecimals)
{
    // The unit is chosen before rounding, so 999999 stays in KB and shows as 1000.00 KB. TB is the
    // last step, which is why 1.5e16 gives 15000.00 TB. 0.125 is an exact tie and goes to the even
    // 0.12.
    const std::pair<double, const char*> cases[] = {
        {0, "0.00 B"},          {999, "999.00 B"},        {1000, "1.00 KB"},
        {1024, "1.02 KB"},      {999999, "1000.00 KB"},   {1000000, "1.00 MB"},
        {1234567890, "1.23 GB"}, {1.5e16, "15000.00 TB"}, {0.125, "0.12 B"}};
    for (const auto& [size, text] : cases)
        EXPECT_EQ(utils::formatted_file_size(size), QString::fromLatin1(text)) << size;
}

TEST(FormattedTimecode, HalvesGoToEvenAndSignComesFirst)
{
    struct Case {
        double seconds, rate;
        const char* text;
    };
    // 1.5 s at 25 fps has 12.5 frames left over, which go to the even 12; 0.06 s is 1.5 frames and
    // gives 2. 0.999 s at 24 fps rounds to 24 frames, a full second, so it carries. Rates around
    // 120 use three frame digits, and a tiny negative time keeps its sign although all fields are
    // zero.
    const Case cases[] = {
        {0, 25, "00:00:00:00"},         {1.5, 25, "00:00:01:12"},
        {0.06, 25, "00:00:00:02"},      {0.02, 25, "00:00:00:00"},
        {0.999, 24, "00:00:01:00"},     {59.9999, 25, "00:01:00:00"},
        {61.5, 25, "00:01:01:12"},      {-1.5, 25, "-00:00:01:12"},
        {0.5, 29.97, "00:00:00:15"},    {0.99, 120, "00:00:00:119"},
        {0.5, 119.88, "00:00:00:060"},  {360000, 25, "100:00:00:00"},
        {-0.0001, 25, "-00:00:00:00"},  {0.7, 0.5, "00:00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::formatted_timecode(c.seconds, c.rate), QString::fromLatin1(c.text))
            << c.seconds << " at " << c.rate;
}

TEST(FormattedPlayerDuration, MinutesThenHours)
{
    // Fractions are cut off, so 59.9 stays at 00:59. The hour field appears from 3600 s on and may
    // exceed two digits. A negative value wraps below the full hour: -5 shows as 59:55.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"}, {59.9, "00:59"}, {60, "01:00"}, {3599, "59:59"},
        {3600, "01:00:00"}, {360000, "100:00:00"}, {-5, "59:55"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(utils::formatted_player_duration(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(TimecodeToSeconds, ValidTextAndUnusableTextAreToldApart)
{
    // Frames are divided by the exact rate: 00:01:02:05 at 25 fps is 62 + 5 / 25 = 62.2. A leading
    // minus applies to the whole sum, so -00:00:01:12 is -1.48. The frame must lie below the rate,
    // so 24 fails at 23.976. An hour count too large for an integer yields no value.
    const std::tuple<const char*, double, std::optional<double>> cases[] = {
        {"00:01:02:05", 25, 62.2},
        {"1:2:3:4", 25, 3723.16},
        {" -00:00:01:12 ", 25, -1.48},
        {"00:00:00:24", 25, 0.96},
        {"00:00:-1:00", 25, -1.0},
        {"00:00:00:23", 23.976, 23 / 23.976},
        {" +1 : 02 :03: 4", 25, 3723.16},
        {"00:00:00:00", 25, 0.0},
        {"00:00:00:25", 25, std::nullopt},
        {"00:60:00:00", 25, std::nullopt},
        {"00:00:00:24", 23.976, std::nullopt},
        {"00:00:00", 25, std::nullopt},
        {"a:b:c:d", 25, std::nullopt},
        {"00:00:00:", 25, std::nullopt},
        {"00:00:00:-1", 0, std::nullopt},  // a rate of zero cannot divide
        {"99999999999999999999:00:00:00", 25, std::nullopt},
    };
    for (const auto& [text, rate, seconds] : cases) {
        const auto result = utils::timecode_to_seconds(QString::fromLatin1(text), rate);
        // Stops here on a mismatch, since reading an empty optional below would be undefined.
        ASSERT_EQ(result.has_value(), seconds.has_value()) << text;
        if (seconds)
            EXPECT_DOUBLE_EQ(*result, *seconds) << text;
    }
    // Round trip: whole frames come back.
    EXPECT_DOUBLE_EQ(*utils::timecode_to_seconds(utils::formatted_timecode(1.5, 25), 25), 1.48);
}

TEST(ConvertUtcToLocal, ShowsTheLocalCalendarDate)
{
    // A fixed zone eight hours ahead of UTC, so 23:30 falls on the next day at 07:30 whatever the
    // machine's own zone is.
    keelwork_test::ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(utils::convert_utc_to_local(QStringLiteral("2024-03-07T23:30:00Z")), QStringLiteral("2024/3/8"));
    EXPECT_EQ(utils::convert_utc_to_local(QStringLiteral("2024-03-07T23:30:00Z"), QStringLiteral("HH:mm")),
              QStringLiteral("07:30"));
    // Empty text and text in another form are handed back unchanged.
    EXPECT_EQ(utils::convert_utc_to_local(QString()), QString());
    EXPECT_EQ(utils::convert_utc_to_local(QStringLiteral("2024/03/07 23:30")), QStringLiteral("2024/03/07 23:30"));
}

// Random inputs through both this code and an independent Python reference, byte for byte.
TEST(FormattingMatchesPythonReference, RandomInputs)
{
    auto* random = QRandomGenerator::global();
    const double rates[] = {0.4, 0.5, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60, 99.5, 100, 119.88, 120};
    QStringList lines;
    QStringList expected;
    // 17 significant digits are enough for a double to survive the way through text, so both sides
    // compute with the same number.
    const auto real = [](double value) { return QString::number(value, 'g', 17); };
    for (int i = 0; i < 400; ++i) {
        // Values on a 1 ms grid hit the exact ties; others are arbitrary doubles.
        const double grid = (double(random->bounded(20000000)) - 1000000) / 1000.0;
        // Spreads the magnitudes: a value between -0.1 and 0.9 times a power of ten up to 10^7, so
        // about one in ten is negative.
        const double any = (random->generateDouble() - 0.1) * std::pow(10, random->bounded(8));
        const double rate = rates[random->bounded(int(std::size(rates)))];
        // The third value is rounded to half seconds, which gives frame ties at odd whole rates,
        // such as 0.5 * 25 = 12.5.
        for (const double seconds : {grid, any, std::round(any * 2) / 2}) {
            lines << QStringLiteral("timecode\t%1\t%2").arg(real(seconds), real(rate));
            // Each request line is followed at once by its expected answer; the two lists are
            // matched by index and must stay in step.
            expected << utils::formatted_timecode(seconds, rate);
            lines << QStringLiteral("player\t%1").arg(real(std::fabs(seconds)));
            expected << utils::formatted_player_duration(std::fabs(seconds));
        }
        const double size = std::floor(random->generateDouble() * std::pow(10, random->bounded(16)));
        // Eighths and multiples of five are there to provoke ties in the second decimal, such as
        // 1005 bytes, which is 1.005 KB.
        for (const double bytes : {size, size / 8, size * 5 + 5}) {
            lines << QStringLiteral("size\t%1").arg(real(bytes));
            expected << utils::formatted_file_size(bytes);
        }
        // Minutes and seconds reach 69 and frames run from -5 to 124, so a good share of the texts
        // is unusable and tests the refusal, written as "none".
        const QString typed = QStringLiteral("%1%2:%3:%4:%5")
                                  .arg(random->bounded(4) == 0 ? "-" : "")
                                  .arg(random->bounded(30))
                                  .arg(random->bounded(70))
                                  .arg(random->bounded(70))
                                  .arg(random->bounded(130) - 5);
        lines << QStringLiteral("seconds\t%1\t%2").arg(typed, real(rate));
        const auto parsed = utils::timecode_to_seconds(typed, rate);
        expected << (parsed ? real(*parsed) : QStringLiteral("none"));
    }
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(VELMORA_FORMAT_REFERENCE)});
    ASSERT_TRUE(python.waitForStarted());
    python.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Closing the channel signals the end of input, without which a script reading to the end
    // would wait until the timeout.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList actual = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The output's final newline leaves one empty entry after the split, so the list may be longer
    // than expected.
    ASSERT_GE(actual.size(), expected.size());
    // The inputs differ from run to run, so a failure prints the request line needed to repeat it.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], actual[i]) << lines[i].toStdString();
}

}  // namespace
