/*
 * Serves a fixed list of frame rates to Qt views as a flat, read-only model, and builds the list
 * used for choosing an offset's rate.
 */
#include "export/frame_rate_models.h"

FrameRateListModel::FrameRateListModel(const QList<FrameRateOption>& frame_rates, QObject* parent)
    : QAbstractListModel(parent), _frame_rates(frame_rates)
{
}

QVariant FrameRateListModel::data(const QModelIndex& index, int role) const
{
    // The column is not looked at, so the column 1 indexes made below answer like those of column
    // 0. An invalid index has row -1 and gets an empty value.
    const int row = index.row();
    if (row < 0 || row >= _frame_rates.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return _frame_rates[row].label;
    }
    if (role == Qt::UserRole) {
        return QVariant::fromValue(_frame_rates[row]);
    }
    return {};
}

int FrameRateListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : static_cast<int>(_frame_rates.size());
}

QModelIndexList FrameRateListModel::persistentIndexList() const
{
    QModelIndexList indexes;
    for (int row = 0; row < _frame_rates.size(); ++row) {
        // The pointer leads into the model's own list, which is set only at construction, so it
        // must not be used after the model is gone.
        indexes.append(createIndex(row, 1, const_cast<FrameRateOption*>(&_frame_rates[row])));
    }
    return indexes;
}

std::shared_ptr<FrameRateListModel> offset_frame_rates_model()
{
    // A rate alone does not identify a row: 29.97 and 59.94 each occur twice and differ in the
    // drop-frame flag.
    return std::make_shared<FrameRateListModel>(QList<FrameRateOption>{
        {QStringLiteral("framerate not set"), 0, false},
        {QStringLiteral("23.98 FPS"), 23.98, false},
        {QStringLiteral("24 FPS"), 24, false},
        {QStringLiteral("25 FPS"), 25, false},
        {QStringLiteral("29.97 FPS"), 29.97, false},
        {QStringLiteral("29.97 FPS DF"), 29.97, true},
        {QStringLiteral("30 FPS"), 30, false},
        {QStringLiteral("50 FPS"), 50, false},
        {QStringLiteral("59.94 FPS"), 59.94, false},
        {QStringLiteral("59.94 FPS DF"), 59.94, true},
        {QStringLiteral("60.00 FPS"), 60, false},
    });
}
