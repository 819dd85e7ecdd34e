#include "update/service_addresses.h"

#include <QFile>
#include <QSslCertificate>

#include "app_log.h"
#include "config.h"

namespace service_addresses {

namespace {

// Like the version service's base address, the build names no analytics host: without one set
// at run time the events go nowhere.
const char* const DefaultAnalyticsUrl = "/matomo.php";
const char* const DefaultWebsiteUrl = "https://www.tolvane.com";
const char* const DefaultShopUrlChinese = "https://tolvane.world.taobao.com/item/velmora-tc-sync.htm";
const char* const DefaultShopUrlEnglish =
    "https://www.tolvane.com/collections/wireless-microphone"
    "?utm_source=velmora&utm_medium=tc_sync&utm_campaign=sync_banner";

QUrl setting(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QUrl(value.isEmpty() ? QString::fromUtf8(fallback) : value);
}

}  // namespace

QUrl service_base_url() { return setting("VELMORA_SERVICE_BASE_URL", config::GLOBAL_SERVICE_BASE_URL); }

QUrl analytics_url() { return setting("VELMORA_ANALYTICS_URL", DefaultAnalyticsUrl); }

QUrl website_url() { return setting("VELMORA_WEBSITE_URL", DefaultWebsiteUrl); }

QUrl shop_url(bool chinese)
{
    return chinese ? setting("VELMORA_SHOP_URL_ZH", DefaultShopUrlChinese)
                   : setting("VELMORA_SHOP_URL_EN", DefaultShopUrlEnglish);
}

QSslConfiguration ssl_configuration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString path = qEnvironmentVariable("VELMORA_CA_FILE");
    if (path.isEmpty())
        return configuration;
    QFile file(path);
    const QList<QSslCertificate> certificates =
        file.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(file.readAll(), QSsl::Pem) : QList<QSslCertificate>();
    if (certificates.isEmpty())
        app_log::error("no certificate read from CA file {}", path.toStdString());
    configuration.addCaCertificates(certificates);
    return configuration;
}

}  // namespace service_addresses
