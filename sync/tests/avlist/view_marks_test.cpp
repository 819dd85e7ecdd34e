// What the views show of each file beyond its name: timecode dots, conflict marks after a sync,
// the margin beside the scroll bar, names for assistive software, records that change, and the
// grid's selection by mouse presses.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <memory>

#include "avlist/avgrid_item.h"
#include "avlist/avlist_item.h"
#include "avlist/avlist_manager.h"
#include "avlist/offset_option.h"
#include "avlistFixture.h"
#include "components/dot.h"
#include "components/flow_layout.h"
#include "components/tool_tip.h"
#include "support/grabSupport.h"

namespace {

using bridge_test::media;

// The smallest record the views accept: a path and a name, with no tracks, timecodes or pixels.
// The name is what follows the last slash, "a.wav" for "/m/a.wav"; without a slash, npos + 1 wraps
// to 0 and the whole path is used.
std::shared_ptr<MediaFileInfo> record(const std::string& path)
{
    auto made = std::make_shared<MediaFileInfo>();
    made->sourceURL = path;
    made->file = path.substr(path.rfind('/') + 1);
    return made;
}

// Joined into one std::string, so a failed comparison prints both lists readably.
std::string text(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }

// Keeps the order of the items, which the callers rely on: it is the display order for items() and
// the selection order for selected_items().
QStringList paths_of(const QList<AVItemMixin*>& items)
{
    QStringList paths;
    for (const AVItemMixin* item : items)
        paths.append(item->filepath);
    return paths;
}

// Looks at top-level widgets only, since a tooltip on screen is a window of its own.
int visible_tooltips()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TextTooltip*>(widget) && widget->isVisible())
            ++count;
    return count;
}

// Counts hidden tooltips too, and those already given to deleteLater(), so deferred deletes have
// to be flushed before this number means anything.
int living_tooltips()
{
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets())
        if (qobject_cast<TextTooltip*>(widget))
            ++count;
    return count;
}

// Puts a real panel in a shown window. Tests feed it in two ways: deliver() emits the bridge's
// signals with handmade records, which the bridge itself does not hold, while import_and_wait()
// runs the engine on real files. Only after the second can the bridge be asked for a record or
// told to remove a file.
class Marks : public avlist_test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        window.resize(900, 700);
        // Owned by the window, which deletes it when the fixture goes.
        panel = new AVListManager(&window);
        panel->resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // The paths are copied before the signal goes out, because its handlers change the list of
        // items. The signal is emitted directly so that handmade records are cleared as well.
        QStringList all = paths_of(panel->avlist->items());
        emit sdk()->file_removed(all);
        // Destroys the removed items now, while the base fixture is still set up; processing
        // ordinary events may leave deferred deletes pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PanelTest::TearDown();
    }
    // Records delivered as the bridge does, one per signal, then the end of the batch.
    void deliver(const QList<MediaInfoPtr>& records)
    {
        for (const MediaInfoPtr& one : records)
            emit sdk()->imported({one});
        emit sdk()->import_finished({});
        QCoreApplication::processEvents();
    }
    AVListItem* row(const QString& path)
    {
        // Null when the path is not listed: value(0) of an empty result is a null pointer, and the
        // cast keeps it null.
        return static_cast<AVListItem*>(panel->avlist->find_items_with_filepaths({path}).value(0));
    }
    // The page of the mode, also while the bridge itself holds none of the records sent.
    void show_mode(AVListMode mode)
    {
        panel->switch_list_mode(mode);
        panel->stacked_widget->setCurrentWidget(panel->current_mode_widget());
        QCoreApplication::processEvents();
    }

    QWidget window;
    AVListManager* panel = nullptr;
};

}  // namespace

TEST_F(Marks, TimecodeDotsFollowTheEightCases)
{
    const QString red = status_colors(InfoStatus::Failed), green = status_colors(InfoStatus::Success),
                  amber = status_colors(InfoStatus::Pending);
    struct Case {
        bool audio_preferred, file_tc, audio_tc;
        QString file_dot, audio_dot;
    };
    // A missing timecode is red. A timecode that stands alone is green whatever the preference;
    // with both present, the preferred one is green and the other amber. The first four cases
    // prefer audio and the last four repeat the same timecodes preferring the file, an order the
    // twin lookup further down depends on.
    const Case cases[] = {
        {true, true, true, amber, green},  {true, true, false, green, red},  {true, false, true, red, green},
        {true, false, false, red, red},    {false, true, true, green, amber}, {false, true, false, green, red},
        {false, false, true, red, green},  {false, false, false, red, red},
    };
    QList<std::shared_ptr<MediaFileInfo>> records;
    for (int at = 0; at < 8; ++at) {
        auto made = record("/m/case" + std::to_string(at) + ".mov");
        made->isPreferenceAudioTC = cases[at].audio_preferred;
        // The rate is set along with the text, since a file timecode without a known rate does not
        // count as one.
        if (cases[at].file_tc) {
            made->timeCode.fileTC = "10:00:00:00";
            made->timeCode.fileTcFPS = 25;
        }
        if (cases[at].audio_tc) {
            made->timeCode.audioTC = "10:00:01:00";
            made->timeCode.audioTcFPS = 25;
        }
        // The test keeps these pointers so that it can change the records after the rows have been
        // built from them.
        records.append(made);
    }
    deliver({records.begin(), records.end()});
    show_mode(AVListMode::List);
    QListWidget* list = panel->avlist->list_widget;
    for (int at = 0; at < 8; ++at) {
        AVListItem* shown = row(QString::fromStdString(records[at]->sourceURL));
        ASSERT_NE(shown, nullptr);
        // Position and case number agree because the names case0 to case7 sort in that order. The
        // row is scrolled into view before it is grabbed.
        list->scrollToItem(list->item(at));
        QCoreApplication::processEvents();
        const QImage picture = velmora_test::grabAndSave(shown, QStringLiteral("list_row_dots_%1").arg(at));
        // The dot's centre is translated into the row's coordinates, because the picture is taken
        // of the whole row.
        const QPoint file_dot = shown->file_tc_dot->mapTo(shown, shown->file_tc_dot->rect().center());
        const QPoint audio_dot = shown->audio_tc_dot->mapTo(shown, shown->audio_tc_dot->rect().center());
        EXPECT_EQ(picture.pixelColor(file_dot).name().toUpper(), cases[at].file_dot) << "case " << at;
        EXPECT_EQ(picture.pixelColor(audio_dot).name().toUpper(), cases[at].audio_dot) << "case " << at;
    }
    // The preference flips: only the rows with both timecodes change colour.
    QStringList paths;
    for (const auto& made : records) {
        // The record is changed first, then announced. The signal carries true for all eight paths
        // although the first four records now say false; the expected colours follow each record,
        // not the argument.
        made->isPreferenceAudioTC = !made->isPreferenceAudioTC;
        paths.append(QString::fromStdString(made->sourceURL));
    }
    emit sdk()->prefer_audio_tc_changed(paths, true);
    for (int at = 0; at < 8; ++at) {
        const Case& c = cases[at];
        // Case 0 pairs with case 4: both have the two timecodes, so amber and green change places.
        // Case 5 wraps round to case 1.
        const int twin = (at + 4) % 8;  // the same timecodes under the other preference
        AVListItem* shown = row(paths[at]);
        EXPECT_EQ(shown->file_tc_dot->color.name().toUpper(), cases[twin].file_dot) << "case " << at;
        EXPECT_EQ(shown->audio_tc_dot->color.name().toUpper(), cases[twin].audio_dot) << "case " << at;
        // Rows lacking at least one timecode must look exactly as they did before the flip.
        if (!(c.file_tc && c.audio_tc))
            EXPECT_EQ(shown->file_tc_dot->color.name().toUpper(), c.file_dot) << "case " << at;
    }
}

TEST_F(Marks, AFailedSyncMarksExactlyTheConflictingRowsAndTheNextSuccessClearsThem)
{
    import_and_wait(*sdk(), {media().mov, media().mov_later, media().wav});
    QCoreApplication::processEvents();
    sdk()->create_groups({media().mov, media().mov_later});
    SyncInfoPtr failed;
    QObject context;
    // The context object is declared after the captured pointer and so is destroyed before it,
    // which ends the connection while the pointer is still valid.
    QObject::connect(sdk(), &SyncSdkWrapper::sync_failed, &context, [&](const SyncInfoPtr& info) { failed = info; });
    // Grouping by more than the timecode finds the two overlapping takes of one camera in conflict.
    sdk()->sync(int(common::SyncType::TimeCodeAndUserBits));
    // The report is there as soon as sync() returns, so nothing has to be waited for.
    ASSERT_NE(failed, nullptr);
    QSet<QString> conflicting;
    // Collected over all groups into a set, so a path reported twice counts once.
    for (const auto& [group, paths] : failed->iffyFiles)
        for (const auto& path : paths)
            conflicting.insert(QString::fromStdString(path));
    // Without this check the row test below could pass with nothing marked, and taking the first
    // element of an empty set would be invalid.
    ASSERT_FALSE(conflicting.isEmpty());
    for (AVItemMixin* item : panel->avlist->items()) {
        auto* shown = static_cast<AVListItem*>(item);
        // A mark needs both a visible label and a picture in it; comparing with membership also
        // fails on a mark at a row that is not in conflict.
        EXPECT_EQ(shown->conflict_label->isVisibleTo(shown) && !shown->conflict_label->pixmap().isNull(),
                  conflicting.contains(shown->filepath))
            << shown->filepath.toStdString();
    }
    EXPECT_FALSE(conflicting.contains(media().wav));
    AVListItem* marked = row(*conflicting.begin());
    EXPECT_EQ(marked->conflict_label->pixmap().width(), 26);
    velmora_test::grabAndSave(panel, QStringLiteral("list_conflict_marks"));
    // No pointer rests on a mark, so none of the tooltips may be open.
    EXPECT_EQ(visible_tooltips(), 0);

    // The grid carries no conflict marks.
    for (AVItemMixin* item : panel->avgrid->items())
        EXPECT_EQ(static_cast<QWidget*>(static_cast<AVGridItem*>(item))->findChild<QLabel*>("conflict"), nullptr);

    // Another failure makes fresh tooltips; the earlier ones go.
    sdk()->sync(int(common::SyncType::TimeCodeAndUserBits));
    // The replaced tooltips are counted until their deferred deletion has run. Afterwards at most
    // one per conflicting row may remain; if the old ones were kept, the number would grow with
    // each failed sync.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(living_tooltips(), int(conflicting.size()));

    // The connection is still live, so this is the report of the latest failure. Resolving it lets
    // the next sync succeed with the same files and the same sync type.
    sdk()->resolveIffy(failed->iffyFiles);
    // Created after the failures, so it counts only the sync that follows.
    QSignalSpy succeeded(sdk(), &SyncSdkWrapper::sync_succeed);
    sdk()->sync(int(common::SyncType::TimeCodeAndUserBits));
    ASSERT_EQ(succeeded.count(), 1);
    for (AVItemMixin* item : panel->avlist->items())
        EXPECT_FALSE(static_cast<AVListItem*>(item)->conflict_label->isVisibleTo(static_cast<AVListItem*>(item)));
    EXPECT_EQ(visible_tooltips(), 0);
}

TEST_F(Marks, RightMarginFollowsTheScrollBar)
{
    deliver({record("/m/a.wav"), record("/m/b.wav")});
    show_mode(AVListMode::List);
    // repaint() paints before it returns, where update() would only schedule it, so the margin can
    // be checked straight after.
    panel->avlist->repaint();
    EXPECT_FALSE(panel->avlist->list_widget->verticalScrollBar()->isVisible());
    EXPECT_EQ(panel->avlist->layout()->contentsMargins().right(), 13);
    QList<MediaInfoPtr> many;
    // Together with the first two this makes 14 rows, more than fit in the 700 pixel high panel.
    for (int at = 0; at < 12; ++at)
        many.append(record("/m/more" + std::to_string(at) + ".wav"));
    deliver(many);
    show_mode(AVListMode::List);
    // The bar appears once the list has been laid out again, which may take several rounds of
    // events; the ten seconds are only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->avlist->list_widget->verticalScrollBar()->isVisible(); }, 10000));
    panel->avlist->repaint();
    // The margin shrinks from 13 to 7 while the bar is there, and it has to return to 13 once the
    // added rows are gone.
    EXPECT_EQ(panel->avlist->layout()->contentsMargins().right(), 7);
    QStringList gone;
    for (const MediaInfoPtr& made : many)
        gone.append(QString::fromStdString(made->sourceURL));
    emit sdk()->file_removed(gone);
    show_mode(AVListMode::List);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->avlist->list_widget->verticalScrollBar()->isVisible(); }, 10000));
    panel->avlist->repaint();
    EXPECT_EQ(panel->avlist->layout()->contentsMargins().right(), 13);
}

TEST_F(Marks, RowsAndTilesCarryTheirFileNamesForAssistiveSoftware)
{
    deliver({record("/m/Scene 4 take 2.mov"), record("/m/boom.wav")});
    QListWidget* list = panel->avlist->list_widget;
    for (int at = 0; at < list->count(); ++at) {
        QWidget* shown = list->itemWidget(list->item(at));
        // The expected name comes from the record of the row found at this position, so the check
        // does not depend on how the two files are sorted.
        const QString name = QString::fromStdString(static_cast<AVListItem*>(shown)->media_info->file);
        EXPECT_EQ(shown->accessibleName(), name);
        // The list's own item carries the name as well as the widget on top of it, and the two
        // have to agree.
        EXPECT_EQ(list->item(at)->data(Qt::AccessibleTextRole).toString(), name);
    }
    for (AVItemMixin* item : panel->avgrid->items())
        EXPECT_EQ(static_cast<AVGridItem*>(item)->accessibleName(), QString::fromStdString(item->media_info->file));
}

TEST_F(Marks, RowsAndTilesDescribeTheirTimecodesAndOffsetForAssistiveSoftware)
{
    // Only the audio timecode is set, so the description has to cover one that was found and one
    // that is missing.
    const auto take = record("/m/take.mov");
    take->timeCode.audioTC = "01:00:00:00";
    take->timeCode.audioTcFPS = 25;
    deliver({take, record("/m/boom.wav")});
    AVListItem* shown = row("/m/take.mov");
    auto* tile = static_cast<AVGridItem*>(panel->avgrid->find_items_with_filepaths({"/m/take.mov"}).first());
    QListWidget* list = panel->avlist->list_widget;
    // The position in items() is used as the position in the list widget, so both must be kept in
    // the same order.
    const int at = int(panel->avlist->items().indexOf(shown));
    // What each of the three places gives assistive software.
    auto descriptions = [&] {
        return QStringList{shown->accessibleDescription(), list->item(at)->data(Qt::AccessibleDescriptionRole).toString(),
                           tile->accessibleDescription()};
    };
    const QString timecodes = "File-TC: No File-Timecode found, Audio-TC: " + shown->audio_tc_content();
    EXPECT_TRUE(shown->audio_tc_content().startsWith("01:00:00:00")) << shown->audio_tc_content().toStdString();
    EXPECT_EQ(text(descriptions()), text({timecodes, timecodes, timecodes}));

    // The value counts in thousandths: 1500 is shown as +1.50 Seconds.
    emit sdk()->offset_changed({"/m/take.mov"}, 1500, OffsetType::Seconds);
    const QString with_offset = timecodes + ", Offset: +1.50 Seconds";
    EXPECT_EQ(text(descriptions()), text({with_offset, with_offset, with_offset}));
    EXPECT_EQ(shown->offset_label->text(), "+1.50 Seconds");
    // The tile has no label for the offset, yet its description above does name it, so the
    // description cannot be built from the label.
    EXPECT_EQ(tile->offset_label, nullptr) << "a tile shows no offset";

    // A zero offset drops the whole part from the description, not merely the number.
    emit sdk()->offset_changed({"/m/take.mov"}, 0, OffsetType::Seconds);
    EXPECT_EQ(text(descriptions()), text({timecodes, timecodes, timecodes}));

    // The other row kept its own.
    EXPECT_EQ(row("/m/boom.wav")->accessibleDescription(),
              "File-TC: No File-Timecode found, Audio-TC: No Audio-Timecode found");
}

TEST_F(Marks, ItemsReadTheRecordTheBridgeHolds)
{
    // A real re-import: the engine hands back the record it holds, so the items keep it.
    import_and_wait(*sdk(), {media().wav});
    QCoreApplication::processEvents();
    const MediaInfoPtr first = sdk()->media_info(media().wav);
    import_and_wait(*sdk(), {media().wav});
    QCoreApplication::processEvents();
    // Compares the pointers, not the contents: the second import must not have produced a new
    // record.
    EXPECT_EQ(sdk()->media_info(media().wav), first);
    // The casts give the braces one common type, since the two views are different classes.
    for (AVView* view : {static_cast<AVView*>(panel->avlist), static_cast<AVView*>(panel->avgrid)}) {
        ASSERT_EQ(view->items().size(), 1);
        EXPECT_EQ(view->items().first()->media_info, first);
    }

    // Another record for a listed path: both items take it and show it in place.
    const MediaInfoPtr old_record = record("/m/take.mov");
    deliver({old_record});
    AVListItem* shown = row("/m/take.mov");
    auto* tile = static_cast<AVGridItem*>(panel->avgrid->find_items_with_filepaths({"/m/take.mov"}).first());
    // Filled in completely before it is delivered, because the items read it when the signal
    // arrives. Its path equals the old record's, so it replaces that one and adds no item.
    const auto new_record = record("/m/take.mov");
    new_record->videoTracks.emplace_back();
    new_record->timeCode.audioTC = "01:00:00:00";
    new_record->timeCode.audioTcFPS = 25;
    new_record->groupID = 2;
    deliver({new_record});
    EXPECT_EQ(row("/m/take.mov"), shown) << "the same row";
    EXPECT_EQ(shown->media_info, new_record);
    EXPECT_EQ(tile->media_info, new_record);
    // The imported sound file and this take; a replacement that added a row would give three.
    EXPECT_EQ(panel->avlist->list_widget->count(), 2);
    EXPECT_EQ(shown->audio_tc_content_label->text(), shown->audio_tc_content());
    EXPECT_EQ(shown->audio_tc_dot->color.name().toUpper(), status_colors(InfoStatus::Success));
    EXPECT_TRUE(shown->group->isVisibleTo(shown));
    EXPECT_TRUE(tile->group->isVisibleTo(tile));
    const QImage video_default =
        QPixmap(":/images/video_default.png").scaledToWidth(164, Qt::SmoothTransformation).toImage();
    // The old record had no video track and so the audio default. The new one has a track but no
    // pixels, so seeing the video default proves that the picture was drawn again.
    EXPECT_EQ(shown->image->pixmap().toImage(), video_default) << "the new record has video";
    panel->avlist->select_all();
    shown->update_timecode();  // the timecode fields point at the new info box
    velmora_test::grabAndSave(shown, QStringLiteral("list_row_new_record"));
}

// Grid presses, as a table of steps from one state: each gives the selection (in its order)
// and the anchor, by display position.
TEST_F(Marks, GridPressesFollowTheSelectionTable)
{
    QList<MediaInfoPtr> records;
    // The names tile0 to tile8 sort in the order they are delivered, so a tile's number is also
    // its display position.
    for (int at = 0; at < 9; ++at)
        records.append(record("/m/tile" + std::to_string(at) + ".mov"));
    deliver(records);
    show_mode(AVListMode::Grid);
    AVGrid* grid = panel->avgrid;
    // A copy taken before anything is removed, so the position numbers keep their meaning to the
    // end of the test. Once tile 2 is destroyed, its entry may only be compared, never followed.
    const QList<AVItemMixin*> tiles = grid->items();
    auto tile = [&](int at) { return static_cast<AVGridItem*>(tiles[at]); };
    // Gives the positions in selection order, which is not always display order: after 7 and then
    // Ctrl on 1 it returns 7, 1.
    auto positions = [&] {
        QList<int> at;
        for (AVItemMixin* item : grid->selected_items())
            at.append(int(tiles.indexOf(item)));
        return at;
    };
    struct Step {
        int tile;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButton button;
        QList<int> selected;
    };
    const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier, meta = Qt::MetaModifier,
                                      shift = Qt::ShiftModifier, ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
    // The steps share one state, so each expectation depends on the rows above it, and inserting
    // or moving a row changes those below. For example, Ctrl on 1 makes 1 the anchor, so Shift on
    // 3 takes 1 to 3 and then appends 7, which was selected earlier.
    const Step steps[] = {
        {7, none, Qt::LeftButton, {7}},
        {1, ctrl, Qt::LeftButton, {7, 1}},
        {3, shift, Qt::LeftButton, {1, 2, 3, 7}},       // the range from the anchor, then the rest
        {5, ctrl, Qt::RightButton, {1, 2, 3, 7}},       // right with a modifier: nothing
        {5, shift, Qt::RightButton, {1, 2, 3, 7}},
        {5, none, Qt::RightButton, {1, 2, 3, 7}},       // right keeps a selection of several
        {8, meta, Qt::LeftButton, {1, 2, 3, 7, 8}},     // Meta acts as Ctrl
        {8, ctrl, Qt::LeftButton, {1, 2, 3, 7}},
        {4, none, Qt::MiddleButton, {4}},               // middle acts as left
        {0, ctrl_shift, Qt::LeftButton, {0, 1, 2, 3, 4}},  // Ctrl+Shift acts as Shift
        {2, none, Qt::LeftButton, {2}},
        {2, ctrl, Qt::LeftButton, {}},
        {6, shift, Qt::LeftButton, {6}},                // Shift on nothing: the tile alone
        {3, none, Qt::RightButton, {3}},                // right with one selected: that tile
    };
    for (const Step& step : steps) {
        // Sent to the picture label, where a pointer over the tile would land, and not to the tile
        // itself.
        QTest::mousePress(tile(step.tile)->image, step.button, step.modifiers);
        QTest::mouseRelease(tile(step.tile)->image, step.button, step.modifiers);
        EXPECT_EQ(positions(), step.selected) << "press on " << step.tile << " with " << int(step.modifiers)
                                              << " button " << int(step.button);
    }
    // Ctrl on the anchor among three: the front-most selected tile becomes the anchor.
    QTest::mouseClick(tile(5)->image, Qt::LeftButton);
    QTest::mouseClick(tile(1)->image, Qt::LeftButton, ctrl);
    QTest::mouseClick(tile(8)->image, Qt::LeftButton, ctrl);
    QTest::mouseClick(tile(8)->image, Qt::LeftButton, ctrl);  // the anchor leaves
    QTest::mouseClick(tile(3)->image, Qt::LeftButton, shift);
    // After the second press on 8 the selection is 5, 1 in the order of pressing. The new anchor
    // is the first by display position, 1, not the first pressed. Shift on 3 therefore takes 1, 2,
    // 3 and appends 5; from 5 it would have taken 3, 4, 5.
    EXPECT_EQ(positions(), (QList<int>{1, 2, 3, 5})) << "the range runs from tile 1, not from tile 5";

    // The look: amber band and white name on exactly the selected tiles.
    const QImage picture = velmora_test::grabAndSave(grid, QStringLiteral("grid_selection"));
    for (int at = 0; at < tiles.size(); ++at) {
        const bool selected = positions().contains(at);
        // The top row of the label, halfway across, lies in the band outside the picture.
        const QPoint band = tile(at)->image->mapTo(grid, QPoint(tile(at)->image->width() / 2, 0));
        // Compared with the selected state itself, so an amber band on an unselected tile fails
        // too.
        EXPECT_EQ(picture.pixelColor(band) == QColor("#FFBF00"), selected) << "tile " << at;
        EXPECT_EQ(tile(at)->filename_label->styleSheet(), selected ? "color: #FFFFFF" : "color: #CCCCCC");
    }

    // A select-all keeps the anchor.
    QTest::mouseClick(tile(2)->image, Qt::LeftButton);
    grid->select_all();
    QTest::mouseClick(tile(4)->image, Qt::LeftButton, shift);
    // Tile 2 is still the anchor, so the range 2 to 4 comes first and the remaining tiles follow
    // in display order.
    EXPECT_EQ(positions(), (QList<int>{2, 3, 4, 0, 1, 5, 6, 7, 8}));
    // A removed tile leaves the selection at once; with the anchor gone, Shift adds the pressed
    // tile alone, before the earlier selection.
    emit sdk()->file_removed({QString::fromStdString(records[2]->sourceURL), "/not/listed.mov"});
    // Checked before the deferred deletion has run, so the selection must drop the tile on the
    // signal and not on its destruction. The path that is not listed has no effect.
    EXPECT_EQ(positions(), (QList<int>{3, 4, 0, 1, 5, 6, 7, 8}));
    QTest::mouseClick(tile(6)->image, Qt::LeftButton, shift);
    // Tile 6 was already selected; it moves to the front and is not listed twice.
    EXPECT_EQ(positions(), (QList<int>{6, 3, 4, 0, 1, 5, 7, 8}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(tile(8)->image, Qt::LeftButton, shift);
    // The previous Shift press did not make 6 the anchor: otherwise this one would have taken the
    // range 6, 7, 8. Tile 8 simply moves to the front.
    EXPECT_EQ(positions(), (QList<int>{8, 6, 3, 4, 0, 1, 5, 7})) << "also once the tile is destroyed";
}

TEST_F(Marks, FilteredCommandsReadSuffixesInAnyCaseAndAudioTimecodeOnVideosToo)
{
    // A video with an audio timecode: it has to be found by the video command and by the timecode
    // command, and its suffix is in capitals.
    auto camera = record("/m/CLIP.MOV");
    camera->videoTracks.emplace_back();
    camera->timeCode.audioTC = "10:00:00:00";
    camera->timeCode.audioTcFPS = 25;
    deliver({camera, record("/m/Sound.WAV"), record("/m/.hidden.wav"), record("/m/notes.txt")});
    // Plain functions, not member pointers: GCC 12's -fsanitize=vptr check of a call through a
    // member pointer taken from this table reads outside the table's stack slot.
    struct Case {
        const char* name;
        void (*command)(AVListManager&);
        QStringList selected;
    };
    // The hidden file and the text file belong to no filter; only select_all() takes them. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    const Case cases[] = {
        {"audios", [](AVListManager& p) { p.select_all_audios(); }, {"/m/Sound.WAV"}},
        {"videos", [](AVListManager& p) { p.select_all_videos(); }, {"/m/CLIP.MOV"}},
        {"audio timecode", [](AVListManager& p) { p.select_all_audio_tc_files(); }, {"/m/CLIP.MOV"}},
        {"all", [](AVListManager& p) { p.select_all(); },
         {"/m/.hidden.wav", "/m/CLIP.MOV", "/m/notes.txt", "/m/Sound.WAV"}},
    };
    for (auto mode : {AVListMode::List, AVListMode::Grid}) {
        show_mode(mode);
        // Nothing is cleared between the cases, so each filtered command has to replace the
        // selection before it: after the audio case, the video case must leave only CLIP.MOV.
        for (const Case& c : cases) {
            c.command(*panel);
            QStringList selected = paths_of(panel->current_mode_widget()->selected_items());
            // Both sides are sorted because only the members matter here, not the selection order.
            selected.sort();
            QStringList expected = c.selected;
            expected.sort();
            EXPECT_EQ(text(selected), text(expected)) << c.name << " in mode " << int(mode);
        }
        // Select all never deselects; the filtered commands do.
        panel->select_all_videos();
        panel->select_all();
        // Starts from the one selected video and has to end with all four files.
        EXPECT_EQ(panel->current_mode_widget()->selected_items().size(), 4);
    }
}

TEST_F(Marks, RealImportsStandInCodePointOrderOfTheLowerCasedPaths)
{
    keelwork_test::TempDir dir;
    // Creates a tiny real file, sound for a .wav name and video for any other. It checks with
    // EXPECT because it returns a value, and ASSERT can only be used in a function that returns
    // nothing.
    auto make = [&](const std::string& name) {
        const std::string path = (dir / name).string();
        const bool video = name.find(".wav") == std::string::npos;
        if (video)
            EXPECT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=0.2", "-pix_fmt",
                                               "yuv420p", path}));
        else
            EXPECT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=r=8000:d=0.1", "-c:a", "pcm_s16le", path}));
        return QString::fromStdString(path);
    };
    QStringList first_batch;
    for (const char* name : {"b.mov", "A.wav", "c.mp4", "clip.mov", "a_b.wav", "aB.wav"})
        first_batch.append(make(name));
    // Differs from clip.mov only in case, so the test needs a file system that keeps the two
    // apart. It stays out of the first batch so that it arrives second.
    const QString upper_clip = make("Clip.mov");
    import_and_wait(*sdk(), first_batch);
    QCoreApplication::processEvents();
    import_and_wait(*sdk(), {upper_clip});  // equal when lower-cased: after the earlier one
    QCoreApplication::processEvents();
    const QString folder = QString::fromStdString(dir.path().string()) + QLatin1Char('/');
    // Lower-cased, the three names starting with "a" are a.wav, a_b.wav and ab.wav; '.' (0x2E)
    // comes before '_' (0x5F), and that before 'b' (0x62). Comparing the names as written would
    // put aB.wav before a_b.wav, since 'B' is 0x42.
    QStringList order;
    for (const char* name : {"A.wav", "a_b.wav", "aB.wav", "b.mov", "c.mp4", "clip.mov", "Clip.mov"})
        order.append(folder + QLatin1String(name));
    for (AVView* view : {static_cast<AVView*>(panel->avlist), static_cast<AVView*>(panel->avgrid)})
        EXPECT_EQ(text(paths_of(view->items())), text(order));

    // Imported again: no new item, and the items keep the records the bridge holds.
    import_and_wait(*sdk(), first_batch);
    QCoreApplication::processEvents();
    // Still the six files of the first batch and the one added later.
    EXPECT_EQ(panel->avlist->list_widget->count(), 7);
    EXPECT_EQ(panel->avgrid->items().size(), 7);
    for (AVItemMixin* item : panel->avgrid->items())
        EXPECT_EQ(item->media_info, sdk()->media_info(item->filepath));

    // Removed tiles leave the selection at once; unlisted paths change nothing.
    show_mode(AVListMode::Grid);
    panel->avgrid->select_all();
    // Goes through the bridge itself, which holds these files after a real import; the last path
    // was never imported.
    sdk()->remove_files({upper_clip, folder + "b.mov", folder + "not_listed.wav"});
    order.removeAll(upper_clip);
    order.removeAll(folder + "b.mov");
    // Selecting all gives display order, and the tiles that stay must keep it when the two removed
    // ones drop out.
    EXPECT_EQ(text(paths_of(panel->avgrid->selected_items())), text(order));
    for (AVView* view : {static_cast<AVView*>(panel->avlist), static_cast<AVView*>(panel->avgrid)})
        EXPECT_EQ(text(paths_of(view->items())), text(order));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Counted after the removed tiles have been destroyed: the layout may hold no leftover
    // entries, so 7 - 2 = 5.
    EXPECT_EQ(panel->avgrid->grid->count(), 5);
}
