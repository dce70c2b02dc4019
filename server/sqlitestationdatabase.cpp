#include "sqlitestationdatabase.h"
#include "schemamigration.h"
#include "stationsql.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>
#include <stdexcept>

namespace {

QString Text(sqlite3_stmt* st, int col) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
}

// Owns one prepared statement for its scope: a failed prepare throws with SQLite's message, and
// the destructor finalizes on every exit path, exceptions included. Copying is deleted so no two
// wrappers finalize the same handle.
struct TStatement {
    sqlite3_stmt* S = nullptr;
    TStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &S, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db));
    }
    ~TStatement() { sqlite3_finalize(S); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    // The shared statements name their parameters $1..$n; SQLite numbers named parameters by
    // first use, so they are found by name.
    int Index(int i) const {
        return sqlite3_bind_parameter_index(S, ("$" + std::to_string(i)).c_str());
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the UTF-8 buffer is a
    // local that dies when Bind returns.
    void Bind(int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(S, Index(i), b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    void Bind(int i, int64_t v) { sqlite3_bind_int64(S, Index(i), v); }
};

// Column positions 0..14 follow stationsql::Columns; a change to that list must be mirrored here.
TStation ReadStation(sqlite3_stmt* st) {
    TStation s;
    s.Host = Text(st, 0);
    s.Port = sqlite3_column_int(st, 1);
    s.StreamURL = Text(st, 2);
    s.Name = Text(st, 3);
    s.Genre = Text(st, 4);
    s.HomeURL = Text(st, 5);
    s.SongTitle = Text(st, 6);
    s.ChatIP = Text(st, 7);
    s.ButtonName = Text(st, 8);
    s.Bitrate = sqlite3_column_int(st, 9);
    s.Type = sqlite3_column_int(st, 10);
    s.NumPlayers = sqlite3_column_int(st, 11);
    s.MaxPlayers = sqlite3_column_int(st, 12);
    s.AvgTime = sqlite3_column_int(st, 13);
    s.Uptime = sqlite3_column_int64(st, 14);
    return s;
}

// Rows of two texts and a number (the song history, the board).
template <typename TRow> std::vector<TRow> Rows(TStatement& st) {
    // Each TRow is brace-built from key or author, title or body, then time, so the SELECT must
    // return its columns in the struct's field order.
    std::vector<TRow> rows;
    while (sqlite3_step(st.S) == SQLITE_ROW)
        rows.push_back({Text(st.S, 0), Text(st.S, 1), sqlite3_column_int64(st.S, 2)});
    return rows;
}

} // namespace

const std::vector<TSchemaStep>& TSqliteStationDatabase::SchemaSteps() {
    // Step 1 uses IF NOT EXISTS so it also succeeds on a store that already has those tables. In
    // step 2 song_search is an external-content FTS5 index over song_history; the triggers keep it
    // in step, the delete trigger passing the old title to FTS5's 'delete' command so the removed
    // tokens can be found.
    static const std::vector<TSchemaStep> steps{{1, R"(
CREATE TABLE IF NOT EXISTS stations (
    key TEXT PRIMARY KEY,
    host TEXT NOT NULL, port INTEGER NOT NULL, stream_url TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL DEFAULT '', home_url TEXT NOT NULL DEFAULT '',
    song_title TEXT NOT NULL DEFAULT '', chat_ip TEXT NOT NULL DEFAULT '',
    button_name TEXT NOT NULL DEFAULT '', bitrate INTEGER NOT NULL DEFAULT 0,
    type INTEGER NOT NULL DEFAULT 0, num_players INTEGER NOT NULL DEFAULT 0,
    max_players INTEGER NOT NULL DEFAULT 0, avg_time INTEGER NOT NULL DEFAULT 0,
    uptime INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS usage (
    code TEXT PRIMARY KEY,
    reports INTEGER NOT NULL DEFAULT 0,
    run_minutes INTEGER NOT NULL DEFAULT 0,
    visible_minutes INTEGER NOT NULL DEFAULT 0,
    last_report INTEGER NOT NULL DEFAULT 0
);)"},
                                                {2, R"(
CREATE TABLE song_history (
    id INTEGER PRIMARY KEY, station_key TEXT NOT NULL, title TEXT NOT NULL, at INTEGER NOT NULL
);
CREATE INDEX song_history_station ON song_history (station_key, id);
CREATE VIRTUAL TABLE song_search USING fts5 (title, content='song_history', content_rowid='id');
CREATE TRIGGER song_history_added AFTER INSERT ON song_history BEGIN
    INSERT INTO song_search (rowid, title) VALUES (new.id, new.title);
END;
CREATE TRIGGER song_history_removed AFTER DELETE ON song_history BEGIN
    INSERT INTO song_search (song_search, rowid, title) VALUES ('delete', old.id, old.title);
END;
CREATE TABLE board_posts (
    id INTEGER PRIMARY KEY, station_key TEXT NOT NULL, author TEXT NOT NULL,
    body TEXT NOT NULL, at INTEGER NOT NULL
);
CREATE INDEX board_posts_station ON board_posts (station_key, id);)"}};
    return steps;
}

TSqliteStationDatabase::TSqliteStationDatabase(const QString& file) {
    // SQLite creates a missing file but not its folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // sqlite3_open can hand back a handle even when it fails, so the message is read from it and
    // it is closed; a null handle means SQLite could not allocate one.
    if (sqlite3_open(QFile::encodeName(file).constData(), &FDb) != SQLITE_OK) {
        const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        sqlite3_close(FDb);
        FDb = nullptr;
        throw std::runtime_error("cannot open the station store " + file.toStdString() + ": " +
                                 message);
    }
    // Waits up to five seconds on a lock held by another connection instead of failing with
    // SQLITE_BUSY at once.
    sqlite3_busy_timeout(FDb, 5000);
    try {
        // The check runs before WAL mode and migrations, so nothing writes into a damaged file.
        CheckIntact(file);
        Exec("PRAGMA journal_mode=WAL");
        TSchemaEngine engine;
        engine.Begin = [this] { Exec("BEGIN IMMEDIATE"); };
        engine.Exec = [this](const char* sql) { Exec(sql); };
        engine.QueryNumber = [this](const char* sql) -> int64_t {
            TStatement st(FDb, sql);
            return sqlite3_step(st.S) == SQLITE_ROW ? sqlite3_column_int64(st.S, 0) : 0;
        };
        engine.Commit = [this] { Exec("COMMIT"); };
        // Rollback goes around Exec so it never throws while an earlier failure is being handled.
        engine.Rollback = [this] { sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr); };
        MigrateSchema(engine, SchemaSteps(), file);
        // Baseline for TakeOutsideChanges; without it the first call would compare against -1 and
        // report everything changed.
        FDataVersion = DataVersion();
    } catch (...) {
        // No destructor runs for a constructor that throws: close the connection here.
        sqlite3_close(FDb);
        FDb = nullptr;
        throw;
    }
}

void TSqliteStationDatabase::CheckIntact(const QString& file) {
    // A store with damaged pages reads as fewer stations without a word: refused instead.
    QStringList problems;
    int rc = SQLITE_OK;
    try {
        // quick_check(5) yields the single row "ok" for a sound file, else up to five problem
        // rows.
        TStatement st(FDb, "PRAGMA quick_check(5)");
        while ((rc = sqlite3_step(st.S)) == SQLITE_ROW)
            problems << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(st.S, 0)));
        if (rc != SQLITE_DONE)
            problems << QString::fromUtf8(sqlite3_errmsg(FDb));
    } catch (const std::runtime_error& e) {
        rc = SQLITE_ERROR; // not even a database
        problems << QString::fromUtf8(e.what());
    }
    if (rc == SQLITE_DONE && problems == QStringList{"ok"})
        return;
    throw std::runtime_error("the station store " + file.toStdString() + " is damaged (" +
                             problems.join("; ").toStdString() +
                             "): restore it from a copy, or move it away to start a new one");
}

TSqliteStationDatabase::~TSqliteStationDatabase() {
    sqlite3_close(FDb);
}

void TSqliteStationDatabase::Exec(const char* sql) {
    char* error = nullptr;
    // The error text is SQLite's allocation, so it is copied before sqlite3_free.
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("store: " + message);
    }
}

int64_t TSqliteStationDatabase::DataVersion() {
    TStatement st(FDb, "PRAGMA data_version");
    return sqlite3_step(st.S) == SQLITE_ROW ? sqlite3_column_int64(st.S, 0) : -1;
}

std::vector<TStation> TSqliteStationDatabase::LoadAll() {
    // rowid order is insertion order, and an upsert that updates keeps the row's rowid, so updated
    // stations keep their place.
    const std::string sql =
        std::string("SELECT ") + stationsql::Columns + " FROM stations ORDER BY rowid";
    // Read first: a write by another process while the list is read shows as a change later.
    const int64_t version = DataVersion();
    TStatement st(FDb, sql.c_str());
    std::vector<TStation> loaded;
    while (sqlite3_step(st.S) == SQLITE_ROW)
        loaded.push_back(ReadStation(st.S));
    FDataVersion = version;
    return loaded;
}

std::optional<TStation> TSqliteStationDatabase::LoadOne(const QString& key) {
    const std::string sql =
        std::string("SELECT ") + stationsql::Columns + " FROM stations WHERE key = $1";
    TStatement st(FDb, sql.c_str());
    st.Bind(1, key);
    if (sqlite3_step(st.S) != SQLITE_ROW)
        return std::nullopt;
    return ReadStation(st.S);
}

int TSqliteStationDatabase::Upsert(const std::vector<TStation>& stations) {
    // BEGIN IMMEDIATE takes the write lock at once, so the batch waits for other writers up to the
    // busy timeout or fails before any row is written; all rows then commit together.
    Exec("BEGIN IMMEDIATE");
    int written = 0;
    try {
        const std::string sql = std::string(stationsql::InsertColumns) +
                                "($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, "
                                "$15, $16)" +
                                stationsql::OnConflict;
        TStatement st(FDb, sql.c_str());
        for (const TStation& s : stations) {
            // reset readies the one prepared statement for the next row; all sixteen parameters
            // are rebound, so nothing carries over from the previous station.
            sqlite3_reset(st.S);
            st.Bind(1, s.Key());
            st.Bind(2, s.Host);
            st.Bind(3, s.Port);
            st.Bind(4, s.StreamURL);
            st.Bind(5, s.Name);
            st.Bind(6, s.Genre);
            st.Bind(7, s.HomeURL);
            st.Bind(8, s.SongTitle);
            st.Bind(9, s.ChatIP);
            st.Bind(10, s.ButtonName);
            st.Bind(11, s.Bitrate);
            st.Bind(12, s.Type);
            st.Bind(13, s.NumPlayers);
            st.Bind(14, s.MaxPlayers);
            st.Bind(15, s.AvgTime);
            st.Bind(16, s.Uptime);
            // A row whose step fails is not counted and the loop goes on; only an exception or a
            // failed COMMIT rolls the batch back.
            if (sqlite3_step(st.S) == SQLITE_DONE)
                ++written;
        }
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return written;
}

bool TSqliteStationDatabase::WriteLive(const TStation& s) {
    // Runs in autocommit. A key with no row updates nothing and still gives SQLITE_DONE, so the
    // result is true.
    TStatement st(FDb, stationsql::UpdateLive);
    st.Bind(1, s.Key());
    st.Bind(2, s.NumPlayers);
    st.Bind(3, s.SongTitle);
    st.Bind(4, s.Bitrate);
    st.Bind(5, s.Uptime);
    // Our own commits leave the data version as it is: only other processes' writes move it.
    return sqlite3_step(st.S) == SQLITE_DONE;
}

void TSqliteStationDatabase::AddUsage(const QString& code, int64_t runMinutes,
                                      int64_t visibleMinutes) {
    TStatement st(FDb, stationsql::AddUsage);
    st.Bind(1, code);
    st.Bind(2, runMinutes);
    st.Bind(3, visibleMinutes);
    st.Bind(4, QDateTime::currentSecsSinceEpoch());
    if (sqlite3_step(st.S) != SQLITE_DONE)
        throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(FDb));
}

TUsageTotals TSqliteStationDatabase::Usage(const QString& code) {
    TStatement st(FDb, stationsql::Usage);
    st.Bind(1, code);
    TUsageTotals totals;
    // An unknown code has no row and yields all-zero totals.
    if (sqlite3_step(st.S) == SQLITE_ROW) {
        totals.Reports = sqlite3_column_int64(st.S, 0);
        totals.RunMinutes = sqlite3_column_int64(st.S, 1);
        totals.VisibleMinutes = sqlite3_column_int64(st.S, 2);
    }
    return totals;
}

void TSqliteStationDatabase::AddSongPlayed(const QString& key, const QString& title, int64_t at) {
    TStatement add(FDb, stationsql::AddSongPlayed);
    add.Bind(1, key);
    add.Bind(2, title);
    add.Bind(3, at);
    // Neither step's result is checked, so a failed insert or trim is dropped; trimming after the
    // insert counts the new title among the kept ones.
    sqlite3_step(add.S);
    TStatement trim(FDb, stationsql::TrimSongHistory);
    trim.Bind(1, key);
    trim.Bind(2, int64_t(SongHistoryPerStation));
    sqlite3_step(trim.S);
}

std::vector<TSongPlayed> TSqliteStationDatabase::SearchSongs(const QStringList& words, int limit) {
    if (words.isEmpty())
        return {};
    // Each word quoted (they hold only letters and digits) and matched as a prefix.
    QStringList terms;
    for (const QString& w : words)
        terms << '"' + w + "\"*";
    // The index holds only titles; joining its rowid back to song_history supplies key and time,
    // and descending id gives newest first.
    TStatement st(FDb, "SELECT h.station_key, h.title, h.at FROM song_search "
                       "JOIN song_history h ON h.id = song_search.rowid "
                       "WHERE song_search MATCH $1 ORDER BY h.id DESC LIMIT $2");
    st.Bind(1, terms.join(' '));
    st.Bind(2, int64_t(limit));
    return Rows<TSongPlayed>(st);
}

std::vector<TSongPlayed> TSqliteStationDatabase::RecentSongs(const QString& key, int limit) {
    TStatement st(FDb, stationsql::RecentSongs);
    st.Bind(1, key);
    st.Bind(2, int64_t(limit));
    return Rows<TSongPlayed>(st);
}

void TSqliteStationDatabase::AddBoardPost(const QString& key, const TBoardPost& post) {
    TStatement st(FDb, stationsql::AddBoardPost);
    st.Bind(1, key);
    st.Bind(2, post.Author);
    st.Bind(3, post.Text);
    st.Bind(4, post.At);
    if (sqlite3_step(st.S) != SQLITE_DONE)
        throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(FDb));
    TStatement trim(FDb, stationsql::TrimBoardPosts);
    trim.Bind(1, key);
    trim.Bind(2, int64_t(PostsPerBoard));
    sqlite3_step(trim.S);
}

std::vector<TBoardPost> TSqliteStationDatabase::BoardPosts(const QString& key, int limit) {
    TStatement st(FDb, stationsql::BoardPosts);
    st.Bind(1, key);
    st.Bind(2, int64_t(limit));
    return Rows<TBoardPost>(st);
}

TOutsideChanges TSqliteStationDatabase::TakeOutsideChanges() {
    TOutsideChanges changes;
    // SQLite only says whether anything changed, so Keys stays empty and All carries the answer.
    // Example: baseline 3, another process commits, the version reads 4, All is true and the
    // baseline becomes 4, so the next call gives false.
    const int64_t now = DataVersion();
    changes.All = now != FDataVersion;
    FDataVersion = now;
    return changes;
}
