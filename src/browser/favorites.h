#pragma once
// The favourites: station keys kept sorted (case-insensitively) without duplicates, stored one
// per line (CR LF) in the favourites file, and turned back into station records.

#include "core/stationinfo.h"

#include <QString>
#include <QStringList>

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

// Lines read from a text file with CR LF or LF ends (empty lines dropped), and written with CR LF.
QStringList ReadLines(const QString& file, bool* exists = nullptr);
void WriteLines(const QString& file, const QStringList& lines); // throws EError
