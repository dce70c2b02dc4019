#pragma once
// The stations in a PostgreSQL database that several service replicas share. Every write tells
// the others through NOTIFY (a station's key, or "*" for an import); a lost connection is tried
// again with back-off while the store answers from its copy.

#include "backoff.h"
#include "pgconnection.h"
#include "stationdatabase.h"

#include <QSocketNotifier>
#include <QTimer>

class TPostgresStationDatabase : public IStationDatabase {
public:
    // Connects, brings the schema up to date and listens for the others' changes. Throws
    // std::runtime_error when the database cannot be reached or migrated.
    explicit TPostgresStationDatabase(const QString& uri);
    ~TPostgresStationDatabase() override;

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

    bool Connected() const { return FConn != nullptr; }
    static const std::vector<TSchemaStep>& SchemaSteps();
    // Rows per multi-row upsert statement.
    static constexpr int UpsertBatch = 1000;

private:
    void Attach(std::unique_ptr<TPgConnection> conn);
    TPgConnection& Connection();
    // Runs `work`; a lost connection is noted (and reconnected later) before the error goes on.
    template <typename F> auto Guarded(F&& work) -> decltype(work(std::declval<TPgConnection&>()));
    template <typename TRow>
    std::vector<TRow> Rows(const char* sql, const std::vector<QByteArray>& params);
    void ConnectionLost(const QString& why);
    void TryReconnect();
    void ReadNotifications();

    const QString FUri;
    std::unique_ptr<TPgConnection> FConn;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FReconnect;
    TBackoff FBackoff{500, 30000};
    TOutsideChanges FPending;
};
