// The "Personal & System" page of the settings dialog: a menu (Language, Feedback, About) over a
// stack of panels, and a background version check at each show that marks a newer release.
#pragma once

#include <QFrame>
#include <QPointer>

#include "common/i18n_extensions.h"
#include "settings/about_setting.h"
#include "settings/feedback.h"
#include "settings/language_setting.h"

class CheckForUpdatesThread;
class QListWidget;

class AppSettings : public QFrame, public I18nMixin
{
    Q_OBJECT

public:
    AppSettings();
    // A check still running outlives the page: it ends on its own and is released then.
    ~AppSettings() override;

    // Selects the Feedback entry, which shows the feedback form.
    void go_to_feedback();

    QListWidget* left_tab_container;
    AboutSetting* _about_setting;
    CheckForUpdatesThread* _check_for_updates_thread;
    bool _closed = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;

private slots:
    void _on_check_for_updates();

private:
    void _setup_ui();
    void _set_style_sheet();
};
