/*
 * Builds and reads the message-of-the-day exchange as plain values. MotdRequestAddress joins the
 * request fields with "|" into one command and encodes it into the address. ParseMotdReply splits
 * a reply into header lines and body at the "MOTD" line. PushedSettings then filters the header
 * lines against a fixed table of pushable names, built once from the link records, a few single
 * names and UpdateOfferValueNames, so a header can set only those. TimeReportDatagram formats the
 * usage report.
 */
#include "motd.h"

#include "core/netutils.h"
#include "core/text.h"

#include <QHash>
#include <QSet>

QString MotdRequestAddress(const QString& base, const TMotdRequest& r) {
    // Every field is followed by "|", so the command ends in one. The "1" between the distribution
    // code and the notify flag is a fixed field.
    const QString command = "MOTD|" + r.VersionUniqueId + "|" + r.ProductCode + "|" + r.Email +
                            "|" + r.Code + "|" + r.DistCode + "|1|" +
                            (r.NotifyNewVersions ? "1" : "0") + "|" + r.RealName + "|" + r.Age +
                            "|" + r.Zip + "|";
    // The distribution code is a pushed value: encoded, so that no pushed text can add keys
    // to the address or break its request line.
    return base + UrlEncode(command) + "&productid=" + QString::number(r.ProductId) +
           "&versionuniqueid=" + r.VersionUniqueId + "&distuniqueid=" + UrlEncode(r.DistCode);
}

TMotdReply ParseMotdReply(const QByteArray& text) {
    TMotdReply reply;
    // The check and the rich-text flag are taken from the raw bytes, before decoding.
    reply.Check = CharSum(text);
    reply.RichText = text.contains("{\\rtf");
    const QString all = NetText(text);
    qsizetype pos = 0;
    bool inBody = false;
    QStringList body;
    // pos may run one past the last character, so the final line is read whether or not it ends in
    // LF. Example: "a\nMOTD\nb\n" gives header ["a"] and body "b"; the empty piece after the last
    // LF is dropped by the break.
    while (pos <= all.size()) {
        qsizetype end = all.indexOf(u'\n', pos);
        const bool last = end < 0;
        if (last)
            end = all.size();
        QString line = all.mid(pos, end - pos);
        // Removing one trailing CR lets CR LF line ends read like LF ones.
        if (line.endsWith(u'\r'))
            line.chop(1);
        pos = end + 1;
        if (last && line.isEmpty())
            break; // the text ended with its line end
        if (inBody)
            body << line;
        else if (line == QLatin1String("MOTD"))
            inBody = true;
        else
            reply.Header << line;
    }
    reply.Body = body.join(u'\n');
    return reply;
}

namespace {

// The most mirrors an offer may name.
constexpr int MaxOfferMirrors = 64;
// The banner interval a service may set, in milliseconds.
constexpr qint64 MinBannerInterval = 10'000, MaxBannerInterval = 86'400'000;

// Lower-case name -> the name the program reads the value by.
const QHash<QString, QString>& PushableNames() {
    // Built on the first call as a function-local static. Keys are lower case, so lookup ignores
    // case; values keep the spelling the program reads, such as "EXTAB_NAME". Each record gives
    // three names: "buycd" gives "buycdtext", "buycdurl" and "buycdhint".
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> table;
        const auto add = [&table](const QString& name) { table.insert(name.toLower(), name); };
        for (const char* record : {"buycd", "banner", "lb1", "lb2", "lb3", "lb4", "lb5", "company",
                                   "velmora", "help", "feedback", "skins"})
            for (const char* part : {"text", "url", "hint"})
                add(QString(record) + part);
        for (const char* name : {"bannerinterval", "distcode", "EXTAB_NAME"})
            add(name);
        for (const QString& name : UpdateOfferValueNames())
            add(name);
        return table;
    }();
    return names;
}

bool AcceptableValue(const QString& name, const QString& value) {
    // Only the banner interval has a range; every other known name takes any text.
    if (name != QLatin1String("bannerinterval"))
        return true;
    bool ok = false;
    // The value is trimmed before it is parsed: "5000" and "x" are refused, " 60000 " is kept.
    const qint64 ms = value.trimmed().toLongLong(&ok);
    return ok && ms >= MinBannerInterval && ms <= MaxBannerInterval;
}

} // namespace

QStringList UpdateOfferValueNames() {
    QStringList names{"updatever",    "updatedesc", "updatesize", "updateurl",
                      "updatesha256", "updatesig",  "dlcount"};
    // The mirror names run from dl1 and dl1desc through dl64 and dl64desc, making 7 + 128 = 135
    // names in all.
    for (int n = 1; n <= MaxOfferMirrors; ++n)
        names << "dl" + QString::number(n) << "dl" + QString::number(n) + "desc";
    return names;
}

TPushedSettings PushedSettings(const QStringList& header) {
    TPushedSettings pushed;
    QSet<QString> seen;
    const QStringList offer = UpdateOfferValueNames();
    for (const QString& line : header) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        // An empty name, or one containing "<", is skipped silently and not listed as refused.
        if (name.contains(u'<') || name.isEmpty())
            continue;
        const QString key = name.toLower();
        // Each name counts once, whatever its case. Because seen is filled before the table
        // lookup, a refused name is listed once even when it repeats.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString known = PushableNames().value(key);
        const QString value = line.mid(eq + 1);
        // A known name with an unacceptable value is listed under its header spelling, like an
        // unknown name.
        if (known.isEmpty() || !AcceptableValue(known, value)) {
            pushed.Refused << name;
            continue;
        }
        pushed.OffersUpdate = pushed.OffersUpdate || known == QLatin1String("updatever");
        pushed.HasOffer = pushed.HasOffer || offer.contains(known);
        pushed.Accepted.push_back({known, value});
    }
    return pushed;
}

QByteArray TimeReportDatagram(const QString& versionUniqueId, const QString& productCode,
                              const QString& code, int64_t runMs, int64_t visibleMs) {
    // Example: 90000 ms is 1.5 minutes before RoundTenths is applied.
    const auto minutes = [](int64_t ms) {
        return QByteArray::number(RoundTenths(double(ms) / 1000.0 / 60.0));
    };
    return "TIME|" + versionUniqueId.toUtf8() + "|" + productCode.toUtf8() + "|" + code.toUtf8() +
           "|" + minutes(runMs) + "|" + minutes(visibleMs) + "|";
}
