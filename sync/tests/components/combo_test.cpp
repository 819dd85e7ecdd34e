// The drop-down choosers: option list, animated popup, custom and metadata combo boxes.
#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "common/list_model.h"
#include "components/combo_popup.h"
#include "components/combo_view.h"
#include "components/components.h"
#include "support/animationClock.h"
#include "support/grabSupport.h"

using common::ListModel;

namespace {

// Ids start at 10, so an id is the row plus 10 and can't be mistaken for the row: {"A", "B", "C"}
// gets 10, 11 and 12. An empty list gives an empty model, not a null one.
std::shared_ptr<ListModel> model_of(const QStringList& names)
{
    QList<ListModel::Item> items;
    for (int i = 0; i < names.size(); ++i) {
        items.append({10 + i, names.at(i)});
    }
    return std::make_shared<ListModel>(items);
}

// Reads the texts from the widget's own items and not from the model, so a test sees what the list
// really took over.
QStringList rows_of(const QListWidget& list)
{
    QStringList rows;
    for (int i = 0; i < list.count(); ++i) {
        rows << list.item(i)->text();
    }
    return rows;
}

// A variant that holds no Item yields a default-constructed one here, so the tests check isValid()
// separately wherever a row may have no value.
int id_of(const QVariant& value)
{
    return value.value<ListModel::Item>().first;
}

// Parts of a custom combo box as its style sheet names them.
QListWidget* list_of(QWidget* box)
{
    // findChild() searches the whole tree below the box, so the list is found while the popup is
    // hidden too. It depends on the list staying a descendant of the box under this object name.
    return box->findChild<QListWidget*>(QStringLiteral("ComboBoxList"));
}

// Lets a closing run its course (250 ms) and tells whether the widget went.
bool hidden_after_closing(velmora_test::AnimationClock& clock, QWidget* widget)
{
    // Goes 50 ms past the end of the closing. The result is also true for a widget that was never
    // shown, so a test that wants to prove a closing has to see the widget visible beforehand.
    clock.advance_ms(300);
    return !widget->isVisible();
}

// Counts events of the given kinds that reach one object.
class EventCounter : public QObject
{
public:
    // Watching takes no ownership. Qt drops the filter when either object is destroyed, so the two
    // may go in any order.
    explicit EventCounter(QObject* watched) { watched->installEventFilter(this); }
    QMap<QEvent::Type, int> counts;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // operator[] starts a new event type at 0 before adding one. Returning false afterwards
        // passes the event on, so counting doesn't change what the watched object does.
        ++counts[event->type()];
        return false;
    }
};

// A shown window holding a custom combo box 200 px wide.
struct ComboScene {
    // Declared first, so the clock exists before the box is built and is destroyed after the
    // window and its children. An animation of the box thus runs entirely within the clock's
    // lifetime.
    velmora_test::AnimationClock clock;
    QWidget window;
    CustomComboBox* box = new CustomComboBox(&window);

    ComboScene()
    {
        box->setGeometry(20, 20, 200, 40);
        window.resize(400, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    ComboPopup* popup() const { return box->popup(); }

    // Opens by a press alone, without a release, and expects the popup to be visible before any
    // time passes; the 300 ms then finish its growth. Call it only with the popup closed, since a
    // press on an open box closes it.
    void open()
    {
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_TRUE(popup()->isVisible());
        clock.advance_ms(300);
    }
};

}  // namespace

// The list keeps copies of the display texts as its items, but reads values from the model by row:
// row 1 gives id 11 and text "B". Without a current row there is no value, whatever the model
// holds.
TEST(ComboView, CopiesDisplayTextsAndReadsValuesBackByRow)
{
    ComboView list;
    EXPECT_EQ(list.model(), nullptr);
    EXPECT_FALSE(list.current_data().isValid());
    // The invalid size (-1, -1) sets no minimum of its own, which leaves a surrounding layout or
    // popup free to make the list small.
    EXPECT_EQ(list.minimumSizeHint(), QSize(-1, -1));

    auto model = model_of({"A", "B", "C"});
    list.set_model(model);
    EXPECT_EQ(rows_of(list), (QStringList{"A", "B", "C"}));
    // Filling the bare list chooses nothing. It is CustomComboBox that makes row 0 current after a
    // fill.
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_FALSE(list.current_data().isValid());
    EXPECT_EQ(list.model(), model.get());

    list.setCurrentRow(1);
    EXPECT_EQ(id_of(list.current_data()), 11);
    EXPECT_EQ(list.current_data(Qt::DisplayRole).toString(), QStringLiteral("B"));

    // The spies are attached after row 1 was chosen, so they count only what the replacement
    // causes: one report with an invalid index as the old row goes, and none for the new rows, as
    // no row becomes current.
    QSignalSpy changed(&list, &ComboView::current_item_changed);
    QSignalSpy rows(&list, &QListWidget::currentRowChanged);
    list.set_model(model_of({"X"}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.at(0).at(0).toModelIndex().isValid());
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(rows_of(list), QStringList{"X"});

    list.set_model(model_of({}));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.currentRow(), -1);
}

TEST(ComboView, SharesTheModelUntilItIsReplaced)
{
    ComboView list;
    std::weak_ptr<ListModel> first;
    {
        // The test's own reference ends with this block. After it only the list can keep the model
        // alive, which the weak pointer shows without adding an owner.
        auto made_for_the_call = model_of({"A"});
        first = made_for_the_call;
        list.set_model(made_for_the_call);
    }
    ASSERT_FALSE(first.expired());
    list.setCurrentRow(0);
    EXPECT_EQ(id_of(list.current_data()), 10);
    list.set_model(model_of({"B"}));
    // The replacement must release the old model at once; a second reference left anywhere in the
    // list would keep it from expiring.
    EXPECT_TRUE(first.expired());
}

TEST(ComboView, NewCurrentRowIsNotScrolledIntoView)
{
    QWidget host;
    auto* list = new ComboView;
    auto* layout = new QHBoxLayout(&host);
    layout->addWidget(list);
    // Thirty rows can't fit into 100 px, so row 25 lies out of view and the scroll bar has
    // somewhere to go.
    list->setMaximumHeight(100);
    QStringList names;
    for (int i = 0; i < 30; ++i) {
        names << QStringLiteral("row %1").arg(i);
    }
    list->set_model(model_of(names));
    // The list has to be on screen before the row changes. An item view scrolls to its current row
    // only while visible, so a hidden list would pass this test without proving anything.
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // In a layout the list is an ordinary child, not a window of its own.
    EXPECT_FALSE(list->isWindow());

    QSignalSpy changed(list, &ComboView::current_item_changed);
    list->setCurrentRow(25);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 25);
    // The change is reported with row 25, yet the bar stays at the top: choosing a row and
    // scrolling to it are separate here.
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST(CustomComboBox, FillingReportsTheRowsThatBecomeCurrent)
{
    CustomComboBox box;
    QSignalSpy changed(&box, &CustomComboBox::current_index_changed);
    // Returns the reported indexes in order and empties the spy, so each check sees only the
    // signals since the previous call. Calling it twice for one action would lose the first
    // result.
    auto indexes = [&] {
        QList<int> list;
        for (const auto& arguments : changed) {
            list << arguments.at(0).toInt();
        }
        changed.clear();
        return list;
    };
    EXPECT_EQ(box.current_index(), -1);
    EXPECT_TRUE(box.text().isEmpty());
    EXPECT_FALSE(box.current_data().isValid());

    box.add_items({"a", "b"});
    // Each added label reports index 0, even when row 0 is already current: two labels give {0,
    // 0}, and the single "c" below gives one more 0.
    EXPECT_EQ(indexes(), (QList<int>{0, 0}));
    EXPECT_EQ(box.text(), QStringLiteral("a"));
    // Filled by labels only: there is no value behind the rows.
    EXPECT_FALSE(box.current_data().isValid());
    box.add_items({"c"});
    EXPECT_EQ(indexes(), QList<int>{0});
    EXPECT_EQ(list_of(&box)->count(), 3);

    box.set_model(model_of({"A", "B", "C"}));
    // Replacing a filled list first reports -1 as the old rows are cleared, then 0 as the first
    // new row becomes current. Listeners must therefore cope with -1 in the middle of a fill.
    EXPECT_EQ(indexes(), (QList<int>{-1, 0}));
    EXPECT_EQ(box.text(), QStringLiteral("A"));
    EXPECT_EQ(id_of(box.current_data()), 10);

    CustomComboBox fresh;
    QSignalSpy fresh_changed(&fresh, &CustomComboBox::current_index_changed);
    fresh.set_model(model_of({"A", "B", "C"}));
    // A box that was empty has no current row to lose, so its first fill reports 0 without the -1.
    ASSERT_EQ(fresh_changed.count(), 1);
    EXPECT_EQ(fresh_changed.at(0).at(0).toInt(), 0);

    box.set_current_index(2);
    EXPECT_EQ(indexes(), QList<int>{2});
    EXPECT_EQ(box.text(), QStringLiteral("C"));
    EXPECT_EQ(id_of(box.current_data()), 12);
    box.set_current_index(2);
    // Choosing the row that is already current is silent, so a listener that sets the same index
    // again doesn't start a loop.
    EXPECT_TRUE(indexes().isEmpty());

    box.set_model(model_of({"D", "E"}));
    EXPECT_EQ(indexes(), (QList<int>{-1, 0}));
    EXPECT_EQ(box.text(), QStringLiteral("D"));

    box.set_model(model_of({}));
    // An empty model reports -1 and leaves no value, but the label still reads "D". Whether
    // something is chosen has to be read from the index or the value, not from the text.
    EXPECT_EQ(indexes(), QList<int>{-1});
    EXPECT_EQ(box.text(), QStringLiteral("D"));
    EXPECT_FALSE(box.current_data().isValid());

    box.set_model(model_of({"F"}));
    // Throws away the reports of this fill so that the next check holds only those of the bad
    // index.
    indexes();
    box.set_current_index(7);
    // Index 7 in a list of one row clears the current row and is reported as -1, while the label
    // keeps "F".
    EXPECT_EQ(indexes(), QList<int>{-1});
    EXPECT_EQ(box.text(), QStringLiteral("F"));
}

TEST(CustomComboBox, KeepsAModelMadeForTheCallAndFreesAReplacedOne)
{
    CustomComboBox box;
    std::weak_ptr<ListModel> first;
    {
        auto model = model_of({"A", "B"});
        first = model;
        box.set_model(model);
    }
    ASSERT_FALSE(first.expired());
    // lock() makes an owner that lasts only for this statement, so the comparison doesn't keep the
    // model alive for the check at the end.
    EXPECT_EQ(box.model(), first.lock().get());
    EXPECT_EQ(id_of(box.current_data()), 10);
    EXPECT_EQ(box.current_data(Qt::DisplayRole).toString(), QStringLiteral("A"));
    box.set_model(model_of({"C"}));
    EXPECT_TRUE(first.expired());
}

TEST(CustomComboBox, ClickOnARowChoosesItAndClosesThePopup)
{
    ComboScene scene;
    scene.box->set_model(model_of({"A", "B", "C"}));
    // The spies come after set_model(), which leaves the reports of the fill out of their counts.
    QSignalSpy pressed(scene.box, &QPushButton::pressed);
    QSignalSpy clicked(scene.box, &QPushButton::clicked);
    QSignalSpy changed(scene.box, &CustomComboBox::current_index_changed);

    scene.open();
    // The box handles the press itself and doesn't act as a push button: no pressed or clicked
    // signal goes out, and it doesn't stay drawn as held down.
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(scene.box->isDown());
    // Opened 5 px under the box: 4 empty rows between its last row and the popup.
    const QPoint box_bottom = scene.box->mapToGlobal(scene.box->rect().bottomLeft());
    // QRect::bottom() is the top plus the height minus 1, so in a 40 px box the last row is 39.
    // Adding 5 starts the popup at 44 and leaves rows 40 to 43 free.
    EXPECT_EQ(scene.popup()->pos(), box_bottom + QPoint(0, 5));
    EXPECT_EQ(scene.popup()->width(), 200);
    velmora_test::grabAndSave(scene.popup(), QStringLiteral("custom_combo_open"));

    QListWidget* list = list_of(scene.box);
    // visualItemRect() is in viewport coordinates, so the click has to go to the viewport and not
    // to the list itself. The popup must be fully open by then.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(scene.box->text(), QStringLiteral("B"));
    EXPECT_TRUE(hidden_after_closing(scene.clock, scene.popup()));

    changed.clear();
    scene.open();
    // Row 1 is already current this time. The click still closes the popup but reports no change,
    // so closing can't depend on the index signal.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(hidden_after_closing(scene.clock, scene.popup()));
}

TEST(CustomComboBox, APressWhileOpenClosesAndKeysOpenNothing)
{
    ComboScene scene;
    scene.box->add_items({"a", "b"});
    scene.open();
    // Uses the right button to show that closing isn't tied to the left one.
    QTest::mousePress(scene.box, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(hidden_after_closing(scene.clock, scene.popup()));

    // Space would normally click a focused push button. Since an opening popup is visible at once,
    // no time has to pass before checking that it stayed closed.
    scene.box->setFocus();
    QTest::keyClick(scene.box, Qt::Key_Space);
    QTest::keyClick(scene.box, Qt::Key_Return);
    EXPECT_FALSE(scene.popup()->isVisible());
}

TEST(CustomComboBox, LongListGetsAHalfHeightCentredScrollBar)
{
    // A bar of half the list's height, cut to whole pixels, is centred in what remains. For 380
    // that is 190 with (380 - 190) / 2 = 95 above it. For 381 it is again 190, and the 191 px left
    // over give 95.5, which must come out as 96 and not as 95.
    struct Case {
        int maximum_height;
        const char* line;
    };
    // Enough rows to fill the list up to its maximum height in both cases, as the height check
    // below needs.
    QStringList twenty;
    for (int i = 0; i < 20; ++i) {
        twenty << QStringLiteral("row %1").arg(i);
    }
    for (const Case& c : {Case{380, "show event: scroll height 190 top 95\n"},
                          Case{381, "show event: scroll height 190 top 96\n"}}) {
        ComboScene scene;
        scene.box->set_popup_maximum_height(c.maximum_height);
        scene.box->set_model(model_of(twenty));
        ::testing::internal::CaptureStdout();
        // The line is printed while the popup is being shown, so the capture has to start before
        // the opening.
        scene.open();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
        QListWidget* list = list_of(scene.box);
        EXPECT_EQ(list->height(), c.maximum_height);
        EXPECT_EQ(list->verticalScrollBar()->height(), 190);
        // The 5 px on the right are for a list with the scroll bar; the short list at the end of
        // this test gets 0 there and prints nothing.
        EXPECT_EQ(scene.popup()->container()->layout()->contentsMargins(), QMargins(0, 10, 5, 10));
    }

    ComboScene short_list;
    short_list.box->add_items({"a", "b"});
    ::testing::internal::CaptureStdout();
    short_list.open();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(short_list.popup()->container()->layout()->contentsMargins(), QMargins(0, 10, 0, 10));
}

TEST(CustomComboBox, CheckMarkAndArrowAreDrawnWhereTheyBelong)
{
    ComboScene scene;
    scene.box->add_items({"a", "b", "c"});
    scene.open();
    QListWidget* list = list_of(scene.box);
    const QImage mark(QStringLiteral(":/images/general_list_select_n.png"));
    // Without the picture there is no mark to look for. The skip leaves the test function, so the
    // arrow check further down doesn't run either.
    if (mark.isNull()) {
        GTEST_SKIP() << "check-mark image not in the resources";
    }
    // Compares a pixel where the mark belongs, 30 px into the row, with plain row background at 5
    // px; a difference means the mark is drawn. Each call grabs the viewport anew, so it sees the
    // current choice.
    auto mark_at = [&](int row) {
        const QImage image = list->viewport()->grab().toImage();
        const QRect rect = list->visualItemRect(list->item(row));
        return image.pixelColor(rect.topLeft() + QPoint(30, 20)) != image.pixelColor(rect.topLeft() + QPoint(5, 20));
    };
    EXPECT_TRUE(mark_at(0));
    EXPECT_FALSE(mark_at(1));
    // The popup is open during the change, so the mark has to move without reopening it.
    scene.box->set_current_index(1);
    EXPECT_FALSE(mark_at(0));
    EXPECT_TRUE(mark_at(1));

    // The arrow fills the rightmost 40×40 square of a 200×40 box with no contents margins.
    QPushButton bare;
    // A plain button of the same size and look serves as the reference. The box has no items and
    // so no label, which leaves the arrow as the only difference between the two pictures.
    bare.setStyleSheet(QStringLiteral("background: black; border: none;"));
    bare.setFixedSize(200, 40);
    CustomComboBox box;
    // Appended to the box's own sheet so that its other rules stay in force; setting this rule
    // alone would replace them.
    box.setStyleSheet(box.styleSheet() + QStringLiteral(" CustomComboBox{background: black; border: none;}"));
    box.setFixedSize(200, 40);
    const QImage with_arrow = velmora_test::grabAndSave(&box, QStringLiteral("custom_combo_arrow"));
    const QImage without = bare.grab().toImage();
    // Starts as a null rectangle and is united with each differing pixel, so it ends as the
    // bounding box of all differences.
    QRect changed;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (with_arrow.pixel(x, y) != without.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    // The square covers columns 160 to 199. contains() is false for a null rectangle, so a missing
    // arrow fails here just as a misplaced one does.
    EXPECT_TRUE(QRect(160, 0, 40, 40).contains(changed));
}

namespace {

// A bare popup against a 200 px target, with a container of the given size holding a layout.
struct PopupScene {
    velmora_test::AnimationClock clock;
    QWidget window;
    QWidget* target = new QWidget(&window);
    ComboPopup* popup = new ComboPopup(target);
    QFrame* container = new QFrame;

    explicit PopupScene(QSize container_size = QSize(120, 90))
    {
        // The layout gives the container something that could be laid out again, which the
        // LayoutRequest count in the growth test relies on.
        auto* layout = new QVBoxLayout(container);
        layout->addWidget(new QLabel(QStringLiteral("content")));
        container->resize(container_size);
        popup->set_container(container);
        popup->set_target(target);
        popup->set_offset(5);
        // The target gets its geometry only after set_target(), so the 200 px the tests expect
        // can't come from a size remembered in that call.
        target->setGeometry(20, 20, 200, 40);
        window.resize(400, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

}  // namespace

TEST(ComboPopup, GrowsFromNothingToTheContainersHeight)
{
    PopupScene scene;
    // A first opening delivers the resize the container got while hidden; count the next one.
    scene.popup->show_popup();
    scene.clock.advance_ms(300);
    // Plain hide() takes the popup away without the closing animation.
    scene.popup->hide();
    scene.clock.advance_ms(50);
    // Attached only now, so the events of the first opening aren't counted.
    EventCounter events(scene.container);
    scene.popup->show_popup();
    EXPECT_TRUE(scene.popup->isVisible());
    // The popup is on screen at once with its final width but no height; only the height is
    // animated.
    EXPECT_EQ(scene.popup->size(), QSize(200, 0));
    const QPoint at = scene.popup->pos();
    // A second call during the opening must neither move the popup nor keep it from finishing in
    // time.
    scene.popup->show_popup();
    // 120 ms falls inside the animation, hence a height strictly between 0 and 90. The next 200 ms
    // bring the total to 320 ms, past its end.
    scene.clock.advance_ms(120);
    EXPECT_GT(scene.popup->height(), 0);
    EXPECT_LT(scene.popup->height(), 90);
    scene.clock.advance_ms(200);
    EXPECT_EQ(scene.popup->size(), QSize(200, 90));
    EXPECT_EQ(scene.popup->pos(), at);
    // The container is widened once and then only revealed, never laid out again.
    EXPECT_LE(events.counts.value(QEvent::Resize), 1);
    EXPECT_EQ(events.counts.value(QEvent::LayoutRequest), 0);
    EXPECT_EQ(scene.container->size(), QSize(200, 90));

    QTest::keyClick(scene.popup, Qt::Key_Escape);
    // The clock isn't advanced after the key, so Escape has to hide the popup immediately, unlike
    // hide_popup().
    EXPECT_FALSE(scene.popup->isVisible());
}

TEST(ComboPopup, ClosingShrinksAndThenHides)
{
    PopupScene scene;
    // Closing a popup that was never opened must be accepted and leave it hidden.
    scene.popup->hide_popup();
    EXPECT_TRUE(hidden_after_closing(scene.clock, scene.popup));
    scene.popup->show_popup();
    scene.clock.advance_ms(300);
    scene.popup->hide_popup();
    // hide_popup() only starts the closing: the popup stays visible while it shrinks and is hidden
    // at the end.
    EXPECT_TRUE(scene.popup->isVisible());
    scene.clock.advance_ms(120);
    EXPECT_LT(scene.popup->height(), 90);
    EXPECT_TRUE(hidden_after_closing(scene.clock, scene.popup));
    // Opens again after a close.
    scene.popup->show_popup();
    EXPECT_TRUE(scene.popup->isVisible());
}

TEST(ComboPopup, WidthFollowsTheWiderOfContainerAndTargetUnlessSet)
{
    struct Case {
        int container_width;
        int set_width;
        int expected;
    };
    // Without a set width the wider of container and 200 px target wins: 120 gives 200, and 260
    // gives 260. A width of 0 or -5 counts as not set. A positive one wins even when narrower than
    // both, as 150 does against 260 and 200.
    for (const Case& c : {Case{120, 0, 200}, Case{260, 0, 260}, Case{120, -5, 200}, Case{260, 150, 150},
                          Case{120, 330, 330}}) {
        PopupScene scene(QSize(c.container_width, 50));
        scene.popup->set_width(c.set_width);
        scene.popup->show_popup();
        scene.clock.advance_ms(300);
        EXPECT_EQ(scene.popup->width(), c.expected) << c.container_width << " set " << c.set_width;
        // The container is given the popup's width in either direction: it grows from 120 to 330
        // and shrinks from 260 to 150.
        EXPECT_EQ(scene.container->width(), c.expected);
    }
}

TEST(ComboPopup, WithoutContainerNothingOpens)
{
    QWidget target;
    ComboPopup popup(&target);
    popup.set_target(&target);
    target.show();
    // Without a container there is nothing to size the popup by, so both calls leave it hidden.
    popup.show_popup();
    EXPECT_FALSE(popup.isVisible());
    popup.hide_popup();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.container(), nullptr);
    EXPECT_EQ(popup.target(), &target);
    EXPECT_EQ(popup.offset(), 0);
}

TEST(ComboPopup, BackgroundIsARoundedRectangleWithClearCorners)
{
    PopupScene scene;
    scene.popup->show_popup();
    scene.clock.advance_ms(300);
    QImage image(scene.popup->size(), QImage::Format_ARGB32_Premultiplied);
    // Pixels the popup doesn't paint keep alpha 0, which is how the rounded corners are recognised
    // below.
    image.fill(Qt::transparent);
    scene.popup->render(&image);
    image.save(QStringLiteral(VELMORA_TEST_PNG_DIR "/combo_popup.png"));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(199, 89)), 0);
    // QColor::rgb() sets the alpha to opaque on both sides, so this compares the colour only.
    EXPECT_EQ(image.pixelColor(100, 45).rgb(), QColor(79, 79, 79).rgb());
}

TEST(MetadataComboBox, ShowsTheFirstRowApartAndChoosesByClick)
{
    velmora_test::AnimationClock clock;
    QWidget window;
    auto* box = new MetadataComboBox({{0, "A"}, {1, "B"}, {2, "C"}}, &window);
    box->setGeometry(20, 20, 200, 40);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(box->text(), QStringLiteral("A"));
    EXPECT_EQ(box->check_id(), 0);

    auto* popup = box->findChild<ComboPopup*>(QStringLiteral("ComboPopup"));
    ASSERT_NE(popup, nullptr);
    // The middle button opens the popup too, so opening isn't tied to the left one.
    QTest::mousePress(box, Qt::MiddleButton, {}, QPoint(10, 10));
    ASSERT_TRUE(popup->isVisible());
    clock.advance_ms(300);
    const QList<QRadioButton*> rows = popup->findChildren<QRadioButton*>();
    ASSERT_EQ(rows.size(), 3);
    auto* line = popup->findChild<HorizontalLine*>();
    ASSERT_NE(line, nullptr);
    // A, 5 px, the line, 5 px, then B and C one under the next.
    EXPECT_EQ(rows[0]->geometry().topLeft(), QPoint(15, 10));
    // QRect::bottom() is the last row inside a widget, so adding 1 gives the first free row and 5
    // more make the gap.
    EXPECT_EQ(line->y(), rows[0]->geometry().bottom() + 1 + 5);
    EXPECT_EQ(rows[1]->y(), line->geometry().bottom() + 1 + 5);
    EXPECT_EQ(rows[2]->y(), rows[1]->geometry().bottom() + 1);
    const QImage picture = velmora_test::grabAndSave(popup, QStringLiteral("metadata_combo_open"));
    EXPECT_TRUE(velmora_test::hasContent(picture));

    // The checked row stays checked and the popup open.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, rows[0]->rect().center());
    clock.advance_ms(300);
    EXPECT_TRUE(popup->isVisible());

    QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->rect().center());
    EXPECT_EQ(box->text(), QStringLiteral("B"));
    EXPECT_EQ(box->check_id(), 1);
    EXPECT_TRUE(hidden_after_closing(clock, popup));

    // set_items() renames existing rows by id: 0 matches the first row, which becomes "X", while 7
    // matches none and adds nothing. The row pointers taken earlier stay usable because no row is
    // rebuilt.
    box->set_items({{0, "X"}, {7, "Y"}});
    EXPECT_EQ(rows[0]->text(), QStringLiteral("X"));
    EXPECT_EQ(rows[1]->text(), QStringLiteral("B"));
    EXPECT_EQ(rows[2]->text(), QStringLiteral("C"));
    EXPECT_EQ(popup->findChildren<QRadioButton*>().size(), 3);
    EXPECT_EQ(box->text(), QStringLiteral("B"));

    box->set_check_id(2);
    EXPECT_EQ(box->text(), QStringLiteral("C"));
    // An unknown id is ignored, so the box stays on id 2.
    box->set_check_id(42);
    EXPECT_EQ(box->check_id(), 2);

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(popup->isVisible());
}

TEST(MetadataComboBox, SetCheckIdClosesAnOpenPopupOnlyOnAChange)
{
    velmora_test::AnimationClock clock;
    QWidget window;
    auto* box = new MetadataComboBox({{5, "A"}, {6, "B"}}, &window);
    box->setGeometry(20, 20, 200, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* popup = box->findChild<ComboPopup*>();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
    clock.advance_ms(300);
    // Id 5 is checked from the start as the first item. The 300 ms that follow would complete a
    // closing, so a popup still visible shows that none began.
    box->set_check_id(5);
    clock.advance_ms(300);
    EXPECT_TRUE(popup->isVisible());
    box->set_check_id(6);
    EXPECT_TRUE(hidden_after_closing(clock, popup));
    EXPECT_EQ(box->check_id(), 6);
}

TEST(MetadataComboBox, EmptyListIsHarmless)
{
    velmora_test::AnimationClock clock;
    QWidget window;
    auto* box = new MetadataComboBox({}, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(box->check_id(), -1);
    EXPECT_TRUE(box->text().isEmpty());
    // Since set_items() only renames, a box built without rows stays without them, and id 0
    // remains unknown to set_check_id().
    box->set_items({{0, "X"}});
    box->set_check_id(0);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 5));
    clock.advance_ms(300);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(box->check_id(), -1);
}

TEST(ComboBox, DropDownOpensFivePixelsOffTheBox)
{
    QWidget window;
    auto* box = new ComboBox;
    box->setParent(&window);
    box->setGeometry(20, 100, 160, 30);
    window.resize(300, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    box->showPopup();
    // With no entries showPopup() must return before a drop-down frame is created, and there is
    // none to move.
    EXPECT_EQ(box->findChild<QFrame*>(), nullptr);

    box->addItems({"one", "two", "three"});
    box->setCurrentIndex(1);
    // Where the base alone puts it, to compare with.
    QComboBox plain(&window);
    // Geometry, entries and current index all have to match, since some styles place the list by
    // its current row.
    plain.setGeometry(box->geometry());
    plain.addItems({"one", "two", "three"});
    plain.setCurrentIndex(1);
    plain.showPopup();
    const QPoint base = plain.view()->window()->pos();
    plain.hidePopup();

    box->showPopup();
    QWidget* frame = box->view()->window();
    ASSERT_TRUE(frame->isVisible());
    // The gap always points away from the box: a list starting above the box's top moves up by 5
    // px, any other moves down. With the box at y 100, a base of 130 becomes 135 and one of 40
    // becomes 35.
    const int shift = base.y() < box->mapToGlobal(QPoint(0, 0)).y() ? -5 : 5;
    EXPECT_EQ(frame->pos(), base + QPoint(0, shift));
    box->hidePopup();
}
