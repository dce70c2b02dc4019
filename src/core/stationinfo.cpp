/*
 * Builds, checks and rates station values. StationAtAddress turns an address text into a
 * TStationInfo, and StationAddressProblem decides whether such a value may be played. The member
 * functions derive the key and the display levels from the stored fields.
 */
#include "stationinfo.h"

#include "httpurl.h"
#include "netutils.h"
#include "playlist.h"

#include <QRegularExpression>
#include <QUrl>
#include <QtGlobal>

TStationInfo StationAtAddress(const QString& text, const QString& defaultPort) {
    TStationInfo s;
    if (text.contains("://")) {
        const THttpUrl url = ParseHttpUrl(text);
        s.Address = url.Host;
        // Port and QueryPort both get the port text followed by the path.
        s.Port = s.QueryPort = url.Port + url.Path;
        s.StreamURL = text;
        return s;
    }
    const qsizetype colon = text.indexOf(':');
    s.Address = HostPart(text);
    const QString after = colon < 0 ? QString() : text.mid(colon + 1);
    // The port is kept only when every character after the first colon is a digit. "h:8010" keeps
    // 8010, while "h:", "h:80x" and "h" take defaultPort.
    bool whole = !after.isEmpty();
    for (QChar c : after)
        whole = whole && c.isDigit();
    s.Port = s.QueryPort = whole ? after : defaultPort;
    return s;
}

QString StationAddressProblem(const TStationInfo& station) {
    // Letters, digits, dots, hyphens and underscores, or an IPv6 address; never a leading
    // hyphen (it would read as an option) and nothing that ends a playlist line.
    static const QRegularExpression host(
        R"(^(?:[A-Za-z0-9_](?:[A-Za-z0-9_.-]*)|\[?[0-9A-Fa-f:.]+\]?)$)");
    if (!station.StreamURL.isEmpty()) {
        // The media player's kinds (2 and 3) also stream these.
        static const QStringList media{"http", "https", "mms", "mmsh", "rtsp", "rtmp"};
        // Stream types 2 and above are checked against the wider list of media schemes.
        if (const QString problem = station.StreamType >= 2
                                        ? StreamAddressProblem(station.StreamURL, media)
                                        : StreamAddressProblem(station.StreamURL);
            !problem.isEmpty())
            return problem;
        // The scheme check admits any host, and this pattern then narrows which host texts are
        // accepted.
        if (!host.match(QUrl(station.StreamURL.trimmed()).host()).hasMatch())
            return QStringLiteral("not a network address");
        return {}; // the players take the stream address as it is
    }
    if (!host.match(station.Address).hasMatch())
        return QStringLiteral("not a network address");
    bool ok = false;
    const int port = station.Port.toInt(&ok);
    // Port "0", "70000" or "" gives "no port".
    if (!ok || port < 1 || port > 65535)
        return QStringLiteral("no port");
    return {};
}

QString TStationInfo::StationKey() const {
    return StreamType != 0 ? StreamURL : Address + ":" + Port;
}

int TStationInfo::SpeedLevel() const {
    // Each 10 ms of ping costs one level. Ping 0 gives 63 and 250 gives 38; 630 or more, including
    // the unanswered 9999, gives 0.
    return qMin(63, qMax(0, 63 - Ping / 10));
}

int QualityLevelFor(int bitrate) {
    if (bitrate <= 28)
        return 1;
    if (bitrate <= 48)
        return 2;
    if (bitrate <= 112)
        return 3;
    return 4;
}

int TStationInfo::QualityLevel() const {
    return QualityLevelFor(Bitrate);
}

TStationInfo::TListenerState TStationInfo::ListenerState() const {
    if (NumPlayers == 0)
        return TListenerState::Empty;
    // Only an exact match counts as full; a count above MaxPlayers reads as Partial.
    if (NumPlayers == MaxPlayers)
        return TListenerState::Full;
    return TListenerState::Partial;
}
