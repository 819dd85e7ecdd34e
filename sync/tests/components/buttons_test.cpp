// Press and hover feedback of the push and icon buttons, seen in grabs of a black parent.
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "components/components.h"
#include "pointer.h"
#include "support/grabSupport.h"

namespace {

using velmora_test::park_pointer;

// A black host with one white, borderless, text-free control in it.
struct BlackHost {
    // Owns the control too: setParent makes it a child of the host, so the tests create it with
    // new and never delete it.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();

    explicit BlackHost(QWidget* control, QSize size = QSize(60, 40))
    {
        // Without this the child-less area would not be filled from the palette, and dimming is
        // measured against that black.
        host->setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        host->setPalette(palette);
        control->setParent(host.get());
        control->setStyleSheet(QStringLiteral("background: white; border: none;"));
        control->setGeometry(QRect(QPoint(10, 10), size));
        // Leaves a margin of 10 pixels on every side, so host points such as (2, 2) lie outside
        // the control.
        host->resize(size + QSize(20, 20));
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        park_pointer(host.get(), control);
    }

    // Grey level in the middle of the control as the host renders it.
    int level(QWidget* control, const QString& name) const
    {
        // Grabs the host, not the control, so that a translucent control is blended with the black
        // behind it. White at opacity 0.5 then reads as about 128.
        const QImage image = velmora_test::grabAndSave(host.get(), name);
        // Red alone is enough, as white over black is always grey. The control's geometry is in
        // host coordinates, the same as those of the image.
        return qRed(image.pixel(control->geometry().center()));
    }
};

constexpr int kWhite = 255;
constexpr int kHovered = 178;  // 0.7 of white
constexpr int kPressed = 128;  // 0.5 of white

// The margin of 3 absorbs rounding, for example 0.7 × 255 = 178.5, and stays far below the
// distance of 50 between hovered and pressed.
void expect_level(int actual, int expected)
{
    EXPECT_NEAR(actual, expected, 3);
}

// The point is in the widget's own coordinates, as QTest mouse events expect, not in those of the
// host.
QPoint inside(QWidget* widget)
{
    return widget->rect().center();
}

}  // namespace

TEST(ButtonFeedback, ButtonDimsOnHoverAndPressAndIsPlainAfterRelease)
{
    auto* button = new Button;
    BlackHost scene(button);
    expect_level(scene.level(button, "button_plain"), kWhite);

    QTest::mouseMove(button, inside(button));
    expect_level(scene.level(button, "button_hovered"), kHovered);

    // The feedback follows any of the three mouse buttons, although only the left one clicks. The
    // first press starts from the hovered look, the later ones from the plain look that a release
    // leaves.
    for (Qt::MouseButton which : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(button, which, {}, inside(button));
        expect_level(scene.level(button, "button_pressed"), kPressed);
        QTest::mouseRelease(button, which, {}, inside(button));
        // Plain although the pointer still rests on it.
        expect_level(scene.level(button, "button_released"), kWhite);
    }

    // The hover look returns only when the pointer enters anew, so it has to leave the button
    // first.
    QTest::mouseMove(scene.host.get(), QPoint(2, 2));
    QTest::mouseMove(button, inside(button));
    expect_level(scene.level(button, "button_hovered_again"), kHovered);
    QTest::mouseMove(scene.host.get(), QPoint(2, 2));
    expect_level(scene.level(button, "button_left"), kWhite);
}

TEST(ButtonFeedback, PressedSlotAlreadySeesTheDimmingAndKeysChangeNothing)
{
    auto* button = new Button(QStringLiteral("x"), QStringLiteral("primary"));
    BlackHost scene(button);
    // Starts at a value no opacity can have, so a slot that never ran is told apart from one that
    // saw no effect, which records 1.0.
    qreal seen = -1;
    QObject::connect(button, &QPushButton::pressed, [&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        seen = effect ? effect->opacity() : 1.0;
    });
    QTest::mousePress(button, Qt::LeftButton, {}, inside(button));
    // The effect must be in place before pressed is emitted, or the slot would record 1.0.
    EXPECT_DOUBLE_EQ(seen, 0.5);
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside(button));

    QSignalSpy clicked(button, &QPushButton::clicked);
    button->setFocus();
    // Space clicks a focused push button without any mouse event, so the click arrives but no
    // effect is installed.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button->graphicsEffect(), nullptr);
}

TEST(ButtonFeedback, DragOffAndReleaseOutsideLeavesNoEffectAndNoClick)
{
    auto* button = new Button;
    BlackHost scene(button);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseMove(button, inside(button));
    QTest::mousePress(button, Qt::LeftButton, {}, inside(button));
    QTest::mouseMove(scene.host.get(), QPoint(2, 2));
    // Sent to the button, which received the press, at a point outside its rectangle. With the
    // button at (10, 10), (-8, -8) is the host's (2, 2). Qt gives no click for such a release, but
    // the effect still has to go.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-8, -8));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(button->graphicsEffect(), nullptr);
    expect_level(scene.level(button, "button_dragged_off"), kWhite);
}

// A widget holds one graphics effect and deletes the old one when another is set. An effect
// installed by the owner is therefore lost on press, and the release leaves none instead of
// bringing it back.
TEST(ButtonFeedback, OwnersEffectIsReplacedByPressAndGoneAfterRelease)
{
    auto* button = new Button;
    auto* icon_button = new IconButton(QString(), QIcon(), QSize(16, 16), Qt::ToolButtonIconOnly);
    BlackHost scene(button);
    icon_button->setParent(scene.host.get());
    for (QWidget* control : {static_cast<QWidget*>(button), static_cast<QWidget*>(icon_button)}) {
        // A QPointer turns null when its object is deleted, which makes the replacement visible
        // without touching freed memory.
        QPointer<QGraphicsOpacityEffect> owners = new QGraphicsOpacityEffect;
        owners->setOpacity(0.3);
        control->setGraphicsEffect(owners);
        QTest::mousePress(control, Qt::LeftButton, {}, inside(control));
        EXPECT_TRUE(owners.isNull());
        QTest::mouseRelease(control, Qt::LeftButton, {}, inside(control));
        EXPECT_EQ(control->graphicsEffect(), nullptr);
    }
}

TEST(ButtonFeedback, IconButtonDimsOnlyWhilePressed)
{
    auto* button = new IconButton(QStringLiteral("label"), QIcon(), QSize(16, 16), Qt::ToolButtonIconOnly);
    BlackHost scene(button);
    EXPECT_EQ(button->text(), QStringLiteral("label"));
    EXPECT_FALSE(button->isCheckable());
    EXPECT_FALSE(button->autoRaise());
    // Unlike Button, this one stays at full white under a resting pointer and dims only on press,
    // here with the right button.
    QTest::mouseMove(button, inside(button));
    expect_level(scene.level(button, "icon_button_hovered"), kWhite);
    QTest::mousePress(button, Qt::RightButton, {}, inside(button));
    expect_level(scene.level(button, "icon_button_pressed"), kPressed);
    QTest::mouseRelease(button, Qt::RightButton, {}, inside(button));
    expect_level(scene.level(button, "icon_button_released"), kWhite);
}

// Neither hover nor press changes the look. The release checks the button, and both toggled and
// clicked already carry true on that first click.
TEST(ButtonFeedback, ToggleButtonNeverDimsAndChecksOnFirstClick)
{
    auto* button = new ToggleButton;
    BlackHost scene(button);
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isChecked());
    QSignalSpy toggled(button, &QPushButton::toggled);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseMove(button, inside(button));
    expect_level(scene.level(button, "toggle_hovered"), kWhite);
    QTest::mousePress(button, Qt::LeftButton, {}, inside(button));
    expect_level(scene.level(button, "toggle_pressed"), kWhite);
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside(button));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(clicked.at(0).at(0).toBool());
}

// The highlight: white at alpha 26 over black gives about 26 per channel.
struct HighlightCase {
    const char* name;
    // Picks the class under test: HoveredIconButton2 when true, otherwise HoveredIconButton.
    bool second_kind;
    QSize button;
    QSize icon;
    // Counted from the top of the button, and chosen to cross the highlight well inside its upper
    // and lower edges.
    int row;
    int first_full;  // first and last fully covered column of that row
    int last_full;
};

class HoverHighlight : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(HoverHighlight, PaintsOnlyWhileHoveredEnabledAndNotPressed)
{
    const HighlightCase& c = GetParam();
    IconButton* button = nullptr;
    if (c.second_kind) {
        button = new HoveredIconButton2(QString(), QIcon(), c.icon, Qt::ToolButtonIconOnly);
    } else {
        button = new HoveredIconButton(QString(), QIcon(), c.icon, Qt::ToolButtonTextUnderIcon);
    }
    BlackHost scene(button, c.button);
    // Replaces the white background set by BlackHost, so it must come after the scene is built. On
    // white the faint highlight could not be seen.
    button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    const QPoint origin = button->pos();
    auto row_of = [&](const QString& name) {
        const QImage image = velmora_test::grabAndSave(scene.host.get(), name);
        QList<int> row;
        for (int x = 0; x < c.button.width(); ++x) {
            row.append(qRed(image.pixel(origin + QPoint(x, c.row))));
        }
        return row;
    };
    // Samples the middle column of the highlight and takes more than 13, half of the full 26, as
    // lit. For columns 6 to 34 that is column 20.
    auto lit = [&](const QList<int>& row) { return row.at((c.first_full + c.last_full) / 2) > 13; };

    EXPECT_FALSE(lit(row_of(QStringLiteral("%1_plain").arg(c.name))));
    QTest::mouseMove(button, inside(button));
    const QList<int> row = row_of(QStringLiteral("%1_hovered").arg(c.name));
    for (int x = c.first_full; x <= c.last_full; ++x) {
        EXPECT_NEAR(row.at(x), 26, 2) << "x " << x;
    }
    // Looks two columns out, because the next one may be half covered. With an edge at 5.5, column
    // 5 is partly lit and column 4 has to be black.
    EXPECT_EQ(row.at(c.first_full - 2), 0);
    EXPECT_EQ(row.at(c.last_full + 2), 0);

    QTest::mousePress(button, Qt::RightButton, {}, inside(button));
    EXPECT_FALSE(lit(row_of(QStringLiteral("%1_pressed").arg(c.name))));
    QTest::mouseRelease(button, Qt::RightButton, {}, inside(button));
    // As with the push button, a release leaves the highlight off while the pointer rests there,
    // and only leaving and entering again restores it.
    EXPECT_FALSE(lit(row_of(QStringLiteral("%1_released").arg(c.name))));
    QTest::mouseMove(scene.host.get(), QPoint(1, 1));
    QTest::mouseMove(button, inside(button));
    EXPECT_TRUE(lit(row_of(QStringLiteral("%1_back").arg(c.name))));
    // The pointer is still over the button, so disabling alone has to remove the highlight.
    button->setEnabled(false);
    EXPECT_FALSE(lit(row_of(QStringLiteral("%1_disabled").arg(c.name))));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HoverHighlight,
    ::testing::Values(
        // 41 wide, 30×30 icon: x from 5.5 to 35.5, y from 2 to 32.
        HighlightCase{"hovered_icon_button", false, QSize(41, 50), QSize(30, 30), 17, 6, 34},
        // 40×30, 22×22 icon: the rectangle (7, 2, 26, 26).
        HighlightCase{"hovered_icon_button2", true, QSize(40, 30), QSize(22, 22), 15, 7, 32}),
    [](const auto& info) { return std::string(info.param.name); });

// The 30 pixel square centred in 41 starts at (41 - 30) / 2 = 5.5 and ends at 35.5. Columns 5 and
// 35 are thus half covered and read about 13 of 26, which needs antialiased painting at the
// unrounded position.
TEST(HoverHighlight, HalfCoveredEdgeColumnsOfTheWideButton)
{
    auto* button = new HoveredIconButton(QString(), QIcon(), QSize(30, 30), Qt::ToolButtonTextUnderIcon);
    BlackHost scene(button, QSize(41, 50));
    button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    QTest::mouseMove(button, inside(button));
    const QImage image = velmora_test::grabAndSave(scene.host.get(), QStringLiteral("hovered_icon_button_edges"));
    const QPoint origin = button->pos();
    EXPECT_NEAR(qRed(image.pixel(origin + QPoint(5, 17))), 13, 3);
    EXPECT_NEAR(qRed(image.pixel(origin + QPoint(35, 17))), 13, 3);
}

TEST(CheckableIconButton, SwapsItsIconBeforeTheOwnersSlot)
{
    QPixmap plain(8, 8);
    plain.fill(Qt::red);
    QPixmap checked(8, 8);
    checked.fill(Qt::green);
    // Copies of a QIcon share its cache key, so comparing keys tells which of the two icons the
    // button shows.
    const QIcon icon(plain);
    const QIcon checked_icon(checked);
    CheckableIconButton button(QStringLiteral("Info"), icon, checked_icon, QSize(30, 30),
                               Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(button.icon().cacheKey(), icon.cacheKey());

    // Not checkable yet: nothing changes.
    button.setChecked(true);
    button.click();
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.icon().cacheKey(), icon.cacheKey());

    button.setCheckable(true);
    button.setChecked(true);
    // The swap follows the checked state itself, so setting it from code is enough and no click is
    // needed.
    EXPECT_EQ(button.icon().cacheKey(), checked_icon.cacheKey());

    QList<qint64> seen;
    QObject::connect(&button, &QAbstractButton::toggled, [&] { seen.append(button.icon().cacheKey()); });
    // Already checked, so toggled is not emitted and the list stays empty.
    button.setChecked(true);
    EXPECT_TRUE(seen.isEmpty());
    button.click();
    button.toggle();
    // The click unchecks and the toggle checks again. Each time the slot already sees the icon of
    // the new state, so the swap has to happen before the owner's slot runs.
    EXPECT_EQ(seen, (QList<qint64>{icon.cacheKey(), checked_icon.cacheKey()}));
}
