/*
 * Checks the model that serves a list of id and text pairs, and the proxy that orders those pairs
 * by id. The model keeps the order it was given and answers from the row number alone; ordering is
 * left to the proxy, which compares two source indexes.
 */
#include <gtest/gtest.h>

#include <QStandardItemModel>

#include "common/list_model.h"

using common::ListModel;
using common::ListSortProxyModel;

TEST(ListModel, AnswersByRowOnly)
{
    ListModel model({{2, QStringLiteral("B")}, {0, QStringLiteral("A")}});
    EXPECT_EQ(model.rowCount(), 2);
    const QModelIndex first = model.index(0);
    EXPECT_EQ(model.data(first, Qt::DisplayRole).toString(), "B");
    EXPECT_EQ(model.data(first, Qt::UserRole).value<ListModel::Item>(), ListModel::Item(2, "B"));
    EXPECT_FALSE(model.data(first, Qt::DecorationRole).isValid());

    // One index per row, each in column 1, while index(0) above is in column 0: data has to ignore
    // the column for both to work.
    const QModelIndexList indexes = model.persistentIndexList();
    ASSERT_EQ(indexes.size(), 2);
    EXPECT_EQ(indexes[0].row(), 0);
    EXPECT_EQ(indexes[1].row(), 1);
    EXPECT_EQ(indexes[0].column(), 1);
    EXPECT_EQ(indexes[1].column(), 1);
    EXPECT_EQ(model.data(indexes[1]).toString(), "A");

    // An index of another model (the combo box's own list) answers for the same row.
    QStandardItemModel other(3, 1);
    EXPECT_EQ(model.data(other.index(1, 0)).toString(), "A");
    // Rows outside the list, an invalid index among them, are empty.
    EXPECT_FALSE(model.data(QModelIndex()).isValid());
    // Row 2 exists in the other model, which has three rows, but not in this list of two, so the
    // model checks its own length.
    EXPECT_FALSE(model.data(other.index(2, 0), Qt::UserRole).isValid());
}

TEST(ListModel, EmptyListHasNoRows)
{
    ListModel model({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.persistentIndexList().isEmpty());
}

TEST(ListSortProxyModel, OrdersByIdentifier)
{
    // By text the order would be auto, five, three, two, so the expected order can come only from
    // the ids.
    ListModel model({{5, "five"}, {2, "two"}, {3, "three"}, {0, "auto"}});
    ListSortProxyModel proxy;
    proxy.setSourceModel(&model);
    const auto less = [&](int left_row, int right_row) {
        return proxy.lessThan(model.index(left_row), model.index(right_row));
    };
    EXPECT_TRUE(less(1, 0));   // 2 < 5
    EXPECT_FALSE(less(0, 1));  // 5 < 2
    // An item is not less than itself; sorting needs such a strict order.
    EXPECT_FALSE(less(2, 2));  // 3 < 3
    EXPECT_FALSE(proxy.lessThan(QModelIndex(), model.index(0)));
    EXPECT_FALSE(proxy.lessThan(model.index(0), QModelIndex()));

    proxy.sort(0);
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        names << proxy.index(row, 0).data().toString();
    }
    EXPECT_EQ(names, QStringList({"auto", "two", "three", "five"}));
}
