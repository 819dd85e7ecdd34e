// The language panel of the personal and system page: three rows, a check mark on the pending
// choice, and Confirm, which switches the running program and stores the choice.
#pragma once

#include <QFrame>
#include <QStyledItemDelegate>

#include "common/i18n_extensions.h"

class QListWidget;
class QPushButton;

// Paints a 20 x 20 check mark at the right end of its list's current row.
class LanguageItemStyleDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit LanguageItemStyleDelegate(QListWidget* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class LanguageSetting : public QFrame, public I18nMixin
{
    Q_OBJECT

public:
    LanguageSetting();

    QListWidget* languages_widget;
    QPushButton* confirm_button;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;

private slots:
    void _on_confirm();

private:
    void _setup_ui();
    void _set_style_sheet();
    // The stored language's row; no row for a number outside the list.
    void _show_stored_language();
};
