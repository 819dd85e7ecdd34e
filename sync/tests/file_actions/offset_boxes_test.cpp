// The seconds and timecode boxes, driven by keystrokes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "avlist/offset.h"

namespace {

// Puts a timecode box on screen at a chosen frame rate and feeds it through its inner line edit.
// The box gets its rate by calling a lambda that reads rate, so rate is declared before box and
// exists first. The lambda captures this, so a Box must stay where it was built.
struct Box {
    explicit Box(double fps) : rate(fps), box([this] { return rate; })
    {
        // The range is symmetric, leaving out -2147483648, so each allowed count can change its
        // sign without overflow.
        box.setRange(-2147483647, 2147483647);
        box.show();
    }
    // Backspace clears the selected content, then the text arrives one key at a time, so the box
    // also sees each unfinished text on the way to the last one.
    void type(const QString& text)
    {
        box.findChild<QLineEdit*>()->selectAll();
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClicks(&box, text);
    }
    // Pastes the text over the field's content in one change, as Ctrl+V does.
    void paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        box.findChild<QLineEdit*>()->selectAll();
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    }
    double rate;
    TimecodeSpinBox box;
};

}  // namespace

// Plain setValue calls, no typing: the count is read back as set, even where the timecode cannot
// hold it exactly. At 25 fps, -26 is one second and one frame with the sign in front; at 120 fps
// the frame field grows to three digits.
TEST(TimecodeBox, ShowsFrameCountsAsTimecode)
{
    struct Case {
        double fps;
        int value;
        const char* text;
    };
    const Case cases[] = {
        {25, 0, "00:00:00:00"},         {25, 1, "00:00:00:01"},         {25, -26, "-00:00:01:01"},
        {25, 90000, "01:00:00:00"},     {25, 2159999, "23:59:59:24"},   {25, 2147483647, "23860:55:45:22"},
        {29.97, 30, "00:00:01:00"},     {29.97, 107892, "01:00:00:00"}, {23.976, 1000, "00:00:41:17"},
        {24, 1000, "00:00:41:16"},      {120, 121, "00:00:01:001"},     {29.97, 487, "00:00:16:08"},
    };
    for (const Case& c : cases) {
        Box b(c.fps);
        b.box.setValue(c.value);
        EXPECT_EQ(b.box.value(), c.value) << c.text;
        EXPECT_EQ(b.box.text(), c.text);
        EXPECT_FALSE(b.box.editing);
    }
}

TEST(TimecodeBox, TypedTextDrivesTheValueAndStays)
{
    struct Case {
        double fps;
        const char* typed;
        int value;
        const char* shown;
    };
    // 1:2:3:4 at 25 fps is 3723 s * 25 + 4 = 93079. Frame 25 at 25 fps and minute 60 are out of
    // range, so the value reads 0 while the typed text stays. At 29.97 fps frame 29 still fits and
    // 30 does not.
    const Case cases[] = {
        {25, "00:00:01:00", 25, "00:00:01:00"},
        {25, " -00:00:01:00 ", -25, " -00:00:01:00 "},
        {25, "+00:00:01:00", 25, "+00:00:01:00"},
        {25, "1:2:3:4", 93079, "1:2:3:4"},
        {25, "00:00:01:25", 0, "00:00:01:25"},
        {25, "00:60:00:00", 0, "00:60:00:00"},
        {25, "00:00:01", 0, "00:00:01"},
        {25, "25", 0, "25"},
        {29.97, "00:00:00:29", 29, "00:00:00:29"},
        {29.97, "00:00:00:30", 0, "00:00:00:30"},
    };
    for (const Case& c : cases) {
        Box b(c.fps);
        b.type(c.typed);
        EXPECT_EQ(b.box.value(), c.value) << c.typed;
        EXPECT_EQ(b.box.text(), c.shown) << c.typed;
        // Confirming changes neither value nor text.
        QTest::keyClick(&b.box, Qt::Key_Return);
        EXPECT_EQ(b.box.value(), c.value) << c.typed;
        EXPECT_EQ(b.box.text(), c.shown) << c.typed;
    }

    // Beyond the frame range: the bound, shown as its timecode. Pasted, since typed key by key
    // the text is already a valid timecode one zero before its end.
    Box far(25);
    // 99999999 hours at 25 fps is about 9 * 10^12 frames, far above the upper bound of 2147483647.
    far.paste("99999999:00:00:00");
    EXPECT_EQ(far.box.value(), 2147483647);
    EXPECT_EQ(far.box.text(), "23860:55:45:22");

    // Text that is no timecode is told apart from a typed zero.
    Box zero(25);
    zero.type("00:00:00:00");
    EXPECT_TRUE(zero.box.is_timecode_text());
    zero.type("00:00:01:25");
    EXPECT_FALSE(zero.box.is_timecode_text());
}

// A box that was only set keeps its exact count, while one that has been typed into reads its
// count back from the text. At 29.97 fps the text for 487 is 00:00:16:08, which reads back as 16 *
// 29.97 + 8 = 487.52, so 488.
TEST(TimecodeBox, SettingAfterTypingFollowsTheShownText)
{
    Box fresh(29.97);
    fresh.box.setValue(487);
    EXPECT_EQ(fresh.box.value(), 487);

    Box typed(29.97);
    typed.type("00:00:01:00");
    EXPECT_EQ(typed.box.value(), 30);
    typed.box.setValue(487);
    EXPECT_EQ(typed.box.text(), "00:00:16:08");
    EXPECT_EQ(typed.box.value(), 488);

    // At a whole rate the text holds the count exactly, so reading it back loses nothing: 50
    // frames at 25 fps are two full seconds.
    Box whole(25);
    whole.type("00:00:01:00");
    whole.box.setValue(25);
    EXPECT_EQ(whole.box.text(), "00:00:01:00");
    whole.box.setValue(50);
    EXPECT_EQ(whole.box.text(), "00:00:02:00");
    EXPECT_EQ(whole.box.value(), 50);
}

TEST(SecondsBox, ShowsTwoDecimalsRoundedHalfToEven)
{
    SecondsDoubleSpinBox box;
    box.setDecimals(2);
    box.setRange(-2147483647, 2147483647);
    // 0.125 and 0.375 are exact in binary and so true ties, which go to the even digit: 0.12 and
    // 0.38. 2.005 is stored slightly below its text and therefore rounds down to 2.00.
    const std::vector<std::pair<double, const char*>> cases = {
        {0.125, "0.12"}, {1.5, "1.50"}, {-0.04, "-0.04"}, {0.375, "0.38"}, {2.005, "2.00"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(box.textFromValue(value), text) << value;
    }
    EXPECT_EQ(round_hundredths(2.675), 2.67);  // 2.675 is a little below its decimal text
}
