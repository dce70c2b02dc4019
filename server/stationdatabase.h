#pragma once
// Where the service keeps its stations: one interface over an SQLite file (one machine) and a
// PostgreSQL database (several replicas). The station store answers from its own in-memory
// copy and asks the database only to load, write, and say what others changed.

#include "station.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The usage reports of one installation, added up.
struct TUsageTotals {
    int64_t Reports = 0, RunMinutes = 0, VisibleMinutes = 0;
};

// A song a station played, as the search finds it.
struct TSongPlayed {
    QString StationKey, Title;
    int64_t At = 0; // Unix time it was first heard
};

// One post of a station's message board.
struct TBoardPost {
    QString Author, Text;
    int64_t At = 0;
};

// What other processes changed since the last look: everything, or some stations by key.
struct TOutsideChanges {
    bool All = false;
    QSet<QString> Keys;
    bool Any() const { return All || !Keys.isEmpty(); }
};

class IStationDatabase {
public:
    virtual ~IStationDatabase() = default;

    // Every station, in the order they were first stored. Throws std::runtime_error.
    virtual std::vector<TStation> LoadAll() = 0;
    // One station by key, or nothing when it is unknown or the database cannot be reached.
    virtual std::optional<TStation> LoadOne(const QString& key) = 0;
    // Adds or updates stations by key, never deleting; fields left empty keep their stored
    // values. Returns how many were written. Throws std::runtime_error.
    virtual int Upsert(const std::vector<TStation>& stations) = 0;
    // Writes a station's live figures (listeners, title, bit rate, uptime). Returns false when
    // the write failed; the figures come again with the next reading.
    virtual bool WriteLive(const TStation& station) = 0;
    // Throws std::runtime_error when the write fails.
    virtual void AddUsage(const QString& code, int64_t runMinutes, int64_t visibleMinutes) = 0;
    virtual TUsageTotals Usage(const QString& code) = 0;

    // The titles stations played: the newest `SongHistoryPerStation` of each are kept. A failed
    // write is dropped (the history is a convenience).
    virtual void AddSongPlayed(const QString& key, const QString& title, int64_t at) = 0;
    // Played songs whose titles hold every word (a word matches the start of a title's word),
    // newest first. `words` hold only letters and digits. Nothing when the database is away.
    virtual std::vector<TSongPlayed> SearchSongs(const QStringList& words, int limit) = 0;
    static constexpr int SongHistoryPerStation = 100;
    // A station's newest played songs, newest first; nothing when the database is away.
    virtual std::vector<TSongPlayed> RecentSongs(const QString& key, int limit) = 0;
    // Throws std::runtime_error when the post cannot be stored. A board keeps its newest
    // `PostsPerBoard` posts: the oldest go.
    virtual void AddBoardPost(const QString& key, const TBoardPost& post) = 0;
    static constexpr int PostsPerBoard = 500;
    // The newest `limit` posts of a station, newest first.
    virtual std::vector<TBoardPost> BoardPosts(const QString& key, int limit) = 0;

    // Changes other processes made since the last call; our own writes are not among them.
    virtual TOutsideChanges TakeOutsideChanges() = 0;
    // Raised when the database tells of changes by others without being asked (PostgreSQL's
    // notifications); the store then takes them at once.
    std::function<void()> OnOutsideChange;
    // Lines for the service's log (a lost connection, its return).
    std::function<void(const QString& line)> Log;
};

// Opens the database `address` names: a postgresql:// (or postgres://) URI, else an SQLite file
// created when missing. Creates or migrates the schema. Throws std::runtime_error.
std::unique_ptr<IStationDatabase> OpenStationDatabase(const QString& address);
bool IsPostgresAddress(const QString& address);
// How messages name the store: the file, or the URI without its password.
QString DescribeStore(const QString& address);

// One step of the schema: applied in order, each in a transaction of its own, recorded in the
// table schema_version.
struct TSchemaStep {
    int Version;
    const char* Sql;
};
