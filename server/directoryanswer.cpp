/*
 * Builds the directory list the client downloads and reads the queries it sends. The list is one
 * backslash-delimited stream: a field count, the field names, then each station's values in
 * DirectoryFields order. Query pairs are split on '&' and percent-decoded, and the list can be
 * zlib-compressed.
 */
#include "directoryanswer.h"

#include "core/text.h"

#include <zlib.h>

// BuildDirectoryList writes each station's values in this order, so the two must change together.
const QStringList DirectoryFields = {"ip",        "hostname", "genre",  "numplayers", "maxplayers",
                                     "bitrate",   "avgtime",  "uptime", "chatip",     "url",
                                     "songtitle", "ping",     "type",   "bnum"};

namespace {

// A value may hold neither the delimiter nor a NUL; control characters would only confuse.
void AppendValue(QByteArray& out, const QString& value) {
    const QByteArray bytes = value.toUtf8();
    for (char c : bytes) {
        // A backslash becomes '/' and bytes below 32 become spaces, so "AC\DC" is sent as "AC/DC".
        // The unsigned cast keeps UTF-8 bytes of 128 and up, which are negative as char, from
        // counting as control bytes.
        if (c == '\\')
            out += '/';
        else if (static_cast<unsigned char>(c) < 32)
            out += ' ';
        else
            out += c;
    }
    out += '\\';
}

void AppendNumber(QByteArray& out, int64_t n) {
    out += QByteArray::number(n);
    out += '\\';
}

} // namespace

std::optional<QByteArray> PercentDecode(QByteArrayView text, bool plusIsSpace) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // A '%' needs two more characters, so a trailing "%" or "%4" gives nullopt.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // For example, "%4A" gives byte 0x4A, and i skips both digits.
            out += char(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<TDirectoryQuery> ParseDirectoryQuery(QByteArrayView query, QString* error) {
    TDirectoryQuery q;
    // Empty parts, as in "a&&b", are skipped. A repeated name replaces the earlier value, and
    // unknown names are ignored.
    for (const QByteArray& part : query.toByteArray().split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        if (name == "compress") {
            // Only the exact value "1" asks for compression.
            q.Compress = value == "1";
        } else if (name == "genre") {
            // The client sends the genre as typed; several are joined by backslashes.
            const auto decoded = PercentDecode(value, false);
            if (!decoded) {
                *error = "broken percent escape in genre";
                return std::nullopt;
            }
            QStringList genres;
            for (const QString& g : QString::fromUtf8(*decoded).split('\\', Qt::SkipEmptyParts))
                genres << g.trimmed().toLower();
            q.Genres = genres;
        } else if (name == "ip") {
            // Keys are form-encoded one by one; the backslashes between them are not.
            QStringList keys;
            // Splitting before decoding lets a key hold an encoded backslash (%5C) without being
            // cut apart.
            for (const QByteArray& key : value.split('\\')) {
                if (key.isEmpty())
                    continue;
                const auto decoded = PercentDecode(key, true);
                if (!decoded) {
                    *error = "broken percent escape in ip";
                    return std::nullopt;
                }
                keys << QString::fromUtf8(*decoded);
            }
            q.Keys = keys;
        }
    }
    return q;
}

// A station matches if any wanted genre is among its GenreWords, so an empty list matches nothing.
bool GenreMatches(const TStation& station, const QStringList& lowerGenres) {
    for (const QString& wanted : lowerGenres)
        if (station.GenreWords.contains(wanted))
            return true;
    return false;
}

QByteArray BuildDirectoryList(const std::vector<const TStation*>& stations) {
    QByteArray out;
    // Reserves a size guess of about 230 bytes per station plus the header.
    out.reserve(qsizetype(200 + stations.size() * 230));
    // The header reads "\fieldcount\14\", followed by the 14 field names, each ending in a
    // backslash.
    out += "\\fieldcount\\" + QByteArray::number(DirectoryFields.size()) + "\\";
    for (const QString& f : DirectoryFields)
        out += f.toLatin1() + "\\";
    for (const TStation* s : stations) {
        AppendValue(out, s->Key());
        AppendValue(out, s->Name);
        AppendValue(out, s->Genre);
        AppendNumber(out, s->NumPlayers);
        AppendNumber(out, s->MaxPlayers);
        AppendNumber(out, s->Bitrate);
        AppendNumber(out, s->AvgTime);
        AppendNumber(out, s->Uptime);
        // A station without a chat address of its own reports its host instead.
        AppendValue(out, s->ChatIP.isEmpty() ? s->Host : s->ChatIP);
        AppendValue(out, s->HomeURL);
        AppendValue(out, s->SongTitle);
        AppendNumber(out, 0); // the service does not measure pings; clients do
        AppendNumber(out, s->Type);
        AppendValue(out, s->ButtonName);
    }
    return out;
}

QByteArray ZlibCompress(const QByteArray& plain, int level) {
    // The buffer is sized by compressBound, the largest output zlib can make, then cut to the size
    // compress2 reports. Any zlib failure returns an empty array.
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()),
                  level) != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

std::optional<QByteArray> QueryValue(QByteArrayView query, QByteArrayView key) {
    // Returns the first pair whose name equals key, decoded with '+' as a space. A pair without
    // '=' never matches. A broken escape in the found value gives nullopt, the same as an absent
    // key.
    for (QByteArrayView pair : QByteArray(query.toByteArray()).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq >= 0 && pair.first(eq) == key)
            return PercentDecode(pair.sliced(eq + 1), true);
    }
    return std::nullopt;
}
