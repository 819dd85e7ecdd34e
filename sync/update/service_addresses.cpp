#include "update/service_addresses.h"

#include <QFile>
#include <QSslCertificate>

#include <mutex>

#include "app_log.h"
#include "config.h"

namespace service_addresses {

namespace {

// The build names no analytics host: without one set at run time the events go nowhere.
const char* const DefaultAnalyticsUrl = "/matomo.php";
const char* const DefaultWebsiteUrl = "https://www.tolvane.com";
const char* const DefaultShopUrlChinese = "https://tolvane.world.taobao.com/item/velmora-tc-sync.htm";
const char* const DefaultShopUrlEnglish =
    "https://www.tolvane.com/collections/wireless-microphone"
    "?utm_source=velmora&utm_medium=tc_sync&utm_campaign=sync_banner";

// A variable that is set but empty counts as unset, so it cannot blank out an address.
QUrl setting(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QUrl(value.isEmpty() ? QString::fromUtf8(fallback) : value);
}

// A test's loopback stub in place of the build's address; the update check reads it on a
// thread of its own.
std::mutex stand_in_mutex;
QUrl service_base_stand_in;

}  // namespace

QUrl service_base_url()
{
    {
        std::lock_guard lock(stand_in_mutex);
        if (!service_base_stand_in.isEmpty())
            return service_base_stand_in;
    }
    return QUrl(QString::fromUtf8(config::GLOBAL_SERVICE_BASE_URL));
}

void set_service_base_url_for_tests(const QUrl& url)
{
    std::lock_guard lock(stand_in_mutex);
    service_base_stand_in = url;
}

QUrl analytics_url() { return setting("VELMORA_ANALYTICS_URL", DefaultAnalyticsUrl); }

QUrl website_url() { return setting("VELMORA_WEBSITE_URL", DefaultWebsiteUrl); }

QUrl shop_url(bool chinese)
{
    return chinese ? setting("VELMORA_SHOP_URL_ZH", DefaultShopUrlChinese)
                   : setting("VELMORA_SHOP_URL_EN", DefaultShopUrlEnglish);
}

QSslConfiguration ssl_configuration()
{
    // This is a copy, so the changes below leave Qt's application-wide default as it was.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString path = qEnvironmentVariable("VELMORA_CA_FILE");
    if (path.isEmpty())
        return configuration;
    QFile file(path);
    const QList<QSslCertificate> certificates =
        file.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(file.readAll(), QSsl::Pem) : QList<QSslCertificate>();
    // An unreadable file and one without PEM certificates both end as an empty list; adding that
    // changes nothing.
    if (certificates.isEmpty())
        app_log::error("no certificate read from CA file {}", path.toStdString());
    configuration.addCaCertificates(certificates);
    return configuration;
}

}  // namespace service_addresses
