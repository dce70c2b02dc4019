#pragma once
// A station value at an address, as a list row or a link would give it to a player.

#include "core/stationinfo.h"

inline TStationInfo StationAt(const QString& address, const QString& port) {
    TStationInfo s;
    s.Address = address;
    s.Port = s.QueryPort = port;
    return s;
}
