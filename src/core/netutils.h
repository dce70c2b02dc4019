#pragma once
// Stateless helpers shared across the program: URL form-coding, the redirect address, the host
// of a host:port text, the clock, Base64 and the reading of network text.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// A-Z, a-z, 0-9 stay; space becomes "+"; every other byte "%XX" (upper-case hex).
QByteArray UrlEncode(const QByteArray& text);
QString UrlEncode(const QString& text); // of the UTF-8 bytes
// "%" and two hexadecimal digits become that byte; every other byte ("+" too) stays. None when
// a "%" is not followed by two hexadecimal digits.
std::optional<QByteArray> UrlDecode(QByteArrayView text);

// The address opened through the click-through redirect service.
QString RedirectURL(const QString& redirectPage, const QString& address, int product, int area);

// The text before the first ":" (all of it without one).
QString HostPart(const QString& text);

// Seconds since 1970.
int64_t UnixNow();

// Decodes groups of four characters into at most `count` bytes of `buffer`; stops when the
// text runs out. Returns the number of bytes written.
int Base64Decode(const QByteArray& text, uint8_t* buffer, int count);

// Text from the network: UTF-8 when it is valid, else Windows-1252.
QString NetText(QByteArrayView bytes);
// True when every byte is below 0x80.
bool IsAscii(QByteArrayView bytes);
