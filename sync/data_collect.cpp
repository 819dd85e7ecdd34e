/*
 * Turns user actions and caught errors into tracking queries and sends them without waiting for an
 * answer. The event methods fix the category, action and name and pass through track_event, which
 * checks the user's consent, builds the query and sends it by GET; track_events packs several
 * queries into one POST instead. Crash events take a path of their own but share the leading
 * parameters, the consent check and the GET. All requests go through one network manager, created
 * at the first request and destroyed together with the application object.
 */
#include "data_collect.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QUrl>

#include <stdexcept>

#include "common/configuration_manager.h"
#include "config.h"
#include "crash_trace.h"
#include "update/service_addresses.h"
#include "utils.h"

namespace {

using Pairs = QList<std::pair<const char*, QString>>;

// Joins the pairs in list order as key=text. Only the texts are percent-encoded, so that a "&" or
// "=" inside one cannot split the query: "a b&c" becomes "a%20b%26c". Keys go in as they are and
// must need no encoding.
QString encoded_query(const Pairs& pairs)
{
    QStringList query;
    for (const auto& [key, text] : pairs)
        query << QString::fromLatin1(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(text));
    return query.join(QLatin1Char('&'));
}

// The first nine parameters, shared by events and crash events.
Pairs common_head()
{
    // The shortest text that reads back to the same double, always with a decimal point.
    QString now = QString::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', QLocale::FloatingPointShortest);
    // 1500 ms gives "1.5" and needs nothing more, while 2000 ms gives "2" and becomes "2.0".
    if (!now.contains(QLatin1Char('.')))
        now += QStringLiteral(".0");
    return {
        {"idsite", QString::fromUtf8(config::ENV) == QLatin1String("prod") ? QStringLiteral("7") : QStringLiteral("8")},
        {"rec", QStringLiteral("1")},
        {"ca", QStringLiteral("1")},
        {"apiv", QStringLiteral("1")},
        {"rand", now},
        {"_id", QString()},
        {"uid", QString()},
    };
}

}  // namespace

// Throws std::out_of_range for a number outside 0 to 3, so callers must be ready for that or pass
// a known mode.
QString formatted_sync_type(int sync_type)
{
    switch (sync_type) {
    case 0:
        return QStringLiteral("TimeCode");
    case 1:
        return QStringLiteral("TimeCodeAndDateTime");
    case 2:
        return QStringLiteral("TimeCodeAndUserBits");
    case 3:
        return QStringLiteral("TimeCodeAndSoundRoll");
    default:
        throw std::out_of_range("no sync type " + std::to_string(sync_type));
    }
}

DataCollector* DataCollector::instance()
{
    static DataCollector* collector = new DataCollector;  // lives as long as the process
    return collector;
}

bool DataCollector::plan_enabled()
{
    // Asked again for each event instead of being remembered here.
    return ConfigurationManager::instance().privacy_settings.user_experience_plan();
}

// Call it once: a second call would connect the signals again, and each import or sync would then
// be reported twice.
void DataCollector::bind_events()
{
    connect(sdk(), &SyncSdkWrapper::import_finished, this, &DataCollector::on_import_finished);
    connect(sdk(), &SyncSdkWrapper::sync_succeed, this, [this] { on_sync_succeed(); });
}

void DataCollector::on_import_finished(const QStringList&)
{
    // One event per finished import, whatever the number of files; the value 1 counts the import.
    track_event(QStringLiteral("import_files"), QStringLiteral("import"), QStringLiteral("import-finished"), 1);
}

void DataCollector::on_sync_succeed()
{
    track_event(QStringLiteral("sync"), QStringLiteral("sync"), QStringLiteral("sync-succeed"), 1);
}

// Failed exports are reported too: the flag travels as a bool, which _make_query writes as "True"
// or "False". The other export methods differ only in the event name, which tells the format.
void DataCollector::export_aaf(bool succeed)
{
    track_event(QStringLiteral("export_timeline"), QStringLiteral("export"), QStringLiteral("AAF"), succeed);
}

void DataCollector::export_xml(bool succeed)
{
    track_event(QStringLiteral("export_timeline"), QStringLiteral("export"), QStringLiteral("XML"), succeed);
}

void DataCollector::export_fcpxml(bool succeed)
{
    track_event(QStringLiteral("export_timeline"), QStringLiteral("export"), QStringLiteral("FCPXML"), succeed);
}

void DataCollector::export_davinci(bool succeed)
{
    track_event(QStringLiteral("export_timeline"), QStringLiteral("export"), QStringLiteral("Davinci"), succeed);
}

void DataCollector::user_bits(int sync_type)
{
    const QString name = formatted_sync_type(sync_type);  // an unknown type fails before sending
    track_event(QStringLiteral("user_bits"), QStringLiteral("sync_type"), QStringLiteral("user_bits"), name);
}

void DataCollector::click_banner(const QString& language_name, const QString&)
{
    track_event(QStringLiteral("click_banner"), QStringLiteral("click"), QStringLiteral("banner"), language_name);
}

void DataCollector::feedback(const QString&, const QString&, const QString&, const QStringList&)
{
    track_event(QStringLiteral("feedback"), QStringLiteral("feedback"), QStringLiteral("feedback-uploaded"), 1);
}

QNetworkAccessManager* DataCollector::network_manager()
{
    // The senders check the user's consent before they get here, so no manager is created while
    // the plan is off.
    if (!_network_manager) {
        _network_manager = new QNetworkAccessManager(this);
        // Reports still under way when the application object goes are dropped while it exists:
        // a network thread outliving it warns into a torn-down core.
        qAddPostRoutine([] {
            // A post routine is a plain function pointer and can capture nothing, so the collector
            // is looked up again. The pointer is cleared after the delete so that it does not
            // dangle in an object that outlives the application.
            DataCollector* collector = DataCollector::instance();
            delete collector->_network_manager;
            collector->_network_manager = nullptr;
        });
        // Replies are never read; each one goes once its transfer has ended.
        connect(_network_manager, &QNetworkAccessManager::finished, _network_manager,
                [](QNetworkReply* reply) { reply->deleteLater(); });
    }
    return _network_manager;
}

QString DataCollector::_screen_resolution() const
{
    // Null when no screen is connected; the parameter "res" is then still sent, with an empty
    // text.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height()) : QString();
}

QString DataCollector::_make_query(const QString& category, const QString& action, const QString& name,
                                   const QVariant& value) const
{
    QString value_text = value.toString();
    // QVariant would write a bool as "true" or "false"; the query carries the capitalised forms.
    // Numbers and texts keep their plain form, so 1 stays "1".
    if (value.typeId() == QMetaType::Bool)
        value_text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    Pairs pairs = common_head();
    pairs << Pairs{{"e_c", category},   {"e_a", action},  {"e_n", name}, {"e_v", value_text},
                   {"res", _screen_resolution()}, {"dimension1", QString::fromUtf8(config::VERSION)}};
    return encoded_query(pairs);
}

QString DataCollector::_make_crash_query(const QString& message, const QString& stack_trace, const QString& type,
                                         const QString& filename, int line) const
{
    Pairs pairs = common_head();
    pairs << Pairs{{"res", _screen_resolution()}, {"dimension1", QString::fromUtf8(config::VERSION)},
                   {"cra", message},  {"cra_st", stack_trace},
                   {"cra_tp", type},  {"cra_ru", filename},
                   {"cra_rl", QString::number(line)}};
    return encoded_query(pairs);
}

void DataCollector::_send_get(const QString& query)
{
    QUrl address = service_addresses::analytics_url();
    // The query is already percent-encoded by encoded_query, so it is parsed strictly and not
    // repaired or encoded a second time.
    address.setQuery(query, QUrl::StrictMode);
    QNetworkRequest request(address);
    request.setSslConfiguration(service_addresses::ssl_configuration());
    request.setRawHeader("user-agent", utils::user_agent().toUtf8());
    network_manager()->get(request);
}

void DataCollector::track_event(const QString& category, const QString& action, const QString& name,
                                const QVariant& value)
{
    if (!plan_enabled())
        return;
    _send_get(_make_query(category, action, name, value));
}

QByteArray DataCollector::_bulk_body(const QString& category, const QString& action,
                                     const QList<std::pair<QString, int>>& values) const
{
    // Each event becomes a complete query of its own, with the shared leading parameters repeated
    // and a "?" in front.
    QStringList requests;
    for (const auto& [name, value] : values)
        requests << QLatin1Char('?') + _make_query(category, action, name, value);
    // One line with ", " and ": " as separators, other characters as themselves.
    QByteArray body = "{\"requests\": [";
    for (qsizetype i = 0; i < requests.size(); ++i) {
        // Qt writes JSON documents, not bare strings, so the text is wrapped in a one-element
        // array for correct escaping and the two brackets are cut off again: ["?a=1"] leaves
        // "?a=1" with its quotes.
        const QByteArray item = QJsonDocument(QJsonArray{requests.at(i)}).toJson(QJsonDocument::Compact);
        body += (i ? ", " : "") + item.mid(1, item.size() - 2);
    }
    return body + "]}";
}

// Sends many name and value pairs of one category and action in a single request. An empty list is
// still posted, with an empty "requests" array.
void DataCollector::track_events(const QString& category, const QString& action,
                                 const QList<std::pair<QString, int>>& values)
{
    if (!plan_enabled())
        return;
    QNetworkRequest request(service_addresses::analytics_url());
    request.setSslConfiguration(service_addresses::ssl_configuration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("user-agent", utils::user_agent().toUtf8());
    network_manager()->post(request, _bulk_body(category, action, values));
}

void DataCollector::capture_exception(const QString& exc_type, const QString& exc_value, const QString& exc_traceback)
{
    // Counted before the consent check, so captured_exceptions() also includes errors that are
    // never sent.
    ++_captured_exceptions;
    if (!plan_enabled())
        return;
    QString file;
    int line = 0;
    // The event is filed under the first entry of the trace, the outermost frame, and not under
    // the line that threw, which comes last. The whole trace is sent beside it.
    if (!crash_trace::outermost_entry(exc_traceback, &file, &line))
        return;  // nothing to place the error by: the log has it already
    const QString stack_trace =
        QStringLiteral("version: ") + QString::fromUtf8(config::VERSION) + QStringLiteral("\n\n") + exc_traceback;
    // Drops the namespaces: "std::out_of_range" becomes "out_of_range", and a name without "::"
    // stays whole.
    const QString short_type = exc_type.section(QStringLiteral("::"), -1);
    _send_get(_make_crash_query(exc_value, stack_trace, short_type, file, line));
}
