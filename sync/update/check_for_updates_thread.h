// One update check on a thread of its own; its result is read once `finished` has come.
#pragma once

#include <QThread>
#include <QVariantMap>

#include <optional>
#include <utility>

class CheckForUpdatesThread : public QThread
{
    Q_OBJECT

public:
    // (an update exists, what the service told about it)
    using Result = std::pair<bool, std::optional<QVariantMap>>;

    using QThread::QThread;

    Result res{false, std::nullopt};

protected:
    void run() override;
};
