#pragma once
// The chat channel of a station: "#" + its cleaned title + "(" + a two-character code hashed
// from its address and query port + ")".

#include "core/stationinfo.h"

#include <QString>

// The two-character code of a key such as "#1.2.3.4:8000" (its last character is left out).
QString StationChannelCode(const QString& key);
QString StationChannelName(const TStationInfo& station);
