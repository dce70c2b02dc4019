#include "stationinfo.h"

#include "httpurl.h"
#include "netutils.h"

#include <QtGlobal>

TStationInfo StationAtAddress(const QString& text, const QString& defaultPort) {
    TStationInfo s;
    if (text.contains("://")) {
        const THttpUrl url = ParseHttpUrl(text);
        s.Address = url.Host;
        s.Port = s.QueryPort = url.Port + url.Path;
        s.StreamURL = text;
        return s;
    }
    const qsizetype colon = text.indexOf(':');
    s.Address = HostPart(text);
    const QString after = colon < 0 ? QString() : text.mid(colon + 1);
    bool whole = !after.isEmpty();
    for (QChar c : after)
        whole = whole && c.isDigit();
    s.Port = s.QueryPort = whole ? after : defaultPort;
    return s;
}

QString TStationInfo::StationKey() const {
    return StreamType != 0 ? StreamURL : Address + ":" + Port;
}

int TStationInfo::SpeedLevel() const {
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
    if (NumPlayers == MaxPlayers)
        return TListenerState::Full;
    return TListenerState::Partial;
}
