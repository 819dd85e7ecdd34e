// The program's drop-down choosers: a plain combo box whose list opens 5 px off, the custom
// combo box filled from list models, its check-mark delegate, and the metadata combo box of
// radio rows chosen by id. The drop-down list and popup classes stay private to this module.
#pragma once

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QList>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>
#include <utility>

class ComboPopup;
class ComboView;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;

// A standard combo box with the `style` selector whose drop-down opens 5 px away from the box.
class ComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboBox(const std::optional<QString>& style = std::nullopt);

    void showPopup() override;
};

// A button showing the chosen row's text and a drop-down arrow; a press opens the animated
// popup with the option list.
class CustomComboBox : public QPushButton
{
    Q_OBJECT

public:
    explicit CustomComboBox(QWidget* parent = nullptr);

    int current_index() const;
    void set_current_index(int index);
    void set_popup_offset(int offset);
    void add_items(const QStringList& labels);
    QAbstractListModel* model() const;
    // Fills the list from the model's display texts and makes row 0 current. The box shares
    // the model, so one made just for this call stays alive.
    void set_model(std::shared_ptr<QAbstractListModel> model);
    // The model's data for the current row; invalid without a model or a current row.
    QVariant current_data(int role = Qt::UserRole) const;
    void set_item_delegate(QStyledItemDelegate* delegate);
    void set_popup_maximum_height(int height);
    ComboPopup* popup() const;

signals:
    void current_index_changed(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void _on_selection_changed();
    void _item_clicked();

private:
    void _set_style_sheet();

    ComboPopup* _popup;
    QFrame* _list_frame;
    QHBoxLayout* _list_frame_layout;
    ComboView* _list;
};

// Paints a check mark in front of the row that is its parent box's current row.
class ComboStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ComboStyledItemDelegate(CustomComboBox* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A chooser over a short fixed list of (id, text) options shown as radio rows in the popup.
class MetadataComboBox : public QPushButton
{
    Q_OBJECT

public:
    using Items = QList<std::pair<int, QString>>;

    explicit MetadataComboBox(const Items& items, QWidget* parent = nullptr);

    // New texts for the rows whose ids are listed; unknown ids are skipped.
    void set_items(const Items& items);
    // The checked row's id, -1 when there is none.
    int check_id() const;
    // Checks the row of that id; an id no row has changes nothing.
    void set_check_id(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void _selection_changed();

private:
    void _set_style_sheet();
    void _show_checked_text();

    ComboPopup* _popup;
    QFrame* _list_frame;
    QVBoxLayout* _list_frame_layout;
    QButtonGroup _group;
};
