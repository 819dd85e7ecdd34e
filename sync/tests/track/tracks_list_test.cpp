// The track list: its size rule, the playhead's place and images, and what a press or drag
// reports about each file.
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "support/grabSupport.h"
#include "track/tracks_list_widget.h"

namespace {

const QString kA = QStringLiteral("/media/a.mov");
const QString kB = QStringLiteral("/media/b.wav");

// Takes offset before duration, the reverse of the constructor, and adds the part of the source
// file that the clip uses: its start and the length of the whole file in ms.
TrackItemModel clip(const QString& path, qint64 offset, qint64 duration, qint64 source_in, qint64 source_duration)
{
    return TrackItemModel(QStringLiteral("clip"), duration, offset, MediaType::Audio, path, std::nullopt, QString(),
                          source_in, source_duration);
}

// A scroll area of the given inside size holding a list, shown.
struct ListScene {
    QScrollArea area;
    TracksListWidget* list = nullptr;

    ListScene(int width, int height, qint64 duration)
    {
        // Without a frame and scroll bars the viewport has exactly the given size, so a test can
        // count pixels from round numbers.
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(width, height);
        list = new TracksListWidget(&area, duration, false);
        // The scroll area takes ownership of the list, so the scene keeps a plain pointer and
        // deletes nothing.
        area.setWidget(list);
        area.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
        // The list's size follows the area's, so the rule is applied once the window is really on
        // screen.
        list->update_size();
    }

    void press(int x, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(list, button, {}, QPoint(x, 20));
    }
    void move(int x)
    {
        // As in a real drag, no button causes the event but the left one is reported as held.
        // Sending it straight to the list lets positions outside it, such as -40 or 1400, arrive
        // too.
        QMouseEvent event(QEvent::MouseMove, QPointF(x, 20), list->mapToGlobal(QPointF(x, 20)), Qt::NoButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(list, &event);
    }
};

}  // namespace

TEST(TracksList, SizeRuleAndZoom)
{
    ListScene scene(1000, 100, 60000);
    EXPECT_EQ(scene.list->size(), QSize(1000, 100));
    // Three lines already need 35 x 3 + 5 = 110 px, more than the area's 100; with fewer lines the
    // area's height would win.
    for (int n = 1; n <= 4; ++n) {
        scene.list->add_line({});
    }
    EXPECT_EQ(scene.list->height(), 145);  // 35 n + 5, taller than the area
    // 1.0625 is exact in binary, so the product is a true tie and shows which way halves are
    // rounded.
    scene.list->set_scale(1.0625);
    EXPECT_EQ(scene.list->width(), 1062);  // 1,062.5 to the even neighbour
    scene.list->set_scale(1.331);
    EXPECT_EQ(scene.list->width(), 1331);
    // clear keeps the size until the next rule.
    scene.list->clear();
    EXPECT_EQ(scene.list->size(), QSize(1331, 145));
    scene.list->set_scale(1);
    // With no lines left, the next size rule falls back to the area's height, and scale 1 brings
    // back its width.
    EXPECT_EQ(scene.list->size(), QSize(1000, 100));
}

TEST(TracksList, PlayheadPlaceAndImages)
{
    ListScene scene(1000, 100, 60000);
    scene.list->set_offset(30000);
    // Half of the timeline is x = 500. The playhead widget begins 5 px to the left of that, so
    // that its one-pixel line falls on 500 itself.
    EXPECT_EQ(scene.list->pointer()->x(), 495);
    QImage grab = velmora_test::grabAndSave(&scene.area, QStringLiteral("track_list_playhead"));
    const QColor amber(255, 191, 0);
    EXPECT_EQ(grab.pixelColor(500, 60), amber);
    EXPECT_NE(grab.pixelColor(499, 60), amber);
    EXPECT_NE(grab.pixelColor(501, 60), amber);
    EXPECT_EQ(grab.pixelColor(500, 3), amber);  // the head

    scene.area.resize(1001, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.area.width() == 1001; }, 10000));
    scene.list->update_size();
    // Half of 1001 is 500.5, and the 5 px come off before rounding: rounding first would give 500
    // and then 495.
    EXPECT_EQ(scene.list->pointer()->x(), 496);  // 495.5 to the even neighbour

    scene.list->set_offset(90000);  // past the end: nothing clamps it
    EXPECT_GT(scene.list->pointer()->x(), 1001);

    scene.list->set_offset(30000);
    scene.list->setEnabled(false);
    // A disabled list parks the playhead at the start, where -5 puts its line on x = 0, and draws
    // it grey. The offset survives, which is why enabling the list brings it back to 496.
    EXPECT_EQ(scene.list->pointer()->x(), -5);
    EXPECT_FALSE(scene.list->pointer()->activate());
    grab = velmora_test::grabAndSave(&scene.area, QStringLiteral("track_list_playhead_disabled"));
    EXPECT_EQ(grab.pixelColor(0, 60), QColor(89, 89, 89));
    EXPECT_NE(grab.pixelColor(500, 60), amber);
    scene.list->setEnabled(true);
    EXPECT_EQ(scene.list->pointer()->x(), 496);
    EXPECT_TRUE(scene.list->pointer()->activate());
}

TEST(TracksList, OffsetPropertyRefusesNegativeAndNeverEmits)
{
    ListScene scene(1000, 100, 60000);
    QSignalSpy spy(scene.list, &TracksListWidget::offset_changed);
    scene.list->set_offset(1200);
    try {
        scene.list->set_offset(-1);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "offset can not be negative");
    }
    // The refused value leaves the old offset, and neither call has emitted: a position set from
    // code is not reported, unlike a press or drag.
    EXPECT_EQ(scene.list->offset(), 1200);
    EXPECT_EQ(spy.count(), 0);
}

TEST(TracksList, PressAndDragReportTheTimelineAndEachFile)
{
    ListScene scene(1000, 100, 60000);
    // a: at 10,000 for 5,000, 2,000 into a 20,000 ms file; b: on a second line from 0.
    scene.list->add_line({clip(kA, 10000, 5000, 2000, 20000)});
    scene.list->add_line({clip(kB, 0, 12000, 0, 24000)});
    QSignalSpy spy(scene.list, &TracksListWidget::offset_changed);

    // 250 of 1000 px is 0.25 of the timeline, 15,000 ms. Clip a covers 10,000 to 15,000 with the
    // end left out, so the playhead is already outside it, and a file outside its clips reports
    // -1.
    scene.press(250);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy.at(0).at(1).toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(scene.list->offset(), 15000);
    auto progress = spy.at(0).at(0).value<FilesProgress>();
    EXPECT_EQ(progress.entries().size(), 2);
    EXPECT_EQ(*progress.find(kA), (FileProgress{false, -1}));
    EXPECT_EQ(*progress.find(kB), (FileProgress{false, -1}));

    scene.move(200);  // 12,000 ms
    progress = spy.at(1).at(0).value<FilesProgress>();
    // The playhead is 2,000 ms into the clip, which itself starts 2,000 ms into the file: 4,000 /
    // 20,000 = 0.2.
    EXPECT_EQ(*progress.find(kA), (FileProgress{true, 0.2}));
    EXPECT_EQ(progress.find(kB)->inside, false);  // b ends exactly here
    // Positions left of the list count as 0 and those right of it as 1, so a drag can leave the
    // widget without leaving the timeline.
    scene.move(-40);
    EXPECT_DOUBLE_EQ(spy.at(2).at(1).toDouble(), 0.0);
    scene.move(1400);
    EXPECT_DOUBLE_EQ(spy.at(3).at(1).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(scene.list->offset(), 60000);
    QTest::mouseRelease(scene.list, Qt::LeftButton, {}, QPoint(1000, 20));
    // The event built by move() still says that the left button is held, so it is the release
    // before it that must have ended the drag.
    scene.move(300);  // released: a move does nothing
    EXPECT_EQ(spy.count(), 4);

    // The right button neither reports nor moves the playhead.
    scene.press(300, Qt::RightButton);
    EXPECT_EQ(spy.count(), 4);
    EXPECT_DOUBLE_EQ(scene.list->offset(), 60000);
}

TEST(TracksList, FilesProgressEdges)
{
    ListScene scene(1000, 100, 60000);
    // a lies on two lines; the later covering clip wins, a non-covering one never replaces.
    scene.list->add_line({clip(kA, 1000, 1000, 0, 10000), clip(kB, 0, 1000, 500, 0)});
    scene.list->add_line({clip(kA, 1000, 2000, 4000, 10000)});
    scene.list->add_line({clip(kA, 5000, 1000, 0, 10000)});
    scene.list->set_offset(1000);
    const FilesProgress progress = scene.list->get_files_progress();
    // Entries follow the order in which the lines hold the files, not time: b starts earlier on
    // the timeline but comes second in its line.
    EXPECT_EQ(progress.entries().at(0).first, kA);
    // At 1,000 ms both of a's first two clips cover the playhead. The first would give 0 / 10,000,
    // the later one gives 4,000 / 10,000 = 0.4 and wins; the third, from 5,000, doesn't cover it
    // and leaves the result alone.
    EXPECT_EQ(*progress.find(kA), (FileProgress{true, 0.4}));  // starts exactly here: inside
    EXPECT_EQ(progress.find(kB)->inside, false);
    EXPECT_EQ(progress.find(QStringLiteral("/elsewhere")), nullptr);
    // A file of no length reports its start instead of dividing by zero.
    scene.list->set_offset(0);
    EXPECT_EQ(*scene.list->get_files_progress().find(kB), (FileProgress{true, 0.0}));
}

// With a duration of 0 there is no ratio to place the playhead by, so it stays at -5 whatever the
// offset. A press is still reported once, with ratio 0, and sets the offset to 0.
TEST(TracksList, TimelineOfNoLengthKeepsThePlayheadAtItsStart)
{
    ListScene scene(1000, 100, 0);
    scene.list->set_offset(500);
    EXPECT_EQ(scene.list->pointer()->x(), -5);
    QSignalSpy spy(scene.list, &TracksListWidget::offset_changed);
    scene.press(400);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toDouble(), 0.0);
    EXPECT_EQ(scene.list->offset(), 0.0);
}

TEST(TracksList, MovingThePlayheadRepaintsWhatAFullRepaintWould)
{
    ListScene scene(800, 200, 60000);
    for (int l = 0; l < 4; ++l) {
        QList<TrackItemModel> items;
        for (int c = 0; c < 12; ++c) {
            items.append(clip(QStringLiteral("/m/%1_%2").arg(l).arg(c), c * 5000, 4000, 0, 4000));
        }
        scene.list->add_line(items);
    }
    // Twice the area's width: the list is 1,600 px wide and half of it is out of view.
    scene.list->set_scale(2);
    QCoreApplication::processEvents();
    // What the window shows: the screen's copy of its backing store, stale strips included.
    auto shown = [&] {
        QCoreApplication::processEvents();
        return scene.area.screen()->grabWindow(scene.area.winId()).toImage();
    };
    // At 1,600 px for 60,000 ms these offsets lie near x = 27, 195, 320 and 3, all inside the
    // visible 800 px, and the last one is a long jump back.
    for (double offset : {1000.0, 7300.0, 12000.0, 100.0}) {
        scene.list->set_offset(offset);
        // Has to be taken before the full repaint below, which would wipe out any strip the move
        // had left behind.
        const QImage moved = shown();
        scene.list->update();
        scene.list->repaint();
        EXPECT_EQ(moved, shown()) << offset;
    }
}
