// Opens the settings dialog on one of its pages and holds at most one such dialog.
#pragma once

#include <QObject>

class QWidget;

class SettingDialogManager : public QObject
{
    Q_OBJECT

public:
    static SettingDialogManager* instance();

    // The sync page.
    void show_dialog(QWidget* parent);
    // The Personal & System page.
    void show_system(QWidget* parent);
    // The Personal & System page at its feedback entry.
    void show_feedback(QWidget* parent);
};
