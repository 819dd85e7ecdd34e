/*
 * Checks the small widget helpers: the file name validator, line wrapping, greying out, picture
 * cropping and rounding, and the centred file dialog. Most tests run a table of inputs with exact
 * results, so a change in rounding or in a boundary shows up as one failing row. Where a helper
 * acts on a widget, the test goes through a real QLineEdit or QLabel and checks the state it is
 * left in. The macOS-only helpers are tested for doing nothing harmful on other platforms, so
 * these tests expect to run there.
 */
#include <QClipboard>
#include <QFileDialog>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include "common/file_dialog.h"
#include "common/validator.h"
#include "common/widget_extension.h"
#include "support/grabSupport.h"
#include "utils.h"

namespace {

QString from_code_point(char32_t code_point) { return QString::fromUcs4(&code_point, 1); }

TEST(FileNameValidator, RefusedCodePoints)
{
    SpcicalCharacterValidator validator;
    // Many rows sit on either side of a boundary: 0x27BF is refused and 0x27C0 accepted, and
    // 0x2B50 is refused between two accepted neighbours. 0x1F600 and 0x1F650 share their first
    // UTF-16 unit, 0xD83D, yet get different answers, so a character must be judged by its whole
    // pair.
    const std::pair<char32_t, bool> cases[] = {
        {0x1F600, false}, {0x1FAFF, false}, {0x1F650, true}, {0x1F67F, true}, {0x1F1E6, true},
        {0x1F000, true},  {0x2600, false},  {0x2605, false}, {0x2764, false}, {0x27BF, false},
        {0x27C0, true},   {0x2B55, true},   {0x2B4F, true},  {0x2B51, true},  {0x2B50, false},
        {0x2122, false},  {0x00A9, true},   {0x00AE, true},  {0x203C, false}, {0x2049, false},
        {0x200D, true},   {0xFE0F, true},   {'\\', false},   {'/', false},    {':', false},
        {'*', false},     {'?', false},     {'"', false},    {'<', false},    {'>', false},
        {'|', false},     {'.', true},      {' ', true},
    };
    for (const auto& [code_point, accepted] : cases) {
        QString text = "take " + from_code_point(code_point) + " 1";
        // The validator receives text and cursor by reference and could change them; the checks
        // below demand that both stay as they were.
        int pos = 3;
        const auto state = validator.validate(text, pos);
        EXPECT_EQ(state, accepted ? QValidator::Acceptable : QValidator::Invalid) << std::hex << uint32_t(code_point);
        EXPECT_EQ(text, "take " + from_code_point(code_point) + " 1");
        EXPECT_EQ(pos, 3);
    }
    QString empty;
    int pos = 0;
    EXPECT_EQ(validator.validate(empty, pos), QValidator::Acceptable);
}

TEST(FileNameValidator, LineEditRefusesTypedAndPastedText)
{
    QLineEdit edit;
    SpcicalCharacterValidator validator;
    edit.setValidator(&validator);
    edit.show();
    // Keys arrive one at a time, so just the slash is refused and the "b" after it still gets in.
    QTest::keyClicks(&edit, "a/b");
    EXPECT_EQ(edit.text(), "ab");

    edit.insert("x" + from_code_point(0x1F600) + "y");  // refused whole
    EXPECT_EQ(edit.text(), "ab");
    edit.insert(from_code_point(0x2B50));
    EXPECT_EQ(edit.text(), "ab");
    const QString allowed = from_code_point(0x1F650) + from_code_point(0x1F1E6) + from_code_point(0x2B4F);
    edit.insert(allowed);
    EXPECT_EQ(edit.text(), "ab" + allowed);

    QGuiApplication::clipboard()->setText("c:d");
    edit.paste();
    // The colon makes the validator refuse the whole pasted text, "c" and "d" included.
    EXPECT_EQ(edit.text(), "ab" + allowed);
    const QImage picture = velmora_test::grabAndSave(&edit, "validator_line_edit");
    EXPECT_TRUE(velmora_test::hasContent(picture));
}

// Letters measure 7 pixels; the space and "l" as given.
QString wrap(const QString& text, int max_width, int space_width, int l_width = 7)
{
    return WidgetExtension::wrap_line(
        [=](QChar c) {
            if (c == QLatin1Char(' '))
                return space_width;
            return c == QLatin1Char('l') ? l_width : 7;
        },
        text, max_width);
}

TEST(WrapLine, BreaksBySpaceWidth)
{
    // Three letters take 21 pixels and a space of width 0 still fits behind them, so it stays at
    // the line's end. With a 1-pixel space, two rows down, the line would reach 22, and the break
    // takes the space's place.
    EXPECT_EQ(wrap("abc def ghi", 21, 0), "abc \ndef \nghi");
    // At 20 pixels a third letter no longer fits, so words are cut: "c d" takes 14, and the "e"
    // would make 21.
    EXPECT_EQ(wrap("abc def ghi", 20, 0), "ab\nc d\nef \ngh\ni");
    EXPECT_EQ(wrap("abc def ghi", 21, 1), "abc\ndef\nghi");
    EXPECT_EQ(wrap("abc def ghi", 20, 1), "ab\nc d\nef \ngh\ni");
    const QString l8(8, QLatin1Char('l')), l14(14, QLatin1Char('l')), l15(15, QLatin1Char('l'));
    // "a " takes 8 pixels and eight "l" make it 16, over the limit of 14, so the run moves down
    // whole and the space goes. The next rows overfill that new line too: 15 splits into 14 and 1,
    // and 22 into 14 and 8.
    EXPECT_EQ(wrap("a " + l8, 14, 1, 1), "a\n" + l8);
    EXPECT_EQ(wrap("a " + l15, 14, 1, 1), "a\n" + l14 + "\nl");
    EXPECT_EQ(wrap("a " + QString(22, QLatin1Char('l')), 14, 1, 1), "a\n" + l14 + "\n" + l8);
    // No letter fits, so each gets a line of its own, after an empty first line.
    EXPECT_EQ(wrap("ab", 6, 0), "\na\nb");
    EXPECT_EQ(wrap("ab", 0, 0), "\na\nb");
    EXPECT_EQ(wrap("", 10, 0), "");
}

TEST(WrapLine, RealFontMetricsKeepEveryLineWithinWidth)
{
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 12));
    const QString path = "/Volumes/Card A/DCIM/100CANON/CLIP_0001 final take.MOV";
    const QString wrapped = WidgetExtension::wrap_line(metrics, path, 120);
    EXPECT_GT(wrapped.count('\n'), 0);
    // Spaces are left out of the comparison because a break may take the place of one; every other
    // character must survive in order.
    EXPECT_EQ(QString(wrapped).remove('\n').remove(' '), QString(path).remove(' '));
    for (const QString& line : wrapped.split('\n')) {
        int width = 0;
        // Adds up the widths of single characters, which can differ from the width of the line
        // measured as a whole.
        for (QChar c : line)
            width += metrics.boundingRect(c).width();
        EXPECT_LE(width, 120) << line.toStdString();
    }
}

TEST(SetEnable, GreysOutAndBack)
{
    QLabel label("Smart Sync");
    // Starts with another effect in place, then disables twice: the opacity effect must replace
    // the blur, and the second call must not leave two effects behind.
    label.setGraphicsEffect(new QGraphicsBlurEffect);
    WidgetExtension::set_enable(&label, false);
    WidgetExtension::set_enable(&label, false);
    EXPECT_FALSE(label.isEnabled());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.3);
    EXPECT_EQ(label.findChildren<QGraphicsEffect*>().size(), 1);
    WidgetExtension::set_enable(&label, true);
    EXPECT_TRUE(label.isEnabled());
    // Enabling removes the effect altogether; the earlier blur doesn't come back.
    EXPECT_EQ(label.graphicsEffect(), nullptr);
}

TEST(ClippedRect, CentredCropOfOneSide)
{
    // Only the longer side is cut. For 1920 x 1080 at 1.35 the width becomes 1080 * 1.35 = 1458
    // and x is (1920 - 1458) / 2 = 231. At 120 x 100 the crop would need a width of 135, so the
    // picture stays whole.
    const std::tuple<int, int, double, QRect> cases[] = {
        {1920, 1080, 1.35, QRect(231, 0, 1458, 1080)}, {1080, 1920, 1.35, QRect(0, 560, 1080, 800)},
        {1920, 1080, 1, QRect(420, 0, 1080, 1080)},    {100, 100, 1.35, QRect(0, 13, 100, 74)},
        {120, 100, 1.35, QRect(0, 0, 120, 100)},       {81, 100, 1.35, QRect(0, 20, 81, 60)},
        {101, 50, 1, QRect(25, 0, 50, 50)},            {0, 0, 1.35, QRect(0, 0, 0, 0)},
    };
    for (const auto& [width, height, ratio, rect] : cases)
        EXPECT_EQ(utils::clipped_rect(width, height, ratio), rect) << width << "x" << height;
}

TEST(SetPixmapRounded, CornersBecomeTransparent)
{
    QPixmap thumbnail(108, 80);
    thumbnail.fill(Qt::red);
    utils::set_pixmap_rounded(thumbnail, 4);
    const QImage rounded = thumbnail.toImage();
    for (const QPoint corner : {QPoint(0, 0), QPoint(107, 0), QPoint(0, 79), QPoint(107, 79)})
        EXPECT_EQ(qAlpha(rounded.pixel(corner)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(54, 40)), 255);
    // With radius 4 the straight top edge begins at x = 4, so this pixel must be fully opaque.
    EXPECT_EQ(qAlpha(rounded.pixel(4, 0)), 255);

    QPixmap square(20, 20);
    square.fill(Qt::blue);
    utils::set_pixmap_rounded(square, 0);
    EXPECT_EQ(qAlpha(square.toImage().pixel(0, 0)), 255);
}

TEST(CenteredFileDialog, CentresAndClampsIntoTheVisibleArea)
{
    using file_dialog::Rect;
    const Rect screen{{0, 80}, {1440, 800}};  // visible area above an 80-point Dock
    struct Case {
        Rect panel, owner;
        double x, y;
    };
    // The first row centres on the owner: 100 + 500 - 200 = 400 and 200 + 300 - 150 = 350. In the
    // fourth, x would be 1300 and is held at 1440 - 400 = 1040. A panel that is too wide keeps its
    // left edge at 0, and one that is too tall keeps its top edge in view: 880 - 1000 = -120.
    const Case cases[] = {
        {{{0, 0}, {400, 300}}, {{100, 200}, {1000, 600}}, 400, 350},
        {{{0, 0}, {401, 301}}, {{100, 200}, {1000, 600}}, 399.5, 349.5},
        {{{0, 0}, {800, 500}}, {{300, 300}, {400, 300}}, 100, 200},
        {{{0, 0}, {400, 300}}, {{1200, 300}, {600, 300}}, 1040, 300},
        {{{0, 0}, {1600, 300}}, {{100, 300}, {600, 300}}, 0, 300},
        {{{0, 0}, {400, 300}}, {{100, 0}, {600, 200}}, 200, 80},
        {{{0, 0}, {400, 1000}}, {{100, 300}, {600, 300}}, 200, -120},
    };
    for (const Case& c : cases) {
        const auto origin = file_dialog::centered_origin(c.panel, c.owner, screen);
        EXPECT_DOUBLE_EQ(origin.x, c.x);
        EXPECT_DOUBLE_EQ(origin.y, c.y);
    }
}

TEST(CenteredFileDialog, InertOffMacOSAndPassesResultsAndErrors)
{
    QWidget window;
    CenteredFileDialog guard(&window);
    EXPECT_FALSE(guard.active());
    // The callable's result comes back in its own type, here a QString and below an int, and a
    // null owner is accepted.
    EXPECT_EQ(centered_file_dialog(&window, [] { return QStringLiteral("/tmp/chosen"); }), "/tmp/chosen");
    EXPECT_EQ(centered_file_dialog(nullptr, [] { return 3; }), 3);
    EXPECT_THROW(centered_file_dialog(&window, []() -> int { throw std::runtime_error("cancelled"); }),
                 std::runtime_error);
}

TEST(SelectAllMenuItem, NothingToInstallOffMacOS)
{
    const auto token = utils::install_macos_select_all_menu_item(QStringLiteral("Edit"));
    EXPECT_FALSE(token.has_value());
    // Removal must accept an empty token, so callers needn't check the platform first.
    utils::remove_macos_menu_item(token);
    utils::remove_macos_menu_item(std::nullopt);
}

}  // namespace
