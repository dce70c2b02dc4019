#pragma once
// Turns the directory's station list (plain text, already decompressed) into station values,
// a chunk at a time. Pure: it creates no records and prints nothing; what it finds wrong comes
// back as diagnostics for the caller to report.

#include "core/ServerListParser.h"
#include "core/stationinfo.h"

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

struct TStationListChunk {
    std::vector<TStationInfo> Stations;
    QStringList Diagnostics;
    bool Done = false; // the list has no more records
};

class TStationListDecoder {
public:
    explicit TStationListDecoder(QByteArray text);
    // A text still being written by another thread: the first `available` bytes are final and
    // `data` stays where it is; Extend tells of more. Next() then decodes whole records only.
    TStationListDecoder(const char* data, qsizetype available, bool complete);
    void Extend(qsizetype available, bool complete);
    ~TStationListDecoder();
    TStationListDecoder(const TStationListDecoder&) = delete;
    TStationListDecoder& operator=(const TStationListDecoder&) = delete;

    // Decodes records until at least `byteBudget` more bytes of the text are read, or the
    // list ends.
    TStationListChunk Next(qsizetype byteBudget);
    // Size of the text readable so far, to size lookups by.
    qsizetype Size() const { return FParser->Available(); }
    // Whether Next() stopped for more text to come.
    bool Waiting() const { return FParser->Waiting; }
    // Whether the list header has been read (false while it is still to come).
    bool HeaderRead() const { return FParser->HeaderRead(); }
    // False once the header turned out not to name an "ip" field (an error page, random
    // bytes, an empty answer).
    bool IsStationList() const { return FParser->HeaderRead() && FIndex[IP] >= 0; }

    // The whole list at once.
    static TStationListChunk DecodeAll(QByteArray text);

private:
    enum TField {
        IP,
        HostName,
        Genre,
        NumPlayers,
        MaxPlayers,
        BitRate,
        AvgTime,
        UpTime,
        ChatIP,
        Url,
        SongTitle,
        PingField,
        Type,
        BNum,
        FieldTotal
    };
    QString SharedText(QByteArrayView bytes);
    void FindFields();

    void Start(const char* data, qsizetype available, bool complete);

    QByteArray FText; // the whole text, when given as one; the parser reads it in place
    std::unique_ptr<TServerListParser> FParser;
    int FIndex[FieldTotal];
    bool FDone = false;
    // Genres and button names repeat across a list: one string each.
    std::vector<std::pair<QByteArray, QString>> FShared;
};

// A decimal number between blanks; anything else (or out of range) counts as 0.
int32_t ListNumber(QByteArrayView v);
