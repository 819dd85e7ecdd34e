// Clip bars and track lines: what a bar shows at each width, and how a line turns clip records
// into stretches proportional to milliseconds.
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

#include "components/components.h"
#include "support/grabSupport.h"

namespace {

const QString kLongName = QStringLiteral("A_very_long_clip_name_from_camera_one_take_0001.mov");

// Takes the offset before the duration, while the TrackItemModel constructor takes them the other
// way round.
TrackItemModel clip(qint64 offset, qint64 duration, MediaType type = MediaType::Audio)
{
    return TrackItemModel(QStringLiteral("clip"), duration, offset, type, QStringLiteral("/media/clip.wav"));
}

// The members of a line's layout: "bar <stretch>", "gap <stretch>" (empty stretch) or
// "box <stretch>" (gap box of linear mode).
QStringList members(TrackLine& line)
{
    QStringList out;
    // The cast is needed because stretch() belongs to QBoxLayout, not to QLayout.
    auto* layout = static_cast<QBoxLayout*>(line.layout());
    for (int i = 0; i < layout->count(); ++i) {
        // A layout item without a widget is a spacer, hence a gap.
        QWidget* widget = layout->itemAt(i)->widget();
        const QString kind = !widget ? QStringLiteral("gap")
                             : qobject_cast<track::Track*>(widget) ? QStringLiteral("bar")
                                                                   : QStringLiteral("box");
        out << QStringLiteral("%1 %2").arg(kind).arg(layout->stretch(i));
    }
    return out;
}

}  // namespace

TEST(ClipBar, WidthDecidesWhatItShows)
{
    struct Case {
        int width;
        bool picture;
        bool name;
        int room;
    };
    // The cases sit on both sides of two limits: the name appears between 50 and 51 px, the
    // picture between 100 and 101. The room for the name is the width less 10 px without a picture
    // (51 - 10 = 41, 100 - 10 = 90) and less 45 px with one (101 - 45 = 56, 400 - 45 = 355).
    const Case cases[] = {{8, false, false, 0},     {50, false, false, 0}, {51, false, true, 41},
                          {100, false, true, 90},   {101, true, true, 56}, {400, true, true, 355}};
    QWidget host;
    host.resize(600, 60);
    auto* bar = new track::VideoTrack(kLongName, QPixmap(), 1000, 0, &host);
    // isVisible() is true just when the parents are shown too, so the host must be on screen
    // before the labels are asked.
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        bar->resize(c.width, 30);
        EXPECT_EQ(bar->image_label()->isVisible(), c.picture);
        EXPECT_EQ(bar->text_label()->isVisible(), c.name);
        if (c.name) {
            // Elided with the label's own font metrics, so the expected text holds for whatever
            // font the machine has.
            const QString expected = bar->text_label()->fontMetrics().elidedText(kLongName, Qt::ElideMiddle, c.room);
            EXPECT_EQ(bar->text_label()->text(), expected);
            // At 400 px the whole name may fit, depending on the font, so a shortened name is
            // demanded at the narrow widths alone.
            if (c.width <= 101) {
                EXPECT_NE(expected, kLongName);
            }
        }
    }
    // A name that fits stays whole.
    bar->set_name(QStringLiteral("A.mov"));
    bar->resize(300, 30);
    EXPECT_EQ(bar->text_label()->text(), QStringLiteral("A.mov"));
}

TEST(ClipBar, AudioBarAlwaysShowsTheDefaultPictureAndTheTint)
{
    QPixmap red(70, 40);
    red.fill(Qt::red);
    QWidget host;
    host.setObjectName(QStringLiteral("host"));
    // The selector keeps the black to the host, so the bar doesn't inherit it. Over black, a
    // blended colour is simply the tint times its opacity.
    host.setStyleSheet(QStringLiteral("#host { background: black; }"));
    host.resize(300, 40);
    auto* bar = new track::AudioTrack(QStringLiteral("R1.wav"), red, 1000, 0, &host);
    bar->setGeometry(0, 0, 300, 30);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QImage expected = QPixmap(QStringLiteral(":/images/track_audio_default.png")).toImage();
    // A red picture was passed in, yet the label must hold the default one.
    EXPECT_EQ(bar->image_label()->pixmap().toImage(), expected);
    const QImage grab = velmora_test::grabAndSave(&host, QStringLiteral("track_audio_bar"));
    // rgba(0, 255, 153, 0.3) over black, at the bar's right end where only the tint shows.
    const QColor tint = grab.pixelColor(grab.width() - 3, 15);
    // Green is 0.3 x 255 = 76.5 and blue 0.3 x 153 = 45.9; the tolerance of 3 absorbs rounding in
    // the blend.
    EXPECT_NEAR(tint.green(), 77, 3);
    EXPECT_NEAR(tint.blue(), 46, 3);
    EXPECT_LE(tint.red(), 3);

    // The video bar takes the same place, so the audio bar has to go first or the two tints would
    // mix.
    bar->hide();
    auto* video = new track::VideoTrack(QStringLiteral("A.mov"), red, 1000, 0, &host);
    video->setGeometry(0, 0, 300, 30);
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    video->show();
    // 297 is the same spot as above, 3 px in from the right end of the 300 px host. Here blue is
    // the strong channel, again 0.3 x 255.
    const QColor video_tint = velmora_test::grabAndSave(&host, QStringLiteral("track_video_bar")).pixelColor(297, 15);
    EXPECT_NEAR(video_tint.blue(), 77, 3);
    EXPECT_NEAR(video_tint.green(), 37, 3);
}

TEST(ClipBar, SettersRefuseBadValuesAndKeepTheOldOnes)
{
    track::AudioTrack bar(QStringLiteral("a"), std::nullopt, 100, 5);
    bar.set_offset(0);
    EXPECT_EQ(bar.offset(), 0);
    bar.set_offset(7);
    // Caught by hand instead of with EXPECT_THROW, so that the message can be compared as well.
    try {
        bar.set_offset(-1);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "偏移不能为负");
    }
    // The check comes before the store: after the refused -1 the earlier 7 is still there. Zero is
    // a valid offset, whereas numbers begin at 1.
    EXPECT_EQ(bar.offset(), 7);
    bar.set_number(1);
    bar.set_number(3);
    try {
        bar.set_number(0);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "number start from 1");
    }
    EXPECT_EQ(bar.number(), 3);

    track::VideoTrack video(QStringLiteral("v"), std::nullopt, 100, 0);
    video.disable();
    ASSERT_NE(video.graphicsEffect(), nullptr);
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(video.graphicsEffect())->opacity(), 0.3);
    video.enable();
    // Enabling removes the effect altogether instead of setting its opacity back to 1.
    EXPECT_EQ(video.graphicsEffect(), nullptr);
}

// Without the optional arguments a record takes its path as segment id, starts at 0 in the source
// and uses its own duration as the source's. An explicit source duration of 0 is kept as 0 and not
// mistaken for a missing one.
TEST(ClipRecord, Defaults)
{
    const TrackItemModel plain(QStringLiteral("n"), 400, 10, MediaType::Video, QStringLiteral("/p"));
    EXPECT_EQ(plain.segment_id, QStringLiteral("/p"));
    EXPECT_EQ(plain.source_in, 0);
    EXPECT_EQ(plain.source_duration, 400);
    const TrackItemModel zero(QStringLiteral("n"), 400, 10, MediaType::Video, QStringLiteral("/p"), std::nullopt,
                              QStringLiteral("seg"), 5, 0);
    EXPECT_EQ(zero.segment_id, QStringLiteral("seg"));
    EXPECT_EQ(zero.source_duration, 0);
}

TEST(TrackLineLayout, StretchesFollowMilliseconds)
{
    struct Case {
        const char* what;
        qint64 duration;
        QList<TrackItemModel> items;
        QStringList expected;
    };
    // Gaps are measured from the furthest end reached so far. In the overlap case the first bar
    // ends at 2000 and the second begins at 1000, so the gap between them is held at 0; the
    // trailing gap is then 3000 - 2000 = 1000, not 3000 - 1500. Touching clips still have a gap of
    // 0 between them, but no gap precedes a clip at 0 or follows one that reaches the end. A
    // negative length counts as 0, which leaves 2000 - 500 = 1500 behind it.
    const Case cases[] = {
        {"empty line", 2000, {}, {"gap 2000"}},
        {"empty line of no length", 0, {}, {}},
        {"first clip at 0", 2000, {clip(0, 1000), clip(1000, 500)}, {"bar 1000", "gap 0", "bar 500", "gap 500"}},
        {"leading gap", 2000, {clip(1000, 1000)}, {"gap 1000", "bar 1000"}},
        {"clip past the end", 2000, {clip(500, 2000)}, {"gap 500", "bar 2000"}},
        {"clip of no length", 2000, {clip(500, 0)}, {"gap 500", "bar 0", "gap 1500"}},
        // Overlapping records never give a negative stretch or a trailing gap past the end.
        {"overlap", 3000, {clip(0, 2000), clip(1000, 500)}, {"bar 2000", "gap 0", "bar 500", "gap 1000"}},
        {"negative length", 2000, {clip(500, -300)}, {"gap 500", "bar 0", "gap 1500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackLine line(c.duration, c.items, false);
        EXPECT_EQ(members(line), c.expected);
    }
    // Linear mode puts real widgets where the other mode has empty stretches, with the same
    // lengths: 1000 before the clip and 2000 - 1500 = 500 after it.
    TrackLine linear(2000, {clip(1000, 500)}, true);
    EXPECT_EQ(members(linear), QStringList({"box 1000", "bar 500", "box 500"}));
}

TEST(TrackLineLayout, DimmingReachesBarsAndGapBoxesOnly)
{
    // Collects the opacity of the members that are widgets, in layout order; a widget without an
    // effect counts as fully opaque.
    auto opacities = [](TrackLine& line) {
        QList<double> out;
        for (int i = 0; i < line.layout()->count(); ++i) {
            if (QWidget* widget = line.layout()->itemAt(i)->widget()) {
                auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
                out << (effect ? effect->opacity() : 1.0);
            }
        }
        return out;
    };
    // These two clips give five layout members: gap 500, bar 500, gap 500, bar 200, gap 300. In
    // the normal line just the two bars are widgets, in the linear one all five are, hence the two
    // and the five values below.
    const QList<TrackItemModel> items = {clip(500, 500, MediaType::Video), clip(1500, 200, MediaType::Video)};
    TrackLine normal(2000, items, false);
    normal.active();
    EXPECT_EQ(opacities(normal), QList<double>({1.0, 1.0}));
    normal.deactive();
    // The second call must change nothing: opacity stays at 0.3 instead of being dimmed again, and
    // a single active() below undoes both.
    normal.deactive();
    EXPECT_EQ(opacities(normal), QList<double>({0.3, 0.3}));
    // The effect sits on the members, so the line itself must carry none.
    EXPECT_EQ(normal.graphicsEffect(), nullptr);
    normal.active();
    EXPECT_EQ(opacities(normal), QList<double>({1.0, 1.0}));

    TrackLine linear(2000, items, true);
    linear.deactive();
    EXPECT_EQ(opacities(linear), QList<double>({0.3, 0.3, 0.3, 0.3, 0.3}));
}
