#include "motd.h"

#include "core/netutils.h"
#include "core/text.h"

#include <QSet>

QString MotdRequestAddress(const QString& base, const TMotdRequest& r) {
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
    reply.Check = CharSum(text);
    reply.RichText = text.contains("{\\rtf");
    const QString all = NetText(text);
    qsizetype pos = 0;
    bool inBody = false;
    QStringList body;
    while (pos <= all.size()) {
        qsizetype end = all.indexOf(u'\n', pos);
        const bool last = end < 0;
        if (last)
            end = all.size();
        QString line = all.mid(pos, end - pos);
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

std::vector<TPushedSetting> PushedSettings(const QStringList& header, bool* offersUpdate) {
    std::vector<TPushedSetting> settings;
    QSet<QString> seen;
    if (offersUpdate)
        *offersUpdate = false;
    for (const QString& line : header) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        if (name.contains(u'<') || name.isEmpty())
            continue;
        if (name == QLatin1String("updatever") && offersUpdate)
            *offersUpdate = true;
        if (seen.contains(name))
            continue;
        seen.insert(name);
        settings.push_back({name, line.mid(eq + 1)});
    }
    return settings;
}

QByteArray TimeReportDatagram(const QString& versionUniqueId, const QString& productCode,
                              const QString& code, int64_t runMs, int64_t visibleMs) {
    const auto minutes = [](int64_t ms) {
        return QByteArray::number(RoundTenths(double(ms) / 1000.0 / 60.0));
    };
    return "TIME|" + versionUniqueId.toUtf8() + "|" + productCode.toUtf8() + "|" + code.toUtf8() +
           "|" + minutes(runMs) + "|" + minutes(visibleMs) + "|";
}
