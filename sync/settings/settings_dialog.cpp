#include "settings/settings_dialog.h"

SettingDialogManager* SettingDialogManager::instance()
{
    static auto* manager = new SettingDialogManager;
    return manager;
}

// The settings dialog is not part of this build yet: the requests open nothing.
void SettingDialogManager::show_dialog(QWidget*) {}

void SettingDialogManager::show_system(QWidget*) {}

void SettingDialogManager::show_feedback(QWidget*) {}
