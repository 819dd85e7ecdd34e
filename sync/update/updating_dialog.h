// The overlay that runs one in-app update: a thin bar and a percentage while the worker runs,
// then Reopen after success, or the failure with Close and Retry.
#pragma once

#include "common/i18n_extensions.h"
#include "common/records.h"
#include "components/mask_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class UpdateThread;

class UpdatingDialog : public MaskDialog, public I18nMixin
{
    Q_OBJECT

public:
    UpdatingDialog(const common::UpdateInformation& update_info, QWidget* parent);
    ~UpdatingDialog() override;

    // Starts one attempt on a new worker.
    void _update();
    void set_progress(double p);
    void complete();
    void _restart();

    // While the worker runs nothing ends the dialog, Escape included.
    void reject() override;

    QProgressBar* _progress = nullptr;
    QLabel* _progress_label = nullptr;
    QFrame* bottom_frame = nullptr;
    QPushButton* _restart_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* retry_button = nullptr;
    UpdateThread* thread = nullptr;

public slots:
    void _on_progress_changed(int progress, const QString& message);
    void _completed(bool succeed, const QString& message);
    void _cancel();
    void _retry();

private:
    void _setup_ui();
    void _set_style_sheet();
    void _set_error_look(bool error);
    // Lets a worker outlive the dialog: it deletes itself once it has finished.
    void _release_thread();

    common::UpdateInformation _update_info;
};
