#pragma once
// Finding free loopback ports for the peers a test starts.

#include <QRandomGenerator>
#include <QTcpServer>

// The first of `count` consecutive ports on 127.0.0.1 that nobody listens on now. They are
// taken below the system's range of ephemeral ports (32768 up), which the tests' own client
// connections use by the thousand: a port found free there may be a client's a moment later.
inline quint16 FreePortRun(int count) {
    for (;;) {
        const quint16 base = quint16(20000 + QRandomGenerator::global()->bounded(12500 - count));
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            QTcpServer probe;
            free = probe.listen(QHostAddress::LocalHost, quint16(base + i));
        }
        if (free)
            return base;
    }
}
