#pragma once
// The message-of-the-day exchange as values: the request address, the reply split into its
// header lines and body, the settings the header pushes, and the usage report datagram. Pure:
// no sockets, no settings store, no windows.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// What the request carries.
struct TMotdRequest {
    QString VersionUniqueId, ProductCode, Email, Code, DistCode;
    bool NotifyNewVersions = true;
    QString RealName, Age, Zip;
    int ProductId = 0;
};

// The request address: the base (ending in "cmd="), the encoded command text, then the
// product, version and distribution keys.
QString MotdRequestAddress(const QString& base, const TMotdRequest& request);

struct TMotdReply {
    QStringList Header; // the lines before the "MOTD" line, in order
    QString Body;       // the lines after it, joined with "\n"
    bool RichText = false;
    int64_t Check = 0; // CharSum of the whole reply
};

// Splits a reply: lines end in LF or CR LF; a reply without the "MOTD" line is all header.
// Text is UTF-8 when valid, else Windows-1252.
TMotdReply ParseMotdReply(const QByteArray& text);

struct TPushedSetting {
    QString Name, Value;
};

// What a header may set. A service pushes only its own values: the link records, the banner
// interval, the distribution code, the extra tab and the update offer. Everything else (the
// player's arguments, the service addresses, the installation code, what the program or the
// user writes) is refused: the reply comes over plain HTTP.
struct TPushedSettings {
    std::vector<TPushedSetting> Accepted; // under the names the program reads them by
    QStringList Refused;                  // the names not taken, each once, in header order
    bool OffersUpdate = false;            // a line named "updatever"
    bool HasOffer = false;                // any value of an update offer
};

// The settings a header pushes, in header order: lines with "=" split at the first one; a
// name containing "<" is ignored, and only the first line of each name counts. Names compare
// without regard to case. A "bannerinterval" that is not a number of milliseconds between
// 10 s and a day is refused.
TPushedSettings PushedSettings(const QStringList& header);

// The names of the values an update offer is made of, for "dlcount" mirrors (at least every
// name an offer may push): a new offer clears them all first, so nothing of an older one stays.
QStringList UpdateOfferValueNames();

// "TIME|version|product|code|run minutes|visible minutes|", the minutes from milliseconds by
// RoundTenths.
QByteArray TimeReportDatagram(const QString& versionUniqueId, const QString& productCode,
                              const QString& code, int64_t runMs, int64_t visibleMs);
