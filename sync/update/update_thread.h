// One in-app update attempt (download, verification, install) on a thread of its own; progress
// and result reach the GUI thread through queued signals, all progress before the result.
#pragma once

#include <QString>
#include <QThread>

#include "common/records.h"

class Updater;

class UpdateThread : public QThread
{
    Q_OBJECT

public:
    UpdateThread(const common::UpdateInformation& update_info, Updater* updater);

    void _download_progress_callback(int progress, const QString& message);

signals:
    void progress_changed(int progress, const QString& message);
    void completed(bool success, const QString& message);

protected:
    void run() override;

private:
    common::UpdateInformation _update_info;
    QString _downlaod_uri;  // as it was when the attempt was made, for the log
    Updater* _updater;
};
