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
#include "support/grabSupport.h"

using common::ListModel;

namespace {

std::shared_ptr<ListModel> model_of(const QStringList& names)
{
    QList<ListModel::Item> items;
    for (int i = 0; i < names.size(); ++i) {
        items.append({10 + i, names.at(i)});
    }
    return std::make_shared<ListModel>(items);
}

QStringList rows_of(const QListWidget& list)
{
    QStringList rows;
    for (int i = 0; i < list.count(); ++i) {
        rows << list.item(i)->text();
    }
    return rows;
}

int id_of(const QVariant& value)
{
    return value.value<ListModel::Item>().first;
}

// Parts of a custom combo box as its style sheet names them.
QListWidget* list_of(QWidget* box)
{
    return box->findChild<QListWidget*>(QStringLiteral("ComboBoxList"));
}

bool wait_hidden(QWidget* widget, int ms)
{
    return QTest::qWaitFor([widget] { return !widget->isVisible(); }, ms);
}

// Counts events of the given kinds that reach one object.
class EventCounter : public QObject
{
public:
    explicit EventCounter(QObject* watched) { watched->installEventFilter(this); }
    QMap<QEvent::Type, int> counts;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        ++counts[event->type()];
        return false;
    }
};

// A shown window holding a custom combo box 200 px wide.
struct ComboScene {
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

    void open()
    {
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_TRUE(popup()->isVisible());
        QTest::qWait(300);
    }
};

}  // namespace

TEST(ComboView, CopiesDisplayTextsAndReadsValuesBackByRow)
{
    ComboView list;
    EXPECT_EQ(list.model(), nullptr);
    EXPECT_FALSE(list.current_data().isValid());
    EXPECT_EQ(list.minimumSizeHint(), QSize(-1, -1));

    auto model = model_of({"A", "B", "C"});
    list.set_model(model);
    EXPECT_EQ(rows_of(list), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_FALSE(list.current_data().isValid());
    EXPECT_EQ(list.model(), model.get());

    list.setCurrentRow(1);
    EXPECT_EQ(id_of(list.current_data()), 11);
    EXPECT_EQ(list.current_data(Qt::DisplayRole).toString(), QStringLiteral("B"));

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
        auto made_for_the_call = model_of({"A"});
        first = made_for_the_call;
        list.set_model(made_for_the_call);
    }
    ASSERT_FALSE(first.expired());
    list.setCurrentRow(0);
    EXPECT_EQ(id_of(list.current_data()), 10);
    list.set_model(model_of({"B"}));
    EXPECT_TRUE(first.expired());
}

TEST(ComboView, NewCurrentRowIsNotScrolledIntoView)
{
    QWidget host;
    auto* list = new ComboView;
    auto* layout = new QHBoxLayout(&host);
    layout->addWidget(list);
    list->setMaximumHeight(100);
    QStringList names;
    for (int i = 0; i < 30; ++i) {
        names << QStringLiteral("row %1").arg(i);
    }
    list->set_model(model_of(names));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // In a layout the list is an ordinary child, not a window of its own.
    EXPECT_FALSE(list->isWindow());

    QSignalSpy changed(list, &ComboView::current_item_changed);
    list->setCurrentRow(25);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 25);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST(CustomComboBox, FillingReportsTheRowsThatBecomeCurrent)
{
    CustomComboBox box;
    QSignalSpy changed(&box, &CustomComboBox::current_index_changed);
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
    EXPECT_EQ(indexes(), (QList<int>{0, 0}));
    EXPECT_EQ(box.text(), QStringLiteral("a"));
    // Filled by labels only: there is no value behind the rows.
    EXPECT_FALSE(box.current_data().isValid());
    box.add_items({"c"});
    EXPECT_EQ(indexes(), QList<int>{0});
    EXPECT_EQ(list_of(&box)->count(), 3);

    box.set_model(model_of({"A", "B", "C"}));
    EXPECT_EQ(indexes(), (QList<int>{-1, 0}));
    EXPECT_EQ(box.text(), QStringLiteral("A"));
    EXPECT_EQ(id_of(box.current_data()), 10);

    CustomComboBox fresh;
    QSignalSpy fresh_changed(&fresh, &CustomComboBox::current_index_changed);
    fresh.set_model(model_of({"A", "B", "C"}));
    ASSERT_EQ(fresh_changed.count(), 1);
    EXPECT_EQ(fresh_changed.at(0).at(0).toInt(), 0);

    box.set_current_index(2);
    EXPECT_EQ(indexes(), QList<int>{2});
    EXPECT_EQ(box.text(), QStringLiteral("C"));
    EXPECT_EQ(id_of(box.current_data()), 12);
    box.set_current_index(2);
    EXPECT_TRUE(indexes().isEmpty());

    box.set_model(model_of({"D", "E"}));
    EXPECT_EQ(indexes(), (QList<int>{-1, 0}));
    EXPECT_EQ(box.text(), QStringLiteral("D"));

    box.set_model(model_of({}));
    EXPECT_EQ(indexes(), QList<int>{-1});
    EXPECT_EQ(box.text(), QStringLiteral("D"));
    EXPECT_FALSE(box.current_data().isValid());

    box.set_model(model_of({"F"}));
    indexes();
    box.set_current_index(7);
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
    QSignalSpy pressed(scene.box, &QPushButton::pressed);
    QSignalSpy clicked(scene.box, &QPushButton::clicked);
    QSignalSpy changed(scene.box, &CustomComboBox::current_index_changed);

    scene.open();
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(scene.box->isDown());
    // Opened 5 px under the box: 4 empty rows between its last row and the popup.
    const QPoint box_bottom = scene.box->mapToGlobal(scene.box->rect().bottomLeft());
    EXPECT_EQ(scene.popup()->pos(), box_bottom + QPoint(0, 5));
    EXPECT_EQ(scene.popup()->width(), 200);
    velmora_test::grabAndSave(scene.popup(), QStringLiteral("custom_combo_open"));

    QListWidget* list = list_of(scene.box);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(scene.box->text(), QStringLiteral("B"));
    EXPECT_TRUE(wait_hidden(scene.popup(), 300));

    changed.clear();
    scene.open();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(wait_hidden(scene.popup(), 300));
}

TEST(CustomComboBox, APressWhileOpenClosesAndKeysOpenNothing)
{
    ComboScene scene;
    scene.box->add_items({"a", "b"});
    scene.open();
    QTest::mousePress(scene.box, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(wait_hidden(scene.popup(), 300));

    scene.box->setFocus();
    QTest::keyClick(scene.box, Qt::Key_Space);
    QTest::keyClick(scene.box, Qt::Key_Return);
    EXPECT_FALSE(scene.popup()->isVisible());
}

TEST(CustomComboBox, LongListGetsAHalfHeightCentredScrollBar)
{
    struct Case {
        int maximum_height;
        const char* line;
    };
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
        scene.open();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
        QListWidget* list = list_of(scene.box);
        EXPECT_EQ(list->height(), c.maximum_height);
        EXPECT_EQ(list->verticalScrollBar()->height(), 190);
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
    if (mark.isNull()) {
        GTEST_SKIP() << "check-mark image not in the resources";
    }
    auto mark_at = [&](int row) {
        const QImage image = list->viewport()->grab().toImage();
        const QRect rect = list->visualItemRect(list->item(row));
        return image.pixelColor(rect.topLeft() + QPoint(30, 20)) != image.pixelColor(rect.topLeft() + QPoint(5, 20));
    };
    EXPECT_TRUE(mark_at(0));
    EXPECT_FALSE(mark_at(1));
    scene.box->set_current_index(1);
    EXPECT_FALSE(mark_at(0));
    EXPECT_TRUE(mark_at(1));
}
