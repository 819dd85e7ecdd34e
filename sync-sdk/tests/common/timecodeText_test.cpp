/*
 * Pins the conversions between time code labels, seconds, frame counts and float frame rates,
 * along with how wrong input is answered. Most tests are tables of cases run by one loop, so a new
 * case is usually one more row. The functions are called directly and need no engine. Only the
 * test of malformed labels touches shared state: it swaps the global logger for one that writes to
 * a temporary file and puts the old one back.
 */
#include "common/timecodeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/log.h"
#include "support/testSupport.h"

namespace {

// ---------------------------------------------------------------- GetTimeCodeData

TEST(TimecodeText, GetTimeCodeDataSplitsLabels) {
    struct Case {
        const char* tc;
        std::int32_t fields[4];
    };
    // The three separators before the last field give the same four numbers. In the fourth row the
    // text is cut at ";" and "04.05" then reads as 4, because the number ends at the dot.
    const Case accepted[] = {
        {"01:02:03:04", {1, 2, 3, 4}},
        {"01:02:03;04", {1, 2, 3, 4}},
        {"01:02:03.04", {1, 2, 3, 4}},
        {"01:02:03;04.05", {1, 2, 3, 4}},  // ";" is looked for first
        {"1:2:3:4", {1, 2, 3, 4}},
        {" 1:+2:3x:4 ", {1, 2, 3, 4}},     // blanks, a sign and trailing text as std::stoi takes them
        {"00:75:99:120", {0, 75, 99, 120}},  // no bounds on the fields
    };
    for (const auto& c : accepted) {
        // No accepted label holds -7, so a field that was never written shows up in the
        // comparison.
        std::int32_t out[4] = {-7, -7, -7, -7};
        ASSERT_TRUE(GetTimeCodeData(c.tc, out)) << c.tc;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.fields[i]) << c.tc << " field " << i;
    }
    // Without an output array the label is only checked.
    EXPECT_TRUE(GetTimeCodeData("01:02:03:04", nullptr));

    // 2147483648 is one more than a 32-bit int holds. "01:02:03;" and "00:00:00:" have their
    // separators but an empty last field.
    const char* const rejected[] = {"", "01:02:03", "01:02:xx:04", "-1:00:00:00", "00:00:00:-1",
                                    "01:02:03:04:05", "01:02", "01:02:03;", "99999999999:00:00:00",
                                    "2147483648:00:00:00", "00:00:00:"};
    for (const char* tc : rejected) {
        std::int32_t out[4] = {-7, -7, -7, -7};
        EXPECT_FALSE(GetTimeCodeData(tc, out)) << tc;
        // The first field is the telling one: in "00:00:00:-1" the hours are valid, yet they must
        // not be stored before the last field has passed.
        EXPECT_EQ(out[0], -7) << tc << ": written on failure";
    }
}

TEST(TimecodeText, GetTimeCodeDataReportsMalformedLabels) {
    keelwork_test::TempDir dir;
    const auto saved = Log::g_log;
    Log::g_log = keelwork_log::makeEngineLogger((dir / "sync_sdk.log").string());

    struct Case {
        const char* tc;
        const char* stderrText;
        const char* logLine;  // empty: nothing logged
    };
    // There are three outcomes: a malformed label goes to stderr and the log, a number too large
    // goes to the log only, and an empty label or negative field is reported nowhere.
    const Case cases[] = {
        {"01:02:03", "invalid time code", "timeCode: 01:02:03 msg: timecode format error"},
        {"01:02:xx:04", "invalid time code", "timeCode: 01:02:xx:04 msg: "},
        {"99999999999:00:00:00", "", "unknow exception timeCode: 99999999999:00:00:00"},
        {"", "", ""},
        {"-1:00:00:00", "", ""},
    };
    for (const auto& c : cases) {
        // Captured anew for each label, so that the text of one case cannot satisfy another.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(GetTimeCodeData(c.tc, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText) << c.tc;
    }
    // Lines may still sit in the logger's buffer, so they are flushed before the file is read.
    Log::flush();
    const std::string log = keelwork_test::readFile(dir / "sync_sdk.log");
    Log::g_log = saved;

    EXPECT_NE(log.find("[GetTimeCodeData](timecodeText.cpp:"), std::string::npos) << log;
    for (const auto& c : cases) {
        if (*c.logLine != '\0') EXPECT_NE(log.find(c.logLine), std::string::npos) << c.logLine;
    }
    // With an empty label the line would have nothing between "timeCode: " and " msg", hence the
    // two blanks searched for.
    EXPECT_EQ(log.find("timeCode:  msg"), std::string::npos) << "the empty label must be silent";
    EXPECT_EQ(log.find("-1:00:00:00"), std::string::npos) << "a negative field is not reported";
}

// ---------------------------------------------------------------- seconds and frames

TEST(TimecodeText, LabelsToSecondsAndFrames) {
    // The frame fraction is computed in single precision.
    EXPECT_DOUBLE_EQ(TimeCodeToDouble("00:00:01:12", 25.0f, 500), 0.5 + (double(12.0f / 25.0f) + 1.0));
    // The last argument is an offset in milliseconds. At rate 0 the 12 frames are left out, which
    // gives 1 + 0.5.
    EXPECT_DOUBLE_EQ(TimeCodeToDouble("00:00:01:12", 0.0f, 500), 1.5);
    // 1 h 1 min 1 s is 3661 s, less the 1000 ms offset.
    EXPECT_DOUBLE_EQ(TimeCodeToDouble("01:01:01:00", 25.0f, -1000), 3660.0);
    // A bad label gives plain 0, not the 0.5 s of the offset.
    EXPECT_EQ(TimeCodeToDouble("bad", 25.0f, 500), 0.0);

    EXPECT_EQ(TimeCodeToInt64("01:00:00:00", 25.0f, 0), 90000);
    // One second of 25 frames plus 10.
    EXPECT_EQ(TimeCodeToInt64("00:00:01:10", 25.0f, 0), 35);
    EXPECT_EQ(TimeCodeToInt64("00:01:00:00", 29.97f, 0), 1798);  // 60 s x 29.97, truncated
    EXPECT_EQ(TimeCodeToInt64("00:00:01:10", std::int32_t{25}, 0), 35);
    EXPECT_EQ(TimeCodeToInt64("00:00:01:12", std::int32_t{0}, 0), 0);
    // 40 ms would be one frame at 25 fps, so the 0 shows that the offset is dropped for a bad
    // label.
    EXPECT_EQ(TimeCodeToInt64("bad", std::int32_t{25}, 40), 0);
}

TEST(TimecodeText, SecondsToLabels) {
    struct Case {
        double seconds;
        float fps;
        const char* label;
    };
    // The frame is rounded first and carried afterwards: 0.99 s x 25 is 24.75, which becomes 25
    // and so the next second, while 0.96 s gives exactly 24. The carry runs on through minutes and
    // hours. Hours do not wrap at 24, and NaN gives the zero label.
    const Case cases[] = {
        {3723.5, 25.0f, "01:02:03:13"},  // 12.5 frames round away from zero
        {0.0, 25.0f, "00:00:00:00"},
        {0.99, 25.0f, "00:00:01:00"},    // frame 25 does not exist: carried into the seconds
        {59.99, 25.0f, "00:01:00:00"},
        {3599.99, 25.0f, "01:00:00:00"},
        {0.999, 29.97f, "00:00:01:00"},
        {0.96, 25.0f, "00:00:00:24"},
        {360000.0, 25.0f, "100:00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), 25.0f, "00:00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(DoubleToTimeCode(c.seconds, c.fps), c.label) << c.seconds;
    EXPECT_EQ(DoubleToTimeCode(0.99, std::int32_t{25}), "00:00:01:00");
    // 90000 frames are one hour at 25 fps, and the remaining 24 are the last frame of a second.
    EXPECT_EQ(Int64ToTimeCode(90000 + 24, 25.0f), "01:00:00:24");
}

// ---------------------------------------------------------------- TCSetFrameOffet

TEST(TimecodeText, FrameOffsetMovesLabelsWithinOneDay) {
    struct Case {
        const char* tc;
        std::int32_t offset;
        const char* moved;
    };
    // At 25 fps 00:00:10:20 is frame 270, so +10 gives 280 = 11 x 25 + 5. A day has 25 x 86400 =
    // 2160000 frames and results wrap within it: frame 10 less 45 is -35, or 2159965, which reads
    // 23:59:58:15.
    const Case cases[] = {
        {"00:00:10:20", 10, "00:00:11:05"},
        {"00:00:10:20", -21, "00:00:09:24"},
        {"00:00:10:20", -45, "00:00:09:00"},
        {"00:00:10:20", 0, "00:00:10:20"},
        {"00:59:59:24", 1, "01:00:00:00"},
        {"23:59:59:24", 1, "00:00:00:00"},
        {"00:00:00:00", -1, "23:59:59:24"},  // the previous day, not hour -1
        {"00:00:00:10", -45, "23:59:58:15"},
        {"00:00:00:00", -(25 * 86400 * 2 + 1), "23:59:59:24"},
        {"10:00:00:00", 25 * 3600, "11:00:00:00"},
        {"00:00:10:20:99", 1, "00:00:10:21"},  // a fifth field is ignored
    };
    for (const auto& c : cases) EXPECT_EQ(TCSetFrameOffet(c.tc, c.offset, 25.0f, 0.0f), c.moved) << c.tc << " " << c.offset;
}

TEST(TimecodeText, FrameOffsetGuardsAndPictureRate) {
    // When a guard applies, the label comes back as it was and the offset of 5 is ignored.
    EXPECT_EQ(TCSetFrameOffet("00:00:10:20", 5, 20.0f, 0.0f), "00:00:10:20");  // below 23 fps
    EXPECT_EQ(TCSetFrameOffet("00:00:10:20", 5, std::nanf(""), 0.0f), "00:00:10:20");
    EXPECT_EQ(TCSetFrameOffet("00:10:20", 5, 25.0f, 0.0f), "00:10:20");        // too few fields
    EXPECT_EQ(TCSetFrameOffet("00:00:10:25", 0, 25.0f, 0.0f), "");             // frame beyond both rates
    // Frame 25 is allowed by the picture rate of 50 and counts as 10 x 25 + 25 = 275, the start of
    // second 11.
    EXPECT_EQ(TCSetFrameOffet("00:00:10:25", 0, 25.0f, 50.0f), "00:00:11:00");
    // Text that is no number throws, unlike the other bad labels here, so a caller has to be ready
    // for it.
    EXPECT_THROW(TCSetFrameOffet("aa:00:10:20", 1, 25.0f, 0.0f), std::invalid_argument);

    // The frame field is doubled only for a picture rate of twice the label rate, both NTSC or neither.
    EXPECT_EQ(TCSetFrameOffet("00:00:10:20", 1, 25.0f, 50.0f), "00:00:10:42");
    // The offset counts label frames: 20 + 1 = 21, doubled to 42 at 50 fps. 48 is not twice 25, so
    // 21 stays.
    EXPECT_EQ(TCSetFrameOffet("00:00:10:20", 1, 25.0f, 48.0f), "00:00:10:21");
    EXPECT_EQ(TCSetFrameOffet("00:00:10:20", 1, 29.97f, 59.94f), "00:00:10:42");
    EXPECT_EQ(TCSetFrameOffet("00:00:10:20", 1, 29.97f, 60.0f), "00:00:10:21");
}

// ---------------------------------------------------------------- float rates

TEST(TimecodeText, FloatRateHelpers) {
    struct Case {
        float fps;
        const char* text;
        int whole;
        Rational exact;
        bool ntsc;
    };
    // The helpers differ on odd rates: 12.995 is 13 as a whole number but 12 as text and as a
    // fraction. A half is not rounded up, so 25.5 gives 25.
    const Case cases[] = {
        {29.97f, "29.97", 30, {30000, 1001}, true},
        {23.976f, "23.98", 24, {24000, 1001}, true},
        {59.94f, "59.94", 60, {60000, 1001}, true},
        {119.88f, "119.88", 120, {120000, 1001}, true},
        {24.0f, "24", 24, {24, 1}, false},
        {25.0f, "25", 25, {25, 1}, false},
        {25.5f, "25", 25, {25, 1}, false},
        {12.995f, "12", 13, {12, 1}, false},
        {12.5f, "12", 12, {12, 1}, false},
        {0.0f, "0", 0, {0, 1}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FpsToString(c.fps), c.text) << c.fps;
        EXPECT_EQ(FpsFloatToInt(c.fps), c.whole) << c.fps;
        EXPECT_EQ(FloatToRational(c.fps).numerator, c.exact.numerator) << c.fps;
        EXPECT_EQ(FloatToRational(c.fps).denominator, c.exact.denominator) << c.fps;
        EXPECT_EQ(IsNTSCFPS(c.fps), c.ntsc) << c.fps;
    }
    EXPECT_EQ(FpsToString(std::nanf("")), "0");

    // The rate is changed in place: 23 and 23.976 become 24, while 22.9 and 25 stay as they are.
    for (auto [in, out] : {std::pair{23.976f, 24.0f}, {23.0f, 24.0f}, {24.0f, 24.0f}, {22.9f, 22.9f}, {25.0f, 25.0f}}) {
        float fps = in;
        adjustFPSForCut(fps);
        EXPECT_EQ(fps, out) << in;
    }
}

TEST(TimecodeText, TimeToTotalFpsHintsAtTheNextFrame) {
    bool flag = false;
    EXPECT_EQ(TimeToTotalFps(1.03, 25.0f, &flag), 25);
    EXPECT_TRUE(flag);  // 0.75 of a frame cut off
    flag = false;
    // 1.02 s is 25.5 frames, and half a frame cut off is not enough for the hint.
    EXPECT_EQ(TimeToTotalFps(1.02, 25.0f, &flag), 25);
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_EQ(TimeToTotalFps(2.0, 25.0f, &flag), 50);
    EXPECT_TRUE(flag) << "never reset";
    // The count is cut towards zero, so -25.75 gives -25 and not -26. The flag may be left out.
    EXPECT_EQ(TimeToTotalFps(-1.03, 25.0f), -25);
}

TEST(TimecodeText, MetadataRateTextsAndUserBits) {
    struct Case {
        const char* text;
        float fps;
        bool dropFrame;
    };
    // The text 29.97 becomes the exact 30000/1001. "NDF" also contains "DF" but must not read as
    // drop frame.
    const Case cases[] = {
        {"29.97DF", 30000.0f / 1001.0f, true},
        {"29.97 NDF", 30000.0f / 1001.0f, false},
        {"30000/1001", 30000.0f / 1001.0f, false},
        {"25", 25.0f, false},
        {"junk", 0.0f, false},
        {"", 0.0f, false},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that unreadable text sets the rate to 0 instead of leaving it
        // alone.
        float fps = -1;
        EXPECT_EQ(ReadFrameRateForString(c.text, fps), c.dropFrame) << c.text;
        EXPECT_EQ(fps, c.fps) << c.text;
    }
    EXPECT_EQ(GetUbits("12:34:56:78"), "12345678");
    EXPECT_EQ(GetUbits("12.34.56.78"), "12345678");
    EXPECT_EQ(GetUbits(""), "");
}

}  // namespace
