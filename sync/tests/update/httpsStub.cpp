/*
 * Runs two loopback servers for tests, one that answers HTTPS requests with configured replies and
 * one that tunnels CONNECT requests, and makes the certificates the first one presents. Each
 * server object is built on the caller's thread, moved to a QThread and then told to listen, so
 * its sockets and handlers run on that thread. The two threads share the owner's recorded lists
 * and, for the HTTPS stub, its configured replies, all guarded by the owner's mutex. Destroying an
 * owner ends its thread and waits for it before the shared members go.
 */
#include "httpsStub.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "support/testSupport.h"

namespace update_test {
namespace {

// A loopback server answers on a thread of its own, so that a test may block the GUI thread.
quint16 listen_on_thread(QTcpServer* server, QThread& thread)
{
    // The move comes before listening because a listening socket's notifier belongs to the thread
    // that creates it, and the connections accepted later live there too.
    server->moveToThread(&thread);
    thread.start();
    quint16 port = 0;
    // Blocks the caller until the lambda has run on the server's thread, which is what makes
    // capturing port by reference valid. No port is given to listen(), so the system picks a free
    // one and it can be read only afterwards. A call from the server's own thread would deadlock.
    QMetaObject::invokeMethod(
        server,
        [server, &port] {
            EXPECT_TRUE(server->listen(QHostAddress::LocalHost)) << server->errorString().toStdString();
            port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return port;
}

// Has to run while the owner's members still exist: until wait() returns, handlers on the thread
// may still lock its mutex and append to its lists.
void stop_on_thread(QTcpServer* server, QThread& thread)
{
    server->deleteLater();  // goes when its thread ends
    thread.quit();
    thread.wait();
}

}  // namespace

const TestCertificates& test_certificates()
{
    // The returned paths lie in this folder, so it is static like the certificates, and it comes
    // first because their initializer uses it.
    static keelwork_test::TempDir folder;
    static const TestCertificates certificates = [] {
        const std::string dir = folder.path().string();
        const auto run = [](const std::vector<std::string>& argv) {
            const auto result = keelwork_test::runCommand(argv);
            EXPECT_EQ(result.exitCode, 0) << result.output;
        };
        // The keys are written without a passphrase (-nodes), so they can be loaded with no
        // prompt.
        run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Velmora Test CA",
             "-keyout", dir + "/ca.key", "-out", dir + "/ca.pem"});
        run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
             dir + "/server.key", "-out", dir + "/server.csr"});
        // The temporary stream closes at the end of this statement, so the file is complete before
        // openssl reads it. Clients match the host they asked for against these names, hence an IP
        // entry for direct requests and a DNS entry for those through the proxy.
        std::ofstream(dir + "/san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:" << kProxiedHost << "\n";
        run({"openssl", "x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", dir + "/san.ext", "-out", dir + "/server.pem"});
        return TestCertificates{QString::fromStdString(dir + "/ca.pem"), QString::fromStdString(dir + "/server.key"),
                                QString::fromStdString(dir + "/server.pem")};
    }();
    return certificates;
}

namespace {

QByteArray read_file(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Lives on the stub's thread; answers through the owner's configured reply.
class HttpsStub::Server : public QSslServer {
public:
    explicit Server(HttpsStub* owner) : _owner(owner)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(read_file(test_certificates().certificate_file)));
        configuration.setPrivateKey(QSslKey(read_file(test_certificates().key_file), QSsl::Rsa));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        setSslConfiguration(configuration);
        // QSslServer queues a connection once its TLS handshake is done, so the sockets taken in
        // _accept deliver decrypted bytes.
        connect(this, &QTcpServer::pendingConnectionAvailable, this, &Server::_accept);
    }

private:
    void _accept()
    {
        while (QTcpSocket* socket = nextPendingConnection()) {
            // A request may arrive over several readyRead signals, so its bytes gather in a buffer
            // that the handlers share and that lives as long as the socket.
            auto* buffer = new QByteArray;
            connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || socket->property("answered").toBool())
                    return;
                // The body, as long as the request says, before the answer.
                qsizetype length = 0;
                // Splitting at the newline leaves a carriage return, which trimmed() removes:
                // "Content-Length: 27\r" gives " 27\r" after its 15-character name and then 27.
                // Without the header the length stays 0 and the request is complete at its blank
                // line.
                for (const QByteArray& line : buffer->left(end).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                // With the blank line at offset 100 and a length of 27, the request is complete at
                // 131 bytes.
                if (buffer->size() < end + 4 + length)
                    return;
                socket->setProperty("answered", true);  // one request per connection
                const QList<QByteArray> request_line = buffer->left(buffer->indexOf("\r\n")).split(' ');
                const QByteArray body = buffer->mid(end + 4, length);
                *buffer = QByteArray();
                // The reply is copied under the lock, so a later set_reply cannot change an answer
                // already waiting on its timer. Path and body are appended under the same lock,
                // which keeps the two lists parallel.
                Reply reply;
                {
                    std::lock_guard lock(_owner->_mutex);
                    _owner->_requests << QString::fromUtf8(request_line.value(1));
                    _owner->_bodies << body;
                    reply = _owner->_target_replies.value(_owner->_requests.last(), _owner->_reply);
                }
                // With the socket as context, the pending answer is dropped if the client's socket
                // is destroyed first.
                QTimer::singleShot(reply.delay_ms, socket, [socket, reply] {
                    const QByteArray whole =
                        !reply.raw.isEmpty()
                            ? reply.raw
                            : "HTTP/1.1 " + QByteArray::number(reply.http_status) +
                                  " Stub\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
                    // disconnectFromHost() sends what is still queued before it closes, so the
                    // whole answer goes out.
                    if (reply.stall_after < 0) {
                        socket->write(whole);
                        socket->disconnectFromHost();
                        return;
                    }
                    // The cut is counted from the end of the headers: stall_after 10 sends them
                    // with ten body bytes, then the rest after stall_ms. With 0 the headers go out
                    // alone.
                    const qsizetype head = whole.indexOf("\r\n\r\n") + 4;
                    socket->write(whole.left(head + reply.stall_after));
                    QTimer::singleShot(reply.stall_ms, socket, [socket, rest = whole.mid(head + reply.stall_after)] {
                        socket->write(rest);
                        socket->disconnectFromHost();
                    });
                });
            });
        }
    }

    HttpsStub* _owner;
};

HttpsStub::HttpsStub()
{
    // Built without a parent, since a QObject that has one cannot be moved to another thread.
    _server = new Server(this);
    _port = listen_on_thread(_server, _thread);
}

HttpsStub::~HttpsStub()
{
    stop_on_thread(_server, _thread);
}

void HttpsStub::set_reply(const Reply& reply)
{
    std::lock_guard lock(_mutex);
    _reply = reply;
}

void HttpsStub::set_reply_for(const QString& target, const Reply& reply)
{
    std::lock_guard lock(_mutex);
    _target_replies.insert(target, reply);
}

QUrl HttpsStub::url(const QString& path) const
{
    // The path is appended right after the port, so it has to begin with a slash. It is
    // substituted last, so percent signs in it are not taken for placeholders.
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(_port).arg(path));
}

QList<QString> HttpsStub::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

QList<QByteArray> HttpsStub::bodies() const
{
    std::lock_guard lock(_mutex);
    return _bodies;
}

// Lives on the proxy's thread. Each client's bytes go to its upstream connection and back; when
// either side closes, what is left is passed on and the other side closes too.
class ConnectProxy::Server : public QTcpServer {
public:
    explicit Server(ConnectProxy* owner) : _owner(owner)
    {
        connect(this, &QTcpServer::newConnection, this, &Server::_accept);
    }

private:
    void _accept()
    {
        while (QTcpSocket* client = nextPendingConnection()) {
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QTcpSocket::readyRead, client, [this, client] {
                // The tunnel socket is a child of the client, so finding one means that the
                // CONNECT head has been consumed and these bytes belong to the tunnelled stream.
                auto* upstream = client->findChild<QTcpSocket*>();
                if (upstream) {
                    upstream->write(client->readAll());
                    return;
                }
                if (client->property("asked").toBool())
                    return;  // the tunnel is being opened; the bytes wait in the client's buffer
                // Peeking leaves a partial head in place until the rest arrives. Exactly the head
                // is then consumed, so bytes sent right behind it remain for the tunnel.
                const QByteArray head = client->peek(64 * 1024);
                const qsizetype end = head.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                client->read(end + 4);
                client->setProperty("asked", true);
                const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
                const QByteArray target = request.value(1);
                const qsizetype colon = target.lastIndexOf(':');
                if (request.value(0) != "CONNECT" || colon < 0) {
                    client->write("HTTP/1.1 405 Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    client->disconnectFromHost();
                    return;
                }
                {
                    std::lock_guard lock(_owner->_mutex);
                    _owner->_targets << QString::fromLatin1(target);
                }
                auto* tunnel = new QTcpSocket(client);
                // Bytes that came in behind the head are forwarded here, because no new readyRead
                // would announce them.
                connect(tunnel, &QTcpSocket::connected, client, [client, tunnel] {
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    if (client->bytesAvailable() > 0)
                        tunnel->write(client->readAll());
                });
                connect(tunnel, &QTcpSocket::readyRead, client, [client, tunnel] { client->write(tunnel->readAll()); });
                connect(tunnel, &QTcpSocket::disconnected, client, [client, tunnel] {
                    client->write(tunnel->readAll());
                    client->disconnectFromHost();
                });
                // An upstream that refuses the connection emits no disconnected signal, so the
                // client is closed here. An error raised while still connected is left to the
                // handler above.
                connect(tunnel, &QTcpSocket::errorOccurred, client, [client, tunnel](QAbstractSocket::SocketError) {
                    if (tunnel->state() == QAbstractSocket::UnconnectedState)
                        client->disconnectFromHost();
                });
                connect(client, &QTcpSocket::disconnected, tunnel, [tunnel] { tunnel->disconnectFromHost(); });
                // The named host is ignored: "updates.velmora.test:4433" leads to port 4433 on
                // loopback.
                tunnel->connectToHost(QHostAddress::LocalHost, target.mid(colon + 1).toUShort());
            });
        }
    }

    ConnectProxy* _owner;
};

ConnectProxy::ConnectProxy()
{
    _server = new Server(this);
    _port = listen_on_thread(_server, _thread);
}

ConnectProxy::~ConnectProxy()
{
    stop_on_thread(_server, _thread);
}

QString ConnectProxy::address() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

QStringList ConnectProxy::targets() const
{
    std::lock_guard lock(_mutex);
    return _targets;
}

QByteArray version_answer(const QString& version, int status)
{
    // The version fills both places marked %2, so "1.10.0" is also the package's file name. It is
    // inserted without JSON escaping.
    return QStringLiteral(R"({"status": %1, "data": [{"version_name": "%2", "package_uri": "https://127.0.0.1/pkg/%2.zip", "md5": "0123456789abcdef0123456789abcdef"}]})")
        .arg(status)
        .arg(version)
        .toUtf8();
}

}  // namespace update_test
