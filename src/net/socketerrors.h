#pragma once
// Socket error codes (the numbering the program reports everywhere) and their texts.

#include <QAbstractSocket>
#include <QString>

enum TSocketErrorCode {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEOPNOTSUPP = 10045,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// Texts of the asynchronous socket and the HTTP client.
QString WSocketErrorDesc(int code);
// Texts of the simple socket components (worded differently in places).
QString WSocketsErrorDesc(int code);

// The code for an error reported by the platform socket. Qt folds several connect failures
// into NetworkError; its text (`detail`) tells them apart.
int SocketErrorCode(QAbstractSocket::SocketError error, const QString& detail = {});
// The same for the socket's last error.
inline int SocketErrorCode(const QAbstractSocket& socket) {
    return SocketErrorCode(socket.error(), socket.errorString());
}
// The code for a POSIX errno value.
int ErrnoToSocketError(int err);
