/*
 * Reads and writes station playlists. ReadPlaylist screens the raw bytes for size, NUL bytes and a
 * byte-order mark, decodes them with NetText and hands the text to one format reader. Each reader
 * feeds candidate entries through a TCollector, which trims them, drops those StreamAddressProblem
 * rejects, caps the count and records a Problems line for each entry left out. A reader sets
 * Readable false only when the input is not of its format at all. WritePlaylist emits .pls, .m3u
 * and .xspf, and returns empty bytes for radio-browser JSON.
 */
#include "playlist.h"

#include "netutils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

TPlaylistEntry Entry(const QString& url, const QString& title) {
    TPlaylistEntry e;
    e.Url = url;
    e.Title = title;
    return e;
}

// Adds an entry when its address is playable and there is room, else says why not.
class TCollector {
public:
    // Keeps a reference to the read, so it must not outlive it. Each reader makes one collector,
    // so the notice that the list is full appears once per file.
    explicit TCollector(TPlaylistRead& read) : FRead(read) {}
    void Add(const QString& where, TPlaylistEntry entry) {
        // Trimmed before the check, so stored entries are trimmed too.
        entry.Url = entry.Url.trimmed();
        entry.Title = entry.Title.trimmed();
        const QString problem = StreamAddressProblem(entry.Url);
        if (!problem.isEmpty()) {
            FRead.Problems << where + ": " + problem;
            return;
        }
        if (int(FRead.Entries.size()) >= MaxPlaylistEntries) {
            if (!FFull)
                FRead.Problems << QString("%1 and after: more than %2 entries, left out")
                                      .arg(where)
                                      .arg(MaxPlaylistEntries);
            FFull = true;
            return;
        }
        FRead.Entries.push_back(std::move(entry));
    }

private:
    TPlaylistRead& FRead;
    bool FFull = false;
};

void ReadPls(const QString& text, TPlaylistRead& read) {
    // Keyed by entry number, so the map yields entries in numeric order whatever order the lines
    // come in. A repeated FileN keeps its last value, and titles pair with files by the same
    // number.
    QMap<int, QString> files, titles;
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        // Keys are lower-cased, so "File1", "FILE1" and "file1" are one key. "filex" or a bare
        // "file" fails toInt and is skipped, and "NumberOfEntries" matches neither prefix.
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        bool ok = false;
        if (key.startsWith("file")) {
            const int n = key.mid(4).toInt(&ok);
            if (ok)
                files.insert(n, value);
        } else if (key.startsWith("title")) {
            const int n = key.mid(5).toInt(&ok);
            if (ok)
                titles.insert(n, value);
        }
    }
    // A file with a "[playlist]" header but no FileN lines is still readable and yields no
    // entries; only a file with neither is refused.
    if (files.isEmpty() && !text.trimmed().toLower().startsWith("[playlist]")) {
        read.Problems << "not a .pls playlist";
        read.Readable = false;
        return;
    }
    TCollector collect(read);
    for (auto it = files.begin(); it != files.end(); ++it)
        collect.Add(QString("File%1").arg(it.key()), Entry(it.value(), titles.value(it.key())));
}

void ReadM3u(const QString& text, TPlaylistRead& read) {
    TCollector collect(read);
    QString title;
    int lineNumber = 0;
    for (const QString& raw : text.split('\n')) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // An #EXTINF title applies only to the next address line, and blank or other "#" lines in
        // between keep it. The title is everything after the first comma: "#EXTINF:-1,Jazz FM"
        // gives "Jazz FM".
        if (line.startsWith("#EXTINF", Qt::CaseInsensitive)) {
            const qsizetype comma = line.indexOf(',');
            title = comma < 0 ? QString() : line.mid(comma + 1);
            continue;
        }
        // #EXTM3U and every other directive or comment line is skipped.
        if (line.startsWith('#'))
            continue;
        collect.Add(QString("line %1").arg(lineNumber), Entry(line, title));
        // Cleared so that a later address without its own #EXTINF gets no title.
        title.clear();
    }
}

void ReadXspf(const QString& text, TPlaylistRead& read) {
    QXmlStreamReader xml(text);
    TCollector collect(read);
    bool sawPlaylist = false;
    int track = 0;
    TPlaylistEntry entry;
    bool inTrack = false;
    // Walks start and end tokens. Only elements inside a track fill the entry, so the playlist's
    // own title is ignored.
    while (!xml.atEnd()) {
        xml.readNext();
        // Only the first location of a track is kept. readElementText reads up to the element's
        // end, so the reader stays in step.
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("playlist"))
                sawPlaylist = true;
            else if (name == QLatin1String("track")) {
                inTrack = true;
                entry = {};
                ++track;
            } else if (inTrack && name == QLatin1String("location") && entry.Url.isEmpty())
                entry.Url = xml.readElementText();
            else if (inTrack && name == QLatin1String("title"))
                entry.Title = xml.readElementText();
            else if (inTrack && name == QLatin1String("info"))
                entry.HomeURL = xml.readElementText().trimmed();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("track")) {
            inTrack = false;
            // Each track end adds the entry, labelled by its 1-based order, such as "track 2".
            collect.Add(QString("track %1").arg(track), entry);
        }
    }
    // Entries read before an XML error are kept and the error is reported. The file is unreadable
    // when no playlist element was seen, or when no entry was kept.
    if (xml.hasError() || !sawPlaylist) {
        read.Problems << (sawPlaylist ? QString("the XML breaks off at line %1: %2")
                                            .arg(xml.lineNumber())
                                            .arg(xml.errorString())
                                      : QString("not an XSPF playlist"));
        read.Readable = sawPlaylist && !read.Entries.empty();
    }
}

void ReadRadioBrowser(const QByteArray& data, TPlaylistRead& read) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Anything but a top-level array is refused, a single station object included.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        read.Problems << (error.error != QJsonParseError::NoError
                              ? QString("not JSON: %1 at offset %2")
                                    .arg(error.errorString())
                                    .arg(error.offset)
                              : QString("not a JSON array of stations"));
        read.Readable = false;
        return;
    }
    TCollector collect(read);
    int index = 0;
    for (const QJsonValue& v : doc.array()) {
        ++index;
        // A non-object item gives an empty object, hence no name, and is reported as nameless
        // below.
        const QJsonObject o = v.toObject();
        TPlaylistEntry e;
        e.Title = o.value("name").toString();
        // url_resolved is preferred; url is used when it is missing or empty.
        e.Url = o.value("url_resolved").toString();
        if (e.Url.isEmpty())
            e.Url = o.value("url").toString();
        if (!v.isObject() || e.Title.trimmed().isEmpty()) {
            read.Problems << QString("station %1: no name").arg(index);
            continue;
        }
        e.Genre = o.value("tags").toString().trimmed();
        e.HomeURL = o.value("homepage").toString().trimmed();
        e.Codec = o.value("codec").toString();
        // A missing or non-numeric bitrate gives 0.
        e.Bitrate = o.value("bitrate").toInt();
        collect.Add(QString("station %1").arg(index), e);
    }
}

} // namespace

QString StreamAddressProblem(const QString& address, const QStringList& schemes) {
    const QString a = address.trimmed();
    if (a.isEmpty())
        return "no address";
    // StrictMode makes malformed input invalid, which the isValid test below catches.
    const QUrl url(a, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // "file" is refused before the scheme list is consulted, so it is refused even when a list
    // names it.
    if (scheme == "file")
        return "a local file, not played";
    // "stream.mp3" or "/x" have no scheme and land here.
    if (url.isRelative() || scheme.isEmpty())
        return "a relative address, not played";
    if (!schemes.contains(scheme))
        return (schemes == QStringList{"http", "https"} ? "not an http(s) stream ("
                                                        : "not a stream address (") +
               scheme + ")";
    // "http:/x" has an allowed scheme but no host, and is refused here.
    if (!url.isValid() || url.host().isEmpty())
        return "not a stream address";
    return {};
}

std::optional<TPlaylistFormat> PlaylistFormatOf(const QString& fileName, const QByteArray& data) {
    const QString name = fileName.toLower();
    // The file name decides first. Otherwise only the first 512 bytes are sniffed, trimmed and
    // lower-cased.
    if (name.endsWith(".pls"))
        return TPlaylistFormat::Pls;
    if (name.endsWith(".m3u") || name.endsWith(".m3u8"))
        return TPlaylistFormat::M3u;
    if (name.endsWith(".xspf"))
        return TPlaylistFormat::Xspf;
    if (name.endsWith(".json"))
        return TPlaylistFormat::RadioBrowserJson;
    const QByteArray head = data.left(512).trimmed().toLower();
    if (head.startsWith("[playlist]"))
        return TPlaylistFormat::Pls;
    if (head.startsWith("#extm3u"))
        return TPlaylistFormat::M3u;
    // XSPF needs both an XML declaration and the text "xspf" in the head, as in its namespace.
    if (head.startsWith("<?xml") && head.contains("xspf"))
        return TPlaylistFormat::Xspf;
    // Any other head starting with "[" is taken for a JSON array, since "[playlist]" was matched
    // first.
    if (head.startsWith('['))
        return TPlaylistFormat::RadioBrowserJson;
    return std::nullopt;
}

TPlaylistRead ReadPlaylist(const QByteArray& data, TPlaylistFormat format) {
    TPlaylistRead read;
    if (data.size() > MaxPlaylistBytes) {
        // MaxPlaylistBytes >> 20 gives the limit in MiB: 4.
        read.Problems << QString("larger than %1 MiB: not read").arg(MaxPlaylistBytes >> 20);
        read.Readable = false;
        return read;
    }
    if (data.contains('\0')) {
        read.Problems << "not a text file (it holds NUL bytes): not read";
        read.Readable = false;
        return read;
    }
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3); // a byte-order mark
    const QString text = NetText(bytes);
    // Non-ASCII text that encodes back to the same bytes was valid UTF-8. Otherwise NetText fell
    // back, and this note comes before any reader's problems.
    if (!IsAscii(bytes) && text.toUtf8() != bytes)
        read.Problems << "not UTF-8: read as Windows-1252";
    switch (format) {
    case TPlaylistFormat::Pls:
        ReadPls(text, read);
        break;
    case TPlaylistFormat::M3u:
        ReadM3u(text, read);
        break;
    case TPlaylistFormat::Xspf:
        ReadXspf(text, read);
        break;
    case TPlaylistFormat::RadioBrowserJson:
        // The JSON reader gets UTF-8 again, so a Windows-1252 export reaches it as converted text.
        ReadRadioBrowser(text.toUtf8(), read);
        break;
    }
    return read;
}

QByteArray WritePlaylist(const std::vector<TPlaylistEntry>& entries, TPlaylistFormat format) {
    // A line break inside a value would split a line-based entry, so each one becomes a space.
    const auto oneLine = [](QString s) {
        return s.replace('\r', ' ').replace('\n', ' ').trimmed();
    };
    QByteArray out;
    switch (format) {
    case TPlaylistFormat::Pls: {
        QString text = "[playlist]\r\n";
        for (size_t i = 0; i < entries.size(); ++i)
            text += QString("File%1=%2\r\nTitle%1=%3\r\nLength%1=-1\r\n")
                        .arg(i + 1)
                        .arg(oneLine(entries[i].Url), oneLine(entries[i].Title));
        text += QString("NumberOfEntries=%1\r\nVersion=2\r\n").arg(entries.size());
        out = text.toUtf8();
        break;
    }
    case TPlaylistFormat::M3u: {
        QString text = "#EXTM3U\r\n";
        for (const TPlaylistEntry& e : entries)
            text += "#EXTINF:-1," + oneLine(e.Title) + "\r\n" + oneLine(e.Url) + "\r\n";
        out = text.toUtf8();
        break;
    }
    case TPlaylistFormat::Xspf: {
        // Writes straight into out; XML escaping of values is left to QXmlStreamWriter.
        QXmlStreamWriter xml(&out);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement("playlist");
        xml.writeAttribute("version", "1");
        xml.writeAttribute("xmlns", "http://xspf.org/ns/0/");
        xml.writeStartElement("trackList");
        for (const TPlaylistEntry& e : entries) {
            xml.writeStartElement("track");
            xml.writeTextElement("location", e.Url);
            if (!e.Title.isEmpty())
                xml.writeTextElement("title", e.Title);
            if (!e.HomeURL.isEmpty())
                xml.writeTextElement("info", e.HomeURL);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndDocument();
        break;
    }
    // Radio-browser JSON is not written: the result is empty bytes.
    case TPlaylistFormat::RadioBrowserJson:
        break;
    }
    return out;
}
