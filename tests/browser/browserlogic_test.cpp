// The station browser's logic without a window: sorting, favourites, genres, find, copy and the
// refresh state machine against a directory on loopback.

#include "browser/stationbrowser.h"
#include "core/error.h"
#include "core/netutils.h"
#include "directory/listfixtures.h"
#include "net/testserver.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TSCServer> Station(const QString& name, int ping, int bitrate = 128, int type = 0) {
    auto s = std::make_unique<TSCServer>("10.0.0." + QString::number(ping % 250 + 1), "8000");
    s->Name = name;
    s->Ping = ping;
    s->Bitrate = bitrate;
    s->StreamType = uint8_t(type);
    return s;
}

TEST(StationSorting, ComparisonsFollowTheColumnRules) {
    // Each case sets up a and b, names the column, and gives the expected sign of comparing a with
    // b.
    struct Case {
        const char* what;
        std::function<void(TSCServer&, TSCServer&)> set;
        TColumnKind kind;
        int expected;
    };
    const Case cases[] = {
        {"same name",
         [](TSCServer& a, TSCServer& b) {
             a.Name = "Rock FM";
             b.Name = "rock fm";
         },
         TColumnKind::Name, 0},
        {"name order",
         [](TSCServer& a, TSCServer& b) {
             a.Name = "alpha";
             b.Name = "Beta";
         },
         TColumnKind::Name, -1},
        {"only A-Z fold",
         [](TSCServer& a, TSCServer& b) {
             // "Ä" and "ä" are not folded together, so they compare by code unit: U+00C4 comes
             // before U+00E4.
             a.Name = "Ä";
             b.Name = "ä";
         },
         TColumnKind::Name, -1},
        {"ping numbers",
         [](TSCServer& a, TSCServer& b) {
             a.Ping = 90;
             b.Ping = 100;
         },
         TColumnKind::Ping, -1},
        {"9999 last",
         [](TSCServer& a, TSCServer& b) {
             // The unanswered-ping value 9999 sorts after a real 600.
             a.Ping = 9999;
             b.Ping = 600;
         },
         TColumnKind::Ping, 1},
        {"listeners first number",
         [](TSCServer& a, TSCServer& b) {
             a.NumPlayers = 10;
             b.NumPlayers = 9;
         },
         TColumnKind::Listeners, 1},
        {"listeners then max",
         [](TSCServer& a, TSCServer& b) {
             // Equal listener counts fall back to the maximum: 8 before 32.
             a.NumPlayers = b.NumPlayers = 5;
             a.MaxPlayers = 8;
             b.MaxPlayers = 32;
         },
         TColumnKind::Listeners, -1},
        {"framed counts double",
         [](TSCServer& a, TSCServer& b) {
             // A stream type of 1 doubles the bit rate for the comparison: 64 x 2 = 128 equals b's
             // 128, so the result is 0.
             a.StreamType = 1;
             a.Bitrate = 64;
             b.Bitrate = 128;
         },
         TColumnKind::Bitrate, 0},
        {"bit rate",
         [](TSCServer& a, TSCServer& b) {
             a.Bitrate = 56;
             b.Bitrate = 128;
         },
         TColumnKind::Bitrate, -1},
        {"avg time",
         [](TSCServer& a, TSCServer& b) {
             a.AvgTime = 70;
             b.AvgTime = 60;
         },
         TColumnKind::AvgTime, 1},
        {"uptime start",
         [](TSCServer& a, TSCServer& b) {
             a.UptimeStart = 0;
             b.UptimeStart = 1000;
         },
         TColumnKind::Uptime, -1},
    };
    for (const Case& c : cases) {
        // Both stations share host h and differ only in port, so every difference comes from the
        // fields the case sets.
        TSCServer a("h", "1"), b("h", "2");
        c.set(a, b);
        QStringList ta, tb;
        // FillRow writes each station's text columns, which CompareStations receives alongside the
        // station.
        a.FillRow(ta);
        b.FillRow(tb);
        EXPECT_EQ(CompareStations(&a, ta, &b, tb, c.kind), c.expected) << c.what;
        // Swapping the arguments must flip the sign in every case.
        EXPECT_EQ(CompareStations(&b, tb, &a, ta, c.kind), -c.expected) << c.what;
    }
    QStringList none;
    TSCServer a("h", "1");
    // A null station, as on a placeholder row, compares equal here.
    EXPECT_EQ(CompareStations(nullptr, none, &a, none, TColumnKind::Name), 0);
}

TEST(StationModel, SortingKeepsThePlaceholderOutAndSelectionFollows) {
    TStationListModel model;
    model.AddRow(Station("Slow", 400));
    model.AddRow(Station("Fast", 20));
    model.AddRow(Station("Dead", 9999));
    // A persistent index on Fast, row 1, must follow it when the rows are reordered.
    QPersistentModelIndex fast(model.index(1, 0));
    // Column 1 sorts by ping: 20, 400 and 9999 give Fast, Slow, Dead.
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(model.Caption(0), "Fast");
    EXPECT_EQ(model.Caption(2), "Dead");
    EXPECT_EQ(fast.row(), 0);
    // Descending by name gives Slow, Fast, Dead.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.Caption(0), "Slow");
    model.Clear();
    // After Clear, the placeholder is the only row and has no station behind it.
    model.AddPlaceholder(TStationBrowser::PlaceholderText);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.Station(0), nullptr);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(),
              "Select a genre or click refresh to start");
}

// Names compare with A-Z folded to lower case and nothing else, over their whole length (also
// past the first sixteen units); equal names keep their order in either direction.
TEST(StationModel, NamesSortByTheirWholeTextWithAsciiCaseFolded) {
    // The first four names share their first 23 characters, well past sixteen, so only a
    // comparison over the whole text orders them; two rows carry the same "12b" name.
    const QStringList added = {"Radio Station Number 12b",
                               "radio station number 12A",
                               "RADIO STATION NUMBER 12",
                               "Radio Station Number 12a",
                               "Ärger FM",
                               "zebra",
                               "Radio Station Number 12b"};
    TStationListModel model;
    for (int i = 0; i < added.size(); ++i) {
        model.AddRow(Station(added[i], 100));
        model.Station(i)->Port = QString::number(i); // tells equal names apart
    }
    const auto order = [&] {
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.Caption(r) + "#" + model.Station(r)->Port;
        return shown;
    };
    model.sort(0, Qt::AscendingOrder);
    // Ascending, the shortest name comes first, "12A" and "12a" tie after folding and keep their
    // insertion order (#1 before #3), and "Ärger" follows "zebra" because Ä is above z.
    EXPECT_EQ(order(), QStringList({"RADIO STATION NUMBER 12#2", "radio station number 12A#1",
                                    "Radio Station Number 12a#3", "Radio Station Number 12b#0",
                                    "Radio Station Number 12b#6", "zebra#5", "Ärger FM#4"}));
    model.sort(0, Qt::DescendingOrder);
    // Descending reverses the groups, but tied names still keep their insertion order: #0 before
    // #6 and #1 before #3.
    EXPECT_EQ(order(), QStringList({"Ärger FM#4", "zebra#5", "Radio Station Number 12b#0",
                                    "Radio Station Number 12b#6", "radio station number 12A#1",
                                    "Radio Station Number 12a#3", "RADIO STATION NUMBER 12#2"}));
}

TEST(StationModel, ARowThatChangesSortsByItsNewValuesNextTime) {
    TStationListModel model;
    model.sort(1, Qt::AscendingOrder); // rows from now on keep their speed keys
    model.AddRow(Station("A", 100));
    model.AddRow(Station("B", 200));
    model.AddRow(Station("C", 300));
    model.sort(1, Qt::AscendingOrder);
    ASSERT_EQ(model.Caption(0), "A");
    // A's next ping is the slowest, B's name now sorts last: both count at the next sorts.
    model.Station(0)->Ping = 900;
    // UpdateRow tells the model the station changed, so the next sort uses the new ping and name.
    model.UpdateRow(0);
    model.sort(1, Qt::AscendingOrder);
    // Pings are now 900, 200 and 300, so B leads and A comes last.
    EXPECT_EQ(model.Caption(0), "B");
    EXPECT_EQ(model.Caption(2), "A");
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.Caption(0), "A");
    model.Station(1)->Name = "Z";
    model.UpdateRow(1);
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.Caption(2), "Z");
}

TEST(Favorites, KeysFileRoundTripAndRecords) {
    TFavorites f;
    EXPECT_TRUE(f.Add("b.example:8000"));
    EXPECT_TRUE(f.Add("A.example:8010"));
    EXPECT_FALSE(f.Add("a.example:8010")); // already there (case-insensitively)
    EXPECT_TRUE(f.Add("http://10.0.0.9:8080/live"));
    // Keys come back ordered without regard to case: "A.example", then "b.example", then the http
    // key.
    EXPECT_EQ(f.Keys(),
              (QStringList{"A.example:8010", "b.example:8000", "http://10.0.0.9:8080/live"}));
    QTemporaryDir dir;
    f.Save(dir.filePath("tavloxfavors.txt"));
    QFile raw(dir.filePath("tavloxfavors.txt"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Each key is written on its own line ending in CRLF, the last one included.
    EXPECT_EQ(raw.readAll(), "A.example:8010\r\nb.example:8000\r\nhttp://10.0.0.9:8080/live\r\n");
    TFavorites back;
    back.Load(dir.filePath("tavloxfavors.txt"));
    EXPECT_EQ(back.Keys(), f.Keys());
    // Loading a missing file leaves the list empty rather than keeping the keys loaded before.
    back.Load(dir.filePath("missing.txt"));
    EXPECT_TRUE(back.IsEmpty());

    // A key with no port, or a port that is not a number, gets port 1400; an http key keeps the
    // whole key as its stream URL, and its port is everything after the host's colon, here
    // "8080/live".
    struct {
        const char* key;
        const char* address;
        const char* port;
        const char* stream;
    } records[] = {
        {"host.example", "host.example", "1400", ""},
        {"host.example:abc", "host.example", "1400", ""},
        {"host.example:8010", "host.example", "8010", ""},
        {"http://10.0.0.9:8080/live", "10.0.0.9", "8080/live", "http://10.0.0.9:8080/live"}};
    for (auto r : records) {
        const auto s = TFavorites::StationFor(r.key);
        EXPECT_EQ(s.Address, r.address) << r.key;
        EXPECT_EQ(s.Port, r.port) << r.key;
        EXPECT_EQ(s.StreamURL, r.stream) << r.key;
    }
}

TEST(Genres, FileRoundTripWithoutAllServers) {
    QTemporaryDir dir;
    const QString file = dir.filePath("SonavireGenres.txt");
    TGenreList g;
    g.Load(file); // no file: the defaults
    EXPECT_EQ(g.Count(), 33);
    EXPECT_EQ(g.Name(0), "(All Servers)");
    EXPECT_EQ(g.Name(1), "Alt");
    g.Add("drum\\bass");
    EXPECT_FALSE(g.Delete(0)); // "(All Servers)" stays
    g.Save(file);
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // The saved file leaves out "(All Servers)", starts with the first real genre, ends each line
    // in CRLF and writes a backslash in a name as it is.
    EXPECT_FALSE(text.contains("(All Servers)"));
    EXPECT_TRUE(text.startsWith("Alt\r\nAmbient\r\n"));
    EXPECT_TRUE(text.contains("\r\ndrum\\bass\r\n"));
    TGenreList back;
    back.Load(file);
    EXPECT_EQ(back.Names(), g.Names());
    // A setting that is not a number, or that is past the last genre, falls back to index 0.
    EXPECT_EQ(back.IndexFromSetting("abc"), 0);
    EXPECT_EQ(back.IndexFromSetting("99"), 0);
    EXPECT_EQ(back.IndexFromSetting("3"), 3);
    // The genre query is lower-cased, so "Rock" gives "&genre=rock"; "(All Servers)" adds nothing.
    EXPECT_EQ(TGenreList::ExtraQueryFor("Rock"), "&genre=rock");
    EXPECT_EQ(TGenreList::ExtraQueryFor("(All Servers)"), "");
    // "(All Servers)" maps to the #Sonavire channel, and any other genre to its name after '#'.
    EXPECT_EQ(TGenreList::ChatChannelFor("(All Servers)"), "#Sonavire");
    EXPECT_EQ(TGenreList::ChatChannelFor("Jazz"), "#Jazz");
}

// Runs a station browser on a temporary directory; it reads the directory address from a registry
// file and fetches lists from a local test server.
class Browser : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("r.ini")};
    // Settings and browser are built in SetUp, after the registry values are written, so they
    // start from those values.
    std::unique_ptr<TSettingsStore> settings;
    std::unique_ptr<TStationBrowser> browser;
    TTestServer directory;
    // The list the directory serves; tests replace it before a refresh to change what comes back.
    QByteArray answer =
        ListText({Station_("10.0.0.1:8000", "Alpha"), Station_("10.0.0.2:8000", "Beta"),
                  Station_("10.0.0.3:8000", "Gamma Rock")});
    // A delay before the directory answers; a nonzero value keeps a refresh running long enough to
    // act during it.
    int delayMs = 0;
    QStringList messages;
    // Each state passed to OnRefreshButtonState, in order.
    QList<bool> refreshStates;

    // Builds an address-and-name list entry through ::Station for ListText.
    static QList<QByteArray> Station_(const QByteArray& ip, const QByteArray& name) {
        return ::Station(ip, name);
    }

    void SetUp() override {
        reg.WriteString(RegKeys::Product, "directoryurl", directory.Url("/?compress=1"));
        reg.WriteString(RegKeys::Config, "tcppingbutt_Checked", "True"); // no pinging: quick
        reg.WriteString(RegKeys::Config, "icmppingbutt_Checked", "False");
        settings = std::make_unique<TSettingsStore>(reg);
        browser = std::make_unique<TStationBrowser>(*settings, dir.path());
        // LoadFiles reads the favourites and genres from the directory the browser was given.
        browser->LoadFiles();
        browser->OnMessage = [this](const QString& t) { messages << t; };
        browser->OnRefreshButtonState = [this](bool down) { refreshStates << down; };
        directory.OnRequest = [this](QTcpSocket* s, const QByteArray&) {
            // The reply goes out after delayMs; the socket is the timer's context object, so a
            // socket destroyed before then gets no reply.
            QTimer::singleShot(delayMs, s, [this, s] {
                TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\n" + answer);
            });
        };
    }
    // Runs the event loop until no refresh is running, for at most ten seconds.
    bool WaitIdle() {
        return QTest::qWaitFor([this] { return !browser->Refreshing(); }, 10000);
    }
    // Returns the caption of each row in display order.
    QStringList Captions() const {
        QStringList c;
        for (int i = 0; i < browser->Model.rowCount(); ++i)
            c << browser->Model.Caption(i);
        return c;
    }
};

TEST_F(Browser, RefreshFillsTheListAndSortsIt) {
    browser->SelectGenre(browser->Genres.Names().indexOf("Rock"), true);
    EXPECT_TRUE(browser->Refreshing());
    ASSERT_TRUE(WaitIdle());
    // Only the request line is compared: the genre's query follows the configured directory
    // address.
    EXPECT_EQ(directory.Requests.value(0).left(directory.Requests.value(0).indexOf("\r\n")),
              "GET /?compress=1&genre=rock HTTP/1.0");
    EXPECT_EQ(Captions().size(), 3);
    EXPECT_EQ(refreshStates.first(), true);
    EXPECT_EQ(refreshStates.last(), false);
    // The chosen genre is stored as its index in the genre list.
    EXPECT_EQ(settings->ReadSetting("genre"),
              QString::number(browser->Genres.Names().indexOf("Rock")));
}

TEST_F(Browser, TheListenerSummaryCountsInTheRightNumber) {
    const struct {
        QByteArray list;
        const char* summary;
    } cases[] = {
        {ListText({::Station("10.0.0.1:8000", "One", 1)}), "1 listener on 1 server"},
        {ListText({::Station("10.0.0.1:8000", "A", 2), ::Station("10.0.0.2:8000", "B", 0)}),
         "2 listeners on 2 servers"},
        {ListText({}), "0 listeners on 0 servers"},
    };
    for (const auto& c : cases) {
        answer = c.list;
        QString summary;
        // The callback is set again each round so that it writes into that round's summary.
        browser->OnListenerSummary = [&](const QString& text) { summary = text; };
        browser->RefreshButton();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(summary, c.summary);
    }
}

TEST_F(Browser, DirectoryFailuresAreToldInTheStatusAndTheEmptyList) {
    QTcpServer closed;
    // Listening on port 0 takes a free port, and closing it at once leaves a port that nobody
    // serves, so connecting to it is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString deadPort = QString::number(closed.serverPort());
    closed.close();
    const QString here = "127.0.0.1:" + QString::number(QUrl(directory.Url("/")).port());
    // 9000 random bytes with every newline changed to 'x', so the data holds no line break at all.
    QByteArray noise(9000, 0);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char(QRandomGenerator::global()->bounded(256));
    noise.replace('\n', 'x');
    const struct {
        const char* what;
        std::function<void(QTcpSocket*)> reply; // null: the dead port
        QString failure;
    } cases[] = {
        {"dead port", nullptr,
         "Could not reach the station directory at 127.0.0.1:" + deadPort + ": connection refused"},
        {"random bytes", [&](QTcpSocket* s) { TTestServer::Reply(s, noise); },
         "The station directory at " + here + " sent something that is not a station list"},
        {"an HTML page",
         [](QTcpSocket* s) {
             TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\n<html><body>Welcome</body></html>");
         },
         "The station directory at " + here + " sent something that is not a station list"},
        {"an error status",
         [](QTcpSocket* s) {
             TTestServer::Reply(s, "HTTP/1.0 500 Internal Server Error\r\n\r\noops");
         },
         "The station directory at " + here + " answered 500 Internal Server Error"},
        {"silence", [](QTcpSocket*) {},
         "Could not reach the station directory at " + here + ": timed out"},
    };
    // A 500 ms list timer makes the silent case time out quickly.
    browser->List.ListTimer.setInterval(500);
    QString status, failure;
    browser->OnProgress = [&](int, const QString& text) { status = text; };
    browser->OnListFailure = [&](const QString& text) { failure = text; };
    for (const auto& c : cases) {
        // The dead-port case points the directory address at the closed port; the others use the
        // test server.
        reg.WriteString(RegKeys::Product, "directoryurl",
                        c.reply ? directory.Url("/?compress=1")
                                : "http://127.0.0.1:" + deadPort + "/?compress=1");
        // c refers into cases, which outlives the loop, so the reference the lambda holds stays
        // valid while the request is served.
        directory.OnRequest = [&](QTcpSocket* s, const QByteArray&) { c.reply(s); };
        // The marker shows whether OnListFailure was called at all.
        failure = "not told";
        browser->RefreshButton();
        ASSERT_TRUE(WaitIdle()) << c.what;
        EXPECT_EQ(failure, c.failure) << c.what;
        EXPECT_EQ(status, c.failure) << c.what;
        // Each failure is told three ways: through the callback, as the status text, and as the
        // list's only row ending in a full stop.
        EXPECT_EQ(Captions(), QStringList{c.failure + "."}) << c.what;
    }

    // A list that comes clears the failure.
    reg.WriteString(RegKeys::Product, "directoryurl", directory.Url("/?compress=1"));
    directory.OnRequest = [this](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\n" + answer);
    };
    failure = "not told";
    browser->RefreshButton();
    ASSERT_TRUE(WaitIdle());
    // The successful list calls OnListFailure with empty text, clearing the earlier failure.
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Captions().size(), 3);
}

TEST_F(Browser, AGenreChangeDuringARefreshRestartsItWhenTheFirstEnds) {
    // The 300 ms delay keeps the Jazz request open while the genre changes.
    delayMs = 300;
    browser->SelectGenre(browser->Genres.Names().indexOf("Jazz"), true);
    ASSERT_TRUE(browser->Refreshing());
    ASSERT_TRUE(QTest::qWaitFor([this] { return directory.Requests.size() == 1; }, 5000));
    // A genre chosen during a refresh only marks a restart; the second request goes out after the
    // first has ended.
    browser->SelectGenre(browser->Genres.Names().indexOf("Rock"), true);
    EXPECT_TRUE(browser->RestartPending());
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return directory.Requests.size() == 2 && !browser->Refreshing(); }, 10000));
    EXPECT_TRUE(directory.Requests.value(1).startsWith("GET /?compress=1&genre=rock "));
    EXPECT_FALSE(browser->RestartPending());
    EXPECT_EQ(Captions().size(), 3);
    // CurrentGenre holds the lower-case form used in the query.
    EXPECT_EQ(browser->CurrentGenre(), "rock");
}

TEST_F(Browser, AGenreChangeAfterPartOfTheListArrivedRequestsTheNewGenre) {
    // The first answer sends half its list and stalls: the abort ends a document with bytes in.
    directory.OnRequest = [this](QTcpSocket* s, const QByteArray& request) {
        // The Jazz answer writes half the list and never closes the socket; any other request gets
        // the whole list.
        if (request.contains("genre=jazz"))
            s->write("HTTP/1.0 200 OK\r\n\r\n" + answer.left(answer.size() / 2));
        else
            TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\n" + answer);
    };
    QStringList progress;
    browser->OnProgress = [&](int, const QString& text) { progress << text; };
    browser->SelectGenre(browser->Genres.Names().indexOf("Jazz"), true);
    // A progress text containing "Server List (" shows that list bytes have arrived before the
    // genre changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.filter("Server List (").size() > 0; }, 5000));
    browser->SelectGenre(browser->Genres.Names().indexOf("Rock"), true);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return directory.Requests.size() == 2 && !browser->Refreshing(); }, 10000));
    EXPECT_TRUE(directory.Requests.value(1).startsWith("GET /?compress=1&genre=rock "));
    EXPECT_EQ(Captions().size(), 3);
    EXPECT_EQ(browser->CurrentGenre(), "rock");
}

TEST_F(Browser, ASingleClickWithAutoRefreshOffOnlySelects) {
    // With auto refresh off, a selection passed false neither refreshes nor writes the genre
    // setting, but still moves the genre index.
    browser->SetAutoRefresh(false);
    browser->SelectGenre(3, false);
    EXPECT_FALSE(browser->Refreshing());
    EXPECT_EQ(settings->ReadSetting("genre"), "");
    EXPECT_EQ(browser->GenreIndex(), 3);
}

TEST_F(Browser, FavouritesShowAndReleaseRestoresTheEarlierRows) {
    browser->RefreshButton();
    ASSERT_TRUE(WaitIdle());
    const QStringList before = Captions();
    ASSERT_EQ(before.size(), 3);
    // The same row named twice adds one favourite.
    browser->AddToFavorites({0, 0});
    EXPECT_EQ(browser->Favorites.Keys().size(), 1);
    const QString favourite = browser->Model.Station(0)->StationKey();

    // The directory now answers with the favourite under a new name, so the rows shown come from
    // the favourites request.
    answer = ListText({Station_(favourite.toLatin1(), "Favourite Now")});
    browser->FavoritesButton(true);
    EXPECT_TRUE(browser->FavoritesDown());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Captions(), QStringList{"Favourite Now"});
    // The favourites request carries the station key, URL-encoded, in an ip parameter.
    EXPECT_TRUE(
        directory.Requests.last().contains("&ip=" + UrlEncode(favourite).toLatin1() + " HTTP"));

    QString summary;
    browser->OnListenerSummary = [&](const QString& text) { summary = text; };
    browser->FavoritesButton(false);
    EXPECT_EQ(Captions(), before);                   // exactly the rows shown before
    // The summary goes back to the figure of the earlier three rows.
    EXPECT_EQ(summary, "15 listeners on 3 servers"); // with their own figures
}

TEST_F(Browser, AGenreChosenWithFavouritesDownShowsThatGenre) {
    browser->RefreshButton();
    ASSERT_TRUE(WaitIdle());
    browser->AddToFavorites({0});
    answer = ListText({Station_(browser->Model.Station(0)->StationKey().toLatin1(), "Fav")});
    QList<bool> favouritesButton;
    // Records each state the browser gives the favourites button.
    browser->OnFavoritesButtonState = [&](bool down) { favouritesButton << down; };
    browser->FavoritesButton(true);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Captions().size(), 1);

    answer =
        ListText({Station_("10.0.0.7:8000", "Rock One"), Station_("10.0.0.8:8000", "Rock Two")});
    // Choosing a genre while favourites are shown lets the button up once and fetches that genre's
    // list.
    browser->SelectGenre(browser->Genres.Names().indexOf("Rock"), true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(browser->FavoritesDown());
    EXPECT_EQ(favouritesButton, QList<bool>{false});
    EXPECT_TRUE(directory.Requests.last().startsWith("GET /?compress=1&genre=rock "));
    EXPECT_EQ(Captions().size(), 2);
    // Letting the button up later changes nothing: there is nothing kept under it.
    browser->FavoritesButton(false);
    EXPECT_EQ(Captions().size(), 2);
}

TEST_F(Browser, TheFavouritesButtonIsUndoneDuringARefreshAndNeedsFavourites) {
    QList<bool> states;
    browser->OnFavoritesButtonState = [&](bool down) { states << down; };
    // With no favourites the press is refused: NoFavoritesText is shown and the button is set back
    // up.
    browser->FavoritesButton(true);
    EXPECT_EQ(messages, QStringList{TStationBrowser::NoFavoritesText});
    EXPECT_EQ(states, QList<bool>{false});
    browser->Favorites.Add("10.0.0.1:8000");
    // The delay keeps the refresh running when the button is pressed again.
    delayMs = 300;
    browser->RefreshButton();
    browser->FavoritesButton(true);
    EXPECT_EQ(states.last(), false);
    EXPECT_FALSE(browser->FavoritesDown());
    // The refresh is allowed to end before the fixture is torn down.
    ASSERT_TRUE(WaitIdle());
}

TEST_F(Browser, FindCopyAndActions) {
    browser->RefreshButton();
    ASSERT_TRUE(WaitIdle());
    browser->Model.sort(0, Qt::AscendingOrder); // Alpha, Beta, Gamma Rock
    // A fresh find includes the first row, also when it is the only match.
    int position = TStationBrowser::FindFromStart;
    EXPECT_EQ(TStationBrowser::FindNext(browser->Model, position, "ALPHA", true), 0);
    // The position now points at row 0, and with no other match the next call gives -1.
    EXPECT_EQ(TStationBrowser::FindNext(browser->Model, position, "ALPHA", true), -1);
    position = TStationBrowser::FindFromStart;
    EXPECT_EQ(TStationBrowser::FindNext(browser->Model, position, "rock", false), 2);
    position = 0;
    // From row 0, a search for "a" with true moves on to Beta and then Gamma Rock, and after row 2
    // gives -1 rather than going back to Alpha.
    EXPECT_EQ(TStationBrowser::FindNext(browser->Model, position, "a", true), 1);
    EXPECT_EQ(TStationBrowser::FindNext(browser->Model, position, "a", true),
              2); // the last row too
    EXPECT_EQ(TStationBrowser::FindNext(browser->Model, position, "a", true), -1);
    position = 2;
    // With false, a search from row 2 reaches Alpha at row 0.
    EXPECT_EQ(TStationBrowser::FindNext(browser->Model, position, "alp", false), 0);

    // Copying joins each row's address and port with CRLF, with no line ending after the last; no
    // rows give empty text.
    EXPECT_EQ(browser->CopyText({0, 1, 2}), "10.0.0.1:8000\r\n10.0.0.2:8000\r\n10.0.0.3:8000");
    EXPECT_EQ(browser->CopyText({}), "");

    TActionState none = browser->UpdateActions({});
    EXPECT_FALSE(none.Launch);
    EXPECT_TRUE(none.Find); // finding needs stations, not a selection
    TActionState one = browser->UpdateActions({1});
    // One selected station enables Launch, Add and BuyCD; Remove stays off until that station is a
    // favourite.
    EXPECT_TRUE(one.Launch && one.Add && !one.Remove && one.BuyCD);
    browser->AddToFavorites({1});
    EXPECT_TRUE(browser->UpdateActions({1}).Remove);

    std::optional<TStationInfo> launched;
    browser->OnLaunch = [&](const TStationInfo& s) { launched = s; };
    browser->Launch({});
    // Launching with no selection shows this message and does not launch.
    EXPECT_EQ(messages.last(), "You must select a server to launch");
    browser->Launch({2});
    ASSERT_TRUE(launched);
    // OnLaunch gets the station at the selected row, with its key and name.
    EXPECT_EQ(launched->StationKey(), browser->Model.Station(2)->StationKey());
    EXPECT_EQ(launched->Name, browser->Model.Station(2)->Name);
}

TEST_F(Browser, StationLinksLaunchAStationThatIsInNoRow) {
    std::optional<TStationInfo> got;
    browser->OnLaunch = [&](const TStationInfo& station) { got = station; };
    // A leading 'w' gives stream type 1 and a leading 's' type 0; the rest is host and port.
    browser->ConnectStationLink("whttp://127.0.0.1:8833");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Address, "127.0.0.1");
    EXPECT_EQ(got->Port, "8833");
    EXPECT_EQ(got->StreamType, 1);
    browser->ConnectStationLink("sradio.example:8000");
    EXPECT_EQ(got->Address, "sradio.example");
    EXPECT_EQ(got->StreamType, 0);
}

TEST_F(Browser, FilesAreSavedOnRequest) {
    browser->Favorites.Add("10.0.0.5:8000");
    browser->AddGenre("Chiptune");
    // SaveFiles writes both files, and a second browser on the same directory reads them back.
    browser->SaveFiles();
    TStationBrowser again(*settings, dir.path());
    again.LoadFiles();
    EXPECT_EQ(again.Favorites.Keys(), QStringList{"10.0.0.5:8000"});
    EXPECT_TRUE(again.Genres.Names().contains("Chiptune"));
}

TEST_F(Browser, FavouritesAndGenresAreWrittenWhenTheyChange) {
    // Builds a fresh browser on the same directory, so its lists show only what reached the disk.
    const auto reload = [this] {
        auto again = std::make_unique<TStationBrowser>(*settings, dir.path());
        again->LoadFiles();
        return again;
    };
    browser->RefreshButton();
    ASSERT_TRUE(WaitIdle());
    // Each change made through the browser is written at once, as each reload confirms.
    browser->AddToFavorites({0});
    EXPECT_EQ(reload()->Favorites.Keys().size(), 1);
    browser->AddFavorite("10.0.0.9:8000");
    EXPECT_EQ(reload()->Favorites.Keys().size(), 2);
    // Row 0's favourite is removed, leaving only the address added by hand.
    browser->RemoveFromFavorites({0});
    EXPECT_EQ(reload()->Favorites.Keys(), QStringList{"10.0.0.9:8000"});
    const int chiptune = browser->AddGenre("Chiptune");
    EXPECT_TRUE(reload()->Genres.Names().contains("Chiptune"));
    browser->DeleteGenre(chiptune);
    EXPECT_FALSE(reload()->Genres.Names().contains("Chiptune"));
}

// A favourite that cannot be saved is said when it happens, once until a save works again.
TEST_F(Browser, AFavouriteThatCannotBeSavedIsSaidAtOnce) {
    QStringList messages;
    browser->OnMessage = [&](const QString& text) { messages << text; };
    QDir().mkpath(dir.filePath("tavloxfavors.txt")); // a folder in its place: no write works
    browser->AddFavorite("10.0.0.5:8000");
    browser->AddFavorite("10.0.0.6:8000");
    // Two failed saves in a row give a single message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Your favourites could not be saved:"));
    EXPECT_TRUE(messages[0].contains("tavloxfavors.txt")) << messages[0].toStdString();
    EXPECT_EQ(browser->Favorites.Keys().size(), 2); // kept while the program runs
    QDir(dir.filePath("tavloxfavors.txt")).removeRecursively();
    browser->AddFavorite("10.0.0.7:8000"); // saved: the next failure is told again
    QFile::remove(dir.filePath("tavloxfavors.txt"));
    QDir().mkpath(dir.filePath("tavloxfavors.txt"));
    // This failure follows a save that worked, so it is told again: two messages in all.
    browser->AddFavorite("10.0.0.8:8000");
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(Browser, AFailedSaveOfOneFileStillWritesTheOther) {
    browser->Favorites.Add("10.0.0.5:8000");
    browser->Genres.Add("Chiptune");
    // A folder where the favourites file should be: it cannot be written, even as root.
    QDir().mkpath(dir.filePath("tavloxfavors.txt"));
    try {
        // SaveFiles throws an EError that names the favourites file.
        browser->SaveFiles();
        ADD_FAILURE() << "the failed favourites save was not reported";
    } catch (const EError& e) {
        EXPECT_TRUE(e.Message().contains("tavloxfavors.txt")) << e.Message().toStdString();
    }
    TStationBrowser again(*settings, dir.path());
    again.LoadFiles();
    // The genres file was written even though the favourites save failed.
    EXPECT_TRUE(again.Genres.Names().contains("Chiptune"));
}

TEST(BrowserSettings, AnUnwritableSettingsFileDoesNotStopAGenreRefresh) {
    QTemporaryDir dir;
    TTestServer directory;
    directory.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\n" +
                                  ListText({::Station("10.0.0.1:8000", "Alpha")}));
    };
    const QString file = dir.filePath("registry.ini");
    {
        // The values are written through a separate registry in its own scope before reg opens the
        // file.
        TRegistry writer(file);
        writer.WriteString(RegKeys::Product, "directoryurl", directory.Url("/?compress=1"));
        writer.WriteString(RegKeys::Config, "tcppingbutt_Checked", "True");
        writer.WriteString(RegKeys::Config, "icmppingbutt_Checked", "False");
    }
    TRegistry reg(file);
    QFile::remove(file);
    QDir().mkpath(file); // from now on the settings file cannot be written
    TSettingsStore settings(reg);
    TStationBrowser browser(settings, dir.path());
    browser.LoadFiles();
    const int rock = browser.Genres.Names().indexOf("Rock");
    // The refresh still runs and fills its one row although the genre setting cannot reach the
    // disk.
    browser.SelectGenre(rock, true);
    EXPECT_TRUE(browser.Refreshing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.Refreshing(); }, 10000));
    EXPECT_EQ(directory.Requests.size(), 1);
    EXPECT_EQ(browser.Model.rowCount(), 1);
    EXPECT_EQ(settings.ReadSetting("genre"), QString::number(rock)); // kept for this run
}

} // namespace
