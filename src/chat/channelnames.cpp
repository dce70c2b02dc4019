/*
 * Builds a station's chat channel name from its cleaned title and a two-character code hashed from
 * its address and query port.
 */
#include "channelnames.h"

#include <cstdint>

namespace {

QChar Digit62(uint32_t d) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return QChar::fromLatin1(digits[d]);
}

} // namespace

QString StationChannelCode(const QString& key) {
    uint32_t h = 0;
    // The hash multiplies and adds in 32-bit unsigned arithmetic, and is then reduced modulo 3844
    // (62*62) into two base-62 digits. For example, 125 gives 125/62 = 2 and 125%62 = 1, so the
    // code is "21".
    for (qsizetype i = 0; i + 1 < key.size(); ++i)
        h = uint32_t(key[i].unicode()) + h * 2630849305u; // modulo 2^32 by unsigned overflow
    h %= 3844;
    return QString(Digit62(h / 62)) + Digit62(h % 62);
}

QString StationChannelName(const TStationInfo& station) {
    const QString code = StationChannelCode("#" + station.Address + ":" + station.QueryPort);
    QString title = station.Name;
    // The tag is removed before the title is cut to 29 characters, so it does not use up the
    // title's length.
    if (const qsizetype at = title.indexOf(QLatin1String("[Live365]")); at >= 0)
        title.remove(at, 9);
    else if (const qsizetype low = title.indexOf(QLatin1String("[live365]")); low >= 0)
        title.remove(low, 9);
    title.truncate(29);
    for (QChar& c : title) {
        const char16_t u = c.unicode();
        if (u == 7 || u == u' ' || u == u',' || (u >= 128 && u <= 160))
            c = u'_';
    }
    return "#" + title + "(" + code + ")";
}
