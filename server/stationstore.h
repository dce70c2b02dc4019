#pragma once
// The service's station store: the in-memory copy of the stations the directory answers from,
// kept in step with its database (an SQLite file or a shared PostgreSQL database). Writes never
// delete a station.

#include "station.h"
#include "stationdatabase.h"
#include "stationstatus.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TStationStore {
public:
    // Opens the database `address` names (a file, or a postgresql:// URI) and loads its stations.
    // Throws std::runtime_error on failure.
    explicit TStationStore(const QString& address);
    explicit TStationStore(std::unique_ptr<IStationDatabase> database);
    ~TStationStore();
    TStationStore(const TStationStore&) = delete;
    TStationStore& operator=(const TStationStore&) = delete;

    bool IsEmpty() const { return FStations.empty(); }
    const std::vector<TStation>& Stations() const { return FStations; }
    const TStation* Find(const QString& key) const;

    // Adds or updates stations by key in one transaction; fields left empty in `s` keep
    // their stored values. Returns how many were written. Throws std::runtime_error.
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
    // Takes what other processes changed (an import, another replica's figures). Returns
    // whether anything changed; when the database cannot be reached the copy stays as it is.
    bool ReloadIfChanged();
    // Lines for the service's log.
    std::function<void(const QString& line)> Log;
    IStationDatabase& Database() { return *FDatabase; }

private:
    void Load();
    void Place(TStation station);

    std::unique_ptr<IStationDatabase> FDatabase;
    std::vector<TStation> FStations;
    QHash<QString, size_t> FIndex; // key -> position in FStations
    uint64_t FVersion = 1;
};
