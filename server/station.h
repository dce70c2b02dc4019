#pragma once
// One station as the directory knows it.

#include <QString>
#include <QStringList>
#include <cstdint>

struct TStation {
    QString Host;
    int Port = 0;
    QString StreamURL; // the full stream address, when the station has one
    QString Name, Genre, HomeURL, SongTitle, ChatIP, ButtonName;
    int Bitrate = 0;
    int Type = 0; // 0 MP3 (external player), 1 framed "Windows Audio", 2 RealAudio, 3 Windows Media
    int NumPlayers = 0, MaxPlayers = 0;
    int AvgTime = 0;    // seconds
    int64_t Uptime = 0; // Unix time the station came up; 0 unknown

    // How the client names the station: the stream address when there is one, else host:port.
    QString Key() const {
        return StreamURL.isEmpty() ? Host + ":" + QString::number(Port) : StreamURL;
    }
    // Genre words in lower case: the whole genre and its parts split at blanks, commas,
    // slashes and semicolons (filled in by the store).
    QStringList GenreWords;
    static QStringList GenreWordsOf(const QString& genre);
};
