/*
 * Turns the status answers of streaming servers into one TStationReading: Icecast's status JSON,
 * SHOUTcast's stats JSON and its older comma list in an HTML body, plus a reader for an ICY
 * stream's inline metadata. Each parser fills only the fields it found and returns nothing when
 * the answer lacks its expected shape. TIcyMetaReader is fed bytes as they arrive: it parses the
 * response head, skips icy-metaint bytes of audio, reads one metadata block and then stays Done or
 * Failed.
 */
#include "stationstatus.h"

#include "httprequest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {
// A number given as a JSON number or as text ("128", "128 kbps").
std::optional<int> NumberOf(const QJsonValue& v) {
    // A JSON number is accepted in [0, 2e9) so the cast to int cannot overflow; text keeps up to
    // nine leading digits, so "128 kbps" gives 128 and "-5" gives nothing.
    if (v.isDouble() && v.toDouble() >= 0 && v.toDouble() < 2e9)
        return int(v.toDouble());
    if (v.isString()) {
        const QString text = v.toString().trimmed();
        qsizetype digits = 0;
        while (digits < text.size() && digits < 9 && text[digits].isDigit())
            ++digits;
        if (digits > 0)
            return text.left(digits).toInt();
    }
    return std::nullopt;
}

int64_t ParseStart(const QJsonObject& source) {
    // "2026-12-13T07:00:00+0000": Qt wants the offset with a colon.
    QString iso = source.value("stream_start_iso8601").toString();
    // An offset written +hhmm at the end gains a colon before its last two digits, so +0000
    // becomes +00:00; if the ISO text still fails, the RFC 2822 field is tried, and 0 means
    // unknown.
    if (iso.size() > 5 && (iso[iso.size() - 5] == u'+' || iso[iso.size() - 5] == u'-'))
        iso.insert(iso.size() - 2, u':');
    QDateTime start = QDateTime::fromString(iso, Qt::ISODate);
    if (!start.isValid())
        start = QDateTime::fromString(source.value("stream_start").toString(), Qt::RFC2822Date);
    return start.isValid() ? start.toSecsSinceEpoch() : 0;
}
} // namespace

std::optional<TStationReading> ParseIcecastStatus(QByteArrayView json, const QString& mountPath) {
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray());
    const QJsonValue stats = doc.object().value("icestats");
    if (!stats.isObject())
        return std::nullopt;
    const QJsonValue sources = stats.toObject().value("source");
    // The source field is an array for several mounts and a bare object for one, so both become a
    // list.
    QJsonArray list;
    if (sources.isArray())
        list = sources.toArray();
    else if (sources.isObject())
        list.append(sources);
    const QString wanted = mountPath.isEmpty() ? QStringLiteral("/") : mountPath;
    QJsonObject found;
    // Mounts are matched by the path of their listen address; a later match replaces an earlier
    // one.
    for (const QJsonValue& v : list) {
        const QJsonObject source = v.toObject();
        if (QUrl(source.value("listenurl").toString()).path() == wanted)
            found = source;
    }
    // With no mount requested and a single source, that source is used even when its path is not
    // /.
    if (found.isEmpty() && mountPath.isEmpty() && list.size() == 1)
        found = list.first().toObject();
    if (found.isEmpty())
        return std::nullopt;
    TStationReading r;
    QString title = found.value("title").toString();
    const QString artist = found.value("artist").toString();
    // Artist and title join as "artist - title"; when only one is present it is used alone.
    if (!artist.isEmpty() && !title.isEmpty())
        title = artist + " - " + title;
    r.SongTitle = CleanTitle(title.isEmpty() ? artist : title);
    r.Listeners = NumberOf(found.value("listeners"));
    // The first key that parses wins; a value above 10000 is taken as bit/s, so 128000 becomes
    // 128.
    for (const char* key : {"bitrate", "ice-bitrate", "audio_bitrate"})
        if (!r.Bitrate)
            r.Bitrate = NumberOf(found.value(key));
    if (r.Bitrate && *r.Bitrate > 10000) // audio_bitrate is in bit/s
        r.Bitrate = *r.Bitrate / 1000;
    if (const int64_t start = ParseStart(found); start > 0)
        r.UpSince = start;
    return r;
}

std::optional<TStationReading> ParseShoutcastStats(QByteArrayView json, int64_t now) {
    const QJsonObject stats = QJsonDocument::fromJson(json.toByteArray()).object();
    if (!stats.contains("currentlisteners") && !stats.contains("songtitle"))
        return std::nullopt;
    TStationReading r;
    r.SongTitle = CleanTitle(stats.value("songtitle").toString());
    r.Listeners = NumberOf(stats.value("currentlisteners"));
    r.Bitrate = NumberOf(stats.value("bitrate"));
    // Uptime counts seconds since the start, so the start is now minus it.
    if (const auto uptime = NumberOf(stats.value("streamuptime")); uptime && *uptime > 0)
        r.UpSince = now - *uptime;
    return r;
}

std::optional<TStationReading> ParseShoutcast7(QByteArrayView html) {
    QByteArray text = html.toByteArray();
    // The answer is the comma list inside body: field 0 listeners, field 5 bitrate, field 6 onward
    // the title; fewer than seven fields or a bad listener count gives nothing.
    const qsizetype body = text.indexOf("<body>");
    if (body < 0)
        return std::nullopt;
    text = text.mid(body + 6);
    const qsizetype end = text.indexOf("</body>");
    if (end < 0)
        return std::nullopt;
    text.truncate(end);
    const QList<QByteArray> fields = text.split(',');
    if (fields.size() < 7)
        return std::nullopt;
    bool listenersOk = false, bitrateOk = false;
    const int listeners = fields[0].trimmed().toInt(&listenersOk);
    const int bitrate = fields[5].trimmed().toInt(&bitrateOk);
    if (!listenersOk || listeners < 0)
        return std::nullopt;
    TStationReading r;
    r.Listeners = listeners;
    if (bitrateOk && bitrate > 0)
        r.Bitrate = bitrate;
    // The title is the rest: it may hold commas of its own.
    QByteArray title;
    // Example: 3,0,5,10,2,128,A, B splits into eight fields, and rejoining from index 6 gives the
    // title "A, B".
    for (qsizetype i = 6; i < fields.size(); ++i)
        title += (i > 6 ? "," : "") + fields[i];
    r.SongTitle = CleanTitle(QString::fromUtf8(title));
    return r;
}

TIcyMetaReader::TStatus TIcyMetaReader::Fail(const QString& why) {
    FFailure = why;
    FStatus = TStatus::Failed;
    return FStatus;
}

TIcyMetaReader::TStatus TIcyMetaReader::Feed(QByteArrayView data) {
    // Once Done or Failed, later data is ignored and the final status returned.
    if (FStatus != TStatus::NeedMore)
        return FStatus;
    // A negative FAudioLeft means the response head is still being collected; bytes gather in
    // FHead until ParseHttpResponseHead finds the whole head within MaxHead.
    if (FAudioLeft < 0) {
        FHead.append(data.data(), data.size());
        const THttpResponseParse head = ParseHttpResponseHead(FHead, MaxHead);
        if (head.Status == THttpResponseParse::TStatus::Incomplete)
            return FStatus;
        if (head.Status == THttpResponseParse::TStatus::Bad)
            return Fail(QStringLiteral("not an HTTP or ICY answer"));
        if (head.Head.Code != 200)
            return Fail(QStringLiteral("answered %1").arg(head.Head.Code));
        bool ok = false;
        const int metaint = head.Head.Header("icy-metaint").toInt(&ok);
        // Without a positive metaint the metadata block's position is unknown, so the reader gives
        // up; MaxMetaInterval caps the value.
        if (!ok || metaint <= 0 || metaint > MaxMetaInterval)
            return Fail(QStringLiteral("no usable icy-metaint"));
        bool brOk = false;
        // icy-br may list several values separated by commas; only the first is used.
        const int br = head.Head.Header("icy-br").split(',').value(0).toInt(&brOk);
        if (brOk && br > 0)
            FReading.Bitrate = br;
        FAudioLeft = metaint;
        // Bytes after the head are audio and go through the same call again, now with the counter
        // set.
        const QByteArray rest = FHead.mid(head.FrameSize);
        FHead.clear();
        data = {};
        if (!rest.isEmpty())
            return Feed(rest);
        return FStatus;
    }
    // Skips audio up to the metadata block; the counter carries over between calls, so the block
    // can start in any chunk.
    const qsizetype skip = qMin<qsizetype>(FAudioLeft, data.size());
    FAudioLeft -= skip;
    data = data.sliced(skip);
    if (data.isEmpty())
        return FStatus;
    if (FMetaLength < 0) {
        // The first byte after the audio gives the block length in 16-byte units: 2 means 32
        // bytes, and 0 gives an empty block that finishes at once.
        FMetaLength = static_cast<unsigned char>(data[0]) * 16;
        data = data.sliced(1);
    }
    // The block may arrive split across calls; FMeta grows until it holds FMetaLength bytes, and
    // any bytes after it in the chunk are left unread.
    const qsizetype take = qMin<qsizetype>(FMetaLength - FMeta.size(), data.size());
    FMeta.append(data.data(), take);
    if (FMeta.size() < FMetaLength)
        return FStatus;
    FReading.SongTitle = StreamTitleOf(FMeta);
    FStatus = TStatus::Done;
    return FStatus;
}
