#pragma once
// A server on 127.0.0.1 that takes connections and drops whatever they send: enough for an
// IRC engine to count as connected. It says nothing by itself; a benchmark may write server
// lines to the engine through Peer().

#include <QTcpServer>
#include <QTcpSocket>

class TSilentServer {
public:
    TSilentServer() {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = FServer.nextPendingConnection()) {
                QObject::connect(peer, &QTcpSocket::readyRead, [peer] { peer->readAll(); });
                FPeer = peer;
            }
        });
    }
    QString Port() const { return QString::number(FServer.serverPort()); }
    // The latest connection, or null before the first.
    QTcpSocket* Peer() const { return FPeer; }

private:
    QTcpServer FServer; // owns the connections it took
    QTcpSocket* FPeer = nullptr;
};
