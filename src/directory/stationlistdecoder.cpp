/*
 * Decodes the directory's station-list text into TStationInfo values, one chunk per Next call, on
 * top of TServerListParser, which splits the text into records and fields. The decoder either owns
 * the whole text or reads a buffer that another thread is still filling, with Extend moving the
 * readable end forward. Each record's "ip" column becomes an address and port, or a stream URL.
 * Numbers go through ListNumber, and repeated genre and button texts share one string. DecodeAll
 * calls Next until the list ends.
 */
#include "stationlistdecoder.h"

#include "core/httpurl.h"
#include "core/netutils.h"

#include <QtGlobal>

// Trims bytes at or below space from both ends, takes one sign and accepts only decimal digits: "
// -42 " gives -42, while "12a", "" and "-" give 0.
int32_t ListNumber(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && static_cast<unsigned char>(v[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(v[e - 1]) <= ' ')
        --e;
    bool negative = false;
    if (b < e && (v[b] == '-' || v[b] == '+'))
        negative = v[b++] == '-';
    if (b == e)
        return 0;
    int64_t n = 0;
    for (; b < e; ++b) {
        if (v[b] < '0' || v[b] > '9')
            return 0;
        n = n * 10 + (v[b] - '0');
        // Stopping just past INT32_MAX keeps the int64 sum from overflowing; 2147483648 itself is
        // let through so that "-2147483648" decodes, and the range check below rejects it when
        // positive.
        if (n > int64_t(INT32_MAX) + 1)
            return 0;
    }
    n = negative ? -n : n;
    return n > INT32_MAX || n < INT32_MIN ? 0 : int32_t(n);
}

namespace {

// The port after the first ":" of a trimmed "host:port" text when it is an integer, else "8000".
QString PortOf(QByteArrayView ip, qsizetype colon) {
    static const QString defaultPort = QStringLiteral("8000");
    if (colon < 0)
        return defaultPort;
    QByteArrayView port = ip.sliced(colon + 1);
    while (!port.isEmpty() && static_cast<unsigned char>(port.back()) <= ' ')
        port.chop(1);
    // A leading sign is skipped for the digit check but stays in the returned text, so "h:-1"
    // gives "-1"; only trailing blanks are trimmed, so " 80" gives "8000".
    qsizetype digitsFrom = !port.isEmpty() && (port[0] == '-' || port[0] == '+') ? 1 : 0;
    // At most 10 digits are summed, which cannot overflow int64.
    if (port.size() == digitsFrom || port.size() - digitsFrom > 10)
        return defaultPort;
    int64_t n = 0;
    for (qsizetype i = digitsFrom; i < port.size(); ++i) {
        if (port[i] < '0' || port[i] > '9')
            return defaultPort;
        n = n * 10 + (port[i] - '0');
    }
    // The bytes are returned as written, so "0080" stays "0080".
    return n <= INT32_MAX ? QString::fromLatin1(port) : defaultPort;
}

} // namespace

TStationListDecoder::TStationListDecoder(QByteArray text) : FText(std::move(text)) {
    // FText is set before Start because the parser reads its bytes in place.
    Start(FText.constData(), FText.size(), true);
}

TStationListDecoder::TStationListDecoder(const char* data, qsizetype available, bool complete) {
    Start(data, available, complete);
}

void TStationListDecoder::Start(const char* data, qsizetype available, bool complete) {
    FParser = std::make_unique<TServerListParser>(data, available, complete, '\\');
    FindFields();
}

void TStationListDecoder::Extend(qsizetype available, bool complete) {
    const bool headerBefore = FParser->HeaderRead();
    FParser->Extend(available, complete);
    // The header may only arrive with a later Extend; once it has been read, the field indexes
    // stay fixed.
    if (!headerBefore)
        FindFields();
}

void TStationListDecoder::FindFields() {
    // The order must match TField, since FIndex is indexed by that enum.
    static const char* const names[FieldTotal] = {
        "ip",     "hostname", "genre", "numplayers", "maxplayers", "bitrate", "avgtime",
        "uptime", "chatip",   "url",   "songtitle",  "ping",       "type",    "bnum"};
    for (int f = 0; f < FieldTotal; ++f)
        FIndex[f] = FParser->FieldIndex(names[f]);
}

TStationListDecoder::~TStationListDecoder() = default;

QString TStationListDecoder::SharedText(QByteArrayView bytes) {
    for (const auto& [known, text] : FShared)
        if (known == bytes)
            return text;
    // Past 64 distinct texts, a new text gets its own string and is not cached, which bounds the
    // linear scan above.
    if (FShared.size() >= 64)
        return NetText(bytes);
    FShared.emplace_back(bytes.toByteArray(), NetText(bytes));
    return FShared.back().second;
}

TStationListChunk TStationListDecoder::Next(qsizetype byteBudget) {
    TStationListChunk chunk;
    if (FDone) {
        chunk.Done = true;
        return chunk;
    }
    TServerListParser& parser = *FParser;
    // Records are read whole, so a chunk can run past the budget; the minimum of 1 makes even a
    // zero budget read one record.
    const qsizetype stopAt = parser.Position() + qMax<qsizetype>(1, byteBudget);
    const qsizetype ahead = qMin(byteBudget, parser.Available() - parser.Position());
    // Guesses about 150 bytes per record, with the look-ahead capped at 16 MiB: a 64 KiB budget
    // with enough text reserves 65536/150+1 = 437 entries.
    chunk.Stations.reserve(size_t(qBound<qsizetype>(0, ahead, qsizetype(1) << 24) / 150 + 1));
    while (parser.Position() < stopAt) {
        if (!parser.Next()) {
            // FDone stays false, so a later Next resumes here once Extend has added text.
            if (parser.Waiting)
                break; // the rest of the text is still to come
            FDone = chunk.Done = true;
            break;
        }
        const auto value = [&](int f) { return parser.Value(FIndex[f]); };
        TStationInfo& s = chunk.Stations.emplace_back();
        const QByteArrayView ipBytes = value(IP);
        // A full stream URL: its host becomes Address and Port holds the URL's port text followed
        // by its path, with a slash added when PathNeedsSlash is set.
        if (ipBytes.contains("://")) {
            s.StreamURL = NetText(ipBytes);
            const THttpUrlView url = ParseHttpUrlView(s.StreamURL);
            s.Address = url.Host.toString();
            // The port followed by the path, made in one string.
            s.Port.reserve(url.Port.size() + url.PathNeedsSlash + url.PathText.size());
            s.Port.append(url.Port);
            if (url.PathNeedsSlash)
                s.Port.append(u'/');
            s.Port.append(url.PathText);
        } else {
            const qsizetype colon = ipBytes.indexOf(':');
            s.Address = NetText(colon < 0 ? ipBytes : ipBytes.first(colon));
            s.Port = PortOf(ipBytes, colon);
        }
        s.QueryPort = s.Port;
        s.Name = NetText(value(HostName));
        // A name longer than 200 characters is cut to 199; one of exactly 200 is kept.
        if (s.Name.size() > 200)
            s.Name.truncate(199);
        s.Genre = SharedText(value(Genre));
        s.NumPlayers = ListNumber(value(NumPlayers));
        s.MaxPlayers = ListNumber(value(MaxPlayers));
        s.Bitrate = ListNumber(value(BitRate));
        s.AvgTime = qMax(0, ListNumber(value(AvgTime)));
        s.UptimeStart = qMax(0, ListNumber(value(UpTime)));
        // The chat address is usually the host itself: share its string then.
        const QByteArrayView chatIP = value(ChatIP);
        // Comparing as Latin-1 matches NetText's text only for ASCII bytes, so other bytes take
        // the NetText path.
        const bool sameAsHost =
            !chatIP.isEmpty() && IsAscii(chatIP) && QLatin1StringView(chatIP) == s.Address;
        s.ChatIP = sameAsHost ? s.Address : NetText(chatIP);
        s.HomeURL = NetText(value(Url));
        s.SongTitle = NetText(value(SongTitle));
        s.Ping = qMax(0, ListNumber(value(PingField)));
        const int type = ListNumber(value(Type));
        // Types outside 0..255 and unreadable ones become 0.
        s.StreamType = uint8_t(type >= 0 && type <= 255 ? type : 0);
        const QByteArrayView bnum = value(BNum);
        // Without a button name, the raw type text is used.
        s.ButtonName = SharedText(bnum.isEmpty() ? value(Type) : bnum);
    }
    // The parser's diagnostics move into the chunk, leaving the parser with an empty list.
    chunk.Diagnostics.swap(parser.Diagnostics);
    return chunk;
}

TStationListChunk TStationListDecoder::DecodeAll(QByteArray text) {
    TStationListDecoder decoder(std::move(text));
    // A budget past the whole text lets one call read everything; the loop merges any further
    // chunks, keeping stations and diagnostics in order.
    TStationListChunk all = decoder.Next(decoder.Size() + 1);
    while (!all.Done) {
        TStationListChunk more = decoder.Next(decoder.Size() + 1);
        all.Diagnostics << more.Diagnostics;
        for (TStationInfo& s : more.Stations)
            all.Stations.push_back(std::move(s));
        all.Done = more.Done;
    }
    return all;
}
