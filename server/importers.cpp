#include "importers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

TImportResult ImportRadioBrowserJson(const QByteArray& data) {
    TImportResult r;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        r.Problems << (error.error != QJsonParseError::NoError
                           ? QString("not JSON: %1 at offset %2")
                                 .arg(error.errorString())
                                 .arg(error.offset)
                           : QString("not a JSON array of stations"));
        r.Readable = false;
        return r;
    }
    int index = 0;
    for (const QJsonValue& v : doc.array()) {
        ++index;
        const QJsonObject o = v.toObject();
        TStation s;
        s.Name = o.value("name").toString().trimmed();
        QString url = o.value("url_resolved").toString();
        if (url.isEmpty())
            url = o.value("url").toString();
        if (!v.isObject() || s.Name.isEmpty() || !StationFromStreamURL(url, &s)) {
            r.Problems << QString("station %1: no name or no usable url").arg(index);
            continue;
        }
        s.Genre = o.value("tags").toString().trimmed();
        s.HomeURL = o.value("homepage").toString().trimmed();
        s.Bitrate = o.value("bitrate").toInt();
        s.Type = TypeForContent(o.value("codec").toString());
        r.Stations.push_back(s);
    }
    return r;
}

TImportResult ImportPlaylist(const QByteArray& data, bool pls, const QString& genre) {
    TImportResult r;
    const QStringList lines = QString::fromUtf8(data).split('\n');
    if (pls) {
        QMap<int, QString> files, titles;
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            const qsizetype eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QString key = line.left(eq).toLower();
            const QString value = line.mid(eq + 1).trimmed();
            if (key.startsWith("file"))
                files.insert(key.mid(4).toInt(), value);
            else if (key.startsWith("title"))
                titles.insert(key.mid(5).toInt(), value);
        }
        if (files.isEmpty() && !data.trimmed().toLower().startsWith("[playlist]")) {
            r.Problems << "not a .pls playlist";
            r.Readable = false;
            return r;
        }
        for (auto it = files.begin(); it != files.end(); ++it) {
            TStation s;
            if (!StationFromStreamURL(it.value(), &s)) {
                r.Problems << QString("File%1: not a stream address").arg(it.key());
                continue;
            }
            s.Name = titles.value(it.key(), s.Host);
            s.Genre = genre;
            r.Stations.push_back(s);
        }
        return r;
    }
    QString title;
    int lineNumber = 0;
    for (const QString& raw : lines) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line == "#EXTM3U")
            continue;
        if (line.startsWith("#EXTINF", Qt::CaseInsensitive)) {
            const qsizetype comma = line.indexOf(',');
            title = comma < 0 ? QString() : line.mid(comma + 1).trimmed();
            continue;
        }
        if (line.startsWith('#'))
            continue;
        TStation s;
        if (!StationFromStreamURL(line, &s)) {
            r.Problems << QString("line %1: not a stream address").arg(lineNumber);
            title.clear();
            continue;
        }
        s.Name = title.isEmpty() ? s.Host : title;
        s.Genre = genre;
        r.Stations.push_back(s);
        title.clear();
    }
    return r;
}
