/*
 * Builds a dialog of two tab buttons over a stack of two pages, and manages the single open
 * instance of it. A tab click goes through the button group to _menu_changed(), which uses the
 * checked button's id as the page index; the go_to methods check a button in code and then call
 * the same slot. SettingDialogManager either turns the dialog it remembers or creates one and
 * blocks in exec(). Its event filter forgets the dialog as soon as it closes or is hidden, so that
 * the next request opens a new one.
 */
#include "settings/settings_dialog.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app_log.h"
#include "components/line.h"
#include "settings/app_settings.h"
#include "settings/sync_settings.h"
#include "utils.h"

// ---- MenuRadioButton

MenuRadioButton::MenuRadioButton(const QString& text) : QRadioButton(text)
{
    setCheckable(true);
    setChecked(false);
}

void MenuRadioButton::paintEvent(QPaintEvent* a0)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // widget; Qt does not allow two active painters on one device. The bar is therefore drawn
        // first and the text comes on top.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(Qt::transparent);
            painter.setBrush(QColor(255, 191, 0, 255));
            // The bar covers the bottom 3 pixels and starts 2 pixels in: a button of 200 x 83 gets
            // a bar at x 2, y 80, 198 wide. A radius of 1.5 is half its height, so the ends are
            // fully round.
            painter.drawRoundedRect(QRectF(2, height() - 3, width() - 2, 3), 1.5, 1.5);
        }
    }
    QRadioButton::paintEvent(a0);
}

// ---- SettingsDialog

SettingsDialog::SettingsDialog(QWidget* parent, int default_page) : MaskDialog(parent)
{
    _set_style_sheet();
    _setup_ui(default_page);
}

void SettingsDialog::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(
        "SettingsDialog { background: transparent; }\n"
        "QAbstractScrollArea { border: none; background: transparent; }\n"
        ".QPushButton#close { background: transparent; background-image: url(:/images/general_page_close.svg);"
        " background-position: center; background-repeat: no-repeat; width: 48px; height: 48px; }\n"
        "MenuRadioButton { color: #CCCCCC; background: transparent; height: 83px; text-align: center;"
        " font-weight: 700; font-size: 20px; outline: none; }\n"
        "MenuRadioButton:checked { color: rgba(255, 191, 0, 1); }\n"
        "MenuRadioButton::indicator { image: none; }\n"
        "MenuRadioButton::indicator:unchecked { image: none; width: 0px; height: 0px; }\n"
        "MenuRadioButton::indicator:checked { image: none; width: 0px; }\n"
        ".DialogFrame { padding: 0px; }\n"
        "QCheckBox { max-width: 350px; }"));
}

void SettingsDialog::_setup_ui(int default_page)
{
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);

    // The close button belongs to the content panel but to no layout; showEvent() places it by
    // hand.
    close_button = new QPushButton(content);
    close_button->setObjectName(QStringLiteral("close"));
    close_button->setAccessibleName(QStringLiteral("Close"));
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    set_escape_button(close_button);
    close_button->setCursor(Qt::PointingHandCursor);
    close_button->setFixedSize(48, 48);

    content->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QGridLayout();
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    column->addLayout(tabs);

    group = new QButtonGroup(this);
    group->setExclusive(true);
    // buttonClicked is emitted for clicks, not for setChecked(). Code that selects a tab itself
    // must call _menu_changed() afterwards, or the button changes and the page does not.
    connect(group, &QButtonGroup::buttonClicked, this, &SettingsDialog::_menu_changed);
    sync_button = new MenuRadioButton(QStringLiteral("Sync Setting"));
    sync_button->setChecked(true);
    group->addButton(sync_button, PageType::SyncSettings);
    system_button = new MenuRadioButton(QStringLiteral("Personal && System"));
    group->addButton(system_button, PageType::SystemSettings);
    tabs->addWidget(sync_button, 0, 0, Qt::AlignCenter);
    tabs->addWidget(system_button, 0, 1, Qt::AlignCenter | Qt::AlignBottom);

    column->addWidget(new HorizontalLine());
    content_stack = new QStackedWidget();
    content_stack->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_stack, 1);
    // The dialog is passed so that the page can close it after Done and show toasts over it;
    // SyncSettings does not hand it to QWidget as a parent.
    sync_settings = new SyncSettings(this);
    system_settings = new AppSettings();
    // The order matters: the first page added gets index 0 and the second index 1, which must
    // match the PageType ids given to the tab buttons.
    content_stack->addWidget(sync_settings);
    content_stack->addWidget(system_settings);
    content->setMinimumWidth(940);
    content->setMinimumHeight(702);
    set_content_alignment(Qt::AlignCenter);
    _retranslate_ui();
    // The sync page needs no action, since its button is checked above and a stack shows its first
    // page by default.
    if (default_page == PageType::SystemSettings) {
        system_button->setChecked(true);
        _menu_changed();
    }
}

void SettingsDialog::showEvent(QShowEvent* e)
{
    // The close button sits in the panel's top corner on the platform's closing side.
    if (utils::is_macos()) {
        close_button->move(20, 18);
    } else {
        // Leaves a 20-pixel margin on the right: a panel 940 wide puts the 48-pixel button at x =
        // 940 - 48 - 20 = 872.
        close_button->move(content->width() - close_button->width() - 20, 18);
    }
    // The button was created before the tabs and pages, and later siblings are stacked above
    // earlier ones, so without this they could cover it.
    close_button->raise();
    MaskDialog::showEvent(e);
}

void SettingsDialog::_menu_changed()
{
    content_stack->setCurrentIndex(group->checkedId());
}

void SettingsDialog::go_to_sync()
{
    sync_button->setChecked(true);
    _menu_changed();
}

void SettingsDialog::go_to_system()
{
    system_button->setChecked(true);
    _menu_changed();
}

void SettingsDialog::go_to_feedback()
{
    // The page has to be turned first; the call below only selects an entry inside it.
    go_to_system();
    system_settings->go_to_feedback();
}

void SettingsDialog::changeEvent(QEvent* event)
{
    handle_change_event(event);
    MaskDialog::changeEvent(event);
}

void SettingsDialog::_retranslate_ui()
{
    sync_button->setText(translate("setting_sync_titel"));
    // A single "&" would be taken as a mnemonic and vanish.
    system_button->setText(translate("setting_personal_titel").replace(QStringLiteral("&"), QStringLiteral("&&")));
}

// ---- SettingDialogManager

SettingDialogManager* SettingDialogManager::_instance = nullptr;

// Created on first use and kept for the rest of the run. Use it from the GUI thread: it filters
// the dialog's events, and Qt requires a filter to live in the same thread as the object it
// watches.
SettingDialogManager* SettingDialogManager::instance()
{
    if (!_instance) {
        _instance = new SettingDialogManager();
    }
    return _instance;
}

void SettingDialogManager::show_dialog(QWidget* parent)
{
    _show(parent, SettingsDialog::PageType::SyncSettings, false);
}

void SettingDialogManager::show_system(QWidget* parent)
{
    _show(parent, SettingsDialog::PageType::SystemSettings, false);
}

void SettingDialogManager::show_feedback(QWidget* parent)
{
    _show(parent, SettingsDialog::PageType::SystemSettings, true);
}

void SettingDialogManager::_show(QWidget* parent, int page, bool feedback)
{
    // feedback outranks page, because the Feedback entry is part of the system page and
    // go_to_feedback() turns to that page itself.
    const auto turn = [page, feedback](SettingsDialog* dialog) {
        if (feedback) {
            dialog->go_to_feedback();
        } else if (page == SettingsDialog::PageType::SystemSettings) {
            dialog->go_to_system();
        } else {
            dialog->go_to_sync();
        }
    };
    // This happens while the call that opened the dialog is still inside exec(), whose event loop
    // delivers the new request. parent is not used here, so it may be null.
    if (_dialog) {
        turn(_dialog);
        return;
    }
    if (!parent) {
        // The overlay needs a window to cover.
        app_log::error("settings dialog needs a parent window");
        return;
    }
    auto* dialog = new SettingsDialog(parent);
    // Remembered before exec(), which does not return until the dialog ends. Set afterwards, a
    // second request in the meantime would find no dialog and open another.
    _dialog = dialog;
    dialog->installEventFilter(this);
    if (page != SettingsDialog::PageType::SyncSettings || feedback) {
        turn(dialog);
    }
    dialog->exec();
    // However it ended (close, Done, Escape), this dialog is over; a newer one is left alone.
    if (_dialog == dialog) {
        _dialog = nullptr;
    }
}

bool SettingDialogManager::eventFilter(QObject* a0, QEvent* a1)
{
    // A dialog deleted while shown hides from ~QDialog, a SettingsDialog no more: the pointer to
    // it is not followed then (it clears itself once the dialog is gone).
    if (!qobject_cast<SettingsDialog*>(a0))
        return QObject::eventFilter(a0, a1);
    // A dialog ended by accept or reject sends no Close event; it is hidden on purpose.
    const bool ended = a1->type() == QEvent::Close || (a1->type() == QEvent::Hide && _dialog && _dialog->isHidden());
    // A window that is minimised gets a Hide event too, but isHidden() stays false then and the
    // pointer is kept. The first test ignores events from an earlier dialog that still has this
    // filter installed.
    if (a0 == _dialog && ended) {
        _dialog = nullptr;
    }
    // The base returns false, so the event still reaches the dialog; the filter only observes.
    return QObject::eventFilter(a0, a1);
}
