#pragma once
// A scripted TCP server on 127.0.0.1 for the network tests: each test says what to do with a
// connection once its request is in (answer, stall, stream, reset, ...).

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

class TTestServer : public QObject {
public:
    TTestServer() {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
    }
    quint16 Port() const { return FServer.serverPort(); }
    QString Url(const QString& path = "/") const {
        return QString("http://127.0.0.1:%1%2").arg(Port()).arg(path);
    }

    // Called once per connection with what it sent, when the request's blank line arrived
    // (or with every chunk when WaitForBlankLine is false).
    std::function<void(QTcpSocket*, const QByteArray&)> OnRequest;
    bool WaitForBlankLine = true;
    QList<QByteArray> Requests;
    int Connections = 0;

    // Sends `chunk` every `intervalMs` until the peer goes away.
    static void Stream(QTcpSocket* s, const QByteArray& chunk, int intervalMs = 0) {
        auto* timer = new QTimer(s);
        QObject::connect(timer, &QTimer::timeout, s, [s, chunk] {
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 1 << 20)
                s->write(chunk);
        });
        timer->start(intervalMs);
    }
    static void Reply(QTcpSocket* s, const QByteArray& bytes) {
        s->write(bytes);
        s->disconnectFromHost();
    }

private:
    void Accept() {
        while (QTcpSocket* s = FServer.nextPendingConnection()) {
            ++Connections;
            const int index = int(Requests.size());
            Requests << QByteArray();
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, index] {
                const bool complete = Requests[index].contains("\r\n\r\n");
                Requests[index] += s->readAll();
                if (!OnRequest)
                    return;
                if (!WaitForBlankLine)
                    OnRequest(s, Requests[index]);
                else if (!complete && Requests[index].contains("\r\n\r\n"))
                    OnRequest(s, Requests[index]);
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }
    QTcpServer FServer;
};
