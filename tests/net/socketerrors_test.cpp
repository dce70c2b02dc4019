// Socket error codes: the platform's errors mapped to the program's numbering and texts.

#include "net/socketerrors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(SocketErrors, ConnectFailuresKeepTheirOwnCodesAndTexts) {
    // Qt reports these connect failures all as NetworkError; its text tells them apart.
    const struct {
        QAbstractSocket::SocketError error;
        const char* detail;
        int code;
        const char* text;
    } cases[] = {
        {QAbstractSocket::NetworkError, "Network unreachable", 10051, "Network is unreachable"},
        {QAbstractSocket::NetworkError, "Host unreachable", 10065, "No route to host"},
        {QAbstractSocket::NetworkError, "No route to host", 10065, "No route to host"},
        {QAbstractSocket::NetworkError, "Connection timed out", 10060, "Connection timed out"},
        {QAbstractSocket::NetworkError, "Network is down", 10050, "Network is down"},
        {QAbstractSocket::NetworkError, "", 10051, "Network is unreachable"},
        {QAbstractSocket::SocketTimeoutError, "Socket operation timed out", 10060,
         "Connection timed out"},
        {QAbstractSocket::ConnectionRefusedError, "Connection refused", 10061,
         "Connection refused"},
        {QAbstractSocket::HostNotFoundError, "Host not found", 11001, "Host not found"},
    };
    for (const auto& c : cases) {
        const int code = SocketErrorCode(c.error, QString::fromLatin1(c.detail));
        EXPECT_EQ(code, c.code) << c.detail;
        EXPECT_EQ(WSocketErrorDesc(code), c.text) << c.detail;
    }
}

TEST(SocketErrors, ErrnoValuesMapToTheirCodes) {
    const struct {
        int err, code;
    } cases[] = {{ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},  {EHOSTUNREACH, 10065},
                 {ENETUNREACH, 10051},  {ECONNRESET, 10054}, {EACCES, 10013},
                 {EMFILE, 10024},       {EADDRINUSE, 10048}};
    for (const auto& c : cases)
        EXPECT_EQ(ErrnoToSocketError(c.err), c.code) << c.err;
}

} // namespace
