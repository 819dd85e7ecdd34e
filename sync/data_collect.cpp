#include "data_collect.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QUrl>

#include "config.h"
#include "update/service_addresses.h"
#include "utils.h"

DataCollector* DataCollector::instance()
{
    static DataCollector* collector = new DataCollector;  // lives as long as the process
    return collector;
}

void DataCollector::capture_exception(const QString&, const QString&, const QString&)
{
    ++_captured_exceptions;
}

void DataCollector::bind_events()
{
    connect(sdk(), &SyncSdkWrapper::import_finished, this, &DataCollector::_on_import_finished);
    connect(sdk(), &SyncSdkWrapper::sync_succeed, this, &DataCollector::_on_sync_succeed);
}

void DataCollector::_on_import_finished(const QStringList&) {}

void DataCollector::_on_sync_succeed(const SyncInfoPtr&) {}

QNetworkAccessManager* DataCollector::network_manager()
{
    if (!_network_manager) {
        _network_manager = new QNetworkAccessManager(this);
        // Replies are never read; each one goes once its transfer has ended.
        connect(_network_manager, &QNetworkAccessManager::finished, _network_manager,
                [](QNetworkReply* reply) { reply->deleteLater(); });
    }
    return _network_manager;
}

QString DataCollector::_make_query(const QString& category, const QString& action, const QString& name,
                                   const QVariant& value) const
{
    QString value_text = value.toString();
    if (value.typeId() == QMetaType::Bool)
        value_text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QString resolution =
        screen ? QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height()) : QString();
    // The shortest text that reads back to the same double, always with a decimal point.
    QString now = QString::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', QLocale::FloatingPointShortest);
    if (!now.contains(QLatin1Char('.')))
        now += QStringLiteral(".0");
    const std::pair<const char*, QString> pairs[] = {
        {"idsite", QString::fromUtf8(config::ENV) == QLatin1String("prod") ? QStringLiteral("7") : QStringLiteral("8")},
        {"rec", QStringLiteral("1")},
        {"ca", QStringLiteral("1")},
        {"apiv", QStringLiteral("1")},
        {"rand", now},
        {"_id", QString()},
        {"uid", QString()},
        {"e_c", category},
        {"e_a", action},
        {"e_n", name},
        {"e_v", value_text},
        {"res", resolution},
        {"dimension1", QString::fromUtf8(config::VERSION)},
    };
    QStringList query;
    for (const auto& [key, text] : pairs)
        query << QString::fromLatin1(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(text));
    return query.join(QLatin1Char('&'));
}

void DataCollector::track_event(const QString& category, const QString& action, const QString& name,
                                const QVariant& value)
{
    QUrl address = service_addresses::analytics_url();
    address.setQuery(_make_query(category, action, name, value), QUrl::StrictMode);
    QNetworkRequest request(address);
    request.setSslConfiguration(service_addresses::ssl_configuration());
    request.setRawHeader("user-agent", utils::user_agent().toUtf8());
    network_manager()->get(request);
}

void DataCollector::user_bits(int sync_type)
{
    static const char* const names[] = {"TimeCode", "TimeCodeAndDateTime", "TimeCodeAndUserBits",
                                        "TimeCodeAndSoundRoll"};
    const QString name = sync_type >= 0 && sync_type < 4 ? QString::fromLatin1(names[sync_type])
                                                         : QString::number(sync_type);
    track_event(QStringLiteral("user_bits"), QStringLiteral("sync_type"), QStringLiteral("user_bits"), name);
}

void DataCollector::click_banner(const QString& language_name, const QString&)
{
    track_event(QStringLiteral("click_banner"), QStringLiteral("click"), QStringLiteral("banner"), language_name);
}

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
