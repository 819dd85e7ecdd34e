// Audio channels: the model, its rows and columns, and the volume popup's columns, placement
// and bubble.
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "components/components.h"
#include "support/grabSupport.h"
#include "track/audio_channel.h"
#include "trackFixture.h"

namespace {

// Channels are numbered from 1 while the fifth argument counts from 0, so channel i carries i + 1
// and i. All start at volume 50 with the single owner "/a". The vector owns them, so it must
// outlive any view built on their pointers.
std::vector<std::unique_ptr<Channel>> make_channels(int n)
{
    std::vector<std::unique_ptr<Channel>> channels;
    for (int i = 0; i < n; ++i) {
        channels.push_back(std::make_unique<Channel>(i + 1, 50, QStringLiteral("n"), QStringList{QStringLiteral("/a")},
                                                     i, 0));
    }
    return channels;
}

// Hands out borrowed pointers in the vector's order. They dangle as soon as an element is replaced
// or the vector goes away.
QList<Channel*> raw(const std::vector<std::unique_ptr<Channel>>& channels)
{
    QList<Channel*> out;
    for (const auto& c : channels) {
        out << c.get();
    }
    return out;
}

QStringList label_texts(QWidget& widget)
{
    QStringList out;
    for (auto* label : widget.findChildren<QLabel*>()) {
        out << label->text();
    }
    return out;
}

}  // namespace

TEST(ChannelModel, EveryWriteReportsItself)
{
    Channel channel(1, 50, QStringLiteral("L"), {QStringLiteral("/a")}, 0, 0);
    EXPECT_FALSE(channel.muted());
    channel.append_owner(QStringLiteral("/b"));
    // Owners are kept as given: "/a" is appended again and stays twice, in call order.
    channel.append_owner(QStringLiteral("/a"));
    EXPECT_EQ(channel.owners(), QStringList({"/a", "/b", "/a"}));
    QSignalSpy spy(&channel, &Channel::volume_changed);
    const auto lines = track_test::captured_lines([&] {
        channel.set_volume(73);
        // The second write has the same value and must still print and emit, which is why two
        // lines and two signals are expected. A shortcut for unchanged values would break this.
        channel.set_volume(73);
    });
    EXPECT_EQ(lines, std::vector<std::string>({"volume change", "volume change"}));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<Channel*>(), &channel);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 73);
    EXPECT_EQ(channel.volume(), 73);
    EXPECT_EQ(channel.volumne(), 73);
}

TEST(ChannelRows, SliderRowMutedRowAndEachDragStep)
{
    Channel channel(12, 50, QStringLiteral("L"), {QStringLiteral("/a")}, 11, 0);
    Channel muted(2, 50, QStringLiteral("LTC"), {QStringLiteral("/a")}, 1, 0, true);
    // The spy is connected before the rows exist, so a slider that wrote its start value back
    // while being set up would be counted.
    QSignalSpy spy(&channel, &Channel::volume_changed);
    ChannelWidget row(&channel);
    ChannelWidget muted_row(&muted);
    EXPECT_EQ(spy.count(), 0);  // building writes nothing
    ASSERT_NE(row.slider(), nullptr);
    EXPECT_EQ(row.slider()->value(), 50);
    EXPECT_EQ(row.slider()->maximum(), 100);
    EXPECT_EQ(label_texts(row), QStringList({"CH12", "L"}));
    // A muted channel gets no slider, so callers must expect null here. Its label shows a fixed
    // text in place of the name "LTC".
    EXPECT_EQ(muted_row.slider(), nullptr);
    EXPECT_EQ(label_texts(muted_row), QStringList({"CH2", "AudioTC(muted)"}));

    row.resize(300, 30);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    for (int v : {51, 52, 53}) {
        row.slider()->setValue(v);  // each step of a drag reaches valueChanged
    }
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 51);
    EXPECT_EQ(spy.at(2).at(1).toInt(), 53);
    EXPECT_EQ(channel.volume(), 53);
}

TEST(ChannelPopup, ColumnsOfAtMostTwentyFive)
{
    QWidget target;
    struct Case {
        int channels;
        QList<int> rows;
    };
    // 60 channels fill two columns of 25 and leave 10 for the third; 26 spill one into a second
    // column; none give no column at all.
    for (const Case& c : {Case{0, {}}, Case{25, {25}}, Case{26, {25, 1}}, Case{60, {25, 25, 10}}}) {
        SCOPED_TRACE(c.channels);
        const auto channels = make_channels(c.channels);
        ChannelsView view(raw(channels), nullptr, &target);
        QList<int> rows;
        int separators = 0;
        for (int i = 0; i < view.layout()->count(); ++i) {
            QWidget* widget = view.layout()->itemAt(i)->widget();
            // Separators lie in the same layout as the columns, so the two are told apart by type.
            if (qobject_cast<VerticalLine*>(widget)) {
                ++separators;
            } else if (auto* column = qobject_cast<ChannelsColumn*>(widget)) {
                rows << static_cast<int>(column->findChildren<ChannelWidget*>().size());
                EXPECT_LE(column->maximumHeight(), 758);
            }
        }
        EXPECT_EQ(rows, c.rows);
        // Separators stand between columns: three columns need two. qsizetype is signed, so an
        // empty list gives -1, which max lifts to 0.
        EXPECT_EQ(separators, std::max<qsizetype>(c.rows.size() - 1, 0));
    }
}

TEST(ChannelPopup, PlacementFromTargetScreenAndWindow)
{
    struct Case {
        const char* what;
        QRect target;
        QRect screen;
        QRect window;
        int view_height;
        QPoint expected;
    };
    const QRect screen(0, 0, 1280, 1024);
    const QRect window(0, 0, 1280, 1024);
    // x is the target's right edge, 100 + 80 = 180. y centres the view on the target's middle: 400
    // + 15 - 100 = 315. Near a bottom edge, 950 + 15 - 100 = 865 would end at 1065, past 1024, so
    // the view moves up to end 10 above that edge. A view of 400 in a window of 200 therefore
    // starts at -210: the top is not clamped.
    const Case cases[] = {
        {"middle on middle", {100, 400, 80, 30}, screen, window, 200, {180, 315}},
        {"near the screen's bottom", {100, 950, 80, 30}, screen, {0, 0, 1280, 2000}, 200, {180, 1024 - 200 - 10}},
        {"near the window's bottom", {100, 550, 80, 30}, screen, {0, 0, 1280, 600}, 200, {180, 600 - 200 - 10}},
        {"both: the window decides", {100, 950, 80, 30}, screen, {0, 0, 1280, 900}, 200, {180, 900 - 200 - 10}},
        {"taller than the window", {100, 50, 80, 30}, screen, {0, 0, 1280, 200}, 400, {180, -210}},
        // A screen below another: its own bottom counts, not its height from y 0.
        {"screen at y 900, middle", {100, 1300, 80, 30}, {0, 900, 1280, 1024}, {0, 900, 1280, 1024}, 200, {180, 1215}},
        {"screen at y 900, bottom", {100, 1880, 80, 30}, {0, 900, 1280, 1024}, {0, 900, 1280, 1024}, 200,
         {180, 1924 - 200 - 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChannelsWidget::placement(c.target, c.screen, c.window, c.view_height, {}), c.expected);
    }
}

TEST(ChannelPopup, BubblePixels)
{
    QWidget window;
    window.resize(600, 700);
    window.setStyleSheet(QStringLiteral("background: rgb(20, 20, 20);"));
    auto* button = new Button(QStringLiteral("A1"), QStringLiteral("track"), &window);
    button->setGeometry(20, 300, 60, 30);
    auto channels = make_channels(26);
    // Replaced before raw() copies the pointers, so the popup sees the muted channel and holds no
    // pointer to the destroyed one.
    channels[1] = std::make_unique<Channel>(2, 50, QStringLiteral("n"), QStringList{QStringLiteral("/a")}, 1, 0, true);
    ChannelsWidget popup(raw(channels), button, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    const QPoint button_edge = button->mapToGlobal(QPoint(button->width(), button->height() / 2));
    EXPECT_EQ(popup.x(), button_edge.x());

    QImage grab = velmora_test::grabAndSave(&popup, QStringLiteral("track_channel_popup"));
    grab = grab.convertToFormat(QImage::Format_ARGB32);
    // Corners outside the rounded rectangle and the area left of it stay transparent.
    EXPECT_EQ(qAlpha(grab.pixel(grab.width() - 1, 0)), 0);
    EXPECT_EQ(qAlpha(grab.pixel(grab.width() - 1, grab.height() - 1)), 0);
    EXPECT_EQ(qAlpha(grab.pixel(2, 2)), 0);
    // The bubble itself: dark grey at 80 %.
    const QRgb inside = grab.pixel(14, grab.height() / 2 + 200);
    // 80 % of 255 is 204; the margin of 2 allows for rounding.
    EXPECT_NEAR(qAlpha(inside), 204, 2);
    // The arrow's tip meets the middle of the button's right edge.
    const QPoint tip = popup.mapFromGlobal(button_edge);
    EXPECT_EQ(tip.x(), 0);
    EXPECT_GT(qAlpha(grab.pixel(2, tip.y())), 100);
    // At x 2 the arrow is still narrow: the tip's row is painted, six pixels higher nothing is.
    EXPECT_EQ(qAlpha(grab.pixel(2, tip.y() - 6)), 0);
    EXPECT_TRUE(label_texts(popup).contains(QStringLiteral("AudioTC(muted)")));
}
