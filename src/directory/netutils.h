#pragma once
// Stateless helpers shared across the program: URL form-coding, host:port texts, backslash
// key/value texts, character filters, small number functions, Base64 and a checksum.
// Texts are byte strings, as on the wire.

#include <QByteArray>
#include <QString>
#include <bitset>
#include <cstdint>

using TCharSet = std::bitset<256>;

// A-Z, a-z, 0-9 stay; space becomes "+"; every other byte "%XX" (upper-case hex).
QByteArray UrlEncode(const QByteArray& text);
QString UrlEncode(const QString& text); // of the UTF-8 bytes
// "%XX" becomes that byte; everything else, "+" included, is copied. Throws EError on a "%"
// not followed by two hexadecimal digits.
QByteArray UrlDecode(const QByteArray& text);

// The address opened through the click-through redirect service.
QString RedirectURL(const QString& redirectPage, const QString& address, int product, int area);

QString HostPart(const QString& text);
QString PortPart(const QString& text, const QString& defaultPort);

QByteArray NextToken(QByteArray& text, char delimiter);
QByteArray GetKeyValue(QByteArray& text, const QByteArray& key, bool remove, char delimiter = '\\');

QByteArray FilterChars(const QByteArray& text, const TCharSet& set, bool deleteThem,
                       char replacement);
const TCharSet& ControlCharSet(); // 0-31, 127-144, 147-160
QByteArray StripControlChars(const QByteArray& text, bool deleteThem);

inline int32_t IntMin(int32_t a, int32_t b) {
    return a < b ? a : b;
}
inline int32_t IntMax(int32_t a, int32_t b) {
    return a > b ? a : b;
}
int32_t RoundTenths(double x);
int64_t UnixNow();

// Decodes groups of four characters into at most `count` bytes of `buffer`; stops when the
// text runs out. Returns the number of bytes written.
int Base64Decode(const QByteArray& text, uint8_t* buffer, int count);
int64_t CharSum(const QByteArray& text);

// Text from the network: UTF-8 when it is valid, else Windows-1252.
QString NetText(QByteArrayView bytes);
