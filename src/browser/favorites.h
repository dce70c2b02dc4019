#pragma once
// The favourites: station keys kept sorted (case-insensitively) without duplicates, stored one
// per line (CR LF) in the favourites file, and turned back into station records.

#include "core/playlist.h"
#include "core/stationinfo.h"

#include <QString>
#include <QStringList>
#include <functional>

class TFavorites {
public:
    bool Contains(const QString& key) const;
    // False when the key was already there.
    bool Add(const QString& key);
    bool Remove(const QString& key);
    const QStringList& Keys() const { return FKeys; }
    bool IsEmpty() const { return FKeys.isEmpty(); }

    // Missing file: empty favourites, no error.
    void Load(const QString& file);
    // Throws EError when the file cannot be written.
    void Save(const QString& file) const;

    // The station of a stored key: a URL becomes host, port+path and its stream address; a
    // host with a ":" and a whole number keeps that port, anything else gets port 1400.
    static TStationInfo StationFor(const QString& key);

private:
    QStringList FKeys; // sorted case-insensitively
};

// The favourites as playlist entries: each key's stream address ("http://host:port/" for a
// plain key), titled with `nameOf(key)` where it is not empty, else with the key.
std::vector<TPlaylistEntry> FavoriteEntries(const TFavorites& favorites,
                                            const std::function<QString(const QString&)>& nameOf);
// The favourites key of a stream address: "host:port" for a plain http address, else the
// address itself.
QString FavoriteKeyFor(const QString& url);

// What an import into the favourites did.
struct TFavoritesImport {
    int Added = 0, Known = 0;
    QStringList Skipped; // entries and problems of the file, each with why
};
TFavoritesImport ImportFavorites(TFavorites& favorites, const TPlaylistRead& read);
// "3 stations added, 1 already a favourite; 2 left out:" and the reasons.
QString ImportSummary(const TFavoritesImport& result);

// Lines read from a text file with CR LF or LF ends (empty lines dropped), and written with CR LF.
QStringList ReadLines(const QString& file, bool* exists = nullptr);
void WriteLines(const QString& file, const QStringList& lines); // throws EError
