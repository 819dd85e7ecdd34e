// One update check on a thread of its own; its result is read once `finished` has come.
#pragma once

#include <QThread>

#include "update/updater.h"

class CheckForUpdatesThread : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;

    // Written by run() before `finished`; read on the GUI thread only after it.
    Updater::CheckResult res{false, std::nullopt};

protected:
    void run() override;
};
