/*
 * Reads a song-channel line into its five named values, and turns the bit rate into a number and a
 * bar count.
 */
#include "songline.h"

#include "core/stationinfo.h"
#include "core/text.h"

int TSongLine::BitrateValue() const {
    bool ok = false;
    // Any text that toInt rejects, such as an empty value or "128k", gives 0.
    const int value = Bitrate.toInt(&ok);
    return ok ? value : 0;
}

TSongLine ParseSongLine(const QString& text) {
    TSongLine line;
    line.Genre = GetKeyValue(text, QStringLiteral("genre"));
    line.Server = GetKeyValue(text, QStringLiteral("server"));
    line.Song = GetKeyValue(text, QStringLiteral("song"));
    line.Title = GetKeyValue(text, QStringLiteral("title"));
    line.Bitrate = GetKeyValue(text, QStringLiteral("bitrate"));
    return line;
}

int BitrateBars(int bitrate) {
    return QualityLevelFor(bitrate); // the station list's quality icons count the same way
}
