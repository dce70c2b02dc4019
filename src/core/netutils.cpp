/*
 * Stateless helpers for form-style URL encoding and percent decoding, the redirect link, host
 * splitting, the clock, Base64 into a fixed buffer, and the decoding of network text. RedirectURL
 * builds on UrlEncode. NetText takes IsAscii as a fast path, then tries UTF-8, then Windows-1252,
 * and uses Latin-1 when that codec is unavailable.
 */
#include "netutils.h"

#include <QDateTime>
#include <QStringDecoder>
#include <cstring>

namespace {

// Plain ASCII ranges that do not depend on the locale, so the set of bytes UrlEncode keeps never
// changes.
bool IsAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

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
    // So "=" padding decodes as zero bits.
    return 0; // outside the alphabet counts as 0
}

} // namespace

QByteArray UrlEncode(const QByteArray& text) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Each byte becomes at most three, so one reservation is enough.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAlnum(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high nibble comes first: byte 0xE9 gives "%E9", and "/" (0x2F) gives "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QString UrlEncode(const QString& text) {
    return QString::fromLatin1(UrlEncode(text.toUtf8()));
}

std::optional<QByteArray> UrlDecode(QByteArrayView text) {
    const auto hexValue = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // i + 2 < size makes sure both digits exist, and low is read only when high is valid. "%4"
        // at the end, or "%G1", gives none.
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        // Trace: "%41" gives 4*16+1 = 65, the byte "A"; i then skips both digits.
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

QString RedirectURL(const QString& redirectPage, const QString& address, int product, int area) {
    QString target = UrlEncode(address);
    target.replace("+", "%2B");
    return redirectPage + "?product=" + QString::number(product) +
           "&area=" + QString::number(area) + "&url=" + target;
}

QString HostPart(const QString& text) {
    const qsizetype colon = text.indexOf(':');
    return colon < 0 ? text : text.left(colon);
}

int64_t UnixNow() {
    return QDateTime::currentSecsSinceEpoch();
}

int Base64Decode(const QByteArray& text, uint8_t* buffer, int count) {
    int written = 0;
    // Only whole groups of four are read, so one to three trailing characters are ignored. Writing
    // stops at count, even in the middle of a group.
    for (qsizetype i = 0; written < count && i + 4 <= text.size(); i += 4) {
        const uint32_t group = (Base64Value(text[i]) << 18) | (Base64Value(text[i + 1]) << 12) |
                               (Base64Value(text[i + 2]) << 6) | Base64Value(text[i + 3]);
        // Shifts 16, 8 and 0 take the group's three bytes high first. "TWFu" gives 19, 22, 5, 46,
        // which is 0x4D616E, the bytes "M", "a", "n".
        for (int shift = 16; shift >= 0 && written < count; shift -= 8)
            buffer[written++] = static_cast<uint8_t>(group >> shift);
    }
    return written;
}

bool IsAscii(QByteArrayView bytes) {
    // Words at a time, 32 bytes a test; a text of eight bytes or more ends with one word read
    // over its last eight bytes (partly read already) instead of byte by byte.
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const char* p = bytes.data();
    const qsizetype size = bytes.size();
    if (size < 8) {
        for (qsizetype i = 0; i < size; ++i)
            if (static_cast<unsigned char>(p[i]) >= 0x80)
                return false;
        return true;
    }
    const char* const end = p + size;
    for (; end - p >= 32; p += 32) {
        uint64_t w[4];
        std::memcpy(w, p, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & highs)
            return false;
    }
    uint64_t any = 0, word;
    for (; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        any |= word;
    }
    // Reading at end - 8 covers the 0 to 7 bytes the word loop left over; size >= 8 keeps that
    // read inside the text.
    std::memcpy(&word, end - 8, 8);
    return ((any | word) & highs) == 0;
}

QString NetText(QByteArrayView bytes) {
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    // A stateless decoder, so hasError reports any invalid or cut-off sequence in this one call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Static, so the codec is looked up once. When Qt has no Windows-1252, the Latin-1 fallback
    // below is used.
    static const auto windows1252 = QStringDecoder::encodingForName("Windows-1252");
    if (windows1252) {
        QStringDecoder cp(*windows1252);
        return cp(bytes);
    }
    return QString::fromLatin1(bytes);
}
