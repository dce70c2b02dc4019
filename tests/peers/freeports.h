#pragma once
// Finding free loopback ports for the peers a test starts.

#include <QRandomGenerator>
#include <QTcpServer>

// The first of `count` consecutive ports on 127.0.0.1 that nobody listens on now.
inline quint16 FreePortRun(int count) {
    for (;;) {
        const quint16 base = quint16(20000 + QRandomGenerator::global()->bounded(40000));
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            QTcpServer probe;
            free = probe.listen(QHostAddress::LocalHost, quint16(base + i));
        }
        if (free)
            return base;
    }
}
