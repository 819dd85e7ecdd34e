#include "update/package_download.h"

#include <QList>
#include <QNetworkProxy>
#include <QSslSocket>

#include <memory>
#include <optional>
#include <stdexcept>

#include "app_log.h"
#include "update/service_addresses.h"

namespace package_download {

namespace {

constexpr qsizetype MaxHeaderBytes = 64 * 1024;

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

// Waits for more bytes; false once the server has closed the connection. Throws on a time-out.
bool wait_for_bytes(QSslSocket& socket)
{
    if (socket.bytesAvailable() > 0)
        return true;
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    if (socket.waitForReadyRead(TimeoutMs))
        return true;
    if (socket.error() == QAbstractSocket::RemoteHostClosedError || socket.state() != QAbstractSocket::ConnectedState)
        return socket.bytesAvailable() > 0;
    throw failure(QStringLiteral("no data: ") + socket.errorString());
}

// The proxy Qt's network access picks for the address: the application's, else the system's
// (environment variables such as https_proxy, or the desktop's settings); loopback goes direct.
// Only a proxy that can tunnel a connection is usable here.
QNetworkProxy proxy_for(const QUrl& url)
{
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        const QNetworkProxy::ProxyType type = proxy.type();
        if (type == QNetworkProxy::NoProxy || type == QNetworkProxy::HttpProxy || type == QNetworkProxy::Socks5Proxy)
            return proxy;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

void connect_to(QSslSocket& socket, const QUrl& url)
{
    const bool secure = url.scheme() == QLatin1String("https");
    if (!secure && url.scheme() != QLatin1String("http"))
        throw failure(QStringLiteral("not an HTTP address: ") + url.toString());
    if (url.host().isEmpty())
        throw failure(QStringLiteral("the address has no host: ") + url.toString());
    const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
    const QNetworkProxy proxy = proxy_for(url);
    if (proxy.type() != QNetworkProxy::NoProxy)
        app_log::info("[Update] download through proxy {}:{}", proxy.hostName().toStdString(), proxy.port());
    socket.setProxy(proxy);
    if (secure) {
        socket.setSslConfiguration(service_addresses::ssl_configuration());
        socket.connectToHostEncrypted(url.host(), port);
        if (!socket.waitForEncrypted(TimeoutMs)) {
            QString reason = socket.errorString();
            for (const QSslError& error : socket.sslHandshakeErrors())
                reason += QStringLiteral("; ") + error.errorString();
            throw failure(QStringLiteral("cannot connect securely: ") + reason);
        }
    } else {
        socket.connectToHost(url.host(), port);
        if (!socket.waitForConnected(TimeoutMs))
            throw failure(QStringLiteral("cannot connect: ") + socket.errorString());
    }
}

struct ReplyHead {
    int status = 0;
    std::optional<qint64> length;
    QByteArray transfer_encoding;  // empty when the reply names none
    QByteArray location;
    QByteArray body_start;  // bytes of the body read together with the header
};

// Reads the status line and headers.
ReplyHead read_head(QSslSocket& socket)
{
    QByteArray head;
    qsizetype end = -1;
    while ((end = head.indexOf("\r\n\r\n")) < 0) {
        if (head.size() > MaxHeaderBytes)
            throw failure(QStringLiteral("the reply's header is too long"));
        if (!wait_for_bytes(socket))
            throw failure(QStringLiteral("the connection closed before the reply's header ended"));
        head += socket.read(MaxHeaderBytes);
    }
    ReplyHead reply;
    reply.body_start = head.mid(end + 4);
    head.truncate(end);
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> status_line = lines.isEmpty() ? QList<QByteArray>() : lines.first().trimmed().split(' ');
    if (status_line.size() < 2 || !status_line.first().startsWith("HTTP/1."))
        throw failure(QStringLiteral("not an HTTP reply"));
    reply.status = status_line.at(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            reply.transfer_encoding = value;
        } else if (name == "location") {
            reply.location = value;
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 parsed = value.toLongLong(&ok);
            if (!ok || parsed < 0 || (reply.length && *reply.length != parsed))
                throw failure(QStringLiteral("the reply's Content-Length is no length: ") + QString::fromLatin1(value));
            reply.length = parsed;
        }
    }
    return reply;
}

bool is_redirect(const ReplyHead& head)
{
    const int status = head.status;
    return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
           !head.location.isEmpty();
}

// The next address of a redirect, relative ones resolved against the current address; only
// HTTPS is no less safe for a package.
QUrl redirect_target(const QUrl& current, const ReplyHead& head)
{
    const QUrl next = current.resolved(QUrl::fromEncoded(head.location));
    if (!next.isValid() || next.scheme() != QLatin1String("https") || next.host().isEmpty())
        throw failure(QStringLiteral("refusing a redirect to a less safe address: ") +
                      QString::fromLatin1(head.location));
    return next;
}

// Sends the GET for url on a fresh connection and reads the reply's header.
ReplyHead request(QSslSocket& socket, const QUrl& url)
{
    connect_to(socket, url);
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (url.port() >= 0)
        host += ':' + QByteArray::number(url.port());
    // One request per connection, so that the body ends where the server closes it and a body
    // longer than announced shows.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    if (!socket.waitForBytesWritten(TimeoutMs) && socket.bytesToWrite() > 0)
        throw failure(QStringLiteral("cannot send the request: ") + socket.errorString());
    return read_head(socket);
}

}  // namespace

void stream(const QUrl& url, const LengthHandler& on_length, const PieceHandler& on_piece)
{
    auto connection = std::make_unique<QSslSocket>();
    QUrl current = url;
    ReplyHead head = request(*connection, current);
    for (int redirects = 0; is_redirect(head); ++redirects) {
        if (redirects == MaxRedirects)
            throw failure(QStringLiteral("more than %1 redirects").arg(MaxRedirects));
        current = redirect_target(current, head);
        app_log::info("[Update] package download redirected to {}", current.toString().toStdString());
        // A fresh connection; the redirect's own body is of no use.
        connection = std::make_unique<QSslSocket>();
        head = request(*connection, current);
    }
    QSslSocket& socket = *connection;
    if (!head.transfer_encoding.isEmpty())
        throw failure(QStringLiteral("a reply in transfer encoding ") + QString::fromLatin1(head.transfer_encoding) +
                      QStringLiteral(" has no length"));
    if (!head.length)
        throw failure(QStringLiteral("the reply has no Content-Length"));
    const qint64 length = *head.length;
    on_length(length);
    qint64 received = 0;
    const auto hand_on = [&](const QByteArray& bytes) {
        for (qsizetype at = 0; at < bytes.size(); at += PieceBytes) {
            const QByteArray piece = bytes.mid(at, PieceBytes);
            received += piece.size();
            if (received > length)
                throw failure(QStringLiteral("the body is longer than its Content-Length %1").arg(length));
            on_piece(piece);
        }
    };
    hand_on(head.body_start);
    for (;;) {
        bool more = false;
        try {
            more = wait_for_bytes(socket);
        } catch (const std::runtime_error&) {
            if (received == length)
                break;  // whole, and the server keeps the connection: nothing more can be checked
            throw;
        }
        if (!more)
            break;
        hand_on(socket.read(PieceBytes));
    }
    if (received != length)
        throw failure(QStringLiteral("the body ended after %1 of %2 bytes").arg(received).arg(length));
}

}  // namespace package_download
