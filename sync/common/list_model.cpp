/*
 * Serves fixed rows to Qt views and sorts them by identifier through a proxy that reads each pair
 * back through the user role.
 */
#include "common/list_model.h"

namespace common {

ListModel::ListModel(const QList<Item>& items) : _items(items) {}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= _items.size()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return _items[row].second;
    case Qt::UserRole:
        return QVariant::fromValue(_items[row]);
    default:
        return {};
    }
}

int ListModel::rowCount(const QModelIndex&) const
{
    return int(_items.size());
}

QModelIndexList ListModel::persistentIndexList() const
{
    QModelIndexList indexes;
    indexes.reserve(_items.size());
    for (int row = 0; row < _items.size(); ++row) {
        // The pointer to the item stays valid as long as the model lives, because the const list
        // is never changed.
        indexes.append(createIndex(row, 1, &_items[row]));
    }
    return indexes;
}

bool ListSortProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (!left.isValid() || !right.isValid()) {
        return false;
    }
    const auto identifier = [this](const QModelIndex& index) {
        return sourceModel()->data(index, Qt::UserRole).value<ListModel::Item>().first;
    };
    // Numbers are compared, not names: identifier 2 comes before 10.
    return identifier(left) < identifier(right);
}

}  // namespace common
