#pragma once
// A server under hostile load, for tests and benchmarks: clients that hold a server's connections
// as long as they can: each connects from its own source address, sends one byte a second, drops
// whatever it is answered, and comes back a moment after it is closed; and the count of a process's
// open descriptors.

#include <QDir>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <vector>

class TSlowClients {
public:
    TSlowClients(int count, const QHostAddress& source, quint16 port, int reconnectMs) {
        for (int i = 0; i < count; ++i) {
            FSockets.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket* s = FSockets.back().get();
            const auto dial = [s, source, port] {
                s->bind(source, 0);
                s->connectToHost(QHostAddress::LocalHost, port);
            };
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s, dial, reconnectMs] {
                ++FReconnects;
                QTimer::singleShot(reconnectMs, s, dial);
            });
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
            dial();
        }
        QObject::connect(&FTrickle, &QTimer::timeout, [this] {
            for (auto& s : FSockets)
                if (s->state() == QAbstractSocket::ConnectedState)
                    s->write("G");
        });
        FTrickle.start(1000);
    }
    ~TSlowClients() {
        FTrickle.stop();
        for (auto& s : FSockets)
            s->disconnect(); // closing them now must not dial again
    }
    TSlowClients(const TSlowClients&) = delete;
    TSlowClients& operator=(const TSlowClients&) = delete;

    // How often a client was closed (and came back).
    long Reconnects() const { return FReconnects; }

private:
    std::vector<std::unique_ptr<QTcpSocket>> FSockets;
    QTimer FTrickle;
    long FReconnects = 0;
};

// The descriptors process `pid` has open now.
inline qsizetype OpenDescriptors(qint64 pid) {
    return QDir(QString("/proc/%1/fd").arg(pid)).entryList(QDir::Files).size();
}
