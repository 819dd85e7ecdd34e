// Tells that a newer version exists and offers it.
#pragma once

#include "common/records.h"
#include "components/mask_dialog.h"

class QLabel;
class QPushButton;

class NewVersionNotifyDialog : public MaskDialog
{
    Q_OBJECT

public:
    NewVersionNotifyDialog(const common::UpdateInformation& update_info, QWidget* parent);

    // Starts the update to update_info over parent's window.
    static void apply_update(QWidget* parent, const common::UpdateInformation& update_info);

    QFrame* content_frame = nullptr;
    QLabel* title = nullptr;
    QLabel* info = nullptr;
    QPushButton* update_button = nullptr;
    QPushButton* close_button = nullptr;

private slots:
    void _on_update_clicked();

private:
    void _setup_ui();

    common::UpdateInformation _update_info;
};
