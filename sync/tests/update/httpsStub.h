// A loopback HTTPS server on a thread of its own, standing in for the maker's web services: it
// records each request's path and query and answers every one with the configured reply. Its
// certificate is signed by a test certificate authority made per test program; the program
// reaches it only when that authority is named in VELMORA_CA_FILE.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>
#include <mutex>

namespace update_test {

// A host name the server certificate also carries. Qt sends no loopback address through a
// proxy, so a test that needs the proxy uses this name and lets the proxy find the stub.
inline constexpr const char* kProxiedHost = "updates.velmora.test";

// Files of the test authority and of the server certificate it signed for 127.0.0.1 (and
// kProxiedHost).
struct TestCertificates {
    QString ca_file;
    QString key_file;
    QString certificate_file;
};
const TestCertificates& test_certificates();

class HttpsStub {
public:
    struct Reply {
        int http_status = 200;
        QByteArray body;
        int delay_ms = 0;
        // When set, written as the whole reply instead of a status line, headers and body.
        QByteArray raw;
        // The body's bytes after its header; the rest follows only after this many ms.
        qsizetype stall_after = -1;
        int stall_ms = 0;
    };

    HttpsStub();
    ~HttpsStub();

    void set_reply(const Reply& reply);
    // The reply for one request target ("path?query"), before the general one.
    void set_reply_for(const QString& target, const Reply& reply);
    // https://127.0.0.1:<port>/api/ (with a path of its own, the analytics endpoint's form).
    QUrl url(const QString& path = QStringLiteral("/api/")) const;
    // "path?query" of each complete request received so far.
    QList<QString> requests() const;
    // The body of each of those requests (empty for a GET).
    QList<QByteArray> bodies() const;

private:
    class Server;
    QThread _thread;
    Server* _server = nullptr;
    quint16 _port = 0;
    mutable std::mutex _mutex;
    Reply _reply;
    QMap<QString, Reply> _target_replies;
    QList<QString> _requests;
    QList<QByteArray> _bodies;
};

// An HTTP proxy on loopback that tunnels CONNECT requests, whatever the host named, to that port
// on 127.0.0.1, as a proxy that resolves the name would. It records each CONNECT target.
class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();

    // http://127.0.0.1:<port>, the form https_proxy takes.
    QString address() const;
    // "host:port" of each tunnel asked for so far.
    QStringList targets() const;

private:
    class Server;
    QThread _thread;
    Server* _server = nullptr;
    quint16 _port = 0;
    mutable std::mutex _mutex;
    QStringList _targets;
};

// A version service answer: {"status": status, "data": [{version_name, package_uri, md5}]}.
QByteArray version_answer(const QString& version, int status = 200);

}  // namespace update_test
