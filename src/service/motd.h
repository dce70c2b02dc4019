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

// The settings a header pushes, in header order: lines with "=" split at the first one; a
// name containing "<" is ignored, and only the first line of each name counts. `offersUpdate`
// is set when a name is exactly "updatever".
std::vector<TPushedSetting> PushedSettings(const QStringList& header, bool* offersUpdate);

// "TIME|version|product|code|run minutes|visible minutes|", the minutes from milliseconds by
// RoundTenths.
QByteArray TimeReportDatagram(const QString& versionUniqueId, const QString& productCode,
                              const QString& code, int64_t runMs, int64_t visibleMs);
