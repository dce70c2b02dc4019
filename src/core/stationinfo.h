#pragma once
// A station as a plain value: what the directory says about it and what the program measured.
// The list produces it; the rows, favourites, launch links and players copy it.

#include <QString>
#include <cstdint>

// The quality level of a bit rate in kbit/s: 1 up to 28, 2 up to 48, 3 up to 112, else 4.
int QualityLevelFor(int bitrate);

struct TStationInfo {
    QString Address;   // host name or address
    QString Port;      // port text; for a stream URL, the port followed by the path
    QString QueryPort; // the port as the directory gave it
    QString StreamURL; // the whole address when the directory gave a URL, else empty
    QString Name, Genre, HomeURL, SongTitle, ChatIP, ButtonName;
    int32_t Ping = 9999; // milliseconds; 9999 when not answered
    int32_t NumPlayers = 0;
    int32_t MaxPlayers = 0;
    int32_t Bitrate = 0;     // kbit/s
    int32_t AvgTime = 0;     // seconds
    int32_t UptimeStart = 0; // Unix time, 0 when unknown
    uint8_t StreamType = 0;  // 0 MP3, 1 framed "Windows Audio", 2 RealAudio, 3 Windows Media

    // The station's key: StreamURL for non-zero stream types, else Address:Port.
    QString StationKey() const;

    // Derived display values.
    int SpeedLevel() const;   // 0..63 from the ping
    int QualityLevel() const; // 1..4 from the bit rate
    bool TooFastFor(int connectionCapacity) const { return Bitrate > connectionCapacity; }
    enum class TListenerState { Empty, Partial, Full };
    TListenerState ListenerState() const;
    // Framed stations sort as if their bit rate were doubled.
    int BitrateSortKey() const { return StreamType == 1 ? Bitrate * 2 : Bitrate; }
};

// The station an address text names: a URL gives host, port and path, and the stream URL;
// "host" or "host:port" keeps a whole-number port and takes `defaultPort` otherwise.
TStationInfo StationAtAddress(const QString& text, const QString& defaultPort);

// Why a station cannot be played, or "" when it can. A station's address comes from strangers
// (lists, links, announcements): only network addresses are played, a host name or address
// and a port of 1 to 65535, and a stream address of http or https, or for the media player's
// kinds (2 and 3) also mms, mmsh, rtsp and rtmp: never a local file, "data:", a player's own
// sources ("av:", "lavfi") or a path.
QString StationAddressProblem(const TStationInfo& station);
