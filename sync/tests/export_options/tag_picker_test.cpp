/*
 * Drives the tag picker with synthetic mouse events and checks the chosen tags, the chips, the
 * popup list and the painted pixels. The fixture shows the picker in a small window; tests open
 * the popup through the strip at the right edge, click rows by tag id and read the resulting chips
 * back from the display list. Chip positions are settled only after a turn of the event loop, so
 * tests that look at geometry or pixels process events first. The last test covers the list model
 * and a single chip without a picker.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "common/language_manager.h"
#include "export/models.h"
#include "export/multi_selection_combo_box.h"
#include "support/grabSupport.h"

namespace {

QList<int> ids(const QList<common::Tag>& tags)
{
    QList<int> result;
    for (const auto& tag : tags) {
        result << tag.id();
    }
    return result;
}

// Share of the rectangle's pixels that have exactly that colour.
double share_of(const QImage& image, const QRect& rect, QColor color)
{
    // QRect's right() and bottom() are the last pixels inside it, hence the <= in both loops.
    // Rectangles come in widget coordinates, so they match the image only when one widget unit is
    // one image pixel.
    int hits = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Alpha is dropped on both sides and the match is exact, so blended pixels at glyph
            // and chip edges do not count.
            hits += QColor(image.pixel(x, y)).rgb() == color.rgb();
        }
    }
    return double(hits) / (rect.width() * rect.height());
}

class TagPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        window.resize(400, 200);
        // Allocated on the heap because setParent() hands it to the window, which deletes it.
        // Being parented before show() makes it appear together with the window.
        picker = new MultiSelectionCombox(tags());
        picker->setParent(&window);
        picker->setGeometry(20, 30, 320, 40);
        window.show();
        // If this fails, the test body is skipped but TearDown still runs, so picker has to be set
        // before this point.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { picker->drop_down_list()->hide(); }

    QListView* view() const { return picker->drop_down_list()->list_view(); }
    // Measured from the current right edge, so it still hits the strip after a resize; 20 is half
    // of the picker's height of 40.
    QPoint arrow_strip() const { return {picker->width() - 20, 20}; }

    void open() { QTest::mouseClick(picker, Qt::LeftButton, {}, arrow_strip()); }
    // Clicks the popup's row of that Finder colour number.
    void click_tag(int id)
    {
        // The id is turned into a row through the display order: id 6, for example, is row 7. The
        // popup should already be open, as it is in every test that calls this.
        const auto list = tags();
        for (int row = 0; row < list.size(); ++row) {
            if (list[row].id() == id) {
                const QModelIndex index = view()->model()->index(row, 0);
                // visualRect() is given in viewport coordinates, so the click has to go to the
                // viewport and not to the view itself.
                QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(index).center());
                return;
            }
        }
        FAIL() << "no tag " << id;
    }
    QList<TagButton*> chips() const
    {
        QList<TagButton*> result;
        auto* row = picker->display_list();
        for (int i = 0; i < row->count(); ++i) {
            // The cast gives null for an item whose widget is not a TagButton. Fetch the list
            // again after each change of the choice, since the chips of the old row may be
            // deleted.
            result << qobject_cast<TagButton*>(row->itemWidget(row->item(i)));
        }
        return result;
    }
    // Maps into the picker's coordinates, which are also those of the image grabbed from the
    // picker.
    QRect chip_rect(TagButton* chip) const { return QRect(chip->mapTo(picker, QPoint(0, 0)), chip->size()); }

    QWidget window;
    MultiSelectionCombox* picker = nullptr;
};

TEST_F(TagPicker, ChosenTagsBecomeChipsInTheirColoursInTheOrderChosen)
{
    open();
    ASSERT_TRUE(picker->drop_down_list()->isVisible());
    click_tag(4);
    click_tag(6);
    EXPECT_EQ(ids(picker->selected_items()), (QList<int>{4, 6}));
    // The row lays its items out on the next turn of the event loop.
    QApplication::processEvents();
    const auto row = chips();
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[0]->text(), "Blue");
    EXPECT_EQ(row[1]->text(), "Red");
    for (auto* chip : row) {
        EXPECT_EQ(chip->size(), QSize(65, 28));
    }
    EXPECT_EQ(chip_rect(row[0]).left(), 15);
    // The first chip covers x 15 to 79, being 65 wide, and right() is 79, so the second must start
    // at 80 or later.
    EXPECT_GT(chip_rect(row[1]).left(), chip_rect(row[0]).right());
    EXPECT_TRUE(picker->drop_down_list()->isVisible());

    const QImage image = velmora_test::grabAndSave(picker, "tag_picker_chips");
    // The chips' fill is the opaque colour; most of each chip shows it around the white name.
    EXPECT_GT(share_of(image, chip_rect(row[0]), QColor("#0000ff")), 0.5);
    EXPECT_GT(share_of(image, chip_rect(row[1]), QColor("#f75c52")), 0.5);
    // A 5 by 5 square around the chip's centre. The white name may cover part of it, so a single
    // pixel of pure fill is enough.
    const QRect centre_blue(chip_rect(row[0]).center() - QPoint(2, 2), QSize(5, 5));
    EXPECT_GT(share_of(image, centre_blue, QColor("#0000ff")), 0.0);
    // No placeholder while chips are shown.
    EXPECT_EQ(share_of(image, QRect(0, 0, 15, 40), QColor(204, 204, 204)), 0.0);

    const QImage list = velmora_test::grabAndSave(picker->drop_down_list(), "tag_picker_list");
    EXPECT_TRUE(velmora_test::hasContent(list));
    // Row of Blue: a filled dot 20 px in from the row's left edge.
    const QRect blue_row = view()->visualRect(view()->model()->index(1, 0));
    // The image shows the whole popup, so the point is mapped from the viewport to it. An x of 26
    // lies 6 px inside the dot, which begins at 20.
    const QPoint dot = view()->viewport()->mapTo(picker->drop_down_list(), blue_row.topLeft() + QPoint(26, blue_row.height() / 2));
    EXPECT_EQ(QColor(list.pixel(dot)).rgb(), QColor(0, 0, 255).rgb());
}

TEST_F(TagPicker, NoTagsClearsTheWholeChoiceAndTheListStaysOpen)
{
    open();
    click_tag(4);
    click_tag(7);
    click_tag(2);
    ASSERT_EQ(chips().size(), 3);
    // Id 0 is the No Tags row: it empties the choice instead of joining it, and the selection
    // model and the chip row must empty along with it.
    click_tag(0);
    EXPECT_TRUE(picker->selected_items().isEmpty());
    EXPECT_TRUE(picker->selection_model()->selectedIndexes().isEmpty());
    EXPECT_EQ(picker->display_list()->count(), 0);
    EXPECT_TRUE(picker->drop_down_list()->isVisible());
    // Clicking it again with nothing chosen must not select the row itself.
    click_tag(0);
    EXPECT_TRUE(picker->selected_items().isEmpty());

    QApplication::processEvents();
    const QImage image = velmora_test::grabAndSave(picker, "tag_picker_placeholder");
    // The placeholder: light grey text starting at x 15 and standing on the baseline y 25.
    QRect grey;
    for (int y = 0; y < image.height(); ++y) {
        // The 40 px at the right, where the arrow strip is, are left out so that grey there cannot
        // stretch the box.
        for (int x = 0; x < image.width() - 40; ++x) {
            if (QColor(image.pixel(x, y)).rgb() == QColor(204, 204, 204).rgb()) {
                // Uniting with a null rectangle gives the other one, so this grows into the
                // bounding box of all matching pixels and stays null if there are none.
                grey |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(grey.isNull());
    // The first glyph may begin slightly inside its own cell, so the left edge may lie anywhere
    // from 15 to 18.
    EXPECT_GE(grey.left(), 15);
    EXPECT_LE(grey.left(), 18);
    EXPECT_NEAR(grey.bottom(), 24, 1);  // antialiased glyph edges may touch the baseline row
}

TEST_F(TagPicker, LeftClickOnAChipRemovesOnlyItRightPressesOpenTheList)
{
    open();
    click_tag(4);
    click_tag(7);
    click_tag(6);
    // Closed first, so that the visibility check after the click shows whether the click opened
    // it.
    picker->drop_down_list()->hide();

    // qOverload picks the signal that carries the mouse event. It has to stay silent, because a
    // left click on a chip is handled by the chip and not by the row beneath.
    QSignalSpy clicked(picker->display_list(), qOverload<QMouseEvent*>(&DisplayListWidget::clicked));
    QTest::mouseClick(chips()[1], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(ids(picker->selected_items()), (QList<int>{4, 6}));
    ASSERT_EQ(chips().size(), 2);
    EXPECT_EQ(chips()[1]->text(), "Red");
    EXPECT_FALSE(picker->drop_down_list()->isVisible());
    EXPECT_EQ(clicked.count(), 0);
    // The cleared chips go after the click: let their deferred deletion run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QTest::mousePress(chips()[0], Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(picker->drop_down_list()->isVisible());
    EXPECT_EQ(ids(picker->selected_items()), (QList<int>{4, 6}));
    picker->drop_down_list()->hide();

    // The free part of the chip row, with the right or the middle button.
    for (auto button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(picker->display_list()->viewport(), button, {},
                          QPoint(picker->display_list()->viewport()->width() - 10, 10));
        EXPECT_TRUE(picker->drop_down_list()->isVisible()) << button;
        // Closed after each button, so the next pass proves that its own press opens the list.
        picker->drop_down_list()->hide();
        QTest::mouseRelease(picker->display_list()->viewport(), button, {},
                            QPoint(picker->display_list()->viewport()->width() - 10, 10));
    }
}

TEST_F(TagPicker, ArrowStripOpensOnlyOnALoneLeftPressBelowThePickerAsWideAsIt)
{
    QTest::mousePress(picker, Qt::RightButton, {}, arrow_strip());
    QTest::mouseRelease(picker, Qt::RightButton, {}, arrow_strip());
    EXPECT_FALSE(picker->drop_down_list()->isVisible());

    // Left and right held together.
    QMouseEvent both(QEvent::MouseButtonPress, QPointF(arrow_strip()), QPointF(picker->mapToGlobal(arrow_strip())),
                     Qt::LeftButton, Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    // Here button() is left while buttons() holds left and right, so a handler looking at button()
    // alone would take this for an ordinary left press.
    QApplication::sendEvent(picker, &both);
    EXPECT_FALSE(picker->drop_down_list()->isVisible());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(arrow_strip()),
                        QPointF(picker->mapToGlobal(arrow_strip())), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Ends the press above, so that the next open() starts with no button held.
    QApplication::sendEvent(picker, &release);

    // A width other than the fixture's 320 shows that the popup takes the picker's width when it
    // opens, not when it is built.
    picker->resize(360, 40);
    QSignalSpy pressed(picker, &QPushButton::pressed);
    open();
    auto* list = picker->drop_down_list();
    ASSERT_TRUE(list->isVisible());
    // A press on the strip opens the list without the button's own pressed() signal.
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(list->width(), 360);
    // With a height of 40 the mapped point is y 39, so the popup's top sits 44 px below the
    // picker's top.
    EXPECT_EQ(list->pos(), picker->mapToGlobal(QPoint(0, picker->height() - 1)) + QPoint(0, 5));
    // Shown again after a resize: the new width, the same height.
    const int height = list->height();
    list->hide();
    picker->resize(250, 40);
    open();
    EXPECT_EQ(list->width(), 250);
    EXPECT_EQ(list->height(), height);
}

TEST(TagListModelTest, AnswersByRowForDisplayAndUserRolesOnly)
{
    const auto list = tags();
    TagListModel model(list);
    ASSERT_EQ(model.rowCount(), 8);
    EXPECT_EQ(model.data(model.index(1)).toString(), list[1].name());
    EXPECT_EQ(model.data(model.index(7), Qt::UserRole).value<common::Tag>(), list[7]);
    for (int role : {int(Qt::DecorationRole), int(Qt::ToolTipRole), int(Qt::FontRole), int(Qt::TextAlignmentRole)}) {
        EXPECT_FALSE(model.data(model.index(2), role).isValid());
    }
    const auto indexes = model.persistentIndexList();
    ASSERT_EQ(indexes.size(), 8);
    // As in the other option models, persistent indexes carry column 1, while index(row) gives
    // column 0.
    EXPECT_EQ(indexes[5].column(), 1);
    EXPECT_EQ(indexes[5].row(), 5);
    EXPECT_EQ(TagListModel({}).rowCount(), 0);

    // A chip keeps its size whatever its name.
    TagButton chip(common::Tag(3, QString::fromUtf8("一个很长很长的标签名字"), QColor(1, 2, 3, 4)));
    EXPECT_EQ(chip.sizeHint(), QSize(65, 28));
    QSignalSpy clicked(&chip, &TagButton::tag_clicked);
    // No layout sizes this chip, so it gets its hinted size by hand before the click lands on its
    // centre.
    chip.resize(65, 28);
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton);
    // Stops here when no signal came, since the next line reads the first recorded one.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].value<common::Tag>().id(), 3);
}

}  // namespace
