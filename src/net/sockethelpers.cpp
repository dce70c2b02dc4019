/*
 * Converts port texts to numbers and sets a socket to close with a reset.
 */
#include "sockethelpers.h"

#include <QTcpSocket>
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

std::optional<quint16> LookupPort(const QString& port, const char* proto) {
    if (port.isEmpty())
        return std::nullopt;
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (ok && number <= 65535)
        return quint16(number);
    // E.g. "21" gives 21 and "ftp" the service database's port when it lists one; "70000" and
    // "21a" give none.
    if (!ok && !port[0].isDigit())
        if (const servent* s = getservbyname(port.toLatin1().constData(), proto))
            return ntohs(quint16(s->s_port));
    return std::nullopt;
}

void SetResetOnClose(QTcpSocket& socket) {
    if (socket.socketDescriptor() < 0)
        return;
    // On with zero seconds: closing resets the connection.
    const linger off{1, 0};
    ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off);
}
