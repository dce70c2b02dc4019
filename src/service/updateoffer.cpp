/*
 * Turns the message-of-the-day values into an update offer and supports the updater window around
 * it. ReadUpdateOffer pulls named values through a callback and splits each mirror address with
 * ParseMirrorAddress. CheckOfferTrust takes the first mirror's file name and builds the signed
 * text from the version, that name and the digest, then tries each supplied key against it. The
 * remaining helpers turn byte counts into a bar percentage and a rate-and-time-left line, derive
 * the local file name, and compare a finished file's SHA-256 with the offer's.
 */
#include "updateoffer.h"

#include "core/text.h"
#include "offersignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <cmath>

TDLInfo ParseMirrorAddress(const QString& address) {
    TDLInfo d;
    d.Address = address;
    QString rest;
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        d.Protocol = address.left(scheme);
        rest = address.mid(scheme + 3);
    } else if (address.startsWith(u'/')) {
        d.Protocol = QStringLiteral("http");
        if (address.size() < 2 || address[1] != u'/') {
            d.Path = address;
            return d;
        }
        rest = address.mid(2);
    } else if (address.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)) {
        d.Protocol = QStringLiteral("http");
        if (address.size() < 6 || address[5] != u'/') {
            d.Path = address.mid(5);
            return d;
        }
        rest = address.mid(address.size() > 6 && address[6] == u'/' ? 7 : 6);
    } else if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        d.Protocol = QStringLiteral("mailto");
        rest = address.mid(7);
    } else {
        rest = address;
    }
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash >= 0 ? rest.left(slash) : rest;
    d.Path = slash >= 0 ? rest.mid(slash) : QString();
    // The port comes from the last ':' only when it follows the last '@'. In "u:p@h" the colon
    // sits at 1, before the '@' at 3, so the host is "h" and there is no port.
    const qsizetype colon = authority.lastIndexOf(u':');
    const qsizetype at = authority.lastIndexOf(u'@');
    if (colon >= 0 && colon > at) {
        d.Port = authority.mid(colon + 1);
        d.Host = authority.mid(at + 1, colon - at - 1);
    } else if (at >= 0) {
        d.Host = authority.mid(at + 1);
    } else {
        d.Host = authority;
    }
    if (at >= 0) {
        const QString credentials = authority.left(at);
        // Credentials split at the first ':', so a password may itself contain colons.
        const qsizetype split = credentials.indexOf(u':');
        d.User = split >= 0 ? credentials.left(split) : credentials;
        d.Password = split >= 0 ? credentials.mid(split + 1) : QString();
    }
    return d;
}

TUpdateOffer ReadUpdateOffer(const std::function<QString(const QString& name)>& read) {
    TUpdateOffer offer;
    offer.Version = read("updatever");
    offer.Description = read("updatedesc");
    offer.Size = read("updatesize");
    offer.DirectURL = read("updateurl");
    // The digest is trimmed and lower-cased here so that CheckOfferTrust's length test and
    // FileHasSha256's comparison see one form.
    offer.Sha256 = read("updatesha256").trimmed().toLower();
    offer.Signature = read("updatesig").trimmed();
    bool ok = false;
    // Without a readable "dlcount" the loop stops only at the first empty "dlN". A count of zero
    // or less reads no mirrors.
    const qint64 count = read("dlcount").trimmed().toLongLong(&ok);
    const qint64 limit = ok ? count : 2147483647;
    for (qint64 n = 1; n <= limit; ++n) {
        const QString address = read("dl" + QString::number(n));
        if (address.isEmpty())
            break;
        offer.Mirrors.push_back(
            {ParseMirrorAddress(address), read("dl" + QString::number(n) + "desc")});
    }
    return offer;
}

QString MirrorFileName(const TDLInfo& mirror) {
    // Drops any query before taking the last segment: "/f/setup.exe?x=1" gives "setup.exe". A path
    // ending in '/' gives "".
    return mirror.Path.section(u'?', 0, 0).section(u'/', -1);
}

// The checks stop at the first failure, so Problem names the earliest reason. The order is: no
// mirrors, a digest not 64 characters long, no signature, no key that verifies.
TOfferTrust CheckOfferTrust(const TUpdateOffer& offer, const QStringList& trustedKeys) {
    TOfferTrust trust;
    if (offer.Mirrors.empty()) {
        trust.Problem = QStringLiteral("No update is on offer.");
        return trust;
    }
    if (offer.Sha256.size() != 64) {
        trust.Problem = QStringLiteral("This offer names no checksum: use the address below.");
        return trust;
    }
    if (offer.Signature.isEmpty()) {
        trust.Problem = QStringLiteral("This offer is not signed, so it may not come from the "
                                       "service: nothing is downloaded.");
        return trust;
    }
    // Only the first mirror's file name enters the signed text.
    trust.SignedFile = MirrorFileName(offer.Mirrors.front().Location);
    const QByteArray text = OfferSignedText(offer.Version, trust.SignedFile, offer.Sha256);
    // Keys are tried in list order, and the first that verifies sets Trusted. An empty key list
    // ends with the signature problem.
    for (const QString& key : trustedKeys)
        if (VerifyOffer(key, text, offer.Signature)) {
            trust.Trusted = true;
            return trust;
        }
    trust.Problem = QStringLiteral("This offer's signature is not from a key Sonavire trusts: "
                                   "nothing is downloaded.");
    return trust;
}

int DownloadPercent(int64_t received, int64_t expected) {
    // For 500000 of 1500000 the value handed to RoundTenths is 33.33. An unknown or zero size
    // gives 0.
    return expected > 0 ? RoundTenths(double(received) * 100.0 / double(expected)) : 0;
}

QString DownloadProgressText(int64_t received, int64_t expected, int64_t elapsedMs) {
    if (expected <= 0)
        return QString::number(received) + " of Unknown";
    // Elapsed time is floored to whole seconds but kept at least 1, and the rate never drops below
    // 0.1 k/s, so no division by zero occurs. Example: 500000 of 1500000 after 10000 ms gives
    // 50.00 k/s, and 1000000 / 50000 = 20 s, shown as "0:20".
    const int64_t seconds = std::max<int64_t>(1, elapsedMs / 1000);
    const double rate = std::max(0.1, double(received) / 1000.0 / double(seconds));
    const int64_t left = std::llround(double(expected - received) / (rate * 1000.0));
    return QString("%1 of %2 (%3 k/s) %4:%5 left")
        .arg(received)
        .arg(expected)
        .arg(rate, 0, 'f', 2)
        .arg(left / 60)
        .arg(left % 60, 2, 10, QLatin1Char('0'));
}

QString DownloadFileName(const QString& path) {
    QString name = path.section(u'/', -1);
    // After taking the last '/' segment, backslashes, characters below 32 and colons are removed,
    // so no folder or drive part is left.
    name.remove(QLatin1Char('\\'));
    QString clean;
    for (QChar c : name)
        if (c.unicode() >= 32 && c != u':')
            clean += c;
    clean = clean.trimmed();
    // Any name starting with '.' is refused, which also covers "." and "..".
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..") ||
        clean.startsWith(u'.'))
        return QStringLiteral("sonavire-update");
    return clean.left(200);
}

bool FileHasSha256(const QString& file, const QString& expectedHex) {
    QFile f(file);
    // An empty expected digest, a file that cannot be opened or a read failure while hashing all
    // give false.
    if (expectedHex.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return false;
    return QString::fromLatin1(hash.result().toHex()) == expectedHex.trimmed().toLower();
}
