#include "importers.h"

#include "core/playlist.h"

#include <QUrl>
#include <QXmlStreamReader>

bool ImportFormatFromName(const QString& name, TImportFormat* format) {
    const QString n = name.toLower();
    if (n == "yp" || n == "yp.xml" || n == "icecast")
        *format = TImportFormat::YpXml;
    else if (n == "radiobrowser" || n == "radio-browser" || n == "json")
        *format = TImportFormat::RadioBrowserJson;
    else if (n == "pls")
        *format = TImportFormat::Pls;
    else if (n == "m3u")
        *format = TImportFormat::M3u;
    else
        return false;
    return true;
}

bool StationFromStreamURL(const QString& text, TStation* station) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
        url.host().isEmpty())
        return false;
    station->Host = url.host();
    station->Port = url.port(url.scheme() == "https" ? 443 : 80);
    // A plain "http://host:port/" station is known by host and port, as the client keys it.
    const bool plain =
        url.scheme() == "http" && (url.path().isEmpty() || url.path() == "/") && !url.hasQuery();
    station->StreamURL = plain ? QString() : url.toString();
    station->ChatIP = url.host();
    return true;
}

namespace {

int Number(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// MP3 and AAC streams go to the external player; others to the media player.
int TypeForContent(const QString& contentOrCodec) {
    const QString c = contentOrCodec.toLower();
    if (c == "pcm")
        return 1; // framed PCM, for the built-in player
    if (c.isEmpty() || c.contains("mpeg") || c.contains("mp3") || c.contains("aac"))
        return 0;
    return 3;
}

} // namespace

TImportResult ImportYpXml(const QByteArray& data) {
    TImportResult r;
    QXmlStreamReader xml(data);
    int entry = 0;
    TStation current;
    QString contentType;
    bool inEntry = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("entry")) {
                inEntry = true;
                ++entry;
                current = TStation();
                contentType.clear();
                continue;
            }
            if (!inEntry)
                continue;
            const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (name == QLatin1String("server_name"))
                current.Name = text;
            else if (name == QLatin1String("listen_url"))
                current.StreamURL = text;
            else if (name == QLatin1String("server_type"))
                contentType = text;
            else if (name == QLatin1String("bitrate"))
                current.Bitrate = Number(text);
            else if (name == QLatin1String("genre"))
                current.Genre = text;
            else if (name == QLatin1String("current_song"))
                current.SongTitle = text;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("entry") && inEntry) {
            inEntry = false;
            TStation s = current;
            if (current.Name.isEmpty() || !StationFromStreamURL(current.StreamURL, &s)) {
                r.Problems << QString("entry %1: no name or no usable listen_url").arg(entry);
                continue;
            }
            s.Type = TypeForContent(contentType);
            r.Stations.push_back(s);
        }
    }
    if (xml.hasError()) {
        r.Problems
            << QString("XML error at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        r.Readable = !r.Stations.empty();
    }
    return r;
}

namespace {

// The stations of a playlist's entries: the file's own problems, then one line for each entry
// that is no station.
TImportResult StationsOf(const TPlaylistRead& read, const QString& genre) {
    TImportResult r;
    r.Problems = read.Problems;
    r.Readable = read.Readable;
    for (const TPlaylistEntry& e : read.Entries) {
        TStation s;
        if (!StationFromStreamURL(e.Url, &s)) {
            r.Problems << e.Url + ": not a stream address";
            continue;
        }
        s.Name = e.Title.isEmpty() ? s.Host : e.Title;
        s.Genre = e.Genre.isEmpty() ? genre : e.Genre;
        s.HomeURL = e.HomeURL;
        s.Bitrate = e.Bitrate;
        s.Type = TypeForContent(e.Codec);
        r.Stations.push_back(s);
    }
    return r;
}

} // namespace

TImportResult ImportRadioBrowserJson(const QByteArray& data) {
    return StationsOf(ReadPlaylist(data, TPlaylistFormat::RadioBrowserJson), {});
}

TImportResult ImportPlaylist(const QByteArray& data, bool pls, const QString& genre) {
    return StationsOf(ReadPlaylist(data, pls ? TPlaylistFormat::Pls : TPlaylistFormat::M3u), genre);
}
