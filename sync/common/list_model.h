// The model behind the program's simple choice lists: fixed (identifier, name) rows.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPair>
#include <QSortFilterProxyModel>
#include <QString>

namespace common {

class ListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // One row: identifier and display name. The user role hands the whole pair out.
    using Item = QPair<int, QString>;

    explicit ListModel(const QList<Item>& items);

    // Reads only the row of index, so the index of a list that mirrors this one serves too.
    // A row outside the list gives an empty value.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // One index per item, in column 1, each carrying its item.
    QModelIndexList persistentIndexList() const;

private:
    const QList<Item> _items;
};

// Orders a ListModel by identifier.
class ListSortProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

}  // namespace common
