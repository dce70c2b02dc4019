/*
 * Parses single FTP control-reply lines: whether a line ends a reply and with which code, the data
 * port of a passive-mode answer, and the number in a SIZE answer. Nothing is kept between calls.
 */
#include "ftpreply.h"

#include <QByteArray>
#include <QList>

TFtpReplyLine ParseFtpReplyLine(QByteArrayView line) {
    TFtpReplyLine r;
    if (line.size() < 3)
        return r;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return r;
        code = code * 10 + (line[i] - '0');
    }
    // A dash after the code starts a multi-line reply, e.g. "230-Welcome"; "230 OK" and a bare
    // "230" are final, with code 230.
    if (line.size() > 3 && line[3] == '-')
        return r;
    r.Final = true;
    r.Code = code;
    return r;
}

std::optional<quint16> PassivePort(QByteArrayView reply) {
    const qsizetype open = reply.indexOf('(');
    if (open < 0)
        return std::nullopt;
    QByteArrayView rest = reply.sliced(open + 1);
    const qsizetype close = rest.indexOf(')');
    if (close >= 0)
        rest = rest.first(close);
    const QList<QByteArray> parts = rest.toByteArray().split(',');
    if (parts.size() < 6)
        return std::nullopt;
    bool okHigh = false, okLow = false;
    // From "(192,168,1,2,19,137)" this gives 19 * 256 + 137 = 5001; port 0 counts as no port.
    const int high = parts[4].trimmed().toInt(&okHigh), low = parts[5].trimmed().toInt(&okLow);
    if (!okHigh || !okLow || high < 0 || high > 255 || low < 0 || low > 255 ||
        high * 256 + low == 0)
        return std::nullopt;
    return quint16(high * 256 + low);
}

std::optional<qint64> SizeOf(QByteArrayView reply) {
    if (reply.size() < 5)
        return std::nullopt;
    QByteArrayView number = reply.sliced(4);
    qsizetype end = 0;
    while (end < number.size() && number[end] >= '0' && number[end] <= '9')
        ++end;
    // At most 18 digits are taken, so the value always fits in qint64.
    if (end == 0 || end > 18)
        return std::nullopt;
    return number.first(end).toByteArray().toLongLong();
}
