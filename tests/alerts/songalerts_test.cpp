// Song alerts without a display: the song-title line, the notify list and its file, the
// What's Playing rows and their ageing, and the alert decision.

#include "alerts/songalerts.h"
#include "core/launchlink.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a line with all five keys and a final backslash. The multi-argument arg fills %1 to %5 in
// a single pass, so a value that itself contains "%2" is not substituted again.
QString Line(const QString& server, const QString& song, const QString& bitrate = "128",
             const QString& genre = "rock", const QString& title = "Station") {
    return QString("\\genre\\%1\\server\\%2\\song\\%3\\title\\%4\\bitrate\\%5\\")
        .arg(genre, server, song, title, bitrate);
}

TEST(SongLine, ValuesAreReadByKey) {
    struct Case {
        const char* Name;
        QString Text;
        // Want is brace-initialised in TSongLine's field order: Genre, Server, Song, Title,
        // Bitrate.
        TSongLine Want;
    };
    const QString big(64 * 1024, u'x');
    // Traced: keys compare with case, so "Song" and "SERVER" give an all-empty line; a repeated
    // key keeps its first value; CR ends "Line one" and a tab cuts "h\t:1" down to "h"; a 64 KiB
    // value is kept whole.
    const Case cases[] = {
        {"all keys",
         Line("1.2.3.4:8000", "Song A", "56", "jazz", "Jazz FM"),
         {"jazz", "1.2.3.4:8000", "Song A", "Jazz FM", "56"}},
        {"any order, no final backslash",
         "\\bitrate\\24\\song\\S\\server\\h:1",
         {"", "h:1", "S", "", "24"}},
        {"a repeated key gives its first value",
         "\\song\\first\\song\\second\\server\\h:1\\",
         {"", "h:1", "first", "", ""}},
        {"keys compare with case", "\\Song\\S\\SERVER\\h:1\\", {}},
        {"a control character ends a value",
         "\\song\\Line one\r\nsecond\\server\\h\t:1\\",
         {"", "h", "Line one", "", ""}},
        {"a key without its value", "\\song\\", {"", "", "", "", ""}},
        {"no backslashes", "song server title", {}},
        {"a 64 KiB value", "\\server\\h:1\\song\\" + big, {"", "h:1", big, "", ""}},
    };
    for (const Case& c : cases) {
        const TSongLine got = ParseSongLine(c.Text);
        EXPECT_EQ(got.Genre, c.Want.Genre) << c.Name;
        EXPECT_EQ(got.Server, c.Want.Server) << c.Name;
        EXPECT_EQ(got.Song, c.Want.Song) << c.Name;
        EXPECT_EQ(got.Title, c.Want.Title) << c.Name;
        EXPECT_EQ(got.Bitrate, c.Want.Bitrate) << c.Name;
    }
}

TEST(SongLine, BitrateBarsAndNumbers) {
    // The bar counts switch between 28 and 29, 48 and 49, and 112 and 113; both sides of each edge
    // are checked, and 320 still gives 4.
    const std::pair<int, int> bars[] = {{0, 1},  {28, 1},  {29, 2},  {48, 2},
                                        {49, 3}, {112, 3}, {113, 4}, {320, 4}};
    for (auto [bitrate, want] : bars)
        EXPECT_EQ(BitrateBars(bitrate), want) << bitrate;
    // BitrateValue is 0 for text that is not a whole number, such as "128k", and for empty text.
    for (auto [text, value] : {std::pair<const char*, int>{"128", 128}, {"128k", 0}, {"", 0}}) {
        TSongLine line;
        line.Bitrate = text;
        EXPECT_EQ(line.BitrateValue(), value) << text;
    }
}

TEST(SongLine, TheAlertsLinkPlaysTheAnnouncedStation) {
    // The backticks separate the link's fields, so they are dropped from the name: "Demo `Rock`
    // One" becomes "Demo Rock One". Parsing splits the server at its colon into address and port.
    const QString link = BuildLaunchLink("play", "127.0.0.1:8801", "Demo `Rock` One");
    EXPECT_EQ(link, "sonavire:`fieldcount`4`type`action`ip`hostname`0`play`127.0.0.1:8801`"
                    "Demo Rock One`");
    const TLaunchCommand command = ParseLaunchCommand(link, [](const QString&) {});
    ASSERT_TRUE(command.Station);
    EXPECT_EQ(command.Action, "play");
    EXPECT_EQ(command.Station->Address, "127.0.0.1");
    EXPECT_EQ(command.Station->Port, "8801");
    EXPECT_EQ(command.Station->Name, "Demo Rock One");
}

class NotifyFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("tavloxslist.txt");
    QByteArray Read() {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// A missing file loads as success with no entries; saving that empty list creates a zero-byte
// file.
TEST_F(NotifyFile, AMissingFileIsAnEmptyListAndAnEmptyListWritesAnEmptyFile) {
    TNotifyList list(path);
    ASSERT_TRUE(list.Load());
    EXPECT_TRUE(list.Entries().isEmpty());
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(Read(), "");
}

TEST_F(NotifyFile, EntriesAreWrittenWholeWithCrLfAndReadBack) {
    TNotifyList list(path);
    list.SetEntries({"ABBA", "Dancing Queen", "Motörhead"});
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(Read(), QString("ABBA\r\nDancing Queen\r\nMotörhead\r\n").toUtf8());
    list.SetEntries({"REM"});
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(Read(), "REM\r\n");
    // A file edited by hand: LF endings, blank lines, no final line break.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Loading accepts both LF and CRLF, drops blank lines and keeps a last line without a line
    // break.
    f.write("one\n\r\ntwo\r\n\nthree");
    f.close();
    TNotifyList again(path);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Entries(), QStringList({"one", "two", "three"}));
}

TEST_F(NotifyFile, AFileThatCannotBeWrittenIsReportedAndTheListKept) {
    // A folder stands where the file should be: neither reading nor writing can work.
    ASSERT_TRUE(QDir(dir.path()).mkdir("tavloxslist.txt"));
    TNotifyList list(path);
    list.SetEntries({"keep me"});
    QString error;
    EXPECT_FALSE(list.Save(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(list.Entries(), QStringList({"keep me"}));
}

TEST(NotifyList, TheFirstEntryInListOrderMatchesWithoutCase) {
    TNotifyList list("unused");
    // Match returns the stored entry of the first list entry found in the song without case:
    // "Dancing Queen (ABBA)" holds both entries, and "abba" wins because it comes first. Holds
    // compares whole entries, so "abb" does not hold "ABBA".
    list.SetEntries({"abba", "queen"});
    EXPECT_EQ(list.Match("Dancing Queen (ABBA)"), "abba");
    EXPECT_EQ(list.Match("Killer Queen"), "queen");
    EXPECT_EQ(list.Match("Bohemian Rhapsody"), std::nullopt);
    EXPECT_TRUE(TNotifyList::Holds({"ABBA"}, "abba"));
    EXPECT_FALSE(TNotifyList::Holds({"ABBA"}, "abb"));
}

TEST(NotifyList, AnAlertNeedsAnEntryTheOptionAndAPlayableBitrate) {
    TNotifyList list("unused");
    list.SetEntries({"queen"});
    TNotifyList empty("unused");
    struct Case {
        const char* Name;
        const TNotifyList& List;
        TNotifyOptions Options;
        QString Song;
        int Bitrate, Capacity;
        bool Alert;
    };
    // Bitrate above capacity, 128 against 48, blocks the alert only while the playable-only option
    // (the second one) is on; 48 against 48 passes, so a bitrate equal to the capacity is
    // playable.
    const Case cases[] = {
        {"match", list, {}, "Killer Queen", 128, 999, true},
        {"no match", list, {}, "Yesterday", 128, 999, false},
        {"empty list", empty, {}, "Killer Queen", 128, 999, false},
        {"notify off", list, {false, true}, "Killer Queen", 128, 999, false},
        {"empty song", list, {}, "", 128, 999, false},
        {"too fast for a 56k modem", list, {true, true}, "Killer Queen", 128, 48, false},
        {"too fast, but all bit rates wanted", list, {true, false}, "Killer Queen", 128, 48, true},
        {"exactly the capacity", list, {true, true}, "Killer Queen", 48, 48, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlertFor(c.List, c.Options, c.Song, c.Bitrate, c.Capacity).has_value(), c.Alert)
            << c.Name;
}

TEST(NotifyOptions, StoredUnderTheNotificationKeyAsRadioButtons) {
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("r.ini"));
    // An empty registry reads as {true, true}. Writing {false, false} stores the radio pair as
    // text: playable-only off becomes BitrateAll_Checked "True" and BitratePlayable_Checked
    // "False".
    EXPECT_EQ(TNotifyOptions::Read(reg), (TNotifyOptions{true, true})); // the defaults
    ASSERT_TRUE((TNotifyOptions{false, false}).Write(reg));
    TRegistry again(dir.filePath("r.ini"));
    EXPECT_EQ(TNotifyOptions::Read(again), (TNotifyOptions{false, false}));
    EXPECT_EQ(again.ReadString(RegKeys::Notification, "BitrateAll_Checked"), "True");
    EXPECT_EQ(again.ReadString(RegKeys::Notification, "BitratePlayable_Checked"), "False");
}

TEST(WhatsPlaying, NewestFirstOneRowPerStation) {
    TWhatsPlayingModel model;
    using R = TWhatsPlayingModel::TAddResult;
    // New rows go to row 0, so B1 is above A1. A line without a song or without a server is
    // Ignored and adds no row.
    EXPECT_EQ(model.Add(ParseSongLine(Line("a:1", "A1"))), R::Added);
    EXPECT_EQ(model.Add(ParseSongLine(Line("b:1", "B1"))), R::Added);
    EXPECT_EQ(model.Add(ParseSongLine("\\server\\c:1\\title\\no song")), R::Ignored);
    EXPECT_EQ(model.Add(ParseSongLine("\\song\\no server")), R::Ignored);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.Row(0).Song, "B1");
    // Tick(5) ages every row by 5 seconds; the same song again keeps its row and its age, while a
    // new song moves the station to the top at age 0.
    model.Tick(5);
    // The same song again: one row, its age kept.
    EXPECT_EQ(model.Add(ParseSongLine(Line("a:1", "A1"))), R::SameSong);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.Age(model.RowOfServer("a:1")), 5);
    // A new song moves the station to the top at age 0.
    EXPECT_EQ(model.Add(ParseSongLine(Line("a:1", "A2"))), R::Added);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.Row(0).Song, "A2");
    EXPECT_EQ(model.Age(0), 0);
    EXPECT_EQ(model.Row(1).Server, "b:1");
    EXPECT_EQ(model.Age(1), 5);
    // Servers compare with case.
    EXPECT_EQ(model.Add(ParseSongLine(Line("A:1", "A2"))), R::Added);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST(WhatsPlaying, RowsCarryTheirValuesAndShowOneBarWithoutABitrate) {
    TWhatsPlayingModel model;
    model.Add(ParseSongLine("\\genre\\rock\\server\\h:1\\song\\S\\title\\T\\"));
    EXPECT_EQ(model.Row(0).Bitrate, "");
    const QModelIndex ping = model.index(0, TWhatsPlayingModel::PingColumn);
    // A row without a bitrate shows one bar, the same as bitrate 0.
    EXPECT_EQ(BitrateBars(model.data(ping, TWhatsPlayingModel::BitrateRole).toInt()), 1);
    EXPECT_EQ(model.data(model.index(0, TWhatsPlayingModel::TitleColumn), Qt::DisplayRole), "T");
    EXPECT_EQ(model.data(model.index(0, TWhatsPlayingModel::StartedColumn), Qt::DisplayRole),
              "started ~ 0:00 ago.");
}

TEST(WhatsPlaying, RowsAgeOutAfterTheirLastStartedText) {
    TWhatsPlayingModel model;
    model.Add(ParseSongLine(Line("old:1", "Old")));
    // Traced: "old" is 5 seconds ahead, so after 63 more ticks it is at 320 ("5:20") and "new" at
    // 315. The next tick would take "old" to 325, and it goes; "new" reaches 320 and stays, then
    // goes at 325. So a row lives while its age is at most 320.
    model.Tick(5);
    model.Add(ParseSongLine(Line("new:1", "New")));
    for (int i = 0; i < 63; ++i)
        model.Tick(5);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, TWhatsPlayingModel::StartedColumn), Qt::DisplayRole),
              "started ~ 5:20 ago.");
    model.Tick(5); // "old" would be 325
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.Row(0).Server, "new:1");
    EXPECT_EQ(model.RowOfServer("old:1"), -1);
    model.Tick(5);
    EXPECT_EQ(model.rowCount(), 0);
    // A station that aged out comes back as a new row.
    model.Add(ParseSongLine(Line("old:1", "Old")));
    EXPECT_EQ(model.RowOfServer("old:1"), 0);
}

TEST(WhatsPlaying, StartedTextIsTheAgeModuloAnHour) {
    // The text is the age modulo 3600 as minutes and seconds: 3605 gives 5 seconds, "0:05".
    const std::pair<int, const char*> cases[] = {{0, "started ~ 0:00 ago."},
                                                 {65, "started ~ 1:05 ago."},
                                                 {320, "started ~ 5:20 ago."},
                                                 {3599, "started ~ 59:59 ago."},
                                                 {3605, "started ~ 0:05 ago."}};
    for (auto [age, want] : cases)
        EXPECT_EQ(TWhatsPlayingModel::StartedText(age), want) << age;
}

TEST(StationsTakeSong, OnlyTheShownGenreInLowerCaseWhileNoRefreshRuns) {
    struct Case {
        const char* Shown;
        bool Refreshing;
        const char* LineGenre;
        bool Want;
    };
    // The shown genre is lower-cased and must appear in the line's genre: "rock" is found in
    // "classic rock" but not in "Classic Rock". A refresh in progress, or an empty shown genre,
    // takes nothing.
    const Case cases[] = {{"Rock", false, "classic rock", true},
                          {"Rock", false, "Classic Rock", false},
                          {"Rock", true, "rock", false},
                          {"", false, "rock", false},
                          {"Jazz", false, "rock", false}};
    for (const Case& c : cases)
        EXPECT_EQ(StationsTakeSong(c.Shown, c.Refreshing, c.LineGenre), c.Want)
            << c.Shown << " / " << c.LineGenre;
}

class Alerts : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("r.ini")};
    TSongAlerts alerts{reg, dir.filePath("slist.txt")};
    std::vector<TSongAlert> raised;
    QStringList stationSongs;
    void SetUp() override {
        alerts.List.SetEntries({"abba", "queen"});
        // Capacity 48 with the default options {true, true}: only bitrates up to 48 raise an
        // alert.
        alerts.Capacity = [] { return 48; };
        alerts.OnAlert = [this](const TSongAlert& a) { raised.push_back(a); };
        alerts.OnStationSong = [this](const TSongLine& l) {
            stationSongs << l.Server + "=" + l.Song;
        };
    }
};

TEST_F(Alerts, AHitRaisesOnePopupPerLineAndARepeatNone) {
    alerts.NewSong(Line("h:1", "Dancing Queen (ABBA)", "32"));
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].Request, "abba");
    EXPECT_EQ(raised[0].Bitrate, 32);
    EXPECT_EQ(raised[0].Line.Server, "h:1");
    // The identical line again raises no alert and reaches OnStationSong no second time: a repeat
    // is seen as the same song.
    alerts.NewSong(Line("h:1", "Dancing Queen (ABBA)", "32"));
    EXPECT_EQ(raised.size(), 1u);
    EXPECT_EQ(stationSongs, QStringList({"h:1=Dancing Queen (ABBA)"}));
    // Too fast for the connection: the row comes, the popup does not.
    alerts.NewSong(Line("fast:1", "Killer Queen", "128"));
    EXPECT_EQ(raised.size(), 1u);
    EXPECT_EQ(alerts.Model.rowCount(), 2);
}

TEST_F(Alerts, BadLinesChangeNothing) {
    // Empty text, a song without a server, a server without a song, 64 KiB of backslashes and an
    // empty server value each leave the rows, the alerts and the station songs untouched.
    const QString flood(64 * 1024, u'\\');
    for (const QString& text : {QString(), QString("\\song\\queen"), QString("\\server\\h:1"),
                                flood, QString("\\server\\\\song\\queen\\")})
        alerts.NewSong(text);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(alerts.Model.rowCount(), 0);
    EXPECT_TRUE(stationSongs.isEmpty());
}

TEST_F(Alerts, AThousandStationsAtOnceKeepOneRowEach) {
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 1000; ++i)
            alerts.NewSong(
                Line(QString("h:%1").arg(i), QString("Song %1 of %2").arg(round).arg(i)));
    // Each new song moves its station to the top, so after three rounds h:999 is row 0, h:0 is row
    // 999, and h:500 is row 999 - 500 = 499.
    EXPECT_EQ(alerts.Model.rowCount(), 1000);
    EXPECT_EQ(alerts.Model.Row(0).Song, "Song 2 of 999");
    EXPECT_EQ(alerts.Model.Row(999).Song, "Song 2 of 0");
    EXPECT_EQ(alerts.Model.RowOfServer("h:500"), 499);
}

} // namespace
