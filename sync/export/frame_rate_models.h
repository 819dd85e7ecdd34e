// Frame-rate choices of the option boxes: rows of (label, frames per second, drop-frame).
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

struct FrameRateOption {
    QString label;
    double fps = 0;
    bool df = false;
};
Q_DECLARE_METATYPE(FrameRateOption)

class FrameRateListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit FrameRateListModel(const QList<FrameRateOption>& frame_rates = {}, QObject* parent = nullptr);

    // Display role: the label as is; user role: the whole row. Reads only the index's row.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // One index per row, in column 1, each carrying its row.
    QModelIndexList persistentIndexList() const;
    const QList<FrameRateOption>& frame_rates() const { return _frame_rates; }

private:
    QList<FrameRateOption> _frame_rates;
};

// The Set Offset dialog's rates: "framerate not set" (0) and the ten project rates.
std::shared_ptr<FrameRateListModel> offset_frame_rates_model();
