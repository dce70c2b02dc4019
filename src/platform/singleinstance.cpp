/*
 * Keeps one running instance per user over a local socket. Claim first tries to connect to the
 * path and hand over its lines; only when that fails does it remove any leftover socket and
 * listen. On the listening side, AcceptPending takes each peer. ReadFrom splits a peer's bytes
 * into newline-ended lines and keeps a partial tail on the socket's "pending" property between
 * reads. It passes each line to OnMessage and answers "ok" once for each read that held at least
 * one line, which is the answer Claim waits for.
 */
#include "singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

TSingleInstance::TSingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), FSocketPath(std::move(socketPath)) {}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Listening() const {
    return FServer && FServer->isListening();
}

TSingleInstance::TClaim TSingleInstance::Claim(const QByteArray& lines, int timeoutMs) {
    {
        QLocalSocket probe;
        probe.connectToServer(FSocketPath);
        if (probe.waitForConnected(timeoutMs)) {
            QByteArray message = lines;
            // A message without a final newline would stay in the receiver's pending buffer and
            // never reach OnMessage, so one is added.
            if (!message.endsWith('\n'))
                message += '\n';
            probe.write(message);
            probe.waitForBytesWritten(timeoutMs);
            // The running instance answers once it has acted; a hung one must not hold us.
            probe.waitForReadyRead(timeoutMs);
            probe.disconnectFromServer();
            // Forwarded is returned even when the write or the answer timed out: a connection
            // alone shows that another instance listens.
            return TClaim::Forwarded;
        }
    }
    // Nobody answered: whatever socket file is there belongs to a dead instance.
    QLocalServer::removeServer(FSocketPath);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptPending);
    FServer->listen(FSocketPath); // on failure we still run, as the only instance we know of
    return TClaim::Primary;
}

void TSingleInstance::AcceptPending() {
    while (QLocalSocket* peer = FServer->nextPendingConnection()) {
        // Parenting to this ties the peer to the instance's lifetime, while deleteLater on
        // disconnect frees it sooner.
        peer->setParent(this);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { ReadFrom(peer); });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // Bytes already buffered before the readyRead connection was made raise no new signal, so
        // they are read here.
        if (peer->bytesAvailable() > 0)
            ReadFrom(peer);
    }
}

void TSingleInstance::ReadFrom(QLocalSocket* peer) {
    QByteArray buffered = peer->property("pending").toByteArray() + peer->readAll();
    // The limit covers the pending tail plus the new bytes, so a peer that never sends a newline
    // is cut off once more than 65536 bytes pile up.
    if (buffered.size() > MaxMessageSize) {
        peer->abort(); // not one of ours
        return;
    }
    qsizetype nl;
    bool any = false;
    while ((nl = buffered.indexOf('\n')) >= 0) {
        QByteArray line = buffered.first(nl);
        buffered.remove(0, nl + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        any = true;
        if (OnMessage)
            OnMessage(line);
    }
    // Kept on the socket itself so that each peer has its own partial line.
    peer->setProperty("pending", buffered);
    if (any)
        peer->write("ok\n");
}
