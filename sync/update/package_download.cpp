#include "update/package_download.h"

#include <QList>
#include <QSslSocket>

#include <optional>
#include <stdexcept>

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

void connect_to(QSslSocket& socket, const QUrl& url)
{
    const bool secure = url.scheme() == QLatin1String("https");
    if (!secure && url.scheme() != QLatin1String("http"))
        throw failure(QStringLiteral("not an HTTP address: ") + url.toString());
    if (url.host().isEmpty())
        throw failure(QStringLiteral("the address has no host: ") + url.toString());
    const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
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
    qint64 length = 0;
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
    const QByteArray body_start = head.mid(end + 4);
    head.truncate(end);
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty() || !lines.first().startsWith("HTTP/1."))
        throw failure(QStringLiteral("not an HTTP reply"));
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding")
            throw failure(QStringLiteral("a reply in transfer encoding ") + QString::fromLatin1(value) +
                          QStringLiteral(" has no length"));
        if (name == "content-length") {
            bool ok = false;
            const qint64 parsed = value.toLongLong(&ok);
            if (!ok || parsed < 0 || (length && *length != parsed))
                throw failure(QStringLiteral("the reply's Content-Length is no length: ") + QString::fromLatin1(value));
            length = parsed;
        }
    }
    if (!length)
        throw failure(QStringLiteral("the reply has no Content-Length"));
    return {*length, body_start};
}

}  // namespace

void stream(const QUrl& url, const LengthHandler& on_length, const PieceHandler& on_piece)
{
    QSslSocket socket;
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

    const ReplyHead head = read_head(socket);
    const qint64 length = head.length;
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
