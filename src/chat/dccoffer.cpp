/*
 * Reads a CTCP "DCC SEND" query into a TDccOffer. The whole query is upper-cased, and the text
 * after the marker is split at single blanks. Each field is then checked in turn (name, address,
 * port, size); the first one that fails becomes the result's Error and no Offer is set.
 * SafeFileName reduces the offered name to a bare file name before it is stored.
 */
#include "dccoffer.h"

#include <QStringList>

QString SafeFileName(const QString& offered) {
    QString name = offered;
    // Backslashes are turned into slashes so that a DOS-style path loses its directory too, e.g.
    // "C:\dir\a.txt" gives "a.txt".
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1); // no directory part
    QString clean;
    // Only characters with code 32 or above are kept, except the double quote and DEL (127).
    for (QChar c : name)
        if (c.unicode() >= 32 && c != u'"' && c.unicode() != 127)
            clean += c;
    clean.replace(QLatin1String(".."), QLatin1String("."));
    // Leading dots and blanks go one at a time, e.g. ". .hidden" gives "hidden".
    while (clean.startsWith(u'.') || clean.startsWith(u' '))
        clean.remove(0, 1);
    return clean.trimmed();
}

TDccOfferResult ReadDccOffer(const QString& command, const QString& args) {
    TDccOfferResult result;
    // Upper-casing lets "dcc send" match as well, which is also why FileName comes out in upper
    // case. The marker may stand anywhere in the text.
    const QString text = (command + u' ' + args).toUpper();
    static const QString marker = QStringLiteral("DCC SEND ");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return result;
    // This is set before any check, so a malformed offer still counts as an offer, with Error
    // explaining the refusal.
    result.IsOffer = true;
    const QString rest = text.mid(at + marker.size());
    // Four fields separated by single blanks; the size is all that follows the port.
    const qsizetype b1 = rest.indexOf(u' ');
    // Each blank is searched for only when the one before it was found, so a missing field leaves
    // every later position at -1.
    const qsizetype b2 = b1 < 0 ? -1 : rest.indexOf(u' ', b1 + 1);
    const qsizetype b3 = b2 < 0 ? -1 : rest.indexOf(u' ', b2 + 1);
    TDccOffer offer;
    // The name is taken even when there is no blank at all, so a nameless offer reports the name
    // error before the incompleteness error.
    offer.FileName = SafeFileName(rest.left(b1 < 0 ? rest.size() : b1));
    if (offer.FileName.isEmpty()) {
        result.Error = QStringLiteral("The offered file has no usable name.");
        return result;
    }
    if (b1 < 0 || b2 < 0) {
        result.Error = QStringLiteral("The file offer is incomplete.");
        return result;
    }
    bool ok = false;
    const qulonglong number = rest.mid(b1 + 1, b2 - b1 - 1).toULongLong(&ok);
    if (!ok) {
        result.Error = QStringLiteral("The file offer's address is not a number.");
        return result;
    }
    const quint32 ip = quint32(number); // its low 32 bits, most significant byte first
    offer.Address = QString("%1.%2.%3.%4")
                        .arg(ip >> 24)
                        .arg((ip >> 16) & 0xFF)
                        .arg((ip >> 8) & 0xFF)
                        .arg(ip & 0xFF);
    // No host has these: an unspecified ("this network"), multicast, reserved or broadcast
    // address (0.x, 224.x and above).
    if ((ip >> 24) == 0 || (ip >> 28) >= 0xE) {
        result.Error =
            QStringLiteral("The file offer's address (%1) is not a host's.").arg(offer.Address);
        return result;
    }
    // Without a size field the port runs to the end of the text.
    const QString portText = b3 < 0 ? rest.mid(b2 + 1) : rest.mid(b2 + 1, b3 - b2 - 1);
    const uint port = portText.toUInt(&ok);
    // The ports below 1024 are the system's services, never a chatter's file offer.
    if (!ok || port < 1024 || port > 65535) {
        result.Error = QStringLiteral("The file offer's port (%1) cannot be used.").arg(portText);
        return result;
    }
    offer.Port = quint16(port);
    if (b3 >= 0) {
        const uint size = rest.mid(b3 + 1).toUInt(&ok);
        // A size that is not a number is stored as 0 rather than refusing the offer.
        offer.Size = ok ? size : 0;
    }
    // Example: "A.TXT 3232235777 5000" gives Port 5000 and Size 0, so Complete is false while
    // Error stays empty.
    offer.Complete = b3 >= 0 && offer.Size != 0;
    result.Offer = offer;
    return result;
}
