#pragma once
// Small text helpers shared by the layers.

#include <QByteArrayView>
#include <QString>
#include <cmath>
#include <cstdint>

// The value of a hexadecimal digit, or -1.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text without the characters 0 to 32 (blanks and control characters) at both ends.
inline QString TrimControlChars(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// The value of `key` in a delimited key/value text ("\key\value\key\value..."): the text after
// the first delimiter + key + delimiter, up to the next delimiter or the first character below
// 32, or to the end; empty when the key is absent. Keys compare with case.
inline QString GetKeyValue(const QString& text, const QString& key, QChar delimiter = u'\\') {
    const QString marker = delimiter + key + delimiter;
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    qsizetype end = start;
    while (end < text.size() && text[end] != delimiter && text[end].unicode() >= 32)
        ++end;
    return text.mid(start, end - start);
}

// The sum over every byte of its value plus its position (from 1) modulo 256: "abc" gives 300.
inline int64_t CharSum(QByteArrayView text) {
    int64_t sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        sum += static_cast<unsigned char>(text[i]) + (i + 1) % 256;
    return sum;
}

// Rounds at the first decimal: up from 6 ("2.6" gives 3, "2.5" gives 2); below 0.5 (and
// anything that is not a number) gives 0, above the 32-bit range gives its largest value.
inline int RoundTenths(double x) {
    if (std::isnan(x) || x < 0.5)
        return 0;
    if (x > 2147483647.0)
        return 2147483647;
    const double whole = std::floor(x);
    const int digit = int(std::floor(x * 10.0)) - 10 * int(whole);
    return int(whole) + (digit >= 6 ? 1 : 0);
}
