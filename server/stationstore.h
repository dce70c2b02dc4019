#pragma once
// The service's station store: an SQLite file holding stations and their live figures, and an
// in-memory copy the directory answers from. Writes never delete a station.

#include "station.h"
#include "stationstatus.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

struct sqlite3;

// The usage reports of one installation, added up.
struct TUsageTotals {
    int64_t Reports = 0, RunMinutes = 0, VisibleMinutes = 0;
};

class TStationStore {
public:
    // Opens (creating when missing) the database file. Throws std::runtime_error on failure.
    explicit TStationStore(const QString& file);
    ~TStationStore();
    TStationStore(const TStationStore&) = delete;
    TStationStore& operator=(const TStationStore&) = delete;

    bool IsEmpty() const { return FStations.empty(); }
    const std::vector<TStation>& Stations() const { return FStations; }
    const TStation* Find(const QString& key) const;

    // Adds or updates stations by key in one transaction; fields left empty in `s` keep
    // their stored values. Returns how many were written.
    int Upsert(const std::vector<TStation>& stations);
    // Live figures change often: in memory, and written through when they changed. Figures
    // the reading lacks (and an empty title) keep their values.
    void SetLive(const QString& key, int numPlayers, const QString& songTitle);
    void SetLive(const QString& key, const TStationReading& reading);
    // A station's song title changed (raised after the store took it).
    std::function<void(const TStation& station)> OnSongChanged;

    // Adds one usage report of an installation to its totals (only totals are kept). Throws
    // std::runtime_error when the write fails.
    void AddUsage(const QString& code, int64_t runMinutes, int64_t visibleMinutes);
    TUsageTotals Usage(const QString& code) const;

    // Changes whenever the stations or their figures change (answers are cached by it).
    uint64_t Version() const { return FVersion; }
    // Reloads when another process (an import) changed the file.
    bool ReloadIfChanged();

private:
    void Load();
    void Exec(const char* sql);
    int64_t DataVersion();

    sqlite3* FDb = nullptr;
    std::vector<TStation> FStations;
    QHash<QString, size_t> FIndex; // key -> position in FStations
    uint64_t FVersion = 1;
    int64_t FDataVersion = -1;
};
