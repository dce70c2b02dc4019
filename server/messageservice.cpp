#include "messageservice.h"

#include "directoryanswer.h"
#include "directoryservice.h"
#include "service/motd.h"
#include "service/offersignature.h"
#include "service/updateoffer.h"
#include "stationstore.h"

#include <QFile>
#include <QHash>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>

const char* const DefaultMotdText =
    "Welcome to Sonavire.\r\n"
    "\r\n"
    "This is the message of the day of the station directory on this machine "
    "(sonavire-service). Its operator sets the text with --motd FILE.\r\n";

namespace {

// A news file larger than this is not sent whole.
constexpr qint64 MaxNewsFileSize = 4 << 20;

} // namespace

QByteArray SignNewsOffer(const QByteArray& text, const QByteArray& updateKeyPem) {
    QList<QByteArray> lines = text.split('\n');
    const auto separator = std::find_if(lines.begin(), lines.end(), [](const QByteArray& l) {
        return l == "MOTD" || l == "MOTD\r";
    });
    if (separator == lines.end())
        return text; // no header: all body
    lines.erase(
        std::remove_if(lines.begin(), separator,
                       [](const QByteArray& l) { return l.toLower().startsWith("updatesig="); }),
        separator);
    // The offer as the program reads it: the same names, the same first-line rule.
    QStringList header;
    for (auto l = lines.cbegin(); *l != "MOTD" && *l != "MOTD\r"; ++l)
        header << QString::fromUtf8(l->endsWith('\r') ? l->chopped(1) : *l);
    QHash<QString, QString> offer;
    for (const TPushedSetting& s : PushedSettings(header).Accepted)
        offer.insert(s.Name, s.Value);
    const QString version = offer.value("updatever"), sha = offer.value("updatesha256"),
                  first = offer.value("dl1");
    if (!version.isEmpty() && !sha.isEmpty() && !first.isEmpty() && !updateKeyPem.isEmpty()) {
        const std::optional<QString> signature = SignOffer(
            updateKeyPem,
            OfferSignedText(version, MirrorFileName(ParseMirrorAddress(first)), sha));
        if (signature)
            lines.prepend("updatesig=" + signature->toLatin1() + "\r");
    }
    return lines.join('\n');
}

QByteArray MotdAnswer(QByteArrayView query, const QString& newsFile, const QByteArray& updateKeyPem,
                      bool headOnly) {
    const auto command = QueryValue(query, "cmd");
    if (!command || !command->startsWith("MOTD|"))
        return ErrorResponse(400, "the request needs cmd=MOTD|...");
    QByteArray text = DefaultMotdText;
    if (!newsFile.isEmpty()) {
        QFile file(newsFile);
        if (!file.open(QIODevice::ReadOnly))
            return ErrorResponse(503, "the news file cannot be read");
        text = file.read(MaxNewsFileSize);
    }
    // A file without its own "MOTD" line is all body.
    const bool hasSeparator = text.startsWith("MOTD\n") || text.startsWith("MOTD\r\n") ||
                              text.contains("\nMOTD\n") || text.contains("\nMOTD\r\n");
    const QByteArray body = hasSeparator ? SignNewsOffer(text, updateKeyPem) : "MOTD\r\n" + text;
    const bool rich = body.contains("{\\rtf");
    return HttpResponse(200, rich ? "text/rtf" : "text/plain; charset=utf-8", body, headOnly);
}

std::optional<TUsageReport> ParseUsageReport(QByteArrayView datagram) {
    const QList<QByteArray> f = datagram.toByteArray().split('|');
    // "TIME", version, product, code, run, visible, and the empty field after the last "|".
    if (f.size() != 7 || f[0] != "TIME" || !f[6].isEmpty())
        return std::nullopt;
    const QByteArray& code = f[3];
    if (code.isEmpty() || code.size() > 64)
        return std::nullopt;
    for (char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              c == '-'))
            return std::nullopt;
    bool okRun = false, okVisible = false;
    const int64_t run = f[4].toLongLong(&okRun), visible = f[5].toLongLong(&okVisible);
    // Minutes of one run: at most a year.
    constexpr int64_t MaxMinutes = 366 * 24 * 60;
    if (!okRun || !okVisible || run < 0 || visible < 0 || run > MaxMinutes || visible > MaxMinutes)
        return std::nullopt;
    return TUsageReport{QString::fromLatin1(code), run, visible};
}

TTimeReportReceiver::TTimeReportReceiver(TStationStore& store, QObject* parent)
    : QObject(parent), FStore(store) {}

bool TTimeReportReceiver::Listen(const QHostAddress& address, quint16 port, QString* error) {
    FSocket = new QUdpSocket(this);
    if (!FSocket->bind(address, port)) {
        if (error)
            *error = FSocket->errorString();
        return false;
    }
    connect(FSocket, &QUdpSocket::readyRead, this, &TTimeReportReceiver::Read);
    return true;
}

quint16 TTimeReportReceiver::Port() const {
    return FSocket ? FSocket->localPort() : 0;
}

void TTimeReportReceiver::Read() {
    while (FSocket->hasPendingDatagrams()) {
        QByteArray datagram(qsizetype(std::clamp<qint64>(FSocket->pendingDatagramSize(), 0, 65536)),
                            0);
        const qint64 n = FSocket->readDatagram(datagram.data(), datagram.size());
        if (n < 0)
            continue;
        datagram.truncate(n);
        const auto report = ParseUsageReport(datagram);
        if (!report) {
            ++FRejected;
            continue;
        }
        try {
            FStore.AddUsage(report->Code, report->RunMinutes, report->VisibleMinutes);
            ++FReports;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "usage report not stored: %s\n", e.what());
        }
    }
}
