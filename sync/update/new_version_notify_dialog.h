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

    // The one way into an update: on Windows the download page opens in the browser; elsewhere
    // the progress dialog covers parent's window and runs the update, returning once it closes.
    static void apply_update(QWidget* parent, const common::UpdateInformation& update_info);

    QFrame* content_frame = nullptr;
    QLabel* title = nullptr;
    QLabel* info = nullptr;
    QPushButton* update_button = nullptr;
    QPushButton* close_button = nullptr;

private slots:
    void _update();

private:
    void _setup_ui();

    common::UpdateInformation _update_info;
};
