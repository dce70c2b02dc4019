#pragma once
// A song-title line of the song channel ("\genre\...\server\...\song\...\title\...\bitrate\..."),
// read into its values.

#include <QString>

struct TSongLine {
    QString Genre, Server, Song, Title, Bitrate;

    // The bit rate as a number; 0 when it is not one.
    int BitrateValue() const;
    // A line names a station and a song: without both it is ignored.
    bool Usable() const { return !Server.isEmpty() && !Song.isEmpty(); }
};

TSongLine ParseSongLine(const QString& text);

// Bars shown for a bit rate (the quality level): 1 up to 28 kbit/s, 2 up to 48, 3 up to 112,
// else 4.
int BitrateBars(int bitrate);
