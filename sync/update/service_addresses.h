// Addresses of the maker's web services and the trust used to reach them. Each is read from the
// environment when it is used, so a site can point the program at its own hosts and certificate
// authority without a rebuild; unset, the build's own values apply.
#pragma once

#include <QSslConfiguration>
#include <QUrl>

namespace service_addresses {

// VELMORA_SERVICE_BASE_URL, else the build's base address of the version service.
QUrl service_base_url();
// VELMORA_ANALYTICS_URL (HTTPS, path /matomo.php), else the build's endpoint, which has no host.
QUrl analytics_url();
// VELMORA_SHOP_URL_ZH / VELMORA_SHOP_URL_EN, else the build's shop pages behind the banner.
QUrl shop_url(bool chinese);
// VELMORA_WEBSITE_URL, else the maker's web site (HTTPS), below which its pages lie.
QUrl website_url();
// Qt's default TLS configuration with peer verification on; the PEM certificates of the file
// named by VELMORA_CA_FILE are trusted in addition to the system's (an unreadable file is logged
// and adds nothing).
QSslConfiguration ssl_configuration();

}  // namespace service_addresses
