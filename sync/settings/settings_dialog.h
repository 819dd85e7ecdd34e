// The modal settings dialog with its two tabs ("Sync Setting", "Personal & System") and the one
// process-wide entry point that opens it or turns the open one to a tab.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRadioButton>

#include "common/i18n_extensions.h"
#include "components/mask_dialog.h"

class AppSettings;
class QButtonGroup;
class QPushButton;
class QStackedWidget;
class SyncSettings;

// A tab button: a radio button without indicator whose checked state shows as an amber bar.
class MenuRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit MenuRadioButton(const QString& text);

protected:
    void paintEvent(QPaintEvent* a0) override;
};

class SettingsDialog : public MaskDialog, public I18nMixin
{
    Q_OBJECT

public:
    // Tab id, tab button id and page index are the same number.
    struct PageType {
        static constexpr int SyncSettings = 0;
        static constexpr int SystemSettings = 1;
    };

    explicit SettingsDialog(QWidget* parent, int default_page = PageType::SyncSettings);

    void go_to_sync();
    void go_to_system();
    void go_to_feedback();

    QPushButton* close_button;
    QButtonGroup* group;
    MenuRadioButton* sync_button;
    MenuRadioButton* system_button;
    QStackedWidget* content_stack;
    SyncSettings* sync_settings;
    AppSettings* system_settings;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;

private slots:
    void _menu_changed();

private:
    void _setup_ui(int default_page);
    void _set_style_sheet();
};

class SettingDialogManager : public QObject
{
    Q_OBJECT

public:
    static SettingDialogManager* instance();

    // Each opens the dialog over parent's window and returns when it has closed; with the
    // dialog already open they only turn it to their tab and return at once.
    void show_dialog(QWidget* parent);
    void show_system(QWidget* parent);
    void show_feedback(QWidget* parent);

    // The open dialog, none while none is open.
    SettingsDialog* dialog() const { return _dialog; }

    bool eventFilter(QObject* a0, QEvent* a1) override;

private:
    SettingDialogManager() = default;
    // page: PageType of a new dialog; feedback also selects the Feedback entry.
    void _show(QWidget* parent, int page, bool feedback);

    static SettingDialogManager* _instance;
    // accept() or reject() ends the dialog without a close event: the pointer clears itself when the dialog
    // is destroyed, and _show forgets it when exec() returns.
    QPointer<SettingsDialog> _dialog;
};
