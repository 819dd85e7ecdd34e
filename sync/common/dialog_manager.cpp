/*
 * Keeps a list of open dialogs, following each dialog object through a QPointer that turns null
 * when it is destroyed; registering and unregistering both sweep out such entries.
 */
#include "common/dialog_manager.h"

#include <QDialog>
#include <algorithm>

DialogManager* DialogManager::_instance = nullptr;

DialogManager& DialogManager::instance()
{
    if (!_instance) {
        _instance = new DialogManager();
    }
    return *_instance;
}

void DialogManager::register_dialog(const QString& key, QDialog* dialog)
{
    // Sweeping first matters: a destroyed dialog's pointer equals null, so its entry could pass
    // for a registration without a dialog under the same key.
    _dialogs.removeIf([](const Entry& entry) { return !entry.alive(); });
    const bool known = std::any_of(_dialogs.cbegin(), _dialogs.cend(), [&](const Entry& entry) {
        return entry.key == key && entry.dialog == dialog;
    });
    if (!known) {
        _dialogs.append({key, dialog, dialog != nullptr});
    }
}

void DialogManager::unregister(const QString& key, QDialog* dialog)
{
    _dialogs.removeIf([&](const Entry& entry) {
        return !entry.alive() || (entry.key == key && (!dialog || entry.dialog == dialog));
    });
}

bool DialogManager::has_dialog_show() const
{
    return std::any_of(_dialogs.cbegin(), _dialogs.cend(),
                       [](const Entry& entry) { return entry.alive(); });
}
