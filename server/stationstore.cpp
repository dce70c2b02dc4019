#include "stationstore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>
#include <stdexcept>

QStringList TStation::GenreWordsOf(const QString& genre) {
    // The whole genre, its tags (split at commas, slashes, semicolons, bars) and their words.
    static const QRegularExpression tagSeparators("[,/;|]+");
    static const QRegularExpression blanks("\\s+");
    const QString lower = genre.toLower().trimmed();
    QStringList words{lower};
    for (const QString& tag : lower.split(tagSeparators, Qt::SkipEmptyParts)) {
        words << tag.trimmed();
        words << tag.split(blanks, Qt::SkipEmptyParts);
    }
    words.removeDuplicates();
    return words;
}

namespace {

const char* const Schema = R"(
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
);)";

QString Text(sqlite3_stmt* st, int col) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
}

struct TStatement {
    sqlite3_stmt* S = nullptr;
    TStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &S, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db));
    }
    ~TStatement() { sqlite3_finalize(S); }
    void Bind(int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(S, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    void Bind(int i, int64_t v) { sqlite3_bind_int64(S, i, v); }
};

} // namespace

TStationStore::TStationStore(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (sqlite3_open(QFile::encodeName(file).constData(), &FDb) != SQLITE_OK) {
        const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        sqlite3_close(FDb);
        FDb = nullptr;
        throw std::runtime_error("cannot open the station store " + file.toStdString() + ": " +
                                 message);
    }
    sqlite3_busy_timeout(FDb, 5000);
    try {
        Exec("PRAGMA journal_mode=WAL");
        Exec(Schema);
        Load();
    } catch (...) {
        // No destructor runs for a constructor that throws: close the connection here.
        sqlite3_close(FDb);
        FDb = nullptr;
        throw;
    }
}

TStationStore::~TStationStore() {
    sqlite3_close(FDb);
}

void TStationStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("store: " + message);
    }
}

int64_t TStationStore::DataVersion() {
    TStatement st(FDb, "PRAGMA data_version");
    return sqlite3_step(st.S) == SQLITE_ROW ? sqlite3_column_int64(st.S, 0) : -1;
}

void TStationStore::Load() {
    TStatement st(FDb, "SELECT host, port, stream_url, name, genre, home_url, song_title, chat_ip, "
                       "button_name, bitrate, type, num_players, max_players, avg_time, uptime "
                       "FROM stations ORDER BY rowid");
    std::vector<TStation> loaded;
    while (sqlite3_step(st.S) == SQLITE_ROW) {
        TStation s;
        s.Host = Text(st.S, 0);
        s.Port = sqlite3_column_int(st.S, 1);
        s.StreamURL = Text(st.S, 2);
        s.Name = Text(st.S, 3);
        s.Genre = Text(st.S, 4);
        s.HomeURL = Text(st.S, 5);
        s.SongTitle = Text(st.S, 6);
        s.ChatIP = Text(st.S, 7);
        s.ButtonName = Text(st.S, 8);
        s.Bitrate = sqlite3_column_int(st.S, 9);
        s.Type = sqlite3_column_int(st.S, 10);
        s.NumPlayers = sqlite3_column_int(st.S, 11);
        s.MaxPlayers = sqlite3_column_int(st.S, 12);
        s.AvgTime = sqlite3_column_int(st.S, 13);
        s.Uptime = sqlite3_column_int64(st.S, 14);
        s.GenreWords = TStation::GenreWordsOf(s.Genre);
        loaded.push_back(std::move(s));
    }
    FStations = std::move(loaded);
    FIndex.clear();
    FIndex.reserve(qsizetype(FStations.size()));
    for (size_t i = 0; i < FStations.size(); ++i)
        FIndex.insert(FStations[i].Key(), i);
    FDataVersion = DataVersion();
    ++FVersion;
}

bool TStationStore::ReloadIfChanged() {
    if (DataVersion() == FDataVersion)
        return false;
    Load();
    return true;
}

const TStation* TStationStore::Find(const QString& key) const {
    const auto it = FIndex.find(key);
    return it == FIndex.end() ? nullptr : &FStations[*it];
}

int TStationStore::Upsert(const std::vector<TStation>& stations) {
    Exec("BEGIN IMMEDIATE");
    int written = 0;
    try {
        // Empty texts and zero numbers of the new record keep what is stored.
        TStatement st(FDb, R"(
INSERT INTO stations (key, host, port, stream_url, name, genre, home_url, song_title, chat_ip,
    button_name, bitrate, type, num_players, max_players, avg_time, uptime)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)
ON CONFLICT(key) DO UPDATE SET
    name = CASE WHEN excluded.name <> '' THEN excluded.name ELSE name END,
    genre = CASE WHEN excluded.genre <> '' THEN excluded.genre ELSE genre END,
    home_url = CASE WHEN excluded.home_url <> '' THEN excluded.home_url ELSE home_url END,
    song_title = CASE WHEN excluded.song_title <> '' THEN excluded.song_title ELSE song_title END,
    chat_ip = CASE WHEN excluded.chat_ip <> '' THEN excluded.chat_ip ELSE chat_ip END,
    button_name = CASE WHEN excluded.button_name <> '' THEN excluded.button_name ELSE button_name END,
    bitrate = CASE WHEN excluded.bitrate <> 0 THEN excluded.bitrate ELSE bitrate END,
    type = excluded.type,
    max_players = CASE WHEN excluded.max_players <> 0 THEN excluded.max_players ELSE max_players END,
    avg_time = CASE WHEN excluded.avg_time <> 0 THEN excluded.avg_time ELSE avg_time END,
    uptime = CASE WHEN excluded.uptime <> 0 THEN excluded.uptime ELSE uptime END
)");
        for (const TStation& s : stations) {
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
            if (sqlite3_step(st.S) == SQLITE_DONE)
                ++written;
        }
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    Load();
    return written;
}

void TStationStore::SetLive(const QString& key, int numPlayers, const QString& songTitle) {
    TStationReading reading;
    reading.Listeners = numPlayers;
    reading.SongTitle = songTitle;
    SetLive(key, reading);
}

void TStationStore::SetLive(const QString& key, const TStationReading& reading) {
    const auto it = FIndex.find(key);
    if (it == FIndex.end())
        return;
    TStation& s = FStations[*it];
    const int players = reading.Listeners ? qMax(0, *reading.Listeners) : s.NumPlayers;
    const QString title = reading.SongTitle.isEmpty() ? s.SongTitle : reading.SongTitle;
    const int bitrate = reading.Bitrate && *reading.Bitrate > 0 ? *reading.Bitrate : s.Bitrate;
    const int64_t uptime = reading.UpSince && *reading.UpSince > 0 ? *reading.UpSince : s.Uptime;
    const bool newSong = title != s.SongTitle;
    if (!newSong && players == s.NumPlayers && bitrate == s.Bitrate && uptime == s.Uptime)
        return;
    s.NumPlayers = players;
    s.SongTitle = title;
    s.Bitrate = bitrate;
    s.Uptime = uptime;
    TStatement st(FDb, "UPDATE stations SET num_players = ?2, song_title = ?3, bitrate = ?4, "
                       "uptime = ?5 WHERE key = ?1");
    st.Bind(1, key);
    st.Bind(2, players);
    st.Bind(3, title);
    st.Bind(4, bitrate);
    st.Bind(5, uptime);
    sqlite3_step(st.S);
    FDataVersion = DataVersion(); // our own write is not a change from outside
    ++FVersion;
    if (newSong && OnSongChanged)
        OnSongChanged(s);
}

void TStationStore::AddUsage(const QString& code, int64_t runMinutes, int64_t visibleMinutes) {
    TStatement st(FDb, "INSERT INTO usage (code, reports, run_minutes, visible_minutes, "
                       "last_report) VALUES (?1, 1, ?2, ?3, strftime('%s','now')) "
                       "ON CONFLICT(code) DO UPDATE SET reports = reports + 1, "
                       "run_minutes = run_minutes + ?2, visible_minutes = visible_minutes + ?3, "
                       "last_report = strftime('%s','now')");
    st.Bind(1, code);
    st.Bind(2, runMinutes);
    st.Bind(3, visibleMinutes);
    if (sqlite3_step(st.S) != SQLITE_DONE)
        throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(FDb));
}

TUsageTotals TStationStore::Usage(const QString& code) const {
    TStatement st(FDb, "SELECT reports, run_minutes, visible_minutes FROM usage WHERE code = ?1");
    st.Bind(1, code);
    TUsageTotals totals;
    if (sqlite3_step(st.S) == SQLITE_ROW) {
        totals.Reports = sqlite3_column_int64(st.S, 0);
        totals.RunMinutes = sqlite3_column_int64(st.S, 1);
        totals.VisibleMinutes = sqlite3_column_int64(st.S, 2);
    }
    return totals;
}
