#pragma once
// The message-of-the-day side of the service: the answer to "/motd/motd.asp?cmd=MOTD|...",
// made from a news file the operator edits, and the receiver of the programs' usage reports
// ("TIME|version|product|code|run minutes|visible minutes|" on UDP), kept as totals per
// installation in the store.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <optional>

class QUdpSocket;
class TStationStore;

// The body when no news file is set.
extern const char* const DefaultMotdText;

// The HTTP answer to a message-of-the-day request with this query. The news file holds the
// body, or header lines ("name=value"), a line "MOTD", then the body; it is read at every
// request, so edits show at once. A query whose "cmd" is not a "MOTD|" command gets 400.
// With `updateKeyPem` (an Ed25519 private key), an update offer in the header is signed: see
// SignNewsOffer.
QByteArray MotdAnswer(QByteArrayView query, const QString& newsFile,
                      const QByteArray& updateKeyPem = {}, bool headOnly = false);

// The news text with its update offer signed: any "updatesig" line of the file is dropped and,
// when the header holds "updatever", "updatesha256" and "dl1", a line "updatesig=..." is put
// first, signing the version, the file dl1 names and the digest. Without a complete offer the
// text stays as it was (but for a stale "updatesig").
QByteArray SignNewsOffer(const QByteArray& text, const QByteArray& updateKeyPem);

// One usage report read from a datagram; nothing when it is not one.
struct TUsageReport {
    QString Code;
    int64_t RunMinutes = 0, VisibleMinutes = 0;
};
std::optional<TUsageReport> ParseUsageReport(QByteArrayView datagram);

class TTimeReportReceiver : public QObject {
    Q_OBJECT
public:
    TTimeReportReceiver(TStationStore& store, QObject* parent = nullptr);
    bool Listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 Port() const;

private:
    void Read();

    TStationStore& FStore;
    QUdpSocket* FSocket = nullptr;
    int64_t FReports = 0, FRejected = 0;
};
