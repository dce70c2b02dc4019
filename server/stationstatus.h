#pragma once
// What a station's own server says about it: its status pages (Icecast's status-json.xsl,
// SHOUTcast's JSON statistics and 7.html) and the first metadata block of its ICY stream, read
// into one reading. Parsers over bytes; they never fetch anything.

#include "core/icymeta.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

struct TStationReading {
    QString SongTitle;
    std::optional<int> Listeners;
    std::optional<int> Bitrate;     // kbit/s
    std::optional<int64_t> UpSince; // Unix time the stream started
};

// Icecast's status-json.xsl: the source whose listen URL has `mountPath` ("/live"); with an
// empty path (the station is host:port), the only source or the one at "/".
std::optional<TStationReading> ParseIcecastStatus(QByteArrayView json, const QString& mountPath);
// SHOUTcast 2's /stats?sid=1&json=1. `now`: the Unix time, for the stream's uptime.
std::optional<TStationReading> ParseShoutcastStats(QByteArrayView json, int64_t now);
// SHOUTcast's /7.html: "listeners,status,peak,max,unique,bitrate,song title".
std::optional<TStationReading> ParseShoutcast7(QByteArrayView html);

// Reads an ICY stream's answer until its first metadata block: the head (its icy-metaint and
// icy-br), `metaint` bytes of audio, a length byte and the block with StreamTitle='...'.
class TIcyMetaReader {
public:
    enum class TStatus { NeedMore, Done, Failed };
    static constexpr qsizetype MaxHead = 16 * 1024;
    static constexpr int MaxMetaInterval = 256 * 1024;

    TStatus Feed(QByteArrayView data);
    TStatus Status() const { return FStatus; }
    const TStationReading& Reading() const { return FReading; }
    const QString& Failure() const { return FFailure; }

private:
    TStatus Fail(const QString& why);
    TStatus FStatus = TStatus::NeedMore;
    QByteArray FHead;       // until the head is complete
    qint64 FAudioLeft = -1; // audio bytes before the block; -1 while the head is read
    int FMetaLength = -1;   // the block's length once its length byte came
    QByteArray FMeta;
    TStationReading FReading;
    QString FFailure;
};

// StreamTitleOf (the StreamTitle of a metadata block) is in core/icymeta.h.
