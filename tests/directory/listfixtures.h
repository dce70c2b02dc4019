/*
 * Builds directory station lists for tests. Station gives one record's fourteen values in
 * StationFields order, and ListText writes a header and the records as one backslash-separated
 * text. Deflate compresses that text into a zlib or gzip stream.
 */
#pragma once
// Station lists as the directory sends them, plain, zlib and gzip.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <zlib.h>

inline const QStringList StationFields = {
    "ip",     "hostname", "genre", "numplayers", "maxplayers", "bitrate", "avgtime",
    "uptime", "chatip",   "url",   "songtitle",  "ping",       "type",    "bnum"};

// One station: ip, name, listeners/max, bit rate; the rest filled in plausibly.
inline QList<QByteArray> Station(const QByteArray& ip, const QByteArray& name, int listeners = 5,
                                 int max = 32, int bitrate = 128, const QByteArray& type = "0") {
    return {ip,
            name,
            "Rock",
            QByteArray::number(listeners),
            QByteArray::number(max),
            QByteArray::number(bitrate),
            "600",
            "0",
            ip,
            "http://" + ip + "/",
            "Artist - " + name,
            "42",
            type,
            ""};
}

inline QByteArray ListText(const QList<QList<QByteArray>>& records,
                           const QStringList& fields = StationFields) {
    QByteArray text = "\\fieldcount\\" + QByteArray::number(fields.size()) + "\\";
    for (const QString& f : fields)
        text += f.toLatin1() + "\\";
    for (const auto& r : records)
        for (const QByteArray& v : r)
            text += v + "\\";
    return text;
}

inline QByteArray Deflate(const QByteArray& plain, int windowBits) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized from deflateBound, plus spare room, so the single Z_FINISH call below
    // can write the whole stream.
    QByteArray out(int(deflateBound(&z, uLong(plain.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}
inline QByteArray Zlib(const QByteArray& plain) {
    // Window bits 15 give a zlib wrapper.
    return Deflate(plain, 15);
}
inline QByteArray Gzip(const QByteArray& plain) {
    // 31 is 15 plus 16, which tells zlib to write a gzip header and trailer instead.
    return Deflate(plain, 31);
}
