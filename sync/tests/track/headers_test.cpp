// Line headers: each click leaves as a diagnostic line and a signal with the line's sources.
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "components/components.h"
#include "track/audio_channel.h"
#include "track/buttons.h"
#include "trackFixture.h"

namespace {

// The repeated path shows that headers pass the list on as it is, without removing duplicates or
// sorting.
const QStringList kSources = {QStringLiteral("/m/a.wav"), QStringLiteral("/m/b.wav"), QStringLiteral("/m/a.wav")};

// Checks the source list of each recorded emission, then returns the flags in order of emission.
QList<bool> flags(const QSignalSpy& spy)
{
    QList<bool> out;
    for (const auto& args : spy) {
        EXPECT_EQ(args.at(0).toStringList(), kSources);
        out << args.at(1).toBool();
    }
    return out;
}

// A widget without an opacity effect is drawn in full, so a missing effect counts as 1.0.
double opacity_of(QWidget* widget)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

}  // namespace

TEST(Headers, ClicksPrintAndEmitWithTheSources)
{
    // Declared before host, so it outlives the header that borrows its pointer.
    Channel channel(1, 50, QString(), {kSources.first()}, 0, 0);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* audio_header = new AudioButtons(QStringLiteral("2"), {&channel}, kSources);
    // A clip of 1,000 ms at 500 on a line of 2,000 leaves a gap before it, so the bar is item 1 of
    // the line's layout. The three widgets have no parent here; addWidget() below hands them to
    // host.
    auto* track_line = new TrackLine(
        2000, {TrackItemModel(QStringLiteral("a"), 1000, 500, MediaType::Video, kSources.first())}, false);
    auto* video_header = new VideoButtons(1, track_line, kSources);
    layout->addWidget(audio_header);
    layout->addWidget(video_header);
    layout->addWidget(track_line);
    host.resize(400, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    AudioButtons& audio = *audio_header;
    VideoButtons& video = *video_header;
    TrackLine& line = *track_line;
    EXPECT_EQ(audio.name_button->text(), QStringLiteral("A2"));
    EXPECT_EQ(video.name_button->text(), QStringLiteral("V1"));
    EXPECT_EQ(video.btn->text(), QString());
    EXPECT_FALSE(video.btn->accessibleName().isEmpty());
    EXPECT_EQ(audio.width(), 120);
    EXPECT_EQ(video.width(), 120);
    EXPECT_EQ(video.sizeHint(), QSize(120, 30));

    QSignalSpy mute(&audio, &AudioButtons::mute_clicked);
    QSignalSpy solo(&audio, &AudioButtons::solo_clicked);
    QSignalSpy visible(&video, &VideoButtons::visible_changed);
    QSignalSpy play(&video, &VideoButtons::play_clicked);
    QWidget* bar = line.layout()->itemAt(1)->widget();
    QList<double> bar_opacity;
    const auto lines = track_test::captured_lines([&] {
        QTest::mouseClick(audio.mute_button, Qt::LeftButton);
        QTest::mouseClick(audio.mute_button, Qt::LeftButton);
        QTest::mouseClick(audio.play_button(), Qt::LeftButton);
        QTest::mouseClick(video.btn, Qt::LeftButton);
        // Read between the clicks, because the second click restores the opacity.
        bar_opacity << opacity_of(bar);
        QTest::mouseClick(video.btn, Qt::LeftButton);
        bar_opacity << opacity_of(bar);
        QTest::mouseClick(video.name_button, Qt::LeftButton);
    });
    // Six clicks print five lines: the click on the video name emits play_clicked but prints
    // nothing, and the audio play button reports as "solo".
    EXPECT_EQ(lines, std::vector<std::string>({"mute", "mute", "solo", "visible False", "visible True"}));
    EXPECT_EQ(flags(mute), QList<bool>({true, false}));
    EXPECT_EQ(flags(solo), QList<bool>({true}));
    EXPECT_EQ(flags(visible), QList<bool>({false, true}));
    EXPECT_EQ(flags(play), QList<bool>({true}));
    EXPECT_EQ(bar_opacity, QList<double>({0.3, 1.0}));

    // set_visible touches nothing else: the next click shows the line.
    video.set_visible(false);
    // The line was visible before set_visible(false), so this click gives true only if that call
    // updated the button's state.
    QTest::mouseClick(video.btn, Qt::LeftButton);
    EXPECT_EQ(flags(visible).last(), true);
    EXPECT_TRUE(video.btn->isChecked());
    video.set_number(3);
    EXPECT_EQ(video.name_button->text(), QStringLiteral("V3"));
    // Still checked from the earlier click: changing the number replaces the text and keeps the
    // state.
    EXPECT_TRUE(video.name_button->isChecked());
}

TEST(Headers, ChannelPopupOpensOnlyWithChannels)
{
    AudioButtons empty(QStringLiteral("1"), {}, {});
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    auto lines = track_test::captured_lines([&] { QTest::mouseClick(empty.name_button, Qt::LeftButton); });
    // Without channels the click prints a line and leaves the popup hidden; the popup object
    // exists all the same.
    EXPECT_EQ(lines, std::vector<std::string>({"no channel"}));
    EXPECT_FALSE(empty.channels_widget()->isVisible());

    Channel channel(1, 50, QString(), {QStringLiteral("/a")}, 0, 0);
    AudioButtons header(QStringLiteral("1"), {&channel}, {QStringLiteral("/a")});
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    QTest::mouseClick(header.name_button, Qt::LeftButton);
    EXPECT_TRUE(header.channels_widget()->isVisible());
    EXPECT_EQ(header.channels_widget()->parentWidget(), &header);
    const QPoint before = header.channels_widget()->pos();
    header.show_channels();  // already open: unchanged
    EXPECT_EQ(header.channels_widget()->pos(), before);
    header.channels_widget()->hide();
}
