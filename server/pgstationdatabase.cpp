/*
 * Keeps stations, song history, board posts and usage totals in PostgreSQL, and shares station
 * writes with other replicas through LISTEN and pg_notify on one channel. The constructor migrates
 * the schema under an advisory lock. Attach then listens on the channel and watches the
 * connection's socket with a QSocketNotifier. Every query goes through Guarded: an error flagged
 * as a lost connection drops the connection and starts a single-shot back-off timer, whose
 * TryReconnect attaches a fresh connection and marks everything changed. Other backends'
 * notifications collect in FPending as single keys or an everything flag, until TakeOutsideChanges
 * hands them over and empties it.
 */
#include "pgstationdatabase.h"
#include "schemamigration.h"
#include "stationsql.h"

#include <QDateTime>
#include <QHash>
#include <libpq-fe.h>

namespace {

// Every replica must LISTEN and notify on this same name to hear the others.
const char* const Channel = "sonavire_stations";
// Serialises schema changes of replicas that start together (any fixed number would do).
const char* const MigrationLock = "SELECT pg_advisory_xact_lock(74190001)";
// A NOTIFY payload holds at most 8000 bytes: longer keys are told as "everything".
const int MaxKeyPayload = 7900;

// Reads columns by position, so the order here has to match the column list the SELECTs use
// (stationsql::Columns). Numbers are read as 64-bit and narrowed for the int fields.
TStation ReadStation(const TPgResult& r, int row) {
    TStation s;
    s.Host = r.Text(row, 0);
    s.Port = int(r.Number(row, 1));
    s.StreamURL = r.Text(row, 2);
    s.Name = r.Text(row, 3);
    s.Genre = r.Text(row, 4);
    s.HomeURL = r.Text(row, 5);
    s.SongTitle = r.Text(row, 6);
    s.ChatIP = r.Text(row, 7);
    s.ButtonName = r.Text(row, 8);
    s.Bitrate = int(r.Number(row, 9));
    s.Type = int(r.Number(row, 10));
    s.NumPlayers = int(r.Number(row, 11));
    s.MaxPlayers = int(r.Number(row, 12));
    s.AvgTime = int(r.Number(row, 13));
    s.Uptime = r.Number(row, 14);
    return s;
}

// Adds 16 text values per station, key first. Their order is the order of the $n placeholders in
// one row of UpsertStatement.
void AppendParameters(const TStation& s, std::vector<QByteArray>& params) {
    params.push_back(s.Key().toUtf8());
    params.push_back(s.Host.toUtf8());
    params.push_back(QByteArray::number(s.Port));
    params.push_back(s.StreamURL.toUtf8());
    params.push_back(s.Name.toUtf8());
    params.push_back(s.Genre.toUtf8());
    params.push_back(s.HomeURL.toUtf8());
    params.push_back(s.SongTitle.toUtf8());
    params.push_back(s.ChatIP.toUtf8());
    params.push_back(s.ButtonName.toUtf8());
    params.push_back(QByteArray::number(s.Bitrate));
    params.push_back(QByteArray::number(s.Type));
    params.push_back(QByteArray::number(s.NumPlayers));
    params.push_back(QByteArray::number(s.MaxPlayers));
    params.push_back(QByteArray::number(s.AvgTime));
    params.push_back(QByteArray::number(qlonglong(s.Uptime)));
}

// "INSERT … VALUES ($1, …, $16), ($17, …) ON CONFLICT …" for `rows` rows.
std::string UpsertStatement(int rows) {
    std::string sql = stationsql::InsertColumns;
    // n keeps counting across rows. With 16 parameters per row, rows = 2 gives ($1…$16),($17…$32),
    // matching the flat params vector.
    int n = 1;
    for (int r = 0; r < rows; ++r) {
        sql += r ? ",(" : "(";
        for (int c = 0; c < stationsql::UpsertParameters; ++c, ++n)
            sql += (c ? ",$" : "$") + std::to_string(n);
        sql += ')';
    }
    return sql + stationsql::OnConflict;
}

} // namespace

// Versions rise through the list, and MigrateSchema takes the last one as the newest. Step 1 uses
// IF NOT EXISTS so it can run over tables that are already there.
const std::vector<TSchemaStep>& TPostgresStationDatabase::SchemaSteps() {
    // seq keeps the order stations were first stored in, which SQLite's rowid gives.
    static const std::vector<TSchemaStep> steps{{1, R"(
CREATE TABLE IF NOT EXISTS stations (
    seq BIGSERIAL NOT NULL UNIQUE,
    key TEXT PRIMARY KEY,
    host TEXT NOT NULL, port INTEGER NOT NULL, stream_url TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL DEFAULT '', home_url TEXT NOT NULL DEFAULT '',
    song_title TEXT NOT NULL DEFAULT '', chat_ip TEXT NOT NULL DEFAULT '',
    button_name TEXT NOT NULL DEFAULT '', bitrate INTEGER NOT NULL DEFAULT 0,
    type INTEGER NOT NULL DEFAULT 0, num_players INTEGER NOT NULL DEFAULT 0,
    max_players INTEGER NOT NULL DEFAULT 0, avg_time INTEGER NOT NULL DEFAULT 0,
    uptime BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS usage (
    code TEXT PRIMARY KEY,
    reports BIGINT NOT NULL DEFAULT 0,
    run_minutes BIGINT NOT NULL DEFAULT 0,
    visible_minutes BIGINT NOT NULL DEFAULT 0,
    last_report BIGINT NOT NULL DEFAULT 0
);)"},
                                                {2, R"(
CREATE TABLE song_history (
    id BIGSERIAL PRIMARY KEY, station_key TEXT NOT NULL, title TEXT NOT NULL, at BIGINT NOT NULL,
    words tsvector GENERATED ALWAYS AS (to_tsvector('simple', title)) STORED
);
CREATE INDEX song_history_station ON song_history (station_key, id);
CREATE INDEX song_history_words ON song_history USING gin (words);
CREATE TABLE board_posts (
    id BIGSERIAL PRIMARY KEY, station_key TEXT NOT NULL, author TEXT NOT NULL,
    body TEXT NOT NULL, at BIGINT NOT NULL
);
CREATE INDEX board_posts_station ON board_posts (station_key, id);)"}};
    return steps;
}

TPostgresStationDatabase::TPostgresStationDatabase(const QString& uri) : FUri(uri) {
    // Single-shot, so each failed attempt in TryReconnect schedules the next one itself with a
    // longer delay.
    FReconnect.setSingleShot(true);
    QObject::connect(&FReconnect, &QTimer::timeout, [this] { TryReconnect(); });
    // The connection stays local until migration succeeds. If MigrateSchema throws, the connection
    // is destroyed and the constructor fails without listening.
    auto conn = std::make_unique<TPgConnection>(uri);
    TSchemaEngine engine;
    engine.Begin = [&] {
        conn->Exec("BEGIN");
        // The lock is transaction-scoped, so COMMIT or ROLLBACK releases it; a replica starting
        // alongside waits here until the first one finishes the step.
        conn->Exec(MigrationLock);
    };
    engine.Exec = [&](const char* sql) { conn->Exec(sql); };
    engine.QueryNumber = [&](const char* sql) { return conn->Exec(sql).Number(0, 0); };
    engine.Commit = [&] { conn->Exec("COMMIT"); };
    engine.Rollback = [&] {
        // ROLLBACK goes straight to libpq and its outcome is ignored, so the error that caused the
        // rollback is the one reported. It is skipped on a dead connection.
        if (!conn->IsBad())
            PQclear(PQexec(conn->Raw(), "ROLLBACK"));
    };
    MigrateSchema(engine, SchemaSteps(), TPgConnection::Describe(uri));
    Attach(std::move(conn));
}

TPostgresStationDatabase::~TPostgresStationDatabase() = default;

void TPostgresStationDatabase::Attach(std::unique_ptr<TPgConnection> conn) {
    // LISTEN runs before the connection is stored, so if it throws, the old FConn stays and the
    // new connection is destroyed. The notifier must be created for each new connection, because
    // it watches that connection's socket.
    conn->Exec((std::string("LISTEN ") + Channel).c_str());
    FConn = std::move(conn);
    FNotifier = std::make_unique<QSocketNotifier>(FConn->Socket(), QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { ReadNotifications(); });
}

TPgConnection& TPostgresStationDatabase::Connection() {
    // Between a loss and a reconnect, every guarded call fails here at once with ConnectionLost
    // set.
    if (!FConn)
        throw EPgError("the database " + TPgConnection::Describe(FUri).toStdString() +
                           " is not reachable; trying again",
                       true);
    return *FConn;
}

template <typename F>
auto TPostgresStationDatabase::Guarded(F&& work) -> decltype(work(std::declval<TPgConnection&>())) {
    try {
        return work(Connection());
    } catch (const EPgError& e) {
        // Checking FConn keeps the error that Connection() raises while already disconnected from
        // starting the loss handling again; the error is rethrown either way.
        if (e.ConnectionLost && FConn)
            ConnectionLost(QString::fromUtf8(e.what()));
        throw;
    }
}

void TPostgresStationDatabase::ConnectionLost(const QString& why) {
    if (Log)
        Log("lost the database connection (" + why.simplified() +
            "); answering from the cached copy until it is back");
    // The notifier goes first because it watches the socket that FConn.reset() closes. Reset makes
    // each fresh loss start from the first back-off delay.
    FNotifier.reset();
    FConn.reset();
    FBackoff.Reset();
    FReconnect.start(FBackoff.Next());
}

void TPostgresStationDatabase::TryReconnect() {
    try {
        Attach(std::make_unique<TPgConnection>(FUri));
    } catch (const std::exception&) {
        FReconnect.start(FBackoff.Next());
        return;
    }
    if (Log)
        Log("the database connection is back; reloading the stations");
    // Whatever the others changed meanwhile was not told to us.
    FPending.All = true;
    if (OnOutsideChange)
        OnOutsideChange();
}

void TPostgresStationDatabase::ReadNotifications() {
    if (!FConn)
        return;
    PGconn* pg = FConn->Raw();
    // PQconsumeInput moves what the socket holds into libpq's buffer. A failure or a bad status
    // here means the server went away, so the loss is handled now rather than at the next
    // statement.
    if (!PQconsumeInput(pg) || FConn->IsBad()) {
        ConnectionLost(QString::fromUtf8(PQerrorMessage(pg)).trimmed());
        return;
    }
    const int self = PQbackendPID(pg);
    bool any = false;
    while (PGnotify* n = PQnotifies(pg)) {
        // This connection hears its own notifications as well; matching the backend PID drops
        // them, since this replica already knows its own writes.
        if (n->be_pid != self) {
            const QByteArray payload(n->extra);
            // 'K' followed by a key names one station (from WriteLive); any other payload, such as
            // '*' from Upsert, marks everything as changed.
            if (payload.startsWith('K'))
                FPending.Keys.insert(QString::fromUtf8(payload.mid(1)));
            else
                FPending.All = true;
            any = true;
        }
        PQfreemem(n);
    }
    if (any && OnOutsideChange)
        OnOutsideChange();
}

TOutsideChanges TPostgresStationDatabase::TakeOutsideChanges() {
    // Notifications that arrived during our own statements wait in libpq's buffer, where the
    // socket notifier does not see them.
    if (FConn) {
        // The callback is switched off during this read so that a caller already collecting
        // changes is not called back from inside itself. It is restored afterwards.
        const auto raise = std::exchange(OnOutsideChange, nullptr);
        ReadNotifications();
        OnOutsideChange = raise;
    }
    // Hands over what was collected and leaves an empty set behind, so each change is reported
    // once.
    return std::exchange(FPending, {});
}

std::vector<TStation> TPostgresStationDatabase::LoadAll() {
    // Errors reach the caller here, while LoadOne turns them into nullopt. ORDER BY seq returns
    // stations in the order they were first stored.
    return Guarded([](TPgConnection& c) {
        const std::string sql =
            std::string("SELECT ") + stationsql::Columns + " FROM stations ORDER BY seq";
        const TPgResult r = c.Exec(sql.c_str());
        std::vector<TStation> loaded;
        loaded.reserve(size_t(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i)
            loaded.push_back(ReadStation(r, i));
        return loaded;
    });
}

std::optional<TStation> TPostgresStationDatabase::LoadOne(const QString& key) {
    try {
        // A failed lookup and a missing row both come back as nullopt.
        return Guarded([&](TPgConnection& c) -> std::optional<TStation> {
            const std::string sql =
                std::string("SELECT ") + stationsql::Columns + " FROM stations WHERE key = $1";
            const TPgResult r = c.Exec(sql.c_str(), {key.toUtf8()});
            if (r.Rows() == 0)
                return std::nullopt;
            return ReadStation(r, 0);
        });
    } catch (const EPgError&) {
        return std::nullopt;
    }
}

int TPostgresStationDatabase::Upsert(const std::vector<TStation>& stations) {
    return Guarded([&](TPgConnection& c) {
        int written = 0;
        // All batches, the notification and the COMMIT form one transaction. Other replicas see
        // the import whole, and PostgreSQL delivers the '*' only on commit.
        c.Exec("BEGIN");
        try {
            // A statement may touch a row only once: a key seen again starts the next batch,
            // so a list naming a station twice ends as row-by-row upserts would.
            QHash<QString, bool> inBatch;
            std::vector<QByteArray> params;
            int rows = 0;
            const auto flush = [&] {
                if (rows == 0)
                    return;
                // written adds up the affected-row counts of every batch statement.
                written += c.Exec(UpsertStatement(rows).c_str(), params).Affected();
                params.clear();
                // inBatch is cleared with each statement, because a key may appear only once per
                // statement.
                inBatch.clear();
                rows = 0;
            };
            params.reserve(size_t(UpsertBatch) * stationsql::UpsertParameters);
            for (const TStation& s : stations) {
                const QString key = s.Key();
                // Example: keys A, B, A with a batch size of 1000 run as (A, B) and then (A), so
                // the second A's values are the ones kept.
                if (rows == UpsertBatch || inBatch.contains(key))
                    flush();
                inBatch.insert(key, true);
                AppendParameters(s, params);
                ++rows;
            }
            flush();
            c.Exec((std::string("SELECT pg_notify('") + Channel + "', '*')").c_str());
            c.Exec("COMMIT");
        } catch (...) {
            // On any error the transaction is rolled back here, on a live connection, before the
            // exception goes on to Guarded.
            if (!c.IsBad())
                PQclear(PQexec(c.Raw(), "ROLLBACK"));
            throw;
        }
        return written;
    });
}

bool TPostgresStationDatabase::WriteLive(const TStation& s) {
    try {
        return Guarded([&](TPgConnection& c) {
            // The write and its notification in one statement, so one round trip.
            const std::string sql =
                std::string("WITH changed AS (") + stationsql::UpdateLive +
                " RETURNING key) SELECT pg_notify('" + Channel +
                "', CASE WHEN octet_length(key) <= " + std::to_string(MaxKeyPayload) +
                " THEN 'K' || key ELSE '*' END) FROM changed";
            // Values in the order UpdateLive's placeholders take them: key, listeners, song,
            // bitrate, uptime.
            c.Exec(sql.c_str(),
                   {s.Key().toUtf8(), QByteArray::number(s.NumPlayers), s.SongTitle.toUtf8(),
                    QByteArray::number(s.Bitrate), QByteArray::number(qlonglong(s.Uptime))});
            return true;
        });
    } catch (const EPgError&) {
        return false;
    }
}

void TPostgresStationDatabase::AddSongPlayed(const QString& key, const QString& title, int64_t at) {
    try {
        // The insert and the trim run as separate autocommitted statements. Errors are dropped, so
        // a song that is not recorded does not stop the caller.
        Guarded([&](TPgConnection& c) {
            c.Exec(stationsql::AddSongPlayed,
                   {key.toUtf8(), title.toUtf8(), QByteArray::number(qlonglong(at))});
            c.Exec(stationsql::TrimSongHistory,
                   {key.toUtf8(), QByteArray::number(SongHistoryPerStation)});
        });
    } catch (const EPgError&) {
    }
}

// Rows of two texts and a number (the song history, the board); none while the database
// cannot be reached: the pages then show none.
template <typename TRow>
std::vector<TRow> TPostgresStationDatabase::Rows(const char* sql,
                                                 const std::vector<QByteArray>& params) {
    // Columns 0 and 1 are read as text and column 2 as a number into TRow's first three members. A
    // database error leaves the vector empty.
    std::vector<TRow> rows;
    try {
        Guarded([&](TPgConnection& c) {
            const TPgResult r = c.Exec(sql, params);
            for (int i = 0; i < r.Rows(); ++i)
                rows.push_back({r.Text(i, 0), r.Text(i, 1), r.Number(i, 2)});
        });
    } catch (const EPgError&) {
    }
    return rows;
}

std::vector<TSongPlayed> TPostgresStationDatabase::SearchSongs(const QStringList& words,
                                                               int limit) {
    // An empty list would make an empty tsquery, so it returns no rows without running a query.
    if (words.isEmpty())
        return {};
    // Each word (only letters and digits) matched as a prefix, all of them required.
    QStringList terms;
    // Example: words "blue" and "sky" become "blue:* & sky:*", matching titles that have a word
    // starting with each.
    for (const QString& w : words)
        terms << w + ":*";
    return Rows<TSongPlayed>("SELECT station_key, title, at FROM song_history WHERE words @@ "
                             "to_tsquery('simple', $1) ORDER BY id DESC LIMIT $2",
                             {terms.join(" & ").toUtf8(), QByteArray::number(limit)});
}

std::vector<TSongPlayed> TPostgresStationDatabase::RecentSongs(const QString& key, int limit) {
    return Rows<TSongPlayed>(stationsql::RecentSongs, {key.toUtf8(), QByteArray::number(limit)});
}

void TPostgresStationDatabase::AddBoardPost(const QString& key, const TBoardPost& post) {
    // Unlike the reads, AddBoardPost and AddUsage let database errors reach the caller.
    Guarded([&](TPgConnection& c) {
        c.Exec(stationsql::AddBoardPost, {key.toUtf8(), post.Author.toUtf8(), post.Text.toUtf8(),
                                          QByteArray::number(qlonglong(post.At))});
        c.Exec(stationsql::TrimBoardPosts, {key.toUtf8(), QByteArray::number(PostsPerBoard)});
    });
}

std::vector<TBoardPost> TPostgresStationDatabase::BoardPosts(const QString& key, int limit) {
    return Rows<TBoardPost>(stationsql::BoardPosts, {key.toUtf8(), QByteArray::number(limit)});
}

void TPostgresStationDatabase::AddUsage(const QString& code, int64_t runMinutes,
                                        int64_t visibleMinutes) {
    Guarded([&](TPgConnection& c) {
        c.Exec(stationsql::AddUsage, {code.toUtf8(), QByteArray::number(qlonglong(runMinutes)),
                                      QByteArray::number(qlonglong(visibleMinutes)),
                                      QByteArray::number(QDateTime::currentSecsSinceEpoch())});
    });
}

TUsageTotals TPostgresStationDatabase::Usage(const QString& code) {
    try {
        return Guarded([&](TPgConnection& c) {
            const TPgResult r = c.Exec(stationsql::Usage, {code.toUtf8()});
            TUsageTotals totals;
            // A code with no row gives default totals, the same as when the database cannot be
            // reached.
            if (r.Rows() > 0) {
                totals.Reports = r.Number(0, 0);
                totals.RunMinutes = r.Number(0, 1);
                totals.VisibleMinutes = r.Number(0, 2);
            }
            return totals;
        });
    } catch (const EPgError&) {
        return {};
    }
}
