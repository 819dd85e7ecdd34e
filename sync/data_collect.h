// Usage analytics and crash events for the maker's Matomo endpoint. Each report is one request
// handed over and forgotten: no reply is read. Nothing is sent unless the user has switched
// the user-experience plan on (stored in privacy_settings.json, off by default).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <utility>

#include "common/sync_sdk_wrapper.h"

class QNetworkAccessManager;

// The name of a sync type as the events send it; throws std::out_of_range for any other value.
QString formatted_sync_type(int sync_type);

class DataCollector : public QObject
{
    Q_OBJECT

public:
    static DataCollector* instance();

    // Whether reports may leave the program: the stored user-experience plan.
    static bool plan_enabled();

    // One crash event: the error's type name, its text and its traceback (outermost entry first).
    void capture_exception(const QString& exc_type, const QString& exc_value, const QString& exc_traceback);
    // Errors handed to capture_exception since start-up, sent or not.
    int captured_exceptions() const { return _captured_exceptions; }

    // Binds the import and sync events to the bridge's signals; call it once.
    void bind_events();

    void on_import_finished(const QStringList& files);
    void on_sync_succeed();
    // One "export_timeline" event per export with its success flag; GUI thread only (export jobs
    // hand their calls over with a queued call).
    void export_aaf(bool succeed);
    void export_xml(bool succeed);
    void export_fcpxml(bool succeed);
    void export_davinci(bool succeed);
    void user_bits(int sync_type);
    // One event for a click on the promotion banner; url is the page it opens, not sent.
    void click_banner(const QString& language_name, const QString& url);
    // The form's fields are not sent: only that feedback went out.
    void feedback(const QString& email, const QString& subject, const QString& content, const QStringList& file_urls);

    // Sends one event by GET and returns at once. value: an integer, a flag or a text.
    void track_event(const QString& category, const QString& action, const QString& name, const QVariant& value);
    // Sends one event per (name, value), in order, in one bulk POST.
    void track_events(const QString& category, const QString& action, const QList<std::pair<QString, int>>& values);
    // The bulk body: {"requests": ["?<query>", ...]} on one line.
    QByteArray _bulk_body(const QString& category, const QString& action,
                          const QList<std::pair<QString, int>>& values) const;
    // The tracking query of one event, without the leading "?".
    QString _make_query(const QString& category, const QString& action, const QString& name,
                        const QVariant& value) const;
    QString _make_crash_query(const QString& message, const QString& stack_trace, const QString& type,
                              const QString& filename, int line) const;
    QString _screen_resolution() const;

private:
    DataCollector() = default;
    QNetworkAccessManager* network_manager();
    void _send_get(const QString& query);

    QNetworkAccessManager* _network_manager = nullptr;  // made on first use, on the GUI thread
    std::atomic<int> _captured_exceptions{0};
};
