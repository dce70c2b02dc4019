#include "stationinfo.h"

#include <QtGlobal>

QString TStationInfo::StationKey() const {
    return StreamType != 0 ? StreamURL : Address + ":" + Port;
}

int TStationInfo::SpeedLevel() const {
    return qMin(63, qMax(0, 63 - Ping / 10));
}

int TStationInfo::QualityLevel() const {
    if (Bitrate <= 28)
        return 1;
    if (Bitrate <= 48)
        return 2;
    if (Bitrate <= 112)
        return 3;
    return 4;
}

TStationInfo::TListenerState TStationInfo::ListenerState() const {
    if (NumPlayers == 0)
        return TListenerState::Empty;
    if (NumPlayers == MaxPlayers)
        return TListenerState::Full;
    return TListenerState::Partial;
}
