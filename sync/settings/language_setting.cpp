/*
 * Shows a list of languages with a tick on the current row, and stores the choice when the button
 * is clicked. The row number itself is the stored language number: _on_confirm() passes it to
 * LanguageManager, and _show_stored_language() turns the configured number back into a row, so the
 * order of the items must not change. Picking a row only moves the tick; showing the page again
 * returns to the stored language and drops an unconfirmed choice.
 */
#include "settings/language_setting.h"

#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_log.h"
#include "common/configuration_manager.h"
#include "common/language_manager.h"
#include "components/info_bar.h"

LanguageItemStyleDelegate::LanguageItemStyleDelegate(QListWidget* parent) : QStyledItemDelegate(parent) {}

void LanguageItemStyleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The unchecked cast relies on the constructor, which accepts only a QListWidget as parent.
    const auto* list = static_cast<const QListWidget*>(parent());
    // The tick follows the current row, not the selection; with no current row this is -1 and
    // matches no item.
    if (list->currentRow() != index.row()) {
        return;
    }
    static const QPixmap mark(QStringLiteral(":/images/general_list_select_n.png"));
    // right() is the last pixel inside the rectangle: an item at x = 0, 300 wide and 56 high, gets
    // its tick at x = 279 and y = 18. Dividing by 2.0 keeps the half pixel of odd heights.
    const QRectF target(option.rect.right() - 20, option.rect.top() + (option.rect.height() - 20) / 2.0, 20, 20);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, mark, QRectF(mark.rect()));
    painter->restore();
}

LanguageSetting::LanguageSetting() : QFrame(nullptr)
{
    _setup_ui();
    _set_style_sheet();
}

void LanguageSetting::_setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 90, 40, 40);
    layout->setSpacing(0);
    languages_widget = new QListWidget();
    languages_widget->setContentsMargins(0, 0, 0, 0);
    // A view does not own its delegate, so the list is made its parent to delete it; paint() needs
    // that parent too.
    languages_widget->setItemDelegate(new LanguageItemStyleDelegate(languages_widget));
    languages_widget->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows 1 and 2 read in their own language whatever the interface language is.
    languages_widget->addItems({QStringLiteral("Auto"), QStringLiteral("English"), QStringLiteral("简体中文")});
    languages_widget->setAccessibleName(QStringLiteral("Language"));
    layout->addWidget(languages_widget, 1);
    // Must follow addItems(), because the stored number is checked against the item count.
    _show_stored_language();
    confirm_button = new QPushButton();
    confirm_button->setProperty("style", QStringLiteral("primary"));
    connect(confirm_button, &QPushButton::clicked, this, &LanguageSetting::_on_confirm);
    layout->addWidget(confirm_button, 0, Qt::AlignCenter);
    // Comes last, as it writes to item 0 and to the confirm button.
    _retranslate_ui();
}

void LanguageSetting::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(
        "QListWidget { background: transparent; border: none; outline: none; font-weight: 500; font-size: 14px; }\n"
        "QListWidget::item { background: transparent; border-bottom: 1px; border-color: rgba(64, 64, 64, 1);"
        " border-style: solid; font-weight: 500; font-size: 14px; line-height: 18px; height: 56px;"
        " padding: 0px; margin: 0px; color: rgba(204, 204, 204, 1); }"));
}

void LanguageSetting::_show_stored_language()
{
    const int stored = ConfigurationManager::instance().app_settings.language();
    // setCurrentRow(-1) would keep the old row: a stored number outside the list clears it.
    if (stored >= 0 && stored < languages_widget->count()) {
        languages_widget->setCurrentRow(stored);
    } else {
        // Reached for a stored 3, for example, as the three rows end at 2. The invalid index makes
        // the current row -1, which removes the tick.
        languages_widget->setCurrentIndex(QModelIndex());
        languages_widget->clearSelection();
    }
    // The tick depends on the current row and not on item data, so a repaint of the whole list is
    // requested.
    languages_widget->viewport()->update();
}

void LanguageSetting::showEvent(QShowEvent* event)
{
    _show_stored_language();
    QFrame::showEvent(event);
}

void LanguageSetting::_on_confirm()
{
    const int row = languages_widget->currentRow();
    LanguageManager& languages = LanguageManager::instance();
    // The result is kept so that the log line is written either way, while the message appears
    // only on failure.
    const bool stored = languages.set_language(row);
    app_log::info("change language to {}", languages.get_language_name(row).toStdString());
    if (!stored) {
        ToastManager::instance()->show(translate("setting_save_failed"), 3000, window());
    }
}

void LanguageSetting::changeEvent(QEvent* event)
{
    handle_change_event(event);
    QFrame::changeEvent(event);
}

void LanguageSetting::_retranslate_ui()
{
    languages_widget->item(0)->setText(translate("setting_language_auto"));
    confirm_button->setText(translate("sync_ubit_confirm"));
}
