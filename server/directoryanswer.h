#pragma once
// The directory's answer: which stations a request selects, and the delimited list that
// carries them (backslash-delimited, a "fieldcount" header of 14 fields, one record each).

#include "station.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TDirectoryQuery {
    bool Compress = false;
    std::optional<QStringList> Genres; // lower case; absent: all stations
    std::optional<QStringList> Keys;   // station keys of an "ip" selection
};

// Parses the query part of "/?compress=1&genre=G&ip=K1\K2". Returns an error text for broken
// percent escapes.
std::optional<TDirectoryQuery> ParseDirectoryQuery(QByteArrayView query, QString* error);

// Percent-decoding; "+" becomes a blank only when `plusIsSpace`. Empty optional on a broken escape.
std::optional<QByteArray> PercentDecode(QByteArrayView text, bool plusIsSpace);
// The decoded value of the first `key`=… pair of a query or form body ("+" is a blank), or
// nothing when the key is absent or its value is not validly encoded.
std::optional<QByteArray> QueryValue(QByteArrayView query, QByteArrayView key);

bool GenreMatches(const TStation& station, const QStringList& lowerGenres);

// The field names, in the order the client expects them.
extern const QStringList DirectoryFields;

// The list for the given stations, in their order.
QByteArray BuildDirectoryList(const std::vector<const TStation*>& stations);
QByteArray ZlibCompress(const QByteArray& plain, int level = 6);
