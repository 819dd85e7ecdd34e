// Usage analytics and crash events for the maker's service. So far nothing is sent: the crash
// events are only counted, and the analytics bindings are in place for their events.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

#include "common/sync_sdk_wrapper.h"

class DataCollector : public QObject
{
    Q_OBJECT

public:
    static DataCollector* instance();

    // One crash event: the error's type name, its text and its call trace.
    void capture_exception(const QString& exc_type, const QString& exc_value, const QString& exc_traceback);
    // Crash events made since start-up.
    int captured_exceptions() const { return _captured_exceptions; }

    // Binds the import and sync analytics events to the bridge's signals.
    void bind_events();

private slots:
    void _on_import_finished(const QStringList& paths);
    void _on_sync_succeed(const SyncInfoPtr& sync_info);

private:
    DataCollector() = default;

    std::atomic<int> _captured_exceptions{0};
};
