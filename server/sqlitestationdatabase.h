#pragma once
// The stations in one SQLite file: the default, for a service on one machine. Changes by other
// processes (an import) are seen through the file's data version.

#include "stationdatabase.h"

struct sqlite3;

class TSqliteStationDatabase : public IStationDatabase {
public:
    // Opens (creating when missing) the file. Throws std::runtime_error on failure.
    explicit TSqliteStationDatabase(const QString& file);
    ~TSqliteStationDatabase() override;
    TSqliteStationDatabase(const TSqliteStationDatabase&) = delete;
    TSqliteStationDatabase& operator=(const TSqliteStationDatabase&) = delete;

    std::vector<TStation> LoadAll() override;
    std::optional<TStation> LoadOne(const QString& key) override;
    int Upsert(const std::vector<TStation>& stations) override;
    bool WriteLive(const TStation& station) override;
    void AddUsage(const QString& code, int64_t runMinutes, int64_t visibleMinutes) override;
    TUsageTotals Usage(const QString& code) override;
    TOutsideChanges TakeOutsideChanges() override;
    void AddSongPlayed(const QString& key, const QString& title, int64_t at) override;
    std::vector<TSongPlayed> SearchSongs(const QStringList& words, int limit) override;
    std::vector<TSongPlayed> RecentSongs(const QString& key, int limit) override;
    void AddBoardPost(const QString& key, const TBoardPost& post) override;
    std::vector<TBoardPost> BoardPosts(const QString& key, int limit) override;

    // The schema steps of an SQLite store (the first one is the layout stores had before
    // versions were recorded).
    static const std::vector<TSchemaStep>& SchemaSteps();

private:
    void Exec(const char* sql);
    // Throws, naming the file, when SQLite finds the store damaged.
    void CheckIntact(const QString& file);
    int64_t DataVersion();

    sqlite3* FDb = nullptr;
    int64_t FDataVersion = -1;
};
