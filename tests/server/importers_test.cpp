#include "importers.h"
#include "stationstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(SONAVIRE_TEST_DIR) + "/server/fixtures/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QStringList Keys(const TImportResult& r) {
    QStringList keys;
    for (const TStation& s : r.Stations)
        keys << s.Key();
    return keys;
}

TEST(Importers, IcecastYpXmlTakesTheValidEntriesOfABrokenFile) {
    const TImportResult r = ImportYpXml(Fixture("yp.xml"));
    EXPECT_EQ(Keys(r), (QStringList{"http://127.0.0.1:8000/loop.mp3",
                                    "http://127.0.0.2:8000/waves.ogg", "127.0.0.3:8000"}));
    EXPECT_EQ(r.Stations[0].Name, "Loop FM");
    EXPECT_EQ(r.Stations[0].Genre, "Rock Indie");
    EXPECT_EQ(r.Stations[0].Bitrate, 128);
    EXPECT_EQ(r.Stations[0].Type, 0);
    EXPECT_EQ(r.Stations[0].SongTitle, "Band - Tune");
    EXPECT_EQ(r.Stations[1].Type, 3); // not MP3: the media player
    EXPECT_EQ(r.Problems.size(), 2);  // the entry without address, and the cut-off end
    EXPECT_TRUE(r.Readable);
}

TEST(Importers, RadioBrowserJson) {
    const TImportResult r = ImportRadioBrowserJson(Fixture("radiobrowser.json"));
    EXPECT_EQ(Keys(r), (QStringList{"http://127.0.0.1:8100/jazz", "127.0.0.1:8102"}));
    EXPECT_EQ(r.Stations[0].Genre, "jazz,smooth jazz");
    EXPECT_EQ(r.Stations[0].HomeURL, "http://127.0.0.1/jazz");
    EXPECT_EQ(r.Problems.size(), 3);
    const TImportResult bad = ImportRadioBrowserJson("{\"not\": \"an array\"}");
    EXPECT_FALSE(bad.Readable);
    EXPECT_FALSE(ImportRadioBrowserJson("[{").Readable);
}

TEST(Importers, Playlists) {
    const TImportResult pls = ImportPlaylist(Fixture("stations.pls"), true, "Rock");
    EXPECT_EQ(Keys(pls), (QStringList{"127.0.0.1:8200", "http://127.0.0.1:8201/stream"}));
    EXPECT_EQ(pls.Stations[0].Name, "Playlist One");
    EXPECT_EQ(pls.Stations[1].Genre, "Rock");
    EXPECT_EQ(pls.Problems.size(), 1);
    const TImportResult m3u = ImportPlaylist(Fixture("stations.m3u"), false, "Misc");
    EXPECT_EQ(Keys(m3u), (QStringList{"127.0.0.1:8300", "http://127.0.0.1:8301/live.mp3"}));
    EXPECT_EQ(m3u.Stations[0].Name, "M3U Station");
    EXPECT_EQ(m3u.Problems.size(), 1);
    EXPECT_FALSE(ImportPlaylist("just words", true, "x").Readable);
}

TEST(StationStore, ImportsNeverLoseWhatIsStored) {
    QTemporaryDir dir;
    const QString file = dir.filePath("store/s.db");
    {
        TStationStore store(file);
        EXPECT_TRUE(store.IsEmpty());
        EXPECT_EQ(store.Upsert(ImportYpXml(Fixture("yp.xml")).Stations), 3);
    }
    TStationStore store(file); // created on the first start, kept after
    ASSERT_EQ(store.Stations().size(), 3u);
    // The same station again with less known about it keeps the known values.
    TStation thin;
    thin.Host = "127.0.0.1";
    thin.Port = 8000;
    thin.StreamURL = "http://127.0.0.1:8000/loop.mp3";
    store.Upsert({thin});
    const TStation* s = store.Find("http://127.0.0.1:8000/loop.mp3");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Name, "Loop FM");
    EXPECT_EQ(s->Bitrate, 128);
    store.Upsert(ImportRadioBrowserJson(Fixture("radiobrowser.json")).Stations);
    EXPECT_EQ(store.Stations().size(), 5u);
    // A second process's import is seen by the running service.
    const uint64_t version = store.Version();
    {
        TStationStore other(file);
        other.Upsert(ImportPlaylist(Fixture("stations.m3u"), false, "Misc").Stations);
    }
    EXPECT_TRUE(store.ReloadIfChanged());
    EXPECT_GT(store.Version(), version);
    EXPECT_EQ(store.Stations().size(), 7u);
}

TEST(StationStore, AnUnusableFileIsReported) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const auto openFiles = [] { return QDir("/proc/self/fd").entryList(QDir::Files).size(); };
    const qsizetype before = openFiles();
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(TStationStore(dir.filePath("junk.db")), std::runtime_error);
    EXPECT_EQ(openFiles(), before) << "the refused file was left open";
}

} // namespace
