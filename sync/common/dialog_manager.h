// Which modal dialogs are open now; the menu bar keeps its commands still while any is.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QDialog;

class DialogManager {
public:
    static DialogManager& instance();

    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;

    // One entry per dialog: registering a dialog again (a second show) adds none, and two
    // dialogs under one key keep an entry each. A caller without a dialog object (a native
    // file dialog) passes none and gets one entry for the key. ("register" is a C++ keyword.)
    void register_dialog(const QString& key, QDialog* dialog);
    // Removes that dialog's entry only; without a dialog, every entry under key.
    void unregister(const QString& key, QDialog* dialog = nullptr);
    // True while at least one registered dialog is still registered and alive; a dialog
    // destroyed without unregistering counts no more.
    bool has_dialog_show() const;

private:
    DialogManager() = default;

    struct Entry {
        QString key;
        QPointer<QDialog> dialog;
        bool has_dialog = false;  // an entry whose dialog was destroyed is gone
        bool alive() const { return !has_dialog || !dialog.isNull(); }
    };

    static DialogManager* _instance;
    QList<Entry> _dialogs;
};
