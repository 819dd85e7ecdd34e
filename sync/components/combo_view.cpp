#include "combo_view.h"

ComboView::ComboView(QWidget* parent)
    : QListWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
}

void ComboView::set_model(std::shared_ptr<QAbstractListModel> model)
{
    QStringList texts;
    if (model) {
        const int rows = model->rowCount();
        texts.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            texts.append(model->data(model->index(row, 0), Qt::DisplayRole).toString());
        }
    }
    clear();
    addItems(texts);
    _model = std::move(model);
}

QAbstractListModel* ComboView::model() const
{
    return _model.get();
}

// Answers by row: the rows were copied in model order, so the row names the model's entry.
QVariant ComboView::current_data(int role) const
{
    const int row = currentRow();
    if (!_model || row < 0 || row >= _model->rowCount()) {
        return {};
    }
    return _model->data(_model->index(row, 0), role);
}

QSize ComboView::minimumSizeHint() const
{
    return QSize(-1, -1);
}

// The base handler is left out on purpose: a new current row is not scrolled into view.
void ComboView::currentChanged(const QModelIndex& current, const QModelIndex&)
{
    viewport()->update();
    emit current_item_changed(current);
}
