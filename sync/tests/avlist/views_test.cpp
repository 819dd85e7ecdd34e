// The list and the grid hold one row or tile per imported file and select, report
// double-clicks and keep offsets; the real engine imports a camera clip and two WAVs.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include <functional>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "app_log.h"
#include "avlist/avgrid_item.h"
#include "avlist/avlist_item.h"
#include "avlist/avlist_manager.h"
#include "avlist/item_picture.h"
#include "avlistFixture.h"
#include "components/dot.h"
#include "components/flow_layout.h"
#include "support/grabSupport.h"

namespace {

using bridge_test::media;

// Keeps the order of the given list, so a comparison of the result also checks order unless the
// caller sorts both sides.
QStringList paths_of(const QList<AVItemMixin*>& items)
{
    QStringList paths;
    for (const AVItemMixin* item : items)
        paths.append(item->filepath);
    return paths;
}

// The mixin is not a QWidget, so this casts across to the other base of the item, which needs the
// run-time check of dynamic_cast; it gives null for an item that is no widget.
QWidget* widget_of(AVItemMixin* item) { return dynamic_cast<QWidget*>(item); }

// What a window system delivers for a double-click: a press and release, then the double-click.
void double_click(QWidget* widget, QPoint at = {})
{
    // With the default null point QTest clicks the centre of the widget.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

// Lists compared as text, so that a failure prints the paths.
std::string text(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }

// Puts a panel into a shown window for each test. The window owns the panel as its child and is a
// member, so both still exist while TearDown runs and go with the fixture afterwards.
class Views : public avlist_test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        window.resize(900, 700);
        panel = new AVListManager(&window);
        panel->resize(900, 700);
        window.show();
        // Geometry, visibility and mouse tests need a window that is really on screen. A failure
        // here is fatal, so GoogleTest then skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // The opener is static and outlives a test, while the one set below captures locals by
        // reference. Left in place, it would point at a dead stack frame in the next test.
        MenuMixin::set_read_audio_tc_opener(nullptr);
        PanelTest::TearDown();
    }

    // The camera clip, a WAV without timecode and the LTC recording, in display order. (The
    // fixture's plain WAV shares the recording's date and format, so it takes its LTC.)
    QStringList import_three()
    {
        // The files go in with the recording first, unlike the order returned below, so a view
        // that merely kept arrival order would fail the order checks.
        import_and_wait(*sdk(), {media().wav, media().mov, plain()});
        QCoreApplication::processEvents();
        return {media().mov, plain(), media().wav};
    }
    static QString plain() { return bridge_test::copies(1).first(); }

    void show_mode(AVListMode mode)
    {
        // Handling the pending events lets the switched page settle before a test clicks on it or
        // reads it.
        panel->switch_list_mode(mode);
        QCoreApplication::processEvents();
    }

    QWidget window;
    AVListManager* panel = nullptr;
};

}  // namespace

TEST_F(Views, RowsAndTilesFollowTheBridgeInPathOrder)
{
    const QStringList order = import_three();
    // The two views have different classes, and a braced list in a loop needs one common type,
    // hence the casts to the base.
    for (AVView* view : {static_cast<AVView*>(panel->avlist), static_cast<AVView*>(panel->avgrid)})
        EXPECT_EQ(text(paths_of(view->items())), text(order));
    ASSERT_EQ(panel->avlist->list_widget->count(), 3);
    for (int row = 0; row < 3; ++row) {
        // Reads the widget set on the list row itself, not the view's own item list, so the two
        // cannot drift apart unnoticed.
        auto* widget = panel->avlist->list_widget->itemWidget(panel->avlist->list_widget->item(row));
        EXPECT_EQ(widget->property("filepath").toString(), order[row]);
    }
    EXPECT_EQ(panel->avgrid->grid->count(), 3);
    EXPECT_EQ(panel->avgrid->items().first()->media_info, sdk()->media_info(order.first()))
        << "items hold the bridge's shared record";

    // One path is shown and one never was; the unknown one must not disturb the removal of the
    // other.
    sdk()->remove_files({plain(), QStringLiteral("/not/listed.wav")});
    QTest::qWait(0);  // tiles go at the next turn of the event loop
    // Objects given to deleteLater() are not reliably destroyed by plain event processing in a
    // test body, so their deferred deletion is forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList left{media().mov, media().wav};
    EXPECT_EQ(text(paths_of(panel->avlist->items())), text(left));
    EXPECT_EQ(text(paths_of(panel->avgrid->items())), text(left));
    EXPECT_EQ(panel->avlist->list_widget->count(), 2);
    EXPECT_EQ(panel->avgrid->grid->count(), 2);
    // Counts the real child widgets: a tile dropped from the list and the layout but never
    // destroyed would still be found here.
    EXPECT_EQ(panel->avgrid->findChildren<AVGridItem*>().size(), 2);
}

TEST_F(Views, ItemsArrivingTogetherTakeTheirPlacesInPathOrder)
{
    // Builds a record by hand, so the order of arrival and the identity of the records are under
    // the test's control and no file has to exist.
    auto record = [](const char* path) {
        auto made = std::make_shared<MediaFileInfo>();
        made->sourceURL = path;
        made->file = QFileInfo(QString::fromLatin1(path)).fileName().toStdString();
        return MediaInfoPtr(made);
    };
    // Delivered as the bridge does, one record per signal; the first group within one turn.
    const MediaInfoPtr b = record("/m/B.wav");
    for (const char* path : {"/m/d.mov", "/m/B.wav", "/m/a.wav", "/m/c.wav"})
        emit sdk()->imported({path == std::string("/m/B.wav") ? b : record(path)});
    // Same path but a new object, so the pointer comparison near the end can tell the two records
    // apart.
    const MediaInfoPtr b_again = record("/m/B.wav");
    emit sdk()->imported({b_again});  // the same file again in the same turn
    // Five signals have named four different files, so four items are expected; the repeated path
    // must not add a tile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->avgrid->items().size() == 4; }, 20000))
        << "shown without the end of a batch too";
    EXPECT_EQ(panel->avlist->list_widget->count(), 4);
    // Differs from "/m/a.wav" in case alone. It counts as a file of its own and sorts as an equal,
    // so it lands right after the one shown first.
    emit sdk()->imported({record("/m/A.WAV")});
    QCoreApplication::processEvents();
    // A list whose second record is already shown stops there.
    emit sdk()->imported({record("/m/e.wav"), record("/m/a.wav"), record("/m/f.wav")});
    emit sdk()->import_finished({});  // the end of a batch shows what is pending at once
    // "/m/f.wav" is missing on purpose: it stood behind the already shown "/m/a.wav" in its list,
    // so it was not taken, while "/m/e.wav" before it was.
    const QStringList order{"/m/a.wav", "/m/A.WAV", "/m/B.wav", "/m/c.wav", "/m/d.mov", "/m/e.wav"};
    for (AVView* view : {static_cast<AVView*>(panel->avlist), static_cast<AVView*>(panel->avgrid)})
        EXPECT_EQ(text(paths_of(view->items())), text(order));
    for (int row = 0; row < int(order.size()); ++row) {
        QWidget* widget = panel->avlist->list_widget->itemWidget(panel->avlist->list_widget->item(row));
        EXPECT_EQ(widget->property("filepath").toString(), order[row]);
        // Checks the place in the grid's layout too, since a correct item list would not prove
        // that the tiles were laid out in that order.
        EXPECT_EQ(panel->avgrid->grid->itemAt(row)->widget()->property("filepath").toString(), order[row]);
    }
    EXPECT_EQ(panel->avlist->find_items_with_filepaths({"/m/B.wav"}).first()->media_info, b_again)
        << "a file sent again keeps its item, which reads the record the bridge holds now";
    // These files arrived by bare signals rather than a real import, so their removal is signalled
    // the same way.
    emit sdk()->file_removed(order);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel->avlist->list_widget->count(), 0);
    EXPECT_TRUE(panel->avgrid->items().isEmpty());
}

// New rows that fall between shown ones, several at one place too, arrive in one turn: each
// row shows its own file and the rows lie top to bottom in path order.
TEST_F(Views, ScatteredNewRowsLandBetweenTheShownOnes)
{
    auto record = [](const QString& path) {
        auto made = std::make_shared<MediaFileInfo>();
        made->sourceURL = path.toStdString();
        return MediaInfoPtr(made);
    };
    // The closing signal shows what is pending at once, so each call makes one batch and the test
    // depends on no timer.
    auto deliver = [&](const QStringList& names) {
        for (const QString& name : names)
            emit sdk()->imported({record(QStringLiteral("/m/") + name)});
        emit sdk()->import_finished({});
    };
    // These four rows form the frame; the next batch has to fit around and between them.
    deliver({"b.wav", "d.wav", "f.wav", "h.wav"});
    // Unsorted on purpose, and it covers each kind of place: two rows before "b", two between "d"
    // and "f", single ones in the other gaps, and two after the end.
    deliver({"i.wav", "a.wav", "e.wav", "c.wav", "g.wav", "e2.wav", "a2.wav", "j.wav"});
    QCoreApplication::processEvents();

    // "a.wav" comes before "a2.wav" because "." (0x2E) sorts before "2" (0x32); the same holds for
    // "e".
    const QStringList order{"a.wav", "a2.wav", "b.wav", "c.wav", "d.wav", "e.wav",
                            "e2.wav", "f.wav", "g.wav", "h.wav", "i.wav", "j.wav"};
    QListWidget* list = panel->avlist->list_widget;
    ASSERT_EQ(list->count(), int(order.size()));
    // One less than the top of the first row at 0, so the strict comparison below holds for that
    // row too.
    int top = -1;
    for (int row = 0; row < list->count(); ++row) {
        QWidget* widget = list->itemWidget(list->item(row));
        EXPECT_EQ(widget->property("filepath").toString(), QStringLiteral("/m/") + order[row]);
        // Row number and index in the item list must name the same widget, as other tests here
        // take one for the other.
        EXPECT_EQ(widget_of(panel->avlist->items()[row]), widget);
        const QRect place = list->visualItemRect(list->item(row));
        // A row widget can belong to the right list item and still lie at its old place after an
        // insertion, so its position and height are compared with the item's rectangle.
        EXPECT_EQ(widget->y(), place.y());
        EXPECT_EQ(widget->height(), place.height());
        EXPECT_GT(widget->y(), top);
        top = widget->y();
        EXPECT_EQ(panel->avgrid->grid->itemAt(row)->widget()->property("filepath").toString(),
                  QStringLiteral("/m/") + order[row]);
    }
}

// Records that keep coming leave the event loop no turn for the timer: rows that waited long
// enough are shown all the same, before the batch ends.
TEST_F(Views, RowsAppearWhileRecordsKeepComing)
{
    auto record = [](int at) {
        auto made = std::make_shared<MediaFileInfo>();
        made->sourceURL = "/m/take" + std::to_string(at) + ".wav";
        return MediaInfoPtr(made);
    };
    // Nothing is shown yet; the record waits, and the waiting time starts to run.
    emit sdk()->imported({record(0)});
    // Sleeps without running the event loop, so no timer can fire. The arrival of the next record
    // has to notice by itself that the interval is over.
    QThread::msleep(AVView::PendingInterval + 10);
    emit sdk()->imported({record(1)});
    // No events were processed since the first signal, so both rows must have been added inside
    // the second one.
    EXPECT_EQ(panel->avlist->items().size(), 2);
    EXPECT_EQ(panel->avlist->list_widget->count(), 2);
    EXPECT_EQ(panel->avgrid->items().size(), 2);
    // The showing just before began a new wait, and this record comes well within it.
    emit sdk()->imported({record(2)});
    EXPECT_EQ(panel->avlist->items().size(), 2) << "a new record waits for the next showing";
    emit sdk()->import_finished({});
    EXPECT_EQ(panel->avlist->list_widget->count(), 3);

    // With many rows shown, new ones wait until they are a share of them.
    for (int at = 3; at < 2 * AVView::PendingShare + 2; ++at)
        emit sdk()->imported({record(at)});
    // Records 0 to 2 * PendingShare + 1 are now in, which makes 2 * PendingShare + 2 rows.
    emit sdk()->import_finished({});
    const int shown = int(panel->avlist->items().size());
    ASSERT_EQ(shown, 2 * AVView::PendingShare + 2);
    int at = shown;
    emit sdk()->imported({record(at++)});
    // Lets the interval pass, so that time is no reason to hold the next records back and just
    // their number counts.
    QThread::msleep(AVView::PendingInterval + 10);
    // One record was sent before the sleep, so this loop adds a single one and two are waiting. A
    // PendingShare-th of the shown rows is just over 2, so two are too few.
    while (at < shown + 2)
        emit sdk()->imported({record(at++)});
    EXPECT_EQ(panel->avlist->items().size(), shown);
    // The third waiting record exceeds that share, and all three appear within this signal, again
    // without a turn of the event loop.
    emit sdk()->imported({record(at++)});
    EXPECT_EQ(panel->avlist->items().size(), shown + 3);
    EXPECT_EQ(panel->avlist->list_widget->count(), shown + 3);
    emit sdk()->import_finished({});
}

TEST_F(Views, ABatchThatLeavesOneRowSelectsItInTheListOnly)
{
    // A batch that ends with a single row in the list selects that row by itself; the grid, filled
    // by the same signals, must stay without a selection.
    import_and_wait(*sdk(), {media().wav});
    QCoreApplication::processEvents();
    EXPECT_EQ(text(paths_of(panel->avlist->selected_items())), text({media().wav}));
    EXPECT_TRUE(panel->avgrid->selected_items().isEmpty());
    // With two rows the automatic selection no longer applies, and it must neither move to the new
    // file nor be cleared.
    import_and_wait(*sdk(), {media().mov});
    QCoreApplication::processEvents();
    EXPECT_EQ(text(paths_of(panel->avlist->selected_items())), text({media().wav})) << "a second file changes nothing";
}

TEST_F(Views, RowsShowTheFileAndColourTheirTimecodeDots)
{
    import_three();
    const QString red = status_colors(InfoStatus::Failed);
    const QString green = status_colors(InfoStatus::Success);
    struct Case {
        QString path;
        QString file_dot;
        QString audio_dot;
    };
    // The camera clip has its container timecode, the recording LTC, the plain WAV neither.
    const Case cases[] = {{media().mov, green, red}, {media().wav, red, green}, {plain(), red, red}};
    for (const Case& c : cases) {
        auto* row = static_cast<AVListItem*>(panel->avlist->find_items_with_filepaths({c.path}).first());
        // Black is none of the expected colours, so the checks below prove that update_timecode()
        // painted the dots and not that they were right since the import.
        row->file_tc_dot->update_color(Qt::black);
        row->audio_tc_dot->update_color(Qt::black);
        row->update_timecode();
        EXPECT_EQ(row->file_tc_dot->color.name(QColor::HexRgb).toUpper(), c.file_dot) << c.path.toStdString();
        EXPECT_EQ(row->audio_tc_dot->color.name(QColor::HexRgb).toUpper(), c.audio_dot) << c.path.toStdString();
        // The labels are compared with what the row's own methods return, so the test does not fix
        // the wording of the texts.
        EXPECT_EQ(row->file_tc_content_label->text(), row->file_tc_content());
        EXPECT_EQ(row->audio_tc_content_label->text(), row->audio_tc_content());
        // No offset was set for these files, so the label has to stay hidden.
        EXPECT_FALSE(row->offset_label->isVisibleTo(row));
    }
}

TEST_F(Views, RowsFollowAReadAudioTimecodeAndAChangedPreference)
{
    // Both timecodes are present, so the preference alone decides which dot is green for "in use"
    // and which is amber for "there but not used". A missing timecode is red.
    auto both = std::make_shared<MediaFileInfo>();
    both->sourceURL = "/m/both.mov";
    both->timeCode.fileTC = "10:00:00:00";
    both->timeCode.fileTcFPS = 25;
    both->timeCode.audioTC = "10:00:01:00";
    both->timeCode.audioTcFPS = 25;
    both->isPreferenceAudioTC = false;
    auto later = std::make_shared<MediaFileInfo>();
    later->sourceURL = "/m/later.wav";
    emit sdk()->imported({both});
    emit sdk()->imported({later});
    emit sdk()->import_finished({});
    // Looks the row up again on each use. The path must be listed, since first() may not be called
    // on an empty list.
    auto row = [&](const char* path) {
        return static_cast<AVListItem*>(panel->avlist->find_items_with_filepaths({path}).first());
    };
    auto dots = [&](const char* path) {
        return (row(path)->file_tc_dot->color.name().toUpper() + " " + row(path)->audio_tc_dot->color.name().toUpper())
            .toStdString();
    };
    const std::string green = status_colors(InfoStatus::Success).toStdString(),
                      amber = status_colors(InfoStatus::Pending).toStdString(),
                      red = status_colors(InfoStatus::Failed).toStdString();
    ASSERT_TRUE(row("/m/both.mov")->has_file_tc());
    EXPECT_EQ(dots("/m/both.mov"), green + " " + amber) << "file timecode in use";
    // The row shares this record, so the new value is in place when the signal makes it look
    // again. The order matters: with the signal first, the row would read the old preference.
    both->isPreferenceAudioTC = true;
    const QString texts = row("/m/both.mov")->file_tc_content_label->text();
    // The second path has no row and must be passed over. The texts were saved before because a
    // changed preference swaps the colours and leaves the wording alone.
    emit sdk()->prefer_audio_tc_changed({"/m/both.mov", "/m/not_listed.mov"}, true);
    EXPECT_EQ(dots("/m/both.mov"), amber + " " + green);
    EXPECT_EQ(row("/m/both.mov")->file_tc_content_label->text(), texts);

    EXPECT_EQ(dots("/m/later.wav"), red + " " + red);
    // As above, the record is filled before the signal, just as a finished reading would leave it;
    // the row then has to renew both its dot and its text.
    later->timeCode.audioTC = "01:00:00:00";
    later->timeCode.audioTcFPS = 25;
    emit sdk()->read_audio_tc_succeed({"/m/later.wav"});
    EXPECT_EQ(dots("/m/later.wav"), red + " " + green);
    EXPECT_EQ(row("/m/later.wav")->audio_tc_content_label->text(), row("/m/later.wav")->audio_tc_content());
    EXPECT_TRUE(row("/m/later.wav")->audio_tc_content_label->text().startsWith("01:00:00:00"));
    emit sdk()->file_removed({"/m/both.mov", "/m/later.wav"});
}

TEST_F(Views, SelectCommandsPickExactlyTheMatchingFilesInEitherView)
{
    // Nothing imported: every command leaves the selection empty.
    for (auto mode : {AVListMode::List, AVListMode::Grid}) {
        show_mode(mode);
        panel->select_all();
        panel->select_all_audios();
        EXPECT_TRUE(panel->current_mode_widget()->selected_items().isEmpty());
    }
    import_three();
    // The local name hides the fixture's function, so the call needs the class name in front.
    const QString mov = media().mov, wav = media().wav, plain = Views::plain();
    struct Case {
        const char* name;
        std::function<void()> command;
        QStringList selected;  // in display order
    };
    // The commands run later, inside the loop, and act on whichever view is current then; the
    // lambdas capture by reference and stay within this test.
    const Case cases[] = {
        {"all", [&] { panel->select_all(); }, {mov, plain, wav}},
        {"audios", [&] { panel->select_all_audios(); }, {plain, wav}},
        {"videos", [&] { panel->select_all_videos(); }, {mov}},
        {"audio timecode", [&] { panel->select_all_audio_tc_files(); }, {wav}},
    };
    for (auto mode : {AVListMode::List, AVListMode::Grid}) {
        show_mode(mode);
        AVView* view = panel->current_mode_widget();
        for (const Case& c : cases) {
            panel->select_all();  // a selection the filtered commands must undo
            c.command();
            QStringList selected = paths_of(view->selected_items());
            // Which files are selected matters here, not the order in which the view reports them,
            // so both sides are sorted.
            selected.sort();
            QStringList expected = c.selected;
            expected.sort();
            EXPECT_EQ(text(selected), text(expected)) << c.name << " in mode " << int(mode);
        }
        // Repeats two filters in a row without a full selection between them: the second has to
        // replace the first, not add to it.
        panel->select_all_audios();
        panel->select_all_videos();
        EXPECT_EQ(text(paths_of(view->selected_items())), text({mov})) << "audios then videos leaves the videos";
    }
    // The grid shows its selection on the tiles.
    for (AVItemMixin* item : panel->avgrid->items()) {
        // The loop above ended in grid mode with the videos selected, so the camera clip's tile is
        // the one that must carry the highlight colour.
        auto* tile = static_cast<AVGridItem*>(item);
        EXPECT_EQ(tile->image->styleSheet().contains("#FFBF00"), tile->filepath == mov) << tile->filepath.toStdString();
    }
    // A command changes the current view only.
    panel->select_all();
    // The full selection just made belongs to the grid, which was still current. After the switch
    // the filter works on the list, and the grid must keep its three.
    show_mode(AVListMode::List);
    panel->select_all_audio_tc_files();
    EXPECT_EQ(paths_of(panel->avgrid->selected_items()).size(), 3);
    EXPECT_EQ(text(paths_of(panel->avlist->selected_items())), text({wav}));
}

TEST_F(Views, GridClicksSelectAsUsersExpect)
{
    import_three();
    show_mode(AVListMode::Grid);
    const QList<AVItemMixin*> tiles = panel->avgrid->items();
    // Clicks on the picture inside the tile, where users click, so the test also covers the way
    // from the child widget to the grid's selection.
    auto press = [&](int index, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(static_cast<AVGridItem*>(tiles[index])->image, button, modifiers);
    };
    auto selected = [&] { return panel->avgrid->selected_items(); };

    // The steps build on each other, so their order matters: {2}, then {2, 0}, unchanged by the
    // right press, back to {2}, then the range {0, 1, 2}, and at last {1}.
    press(2);
    EXPECT_EQ(selected(), (QList<AVItemMixin*>{tiles[2]}));
    press(0, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<AVItemMixin*>{tiles[2], tiles[0]})) << "Ctrl adds at the end";
    // Tile 1 is not part of the selection at this point, and even so the right press neither
    // selects it nor clears the others.
    press(1, {}, Qt::RightButton);
    EXPECT_EQ(selected().size(), 2) << "a right press keeps a selection of several";
    press(0, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<AVItemMixin*>{tiles[2]})) << "Ctrl on a selected tile takes it out";
    // The range starts at tile 2, although the last click before was the Ctrl one on tile 0; an
    // anchor moved by that click would give tile 0 alone. The result comes in display order, not
    // in the direction of the range.
    press(0, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<AVItemMixin*>{tiles[0], tiles[1], tiles[2]})) << "Shift: the range from the anchor";
    // A plain click replaces the whole range with the one tile, and the highlight checked below
    // has to follow.
    press(1);
    EXPECT_EQ(selected(), (QList<AVItemMixin*>{tiles[1]}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<AVGridItem*>(tiles[i])->image->styleSheet().contains("#FFBF00"), i == 1);
}

TEST_F(Views, DoubleClickOnARowOrATileReachesThePanelWithThatItem)
{
    import_three();
    QSignalSpy spy(panel, &AVListManager::itemDoubleClicked);
    show_mode(AVListMode::List);
    AVItemMixin* row = panel->avlist->items()[1];
    // The helper also sends the single click that comes first, so exactly one signal shows that
    // the plain press is not reported as a double-click.
    double_click(widget_of(row), QPoint(300, 40));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QWidget*>(), widget_of(row));
    EXPECT_EQ(spy.at(0).at(0).value<QWidget*>()->property("filepath").toString(), plain());

    show_mode(AVListMode::Grid);
    auto* tile = static_cast<AVGridItem*>(panel->avgrid->items()[2]);
    // Picture and name are separate children of the tile. A double-click on either must report the
    // tile itself, not the child that was hit.
    double_click(tile->image);
    double_click(tile->filename_label);
    // The spy still holds the signal from the list, so two more make three.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(1).at(0).value<QWidget*>(), tile);
    EXPECT_EQ(spy.at(2).at(0).value<QWidget*>()->property("filepath").toString(), media().wav);
}

TEST_F(Views, OffsetOptionSetFromEitherViewReachesBoth)
{
    import_three();
    const OffsetOption frames{2000, OffsetType::Frames};
    // Sent from the list with one unknown path, which must be skipped. The grid sends the other
    // option below, so each direction is covered.
    emit panel->avlist->offset_changed({media().wav, QStringLiteral("/not/listed.wav")}, frames);
    const OffsetOption seconds{-1500, OffsetType::Seconds};
    emit panel->avgrid->offset_changed({media().mov}, seconds);
    for (AVView* view : {static_cast<AVView*>(panel->avlist), static_cast<AVView*>(panel->avgrid)}) {
        for (AVItemMixin* item : view->items()) {
            // The option is optional: an item that was never reached compares unequal to a value,
            // and the plain WAV, named in neither signal, must still hold none.
            if (item->filepath == media().wav)
                EXPECT_EQ(item->offset_option, frames);
            else if (item->filepath == media().mov)
                EXPECT_EQ(item->offset_option, seconds);
            else
                EXPECT_FALSE(item->offset_option.has_value());
        }
    }
}

TEST_F(Views, ReadAudioTimecodeRequestCarriesTheSelectedRecordsOfTheCurrentView)
{
    import_three();
    // Collects the calls instead of opening a dialog. TearDown removes the opener that refers to
    // this list.
    std::vector<std::pair<QWidget*, MediaInfoList>> opened;
    MenuMixin::set_read_audio_tc_opener(
        [&](QWidget* window, const MediaInfoList& records) { opened.emplace_back(window, records); });
    show_mode(AVListMode::Grid);
    panel->avgrid->select_all_audios();
    // Gives the hidden list a different selection, so a request that read the wrong view would
    // carry the camera clip.
    panel->avlist->select_all_videos();  // not the current view
    emit sdk()->read_audio_tc_clicked();
    ASSERT_EQ(opened.size(), 1u);
    // The opener receives the top-level window, not the panel inside it.
    EXPECT_EQ(opened[0].first, &window);
    // The records are compared as shared pointers, so they must be the bridge's own and come in
    // display order.
    EXPECT_EQ(opened[0].second, (MediaInfoList{sdk()->media_info(plain()), sdk()->media_info(media().wav)}));
}

TEST_F(Views, ReadAudioTimecodeRequestWithoutADialogIsLogged)
{
    import_three();
    panel->select_all();
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    // Level and message without a time stamp, so the whole output can be compared exactly.
    sink->set_pattern("%l %v");
    app_log::logger()->sinks().push_back(sink);
    emit sdk()->read_audio_tc_clicked();
    app_log::logger()->flush();
    // Takes off the sink added last, which is the one above. It writes into a local stream and
    // must not stay on the shared logger once the test ends.
    app_log::logger()->sinks().pop_back();
    EXPECT_EQ(out.str(), "info read audio timecode requested for 3 files\n");
}

TEST_F(Views, ListAndGridPagesRenderTheirItems)
{
    import_three();
    show_mode(AVListMode::List);
    // Gives layout and painting a few turns of the event loop before the picture is taken.
    QTest::qWait(20);
    const QImage list = velmora_test::grabAndSave(panel, QStringLiteral("media_list_rows"));
    EXPECT_TRUE(velmora_test::hasContent(list));
    for (AVItemMixin* item : panel->avlist->items()) {
        QWidget* row = widget_of(item);
        EXPECT_TRUE(row->isVisible());
        // A row may be taller than its picture but never lower, or the picture would be cut off.
        EXPECT_GE(row->height(), item_picture::ListSize.height());
        const QLabel* name = row->findChild<QLabel*>(QStringLiteral("filename"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QString::fromStdString(item->media_info->file));
        // Mapped to the panel, because the label's own position is relative to its parent and
        // would not compare with the picture's width.
        EXPECT_GT(name->mapTo(panel, QPoint(0, 0)).x(), item_picture::ListSize.width()) << "right of the picture";
    }
    EXPECT_EQ(panel->avlist->layout()->contentsMargins().right(), 13) << "no scroll bar for three rows";
    // The first row's picture is drawn where it lies.
    auto* first_row = static_cast<AVListItem*>(panel->avlist->items().first());
    // The point lies 80 right and 60 down inside the picture, and 12 and 10 are the picture's
    // offset in the row. The same pixel is then read from the pixmap, so a shifted or missing
    // picture shows up.
    const QPoint picture = first_row->mapTo(panel, QPoint(12 + 80, 10 + 60));
    EXPECT_EQ(list.pixelColor(picture), first_row->image->pixmap().toImage().pixelColor(80, 60));

    show_mode(AVListMode::Grid);
    QTest::qWait(20);
    const QImage grid = velmora_test::grabAndSave(panel, QStringLiteral("media_grid_tiles"));
    EXPECT_TRUE(velmora_test::hasContent(grid));
    QList<int> lefts;
    for (AVItemMixin* item : panel->avgrid->items()) {
        auto* tile = static_cast<AVGridItem*>(item);
        EXPECT_TRUE(tile->isVisible());
        EXPECT_EQ(tile->image->size(), item_picture::GridSize + QSize(4, 4));
        // Left edges are taken in panel coordinates, in item order.
        lefts.append(tile->mapTo(panel, QPoint(0, 0)).x());
    }
    // Strictly growing left edges also mean that the three tiles share one line: a wrapped tile
    // would start at the left again.
    EXPECT_LT(lefts[0], lefts[1]);
    EXPECT_LT(lefts[1], lefts[2]) << "tiles flow left to right";
}
