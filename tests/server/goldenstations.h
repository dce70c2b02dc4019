#pragma once
// The three stations behind server/golden/small-list.txt, shared by the tests of the list's
// bytes on every store engine.

#include "station.h"

#include <vector>

inline TStation GoldenStation(const QString& host, int port, const QString& name,
                              const QString& genre) {
    TStation s;
    s.Host = host;
    s.Port = port;
    s.Name = name;
    s.Genre = genre;
    s.Bitrate = 128;
    s.MaxPlayers = 32;
    s.NumPlayers = 3;
    s.Uptime = 1700000000;
    s.AvgTime = 600;
    s.HomeURL = "http://127.0.0.1/" + name.left(3).toLower();
    s.SongTitle = "Artist - Song";
    s.ButtonName = "b1";
    return s;
}

inline std::vector<TStation> GoldenStations() {
    TStation stream = GoldenStation("127.0.0.9", 8000, "Stream\\Name", "Jazz, Smooth Jazz");
    stream.StreamURL = "http://127.0.0.9:8000/live";
    stream.Type = 3;
    return {GoldenStation("127.0.0.1", 8001, "Rock One", "Rock"),
            GoldenStation("127.0.0.2", 8002, "Pop Two", "pop"), stream};
}
