#pragma once
#include <QtGlobal>
// Loopback ports of the real peers the CTest fixtures start (see tests/peers/*.sh).

constexpr quint16 DanteNoAuthPort = 11080;   // SOCKS 4 and 5, no authentication
constexpr quint16 DanteUserPassPort = 11081; // SOCKS 5 with user/password
constexpr const char* DanteUser = "socksuser";
constexpr const char* DantePassword = "sockspass";
constexpr quint16 TinyproxyPort = 18888;
constexpr quint16 TinyproxyAuthPort = 18889; // needs Proxy-Authorization
constexpr const char* TinyproxyUser = "proxyuser";
constexpr const char* TinyproxyPassword = "proxypass";
constexpr quint16 NgircdPort = 16667;    // plain IRC
constexpr quint16 NgircdTlsPort = 16697; // TLS, a self-signed certificate
constexpr quint16 VsftpdPort = 12121;    // anonymous FTP, read-only: pub/update.bin, pub/empty.bin
constexpr quint16 PostgresPort = 15432;  // superuser "sonavire", no password (postgres.sh)
