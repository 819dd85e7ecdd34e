// Usage analytics and crash events for the maker's service. Each analytics event is one request
// to the analytics endpoint, handed over and forgotten: no reply is read. So far the crash events
// are only counted.
#pragma once

#include <QObject>
#include <QVariant>
#include <QString>
#include <QStringList>

#include <atomic>

#include "common/sync_sdk_wrapper.h"

class QNetworkAccessManager;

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

    // One "export_timeline" event per export with its success flag; GUI thread only (export jobs
    // hand their calls over with a queued call).
    void export_aaf(bool succeed);
    void export_xml(bool succeed);
    void export_fcpxml(bool succeed);
    void export_davinci(bool succeed);

    // One event for a click on the promotion banner; url is the page it opens, not sent.
    void click_banner(const QString& language_name, const QString& url);
    // One event naming the sync mode the user confirmed: "TimeCode", "TimeCodeAndDateTime",
    // "TimeCodeAndUserBits" or "TimeCodeAndSoundRoll".
    void user_bits(int sync_type);
    // Sends one event by GET and returns at once. value: an integer, a flag or a text.
    void track_event(const QString& category, const QString& action, const QString& name, const QVariant& value);
    // The tracking query of one event, without the leading "?".
    QString _make_query(const QString& category, const QString& action, const QString& name,
                        const QVariant& value) const;

private slots:
    void _on_import_finished(const QStringList& paths);
    void _on_sync_succeed(const SyncInfoPtr& sync_info);

private:
    DataCollector() = default;
    QNetworkAccessManager* network_manager();

    QNetworkAccessManager* _network_manager = nullptr;  // made on first use, on the GUI thread

    std::atomic<int> _captured_exceptions{0};
};
