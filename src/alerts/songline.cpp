#include "songline.h"

#include "core/text.h"

int TSongLine::BitrateValue() const {
    bool ok = false;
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
    if (bitrate <= 28)
        return 1;
    if (bitrate <= 48)
        return 2;
    if (bitrate <= 112)
        return 3;
    return 4;
}
