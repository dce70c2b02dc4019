#pragma once
// Readers of outside station data: Icecast YP XML, radio-browser JSON exports, and .pls/.m3u
// playlists. Each takes what is valid and says what it skipped.

#include "station.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TImportResult {
    std::vector<TStation> Stations;
    QStringList Problems; // one line per entry skipped, or for a file that could not be read
    bool Readable = true; // false when nothing of the file could be read at all
};

enum class TImportFormat { YpXml, RadioBrowserJson, Pls, M3u };
// "yp", "radiobrowser", "pls", "m3u" (case-insensitive); false when unknown.
bool ImportFormatFromName(const QString& name, TImportFormat* format);

TImportResult ImportYpXml(const QByteArray& data);
TImportResult ImportRadioBrowserJson(const QByteArray& data);
// Playlists carry no genre: `genre` is given to every station.
TImportResult ImportPlaylist(const QByteArray& data, bool pls, const QString& genre);

// A station from a stream address (host, port and the address itself); false when the
// address is not an http(s) address with a host.
bool StationFromStreamURL(const QString& url, TStation* station);
