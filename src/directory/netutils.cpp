/*
 * Stateless helpers for the directory code: form-style URL coding, host:port splitting, tokens and
 * key/value pairs from delimited byte strings, byte filtering against a 256-bit set, tenths
 * rounding, Base64, a checksum, and turning network bytes into a QString. Each function works on
 * its arguments alone. The one shared value is the control-character set, which is built on first
 * use and then only read.
 */
#include "netutils.h"

#include "platform/error.h"
#include "platform/text.h"

#include <QDateTime>
#include <QStringDecoder>
#include <cmath>

namespace {

bool IsAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Because "=" is outside the alphabet, the padding decodes as zero bits, so a padded group yields
// zero bytes unless Base64Decode's count stops before them.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0; // outside the alphabet counts as 0
}

} // namespace

QByteArray UrlEncode(const QByteArray& text) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Each input byte gives at most three output bytes, so the buffer never regrows; "a b&"
    // becomes "a+b%26".
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAlnum(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QString UrlEncode(const QString& text) {
    return QString::fromLatin1(UrlEncode(text.toUtf8()));
}

QByteArray UrlDecode(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" needs two hex digits after it: "%4" at the end, or "%G1", throws, and the message
        // names the one-based position of the "%".
        if (i + 2 >= text.size() || HexDigitValue(text[i + 1]) < 0 ||
            HexDigitValue(text[i + 2]) < 0)
            throw EError(QString("'%1' is not a valid escape at position %2")
                             .arg(QString::fromLatin1(text.mid(i, 3)))
                             .arg(i + 1));
        out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
        i += 2;
    }
    return out;
}

QString RedirectURL(const QString& redirectPage, const QString& address, int product, int area) {
    QString target = UrlEncode(address);
    // After UrlEncode every "+" stands for a space, since a literal "+" is already "%2B", so
    // spaces go out as "%2B" too.
    target.replace("+", "%2B");
    return redirectPage + "?product=" + QString::number(product) +
           "&area=" + QString::number(area) + "&url=" + target;
}

QString HostPart(const QString& text) {
    const qsizetype colon = text.indexOf(':');
    return colon < 0 ? text : text.left(colon);
}

QString PortPart(const QString& text, const QString& defaultPort) {
    // What follows the first colon must read as an integer: "h:8000" gives "8000", while "h:abc"
    // and "h" give defaultPort.
    const QString trimmed = TrimControlChars(text);
    const qsizetype colon = trimmed.indexOf(':');
    if (colon < 0)
        return defaultPort;
    const QString port = trimmed.mid(colon + 1);
    bool ok = false;
    port.toInt(&ok);
    return ok ? port : defaultPort;
}

// Drops the text up to and including the first delimiter, returns what follows up to the next one,
// and leaves that delimiter at the front for the next call; with "\a\b", successive calls give
// "a", then "b" and an empty text.
QByteArray NextToken(QByteArray& text, char delimiter) {
    const qsizetype first = text.indexOf(delimiter);
    if (first >= 0)
        text.remove(0, first + 1);
    if (text.isEmpty())
        return {};
    const qsizetype next = text.indexOf(delimiter);
    if (next < 0) {
        QByteArray token;
        token.swap(text);
        return token;
    }
    QByteArray token = text.left(next);
    text.remove(0, next);
    return token;
}

QByteArray GetKeyValue(QByteArray& text, const QByteArray& key, bool remove, char delimiter) {
    const QByteArray pattern = delimiter + key + delimiter;
    const qsizetype found = text.indexOf(pattern);
    if (found < 0)
        return {};
    const qsizetype start = found + pattern.size();
    qsizetype end = start;
    // The value ends at the next delimiter, at a byte below 32, or at the end of the text.
    while (end < text.size() && text[end] != delimiter &&
           static_cast<unsigned char>(text[end]) >= 32)
        ++end;
    QByteArray value = text.mid(start, end - start);
    // The key and its value are removed but the delimiter after them stays: removing "name" from
    // "\name\Foo\genre\Rock" leaves "\genre\Rock".
    if (remove)
        text = text.left(found) + text.mid(end);
    return value;
}

QByteArray FilterChars(const QByteArray& text, const TCharSet& set, bool deleteThem,
                       char replacement) {
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        if (!set.test(static_cast<unsigned char>(c)))
            out += c;
        else if (!deleteThem)
            out += replacement;
    }
    return out;
}

const TCharSet& ControlCharSet() {
    static const TCharSet set = [] {
        TCharSet s;
        for (int c = 0; c <= 31; ++c)
            s.set(c);
        for (int c = 127; c <= 144; ++c)
            s.set(c);
        for (int c = 147; c <= 160; ++c)
            s.set(c);
        return s;
    }();
    return set;
}

QByteArray StripControlChars(const QByteArray& text, bool deleteThem) {
    return FilterChars(text, ControlCharSet(), deleteThem, ' ');
}

int32_t RoundTenths(double x) {
    if (x > 2147483647.0)
        return 2147483647;
    // Rounds up only from a tenths digit of 6: 2.55 gives 2, 2.6 gives 3, and 0.5 gives 0.
    if (!(x >= 0.5)) // also NaN
        return 0;
    const double whole = std::trunc(x);
    const int digit = static_cast<int>(std::trunc(10 * x) - 10 * whole);
    return static_cast<int32_t>(whole) + (digit >= 6 ? 1 : 0);
}

int64_t UnixNow() {
    return QDateTime::currentSecsSinceEpoch();
}

int Base64Decode(const QByteArray& text, uint8_t* buffer, int count) {
    int written = 0;
    // Only whole groups of four are read, and whitespace is not skipped; with a count of 4 over
    // eight characters, three bytes come from the first group and one from the second.
    for (qsizetype i = 0; written < count && i + 4 <= text.size(); i += 4) {
        const uint32_t group = (Base64Value(text[i]) << 18) | (Base64Value(text[i + 1]) << 12) |
                               (Base64Value(text[i + 2]) << 6) | Base64Value(text[i + 3]);
        for (int shift = 16; shift >= 0 && written < count; shift -= 8)
            buffer[written++] = static_cast<uint8_t>(group >> shift);
    }
    return written;
}

int64_t CharSum(const QByteArray& text) {
    int64_t sum = 0;
    for (qsizetype p = 1; p <= text.size(); ++p)
        sum += static_cast<unsigned char>(text[p - 1]) + (p % 256);
    return sum;
}

QString NetText(QByteArrayView bytes) {
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // Pure ASCII reads the same in every candidate encoding, so no decoder runs.
    if (ascii)
        return QString::fromLatin1(bytes);
    // The decoder is stateless, so hasError covers only these bytes; on invalid UTF-8,
    // Windows-1252 is looked up once, with Latin-1 used when it is missing.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    static const auto windows1252 = QStringDecoder::encodingForName("Windows-1252");
    if (windows1252) {
        QStringDecoder cp(*windows1252);
        return cp(bytes);
    }
    return QString::fromLatin1(bytes);
}
