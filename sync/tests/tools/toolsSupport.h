// What the tool column's tests share: a main window stand-in, the toasts seen while a command
// runs, and a loopback stand-in of the analytics endpoint.
#pragma once

#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include "components/info_bar.h"
#include "export/functions_widget.h"

namespace tools_test {

// The bridge's fixture makes every Qt warning fatal, but the offscreen platform warns each time
// a window with a size constraint (the tool column, the popups) is shown. Qt reads the switch at
// its first warning, so this must run before any window is shown.
inline void allow_platform_warnings()
{
    qunsetenv("QT_FATAL_WARNINGS");
}

// Shows window with the tool column at its right, as the main window lays it out.
inline FunctionsWidget* show_tool_column(QMainWindow& window)
{
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->addStretch(1);
    auto* column = new FunctionsWidget(central);
    layout->addWidget(column);
    window.setCentralWidget(central);
    window.resize(900, 760);
    window.show();
    return column;
}

// Records the text of every toast that is shown while it lives.
class ToastWatcher : public QObject {
public:
    ToastWatcher() { qApp->installEventFilter(this); }
    ~ToastWatcher() override { qApp->removeEventFilter(this); }

    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* toast = qobject_cast<Toast*>(watched)) {
                shown << toast->content;
            }
        }
        return false;
    }
};

// Answers every HTTP request with 204 and keeps its request line's target.
class AnalyticsStub : public QObject {
public:
    AnalyticsStub()
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _pending[socket] += socket->readAll();
                    if (!_pending[socket].contains("\r\n\r\n")) {
                        return;
                    }
                    const QList<QByteArray> line = _pending[socket].left(_pending[socket].indexOf("\r\n")).split(' ');
                    requests << QString::fromUtf8(line.value(1));
                    _pending.remove(socket);
                    socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/matomo.php").arg(_server.serverPort()); }

    QStringList requests;

private:
    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _pending;
};

}  // namespace tools_test
