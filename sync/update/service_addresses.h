// Addresses of the maker's web services and the trust used to reach them. The version and
// feedback service is the build's own address and nothing changes it while the program runs;
// the others are read from the environment when they are used, so a site can point the program
// at its own analytics host, pages and certificate authority without a rebuild; unset, the
// build's own values apply.
#pragma once

#include <QSslConfiguration>
#include <QUrl>

namespace service_addresses {

// The build's base address of the version and feedback service: HTTPS, ending in "/api/".
QUrl service_base_url();
// Tests only: service_base_url() answers `url` (a loopback stub) until it is called with an
// empty URL. The program never calls it, so the shipped program talks to the build's address.
void set_service_base_url_for_tests(const QUrl& url);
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
