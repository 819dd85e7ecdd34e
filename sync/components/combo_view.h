// The option list inside a custom combo box's drop-down: rows copied from a list model, whose
// value for the current row it reads back. Used by CustomComboBox only.
#pragma once

#include <QAbstractListModel>
#include <QListWidget>

#include <memory>

class ComboView : public QListWidget
{
    Q_OBJECT

public:
    explicit ComboView(QWidget* parent = nullptr);

    // Copies the model's display texts into rows (no row becomes current) and shares the model.
    void set_model(std::shared_ptr<QAbstractListModel> model);
    // The model last given to set_model; null before. Stands in for the list widget's model().
    QAbstractListModel* model() const;
    // The stored model's data for the current row; invalid without a current row or a model.
    QVariant current_data(int role = Qt::UserRole) const;

    QSize minimumSizeHint() const override;

signals:
    void current_item_changed(const QModelIndex& index);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    std::shared_ptr<QAbstractListModel> _model;
};
