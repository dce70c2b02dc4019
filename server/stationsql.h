/*
 * SQL texts and column lists that the SQLite and PostgreSQL station stores share, so both load,
 * upsert, record and trim with the same statements. The load column order and the upsert parameter
 * order fixed here must match the code that reads rows and binds values.
 */
#pragma once
// The station statements both engines share: one column order for loading, and the upsert
// whose empty fields keep what is stored. Parameters are written $1..$16 in order of first use,
// which SQLite numbers the same way PostgreSQL does.

namespace stationsql {

// Fifteen columns read by position; key is left out since it is derived from the station's fields.
inline constexpr const char* Columns =
    "host, port, stream_url, name, genre, home_url, song_title, chat_ip, button_name, bitrate, "
    "type, num_players, max_players, avg_time, uptime";

// The upsert is InsertColumns, a VALUES list of $1..$16 and OnConflict. In the conflict branch
// type is always overwritten, while host, port, stream_url and num_players are absent from the SET
// list, so an existing row keeps them.
inline constexpr const char* InsertColumns =
    "INSERT INTO stations (key, host, port, stream_url, name, genre, home_url, song_title, "
    "chat_ip, button_name, bitrate, type, num_players, max_players, avg_time, uptime) VALUES ";
// Key plus the fifteen station columns.
inline constexpr int UpsertParameters = 16;

// Empty texts and zero numbers of the new record keep what is stored.
inline constexpr const char* OnConflict = R"(
ON CONFLICT(key) DO UPDATE SET
    name = CASE WHEN excluded.name <> '' THEN excluded.name ELSE stations.name END,
    genre = CASE WHEN excluded.genre <> '' THEN excluded.genre ELSE stations.genre END,
    home_url = CASE WHEN excluded.home_url <> '' THEN excluded.home_url ELSE stations.home_url END,
    song_title = CASE WHEN excluded.song_title <> '' THEN excluded.song_title
                      ELSE stations.song_title END,
    chat_ip = CASE WHEN excluded.chat_ip <> '' THEN excluded.chat_ip ELSE stations.chat_ip END,
    button_name = CASE WHEN excluded.button_name <> '' THEN excluded.button_name
                       ELSE stations.button_name END,
    bitrate = CASE WHEN excluded.bitrate <> 0 THEN excluded.bitrate ELSE stations.bitrate END,
    type = excluded.type,
    max_players = CASE WHEN excluded.max_players <> 0 THEN excluded.max_players
                       ELSE stations.max_players END,
    avg_time = CASE WHEN excluded.avg_time <> 0 THEN excluded.avg_time ELSE stations.avg_time END,
    uptime = CASE WHEN excluded.uptime <> 0 THEN excluded.uptime ELSE stations.uptime END)";

// $2 appears before $1 in the text and SQLite would number it first, so the values must be bound
// by name, as TStatement::Index does.
inline constexpr const char* UpdateLive = "UPDATE stations SET num_players = $2, song_title = $3, "
                                          "bitrate = $4, uptime = $5 WHERE key = $1";

// $2 and $3 serve twice: as a new code's first totals and as increments. Example: a code with 4
// reports and 120 run minutes, reported with 30, becomes 5 reports and 150; a new code starts at 1
// report.
inline constexpr const char* AddUsage =
    "INSERT INTO usage (code, reports, run_minutes, visible_minutes, last_report) "
    "VALUES ($1, 1, $2, $3, $4) ON CONFLICT(code) DO UPDATE SET "
    "reports = usage.reports + 1, run_minutes = usage.run_minutes + $2, "
    "visible_minutes = usage.visible_minutes + $3, last_report = $4";

inline constexpr const char* Usage =
    "SELECT reports, run_minutes, visible_minutes FROM usage WHERE code = $1";

// With $2 = 100 the trim's subquery picks the 101st newest id and every id up to it goes, leaving
// 100; with 100 or fewer rows the subquery is NULL, the comparison is never true and nothing is
// deleted.
inline constexpr const char* AddSongPlayed =
    "INSERT INTO song_history (station_key, title, at) VALUES ($1, $2, $3)";
// Keeps a station's newest $2 titles.
inline constexpr const char* TrimSongHistory =
    "DELETE FROM song_history WHERE station_key = $1 AND id <= (SELECT id FROM song_history "
    "WHERE station_key = $1 ORDER BY id DESC LIMIT 1 OFFSET $2)";

// id grows with each insert, so descending id means newest first.
inline constexpr const char* RecentSongs = "SELECT station_key, title, at FROM song_history "
                                           "WHERE station_key = $1 ORDER BY id DESC LIMIT $2";

// Its trim works like the song history's: OFFSET $2 finds the newest post beyond the kept number.
inline constexpr const char* AddBoardPost =
    "INSERT INTO board_posts (station_key, author, body, at) VALUES ($1, $2, $3, $4)";
// Keeps a board's newest $2 posts.
inline constexpr const char* TrimBoardPosts =
    "DELETE FROM board_posts WHERE station_key = $1 AND id <= (SELECT id FROM board_posts "
    "WHERE station_key = $1 ORDER BY id DESC LIMIT 1 OFFSET $2)";
// Columns in TBoardPost's field order, since rows are brace-built from them.
inline constexpr const char* BoardPosts = "SELECT author, body, at FROM board_posts WHERE "
                                          "station_key = $1 ORDER BY id DESC LIMIT $2";

} // namespace stationsql
