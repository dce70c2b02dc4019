// The station store on both engines, SQLite and a real PostgreSQL server: the same answers,
// the same keeping of what is stored, and schema versions brought forward the same way.

#include "directoryservice.h"
#include "goldenstations.h"
#include "importers.h"
#include "pgconnection.h"
#include "pgstationdatabase.h"
#include "schemamigration.h"
#include "sqlitestationdatabase.h"
#include "stationstore.h"

#include "peers/pgdatabase.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(SONAVIRE_TEST_DIR) + "/server/fixtures/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Keys(const TStationStore& store) {
    QStringList keys;
    for (const TStation& s : store.Stations())
        keys << s.Key();
    return keys;
}

// Plain statements on a store, beside the store's own connection, for setting up the cases.
class TRawStore {
public:
    virtual ~TRawStore() = default;
    virtual void Exec(const char* sql) = 0;
    virtual int64_t Number(const char* sql) = 0;
    virtual TSchemaEngine Engine() = 0;
};

class TRawSqlite : public TRawStore {
public:
    explicit TRawSqlite(const QString& file) {
        sqlite3_open(QFile::encodeName(file).constData(), &FDb);
    }
    ~TRawSqlite() override { sqlite3_close(FDb); }
    void Exec(const char* sql) override {
        char* error = nullptr;
        if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "error";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    int64_t Number(const char* sql) override {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(FDb, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(FDb));
        const int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        return n;
    }
    TSchemaEngine Engine() override {
        return {[this] { Exec("BEGIN IMMEDIATE"); }, [this](const char* sql) { Exec(sql); },
                [this](const char* sql) { return Number(sql); }, [this] { Exec("COMMIT"); },
                [this] { sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr); }};
    }

private:
    sqlite3* FDb = nullptr;
};

class TRawPostgres : public TRawStore {
public:
    explicit TRawPostgres(const QString& uri) : FConn(uri) {}
    void Exec(const char* sql) override { FConn.Exec(sql); }
    int64_t Number(const char* sql) override { return FConn.Exec(sql).Number(0, 0); }
    TSchemaEngine Engine() override {
        return {[this] { Exec("BEGIN"); }, [this](const char* sql) { Exec(sql); },
                [this](const char* sql) { return Number(sql); }, [this] { Exec("COMMIT"); },
                [this] { Exec("ROLLBACK"); }};
    }

private:
    TPgConnection FConn;
};

class StoreEngines : public ::testing::TestWithParam<const char*> {
protected:
    bool Postgres() const { return QByteArray(GetParam()) == "postgres"; }
    QString StoreAddress() {
        if (!Postgres())
            return dir.filePath("s.db");
        if (!pg)
            pg = std::make_unique<TPgTestDatabase>();
        return pg->Uri();
    }
    const std::vector<TSchemaStep>& Steps() const {
        return Postgres() ? TPostgresStationDatabase::SchemaSteps()
                          : TSqliteStationDatabase::SchemaSteps();
    }
    std::unique_ptr<TRawStore> Raw() {
        if (Postgres())
            return std::make_unique<TRawPostgres>(StoreAddress());
        return std::make_unique<TRawSqlite>(StoreAddress());
    }
    // Another process's changes reach a store by notification (PostgreSQL) or when it looks
    // (SQLite, at each request): this waits for either.
    static bool WaitFor(TStationStore& store, const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                store.ReloadIfChanged();
                return done();
            },
            10000);
    }

    QTemporaryDir dir;
    std::unique_ptr<TPgTestDatabase> pg;
};

TEST_P(StoreEngines, TheListsBytesAreTheGoldenOnes) {
    TStationStore store(StoreAddress());
    TDirectoryService service(store);
    store.Upsert(GoldenStations());
    QFile golden(QStringLiteral(SONAVIRE_TEST_DIR) + "/server/golden/small-list.txt");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QByteArray answer = service.Answer("GET", "/?compress=0");
    EXPECT_EQ(answer.mid(answer.indexOf("\r\n\r\n") + 4), golden.readAll());
    // A second store on the same database loads the same list in the same order.
    TStationStore again(StoreAddress());
    TDirectoryService second(again);
    EXPECT_EQ(second.Answer("GET", "/?compress=0"), answer);
}

TEST_P(StoreEngines, ImportsKeepWhatIsStoredAndReachTheOtherProcess) {
    TStationStore store(StoreAddress());
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_EQ(store.Upsert(ImportYpXml(Fixture("yp.xml")).Stations), 3);
    // The same station again with less known about it keeps the known values, also when a
    // list names it twice in one import.
    TStation thin;
    thin.Host = "127.0.0.1";
    thin.Port = 8000;
    thin.StreamURL = "http://127.0.0.1:8000/loop.mp3";
    TStation renamed = thin;
    renamed.Name = "Loop FM Two";
    EXPECT_EQ(store.Upsert({thin, renamed, thin}), 3);
    const TStation* s = store.Find("http://127.0.0.1:8000/loop.mp3");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Name, "Loop FM Two");
    EXPECT_EQ(s->Bitrate, 128);
    EXPECT_EQ(store.Stations().size(), 3u);

    const QStringList before = Keys(store);
    const uint64_t version = store.Version();
    {
        TStationStore other(StoreAddress());
        other.Upsert(ImportPlaylist(Fixture("stations.m3u"), false, "Misc").Stations);
    }
    ASSERT_TRUE(WaitFor(store, [&] { return store.Stations().size() == 5u; }));
    EXPECT_GT(store.Version(), version);
    EXPECT_EQ(Keys(store).mid(0, 3), before) << "the order stations were first stored in";
    EXPECT_EQ(Keys(store).mid(3),
              (QStringList{"127.0.0.1:8300", "http://127.0.0.1:8301/live.mp3"}));
}

TEST_P(StoreEngines, LiveFiguresAndUsageReachTheDatabase) {
    TStationStore store(StoreAddress());
    store.Upsert(GoldenStations());
    TStationStore other(StoreAddress());
    std::vector<QString> songs;
    store.OnSongChanged = [&](const TStation& s) { songs.push_back(s.SongTitle); };
    TStationReading reading;
    reading.Listeners = 17;
    reading.SongTitle = "New - Song";
    reading.Bitrate = 192;
    store.SetLive("127.0.0.1:8001", reading);
    store.SetLive("127.0.0.1:8001", reading); // nothing new: no second report
    store.SetLive("10.9.9.9:1", reading);     // unknown: ignored
    EXPECT_EQ(songs, std::vector<QString>{"New - Song"});
    ASSERT_TRUE(WaitFor(other, [&] { return other.Find("127.0.0.1:8001")->NumPlayers == 17; }));
    const TStation* seen = other.Find("127.0.0.1:8001");
    EXPECT_EQ(seen->SongTitle, "New - Song");
    EXPECT_EQ(seen->Bitrate, 192);
    EXPECT_EQ(seen->Uptime, 1700000000) << "figures the reading lacks keep their values";
    EXPECT_TRUE(other.Find("127.0.0.2:8002")->GenreWords.contains("pop"));

    store.AddUsage("ABC", 10, 4);
    other.AddUsage("ABC", 5, 1);
    const TUsageTotals totals = store.Usage("ABC");
    EXPECT_EQ(totals.Reports, 2);
    EXPECT_EQ(totals.RunMinutes, 15);
    EXPECT_EQ(totals.VisibleMinutes, 5);
    EXPECT_EQ(store.Usage("nobody").Reports, 0);
}

TEST_P(StoreEngines, AStoreOfTheFirstVersionIsBroughtUpToDateWithItsStations) {
    auto raw = Raw();
    const TSchemaEngine engine = raw->Engine();
    ASSERT_EQ(MigrateSchema(engine, {Steps().front()}, "test store"), 1);
    raw->Exec("INSERT INTO stations (key, host, port, name, genre) VALUES "
              "('10.0.0.1:8000', '10.0.0.1', 8000, 'Old Station', 'Jazz')");

    TStationStore store(StoreAddress());
    ASSERT_EQ(store.Stations().size(), 1u);
    EXPECT_EQ(store.Stations()[0].Name, "Old Station");
    EXPECT_EQ(raw->Number("SELECT MAX(version) FROM schema_version"), Steps().back().Version);
    // What the newer steps brought works on the old data.
    store.Database().AddBoardPost("10.0.0.1:8000", {"me", "still here", 1});
    EXPECT_EQ(store.Database().BoardPosts("10.0.0.1:8000", 10).size(), 1u);
}

TEST_P(StoreEngines, SchemaStepsRunInOrderAndAFailedStepChangesNothing) {
    TStationStore(StoreAddress()).Upsert(GoldenStations()); // a store at the newest version
    auto raw = Raw();
    const TSchemaEngine engine = raw->Engine();
    const int n = Steps().back().Version;
    const std::vector<TSchemaStep> steps{
        {n, "this store has this version already: never run"},
        {n + 1, "ALTER TABLE stations ADD COLUMN note TEXT NOT NULL DEFAULT 'two'"},
        {n + 2, "CREATE TABLE extra (x INTEGER); INSERT INTO extra VALUES (1); "
                "INSERT INTO no_such_table VALUES (1)"}};
    try {
        MigrateSchema(engine, steps, "test store");
        FAIL() << "a failing step must be reported";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString(e.what()).contains(QString("schema version %1").arg(n + 2)))
            << e.what();
    }
    EXPECT_EQ(raw->Number("SELECT MAX(version) FROM schema_version"), n + 1);
    EXPECT_THROW(raw->Number("SELECT COUNT(*) FROM extra"), std::runtime_error)
        << "the failed step's first statements were rolled back";

    // Mended, the step runs; the stations of the older version keep their rows.
    const std::vector<TSchemaStep> mended{
        steps[0],
        steps[1],
        {n + 2, "CREATE TABLE extra (x INTEGER); INSERT INTO extra VALUES (1)"}};
    EXPECT_EQ(MigrateSchema(engine, mended, "test store"), n + 2);
    EXPECT_EQ(raw->Number("SELECT COUNT(*) FROM extra"), 1);
    EXPECT_EQ(raw->Number("SELECT COUNT(*) FROM stations WHERE note = 'two'"), 3);
    EXPECT_EQ(MigrateSchema(engine, mended, "test store"), n + 2)
        << "applied steps do not run again";
}

TEST_P(StoreEngines, AStoreOfANewerServiceIsRefusedWithAClearMessage) {
    { TStationStore store(StoreAddress()); }
    Raw()->Exec("UPDATE schema_version SET version = 99");
    try {
        TStationStore store(StoreAddress());
        FAIL() << "a newer store must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString(e.what()).contains(
            QString("schema version 99, newer than this sonavire-service knows (%1)")
                .arg(Steps().back().Version)))
            << e.what();
    }
}

TEST_P(StoreEngines, PlayedSongsAreFoundAndTheHistoryStaysBounded) {
    TStationStore store(StoreAddress());
    store.Upsert(GoldenStations());
    for (int i = 0; i < IStationDatabase::SongHistoryPerStation + 20; ++i)
        store.SetLive("127.0.0.1:8001", 1, QString("Band %1 - Tune %1").arg(i));
    store.SetLive("127.0.0.2:8002", 1, QString::fromUtf8("Björk - Jóga"));
    IStationDatabase& db = store.Database();
    const struct {
        const char* name;
        QStringList words;
        size_t found;
    } cases[] = {
        {"a whole word", {"tune", "119"}, 1},
        {"word starts", {"tun", "11"}, 10}, // 110 … 119
        {"letters beyond ASCII, any case", {QString::fromUtf8("björk")}, 1},
        {"a word nobody played", {"polka"}, 0},
        {"only the newest are kept", {"tune", "0"}, 0}, // "Tune 0" went with the oldest
        {"every word must match", {"band", "jóga"}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db.SearchSongs(c.words, 50).size(), c.found) << c.name;
    const auto newest = db.SearchSongs({"band"}, 3);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest[0].Title, "Band 119 - Tune 119") << "newest first";
    EXPECT_EQ(newest[0].StationKey, "127.0.0.1:8001");
    EXPECT_EQ(db.SearchSongs({"band"}, 500).size(),
              size_t(IStationDatabase::SongHistoryPerStation));
    const auto recent = db.RecentSongs("127.0.0.1:8001", 500);
    ASSERT_EQ(recent.size(), size_t(IStationDatabase::SongHistoryPerStation));
    EXPECT_EQ(recent.front().Title, "Band 119 - Tune 119");
    EXPECT_EQ(recent.back().Title, "Band 20 - Tune 20");
    EXPECT_EQ(db.RecentSongs("127.0.0.2:8002", 5).size(), 1u);
    EXPECT_TRUE(db.RecentSongs("10.9.9.9:1", 5).empty());
}

TEST_P(StoreEngines, ABoardKeepsItsNewestPosts) {
    TStationStore store(StoreAddress());
    IStationDatabase& db = store.Database();
    for (int i = 0; i < IStationDatabase::PostsPerBoard + 20; ++i)
        db.AddBoardPost("127.0.0.1:8001", {"a", QString("post %1").arg(i), i});
    db.AddBoardPost("127.0.0.2:8002", {"b", "elsewhere", 1});
    const auto posts = db.BoardPosts("127.0.0.1:8001", 10000);
    ASSERT_EQ(posts.size(), size_t(IStationDatabase::PostsPerBoard));
    EXPECT_EQ(posts.front().Text, QString("post %1").arg(IStationDatabase::PostsPerBoard + 19));
    EXPECT_EQ(posts.back().Text, "post 20");
    EXPECT_EQ(db.BoardPosts("127.0.0.2:8002", 10).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(, StoreEngines, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

TEST(StoreMigration, AStoreFromBeforeSchemaVersionsIsAdoptedWithItsStations) {
    // The layout every earlier release wrote, without a schema_version table.
    QTemporaryDir dir;
    const QString file = dir.filePath("old.db");
    {
        TRawSqlite old(file);
        old.Exec(TSqliteStationDatabase::SchemaSteps()[0].Sql);
        old.Exec("INSERT INTO stations (key, host, port, name, genre) VALUES "
                 "('10.0.0.1:8000', '10.0.0.1', 8000, 'Old Station', 'Jazz')");
    }
    TStationStore store(file);
    ASSERT_EQ(store.Stations().size(), 1u);
    EXPECT_EQ(store.Stations()[0].Name, "Old Station");
    EXPECT_EQ(TRawSqlite(file).Number("SELECT version FROM schema_version"),
              TSqliteStationDatabase::SchemaSteps().back().Version);
}

// A store whose pages were overwritten in the middle is refused with a message naming it,
// not served as the stations that could still be read; so is a file that is no store.
TEST(StoreMigration, ADamagedStoreIsRefusedNamingTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("damaged.db");
    {
        TStationStore store(file);
        std::vector<TStation> many;
        for (int i = 0; i < 5000; ++i) {
            TStation s;
            s.Host = QString("10.1.%1.%2").arg(i / 250).arg(i % 250);
            s.Port = 8000;
            s.Name = QString("Station number %1 with a long enough name").arg(i);
            s.Genre = "Rock";
            many.push_back(s);
        }
        store.Upsert(many);
    }
    {
        TRawSqlite checkpoint(file); // everything into the main file, no write-ahead log left
        checkpoint.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        checkpoint.Exec("PRAGMA journal_mode=DELETE");
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 64 * 4096);
    ASSERT_TRUE(f.seek(f.size() / 2 / 4096 * 4096));
    f.write(QByteArray(8 * 4096, '\x5a'));
    f.close();
    const QString notAStore = dir.filePath("notes.db");
    QFile n(notAStore);
    ASSERT_TRUE(n.open(QIODevice::WriteOnly));
    n.write(QByteArray(8192, 'n'));
    n.close();
    for (const QString& path : {file, notAStore}) {
        try {
            TStationStore store(path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString(e.what()).contains(path + " is damaged")) << e.what();
        }
    }
}

TEST(StoreMigration, AnUnreachableOrWrongDatabaseIsReported) {
    const struct {
        const char* name;
        QString address;
        const char* says;
    } cases[] = {
        {"no server on the port", "postgresql://sonavire@127.0.0.1:1/x", "cannot connect to"},
        {"no such database",
         QString("postgresql://sonavire@127.0.0.1:%1/no_such_db").arg(PostgresPort), "no_such_db"},
        {"a password in the address is not shown", "postgresql://sonavire:secret@127.0.0.1:1/x",
         "cannot connect"},
    };
    for (const auto& c : cases) {
        try {
            TStationStore store(c.address);
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString(e.what()).contains(c.says)) << c.name << ": " << e.what();
            EXPECT_FALSE(QString(e.what()).contains("secret")) << c.name << ": " << e.what();
        }
    }
}

} // namespace
