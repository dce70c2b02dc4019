#include "consolecapture.h"
#include "core/workerthread.h"
#include "directory/serverlist.h"
#include "listfixtures.h"
#include "net/testserver.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A directory on loopback that answers every request with `answer`, or fails as `fault` says.
struct Directory {
    enum class TFault { None, Silent, HalfThenStall, HalfThenClose, HalfThenReset };
    TTestServer server;
    QByteArray answer;
    TFault fault = TFault::None;
    Directory() {
        server.OnRequest = [this](QTcpSocket* s, const QByteArray&) {
            const QByteArray half = "HTTP/1.0 200 OK\r\n\r\n" + answer.left(answer.size() / 2);
            switch (fault) {
            case TFault::None:
                TTestServer::Reply(s,
                                   "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + answer);
                return;
            case TFault::Silent:
                return; // accepted, and never a word
            case TFault::HalfThenStall:
                s->write(half);
                return; // and then nothing more
            case TFault::HalfThenClose:
                TTestServer::Reply(s, half);
                return;
            case TFault::HalfThenReset:
                s->write(half);
                s->flush();
                QTimer::singleShot(100, s, [s] { s->abort(); });
                return;
            }
        };
    }
    QString Base() const { return server.Url("/?compress=1"); }
    QByteArray RequestLine(int i = 0) const {
        return server.Requests.value(i).left(server.Requests.value(i).indexOf("\r\n"));
    }
};

// Runs updates and keeps what the window would see.
struct Update {
    TSCServerList list;
    QList<TSCServer*> stations; // every record a station list makes is a station
    std::vector<std::unique_ptr<TCustomServer>> owned; // as the window owns its rows' records
    QStringList progress;
    QList<int> percents;
    int completes = 0;
    int maxInFlight = 0;
    // `worker`: where the list inflates (none: on this thread).
    explicit Update(const QString& base, TWorkerThread* worker = nullptr) {
        list.Worker = worker;
        list.BaseURL = base;
        list.PingMode = TPingMode::Off;
        list.OnStation = [this](TCustomServerList* l, TCustomServer* s) {
            stations << static_cast<TSCServer*>(s);
            if (auto mine = l->Release(s))
                owned.push_back(std::move(mine));
        };
        list.OnProgress = [this](TCustomServerList* l, int percent, const QString& text) {
            progress << text;
            maxInFlight = qMax(maxInFlight, l->InFlight);
            if (text == "Updating Servers")
                percents << percent;
        };
        list.OnComplete = [this](TCustomServerList*) { ++completes; };
    }
    bool RunAll(int timeoutMs = 15000) {
        const int before = completes;
        list.RefreshAll();
        return QTest::qWaitFor([&] { return completes > before; }, timeoutMs);
    }
    TSCServer* Find(const QString& name) {
        for (TSCServer* s : stations)
            if (s->Name == name)
                return static_cast<TSCServer*>(s);
        return nullptr;
    }
};

// A compressed list of `count` stations on 10.9.x.y:8000 whose names are `nameBytes` long:
// tens of megabytes of text, read in many slices and inflated for a while.
QByteArray LongList(int count, int nameBytes) {
    QList<QList<QByteArray>> records;
    for (int i = 0; i < count; ++i)
        records << Station("10.9." + QByteArray::number(i / 250) + "." +
                               QByteArray::number(i % 250) + ":8000",
                           "S" + QByteArray::number(i) + QByteArray(nameBytes, 'n'));
    return Zlib(ListText(records));
}

TEST(SCServerList, AGenreUpdateRequestsTheExactAddressAndReportsEveryStation) {
    Directory dir;
    dir.answer = Zlib(ListText({Station("10.0.0.1:8000", "A", 5), Station("10.0.0.2", "B", 7),
                                Station("http://127.0.0.1:9000/live", "C", 1, 10, 64, "2")}));
    Update u(dir.Base());
    TConsoleCapture console;
    u.list.ExtraQuery = "&genre=rock";
    ASSERT_TRUE(u.RunAll());
    EXPECT_EQ(dir.RequestLine(), "GET /?compress=1&genre=rock HTTP/1.0");
    ASSERT_EQ(u.stations.size(), 3);
    EXPECT_EQ(u.list.StationCount, 3);
    EXPECT_EQ(u.list.TotalListeners, 13);
    EXPECT_EQ(u.completes, 1);
    EXPECT_EQ(u.progress.first(), "Server List");
    EXPECT_TRUE(u.progress.contains("Updating Servers"));
    EXPECT_EQ(u.progress.last(), "Updates Complete");
    EXPECT_TRUE(console.Lines[3].filter(QRegularExpression("^Parse List took \\d+ ms$")).size() ==
                1);

    TSCServer* b = u.Find("B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Address, "10.0.0.2");
    EXPECT_EQ(b->Port, "8000");
    EXPECT_EQ(b->Ping, 42); // pinging off: the directory's value stays
    TSCServer* c = u.Find("C");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->StreamURL, "http://127.0.0.1:9000/live");
    EXPECT_EQ(c->Address, "127.0.0.1");
    EXPECT_EQ(c->Port, "9000/live");
    EXPECT_EQ(c->StreamType, 2);
    EXPECT_EQ(c->ButtonName, "2"); // no bnum: the type text
    EXPECT_EQ(c->Bitrate, 64);
    EXPECT_EQ(c->SongTitle, "Artist - C");

    Update all(dir.Base()); // "(All Servers)": no genre key
    ASSERT_TRUE(all.RunAll());
    EXPECT_EQ(dir.RequestLine(1), "GET /?compress=1 HTTP/1.0");
}

// Listener counts are the directory's word: huge ones add up past 32 bits, negative ones
// count as none.
TEST(SCServerList, TheListenerTotalNeitherOverflowsNorGoesNegative) {
    Directory dir;
    dir.answer = ListText(
        {Station("10.0.0.1:8000", "A", 2000000000), Station("10.0.0.2:8000", "B", 2000000000),
         Station("10.0.0.3:8000", "C", 2000000000), Station("10.0.0.4:8000", "D", -2000000000)});
    Update u(dir.Base());
    ASSERT_TRUE(u.RunAll());
    EXPECT_EQ(u.list.StationCount, 4);
    EXPECT_EQ(u.list.TotalListeners, 6000000000LL);
}

TEST(SCServerList, PlainGzipAndDuplicateEntries) {
    const QByteArray text =
        ListText({Station("10.0.0.1:8000", "First", 5), Station("10.0.0.2:8000", "Other", 1),
                  Station("10.0.0.1:8000", "Later", 9)});
    TWorkerThread worker;
    for (TWorkerThread* inflateOn : {(TWorkerThread*)nullptr, &worker})
        for (const QByteArray& body : {text, Gzip(text), Zlib(text)}) {
            Directory dir;
            dir.answer = body;
            Update u(dir.Base(), inflateOn);
            ASSERT_TRUE(u.RunAll());
            EXPECT_EQ(u.stations.size(), 2);
            EXPECT_EQ(u.list.StationCount, 3);
            EXPECT_EQ(u.list.TotalListeners, 15);
            ASSERT_TRUE(u.Find("Later"));
            EXPECT_EQ(u.Find("Later")->NumPlayers, 9);
            EXPECT_FALSE(u.Find("First"));
        }
}

// Enough stations that the lookup by address and port grows several times; the same address
// with another port, or a stream URL with another path, is another station.
TEST(SCServerList, ALargeListWithEveryStationTwiceKeepsOneRecordEach) {
    QList<QList<QByteArray>> records;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 3000; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray name = (pass ? "Second " : "First ") + n;
            const QByteArray host = "10.1." + QByteArray::number(i / 200) + ".1";
            records << (i % 3 == 2
                            ? Station("http://" + host + ":8000/s" + n, name, 1, 32, 128, "1")
                            : Station(host + ":" + QByteArray::number(8000 + i % 200), name));
        }
    TWorkerThread worker;
    for (TWorkerThread* inflateOn : {(TWorkerThread*)nullptr, &worker}) {
        TSCServerList list;
        list.Worker = inflateOn;
        list.Document = Zlib(ListText(records));
        list.ParseDocument();
        EXPECT_EQ(list.StationCount, 6000);
        ASSERT_EQ(list.Servers.size(), 3000u);
        for (size_t i = 0; i < list.Servers.size(); ++i) {
            const auto* s = static_cast<const TSCServer*>(list.Servers[i]);
            EXPECT_EQ(s->Name, "Second " + QString::number(i)); // the later entry's values
            EXPECT_EQ(s->Address, "10.1." + QString::number(i / 200) + ".1");
        }
    }
}

// A list is taken apart, or given a new document, while its text still inflates on the
// worker: the inflation stops and nothing is read after it is freed.
TEST(SCServerList, AListTakenApartWhileItsTextInflatesOnTheWorker) {
    const QByteArray z = LongList(20000, 2000);
    TWorkerThread worker;
    for (int round = 0; round < 3; ++round) {
        Directory dir;
        dir.answer = z;
        auto u = std::make_unique<Update>(dir.Base(), &worker);
        u->list.RefreshAll();
        // Until the list is being read, then a little more, then away with it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !u->list.Servers.empty(); }, 15000));
        QTest::qWait(round * 5);
        u.reset();
    }
    // The worker is free again: a whole list still parses through it.
    TSCServerList list;
    list.Worker = &worker;
    list.Document = z;
    list.ParseDocument();
    EXPECT_EQ(list.StationCount, 20000);
}

TEST(SCServerList, BadListsGiveWhatParsedCleanly) {
    const QByteArray text =
        ListText({Station("10.0.0.1", "A"), Station("10.0.0.2", "B"), Station("10.0.0.3", "C")});
    QByteArray withNul = ListText({Station("10.0.0.1", "A")});
    withNul.replace("Artist - A", QByteArray("Art\0ist", 7));
    struct {
        const char* name;
        QByteArray body;
        int stations;
    } cases[] = {
        {"cut short (plain)", text.left(text.size() - 20), 2},
        {"random bytes", QByteArray(3000, '\x07') + QByteArray(1, '\0'), 0},
        {"a header claiming 2^31 fields", "\\fieldcount\\2147483647\\ip\\hostname\\x\\", 0},
        {"a NUL inside a value", withNul, 0},
        {"megabyte values",
         ListText({{QByteArray("10.0.0.9"), QByteArray(3 << 20, 'n')}}, {"ip", "hostname"}), 1},
    };
    TWorkerThread worker;
    for (TWorkerThread* inflateOn : {(TWorkerThread*)nullptr, &worker})
        for (const auto& c : cases) {
            Directory dir;
            dir.answer = c.body;
            Update u(dir.Base(), inflateOn);
            ASSERT_TRUE(u.RunAll()) << c.name;
            EXPECT_EQ(u.stations.size(), c.stations) << c.name;
            if (!u.stations.isEmpty()) {
                EXPECT_LE(u.stations.first()->Name.size(), 199) << c.name;
            }
        }
}

TEST(SCServerList, ACompressedListCutShortGivesItsCompleteRecords) {
    QList<QList<QByteArray>> records;
    for (int i = 1; i <= 50; ++i)
        records << Station("10.0.2." + QByteArray::number(i), "S" + QByteArray::number(i));
    const QByteArray z = Zlib(ListText(records));
    TWorkerThread worker;
    for (TWorkerThread* inflateOn : {(TWorkerThread*)nullptr, &worker}) {
        Directory dir;
        dir.answer = z.left(z.size() * 6 / 10);
        Update u(dir.Base(), inflateOn);
        ASSERT_TRUE(u.RunAll());
        EXPECT_GT(u.stations.size(), 10);
        EXPECT_LT(u.stations.size(), 50);
        for (TSCServer* s : u.stations)
            EXPECT_EQ(static_cast<TSCServer*>(s)->SongTitle, "Artist - " + s->Name); // not torn
    }
}

TEST(SCServerList, AnUnreachableDirectoryEndsTheUpdateAtOnce) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    Update u(QString("http://127.0.0.1:%1/?compress=1").arg(port));
    TConsoleCapture console;
    ASSERT_TRUE(u.RunAll());
    EXPECT_TRUE(u.stations.isEmpty());
    EXPECT_EQ(u.progress, (QStringList{"Server List", "Updates Complete"}));
    EXPECT_TRUE(console.Lines[3].contains("short server list"));
}

TEST(SCServerList, AStalledDirectoryTimesOutAndUsesWhatArrived) {
    Directory dir;
    dir.answer = ListText({Station("10.0.0.1", "A"), Station("10.0.0.2", "B"),
                           Station("10.0.0.3", "C"), Station("10.0.0.4", "D")});
    dir.fault = Directory::TFault::HalfThenStall;
    Update u(dir.Base());
    u.list.ListTimer.setInterval(400); // 30 s in the program
    ASSERT_TRUE(u.RunAll());
    EXPECT_TRUE(u.progress.contains("List Timed Out"));
    EXPECT_EQ(u.progress.count("Aborting Updates"), 1);
    EXPECT_EQ(u.progress.count("Updates Complete"), 1);
    EXPECT_TRUE(u.stations.isEmpty()); // aborted: records are not handed out
}

// A directory that fails in the middle: the update ends with what arrived whole, nothing
// hangs, and the next update (the directory well again) gets the whole list.
TEST(SCServerList, AFailingDirectoryEndsTheUpdateAndTheNextOneWorks) {
    QList<QList<QByteArray>> records;
    for (int i = 1; i <= 40; ++i)
        records << Station("10.0.3." + QByteArray::number(i), "S" + QByteArray::number(i));
    const struct {
        Directory::TFault fault;
        const char* name;
        bool timesOut;
    } cases[] = {
        {Directory::TFault::Silent, "accepts and never answers", true},
        {Directory::TFault::HalfThenClose, "sends half a list and closes", false},
        {Directory::TFault::HalfThenReset, "sends half a list and resets", false},
    };
    for (const auto& c : cases) {
        Directory dir;
        dir.answer = ListText(records);
        dir.fault = c.fault;
        Update u(dir.Base());
        u.list.ListTimer.setInterval(400); // 30 s in the program
        ASSERT_TRUE(u.RunAll()) << c.name;
        EXPECT_EQ(u.progress.contains("List Timed Out"), c.timesOut) << c.name;
        EXPECT_EQ(u.progress.last(), "Updates Complete") << c.name;
        EXPECT_LT(u.stations.size(), 40) << c.name;
        for (TSCServer* s : u.stations)
            EXPECT_EQ(s->SongTitle, "Artist - " + s->Name) << c.name; // no torn record

        dir.fault = Directory::TFault::None;
        u.stations.clear();
        ASSERT_TRUE(u.RunAll()) << c.name;
        EXPECT_EQ(u.stations.size(), 40) << c.name;
    }
}

TEST(SCServerList, AbortDuringTheDownload) {
    Directory dir;
    dir.fault = Directory::TFault::HalfThenStall;
    dir.answer = ListText({Station("10.0.0.1", "A")});
    Update u(dir.Base());
    u.list.RefreshAll();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return u.progress.filter("Server List (").size() > 0; }, 5000));
    u.list.Abort();
    u.list.Abort(); // a second press says nothing more
    ASSERT_TRUE(QTest::qWaitFor([&] { return u.completes == 1; }, 5000));
    EXPECT_EQ(u.progress.count("Aborting Updates"), 1);
    EXPECT_EQ(u.progress.count("Updates Complete"), 1);
    EXPECT_EQ(u.list.ListState, TCustomServerList::TListState::Idle);
}

// An abort while a large list is being read ends the update at the next slice, with the
// stations read so far; the next update reads its list whole, and the download's end while
// the list is still being read is no failure.
TEST(SCServerList, AbortWhileTheListIsRead) {
    Directory dir;
    dir.answer = LongList(20000, 2000);
    TWorkerThread worker;
    for (TWorkerThread* inflateOn : {(TWorkerThread*)nullptr, &worker}) {
        Update u(dir.Base(), inflateOn);
        u.list.RefreshAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !u.list.Servers.empty(); }, 15000));
        u.list.Abort();
        ASSERT_TRUE(QTest::qWaitFor([&] { return u.completes == 1; }, 1000));
        EXPECT_LT(u.list.StationCount, 20000);
        EXPECT_TRUE(u.stations.isEmpty()) << "nothing reported after the abort";
        EXPECT_EQ(u.list.ListState, TCustomServerList::TListState::Idle);

        u.list.MaxConcurrent = 20000; // every query at once: the update ends soon after the list
        ASSERT_TRUE(u.RunAll());
        EXPECT_EQ(u.list.StationCount, 20000);
        EXPECT_EQ(u.stations.size(), 20000);
        EXPECT_EQ(u.list.FailureText.toStdString(), "");
    }
}

TEST(SCServerList, AtMostFifteenQueriesRunAtOnce) {
    QList<QList<QByteArray>> records;
    for (int i = 1; i <= 40; ++i)
        records << Station("10.0.1." + QByteArray::number(i) + ":8000",
                           "S" + QByteArray::number(i));
    Directory dir;
    dir.answer = Zlib(ListText(records));
    Update u(dir.Base());
    ASSERT_TRUE(u.RunAll());
    EXPECT_EQ(u.stations.size(), 40);
    EXPECT_EQ(u.maxInFlight, 14); // reported before the 15th starts
    EXPECT_EQ(u.percents.size(), 40);
    EXPECT_EQ(u.percents.first(), 0);
    EXPECT_TRUE(std::is_sorted(u.percents.begin(), u.percents.end()));
    EXPECT_LT(u.percents.last(), 100);
    EXPECT_EQ(u.list.InFlight, 0);
}

TEST(SCServerList, ARefreshAsksForTheChosenStationsAndMarksDroppedOnes) {
    Directory dir;
    dir.answer = ListText({Station("10.0.0.1:8000", "Kept", 4),
                           Station("http://10.0.0.9:8080/a b", "Stream", 2, 8, 64, "3")});
    TSCServer kept("10.0.0.1", "8000"), dropped("10.0.0.2", "8010"), stream("10.0.0.9", "8080/a b");
    stream.StreamURL = "http://10.0.0.9:8080/a b";
    stream.StreamType = 3;
    Update u(dir.Base());
    const int before = u.completes;
    u.list.RefreshServers({&kept, &dropped, &stream});
    ASSERT_TRUE(QTest::qWaitFor([&] { return u.completes > before; }, 10000));
    EXPECT_EQ(dir.RequestLine(),
              "GET /?compress=1&ip=10%2E0%2E0%2E1%3A8000\\10%2E0%2E0%2E2%3A8010\\"
              "http%3A%2F%2F10%2E0%2E0%2E9%3A8080%2Fa+b HTTP/1.0");
    EXPECT_EQ(u.stations.size(), 3);
    EXPECT_EQ(kept.Name, "Kept");
    EXPECT_EQ(kept.NumPlayers, 4);
    EXPECT_EQ(dropped.Name, "NOT RESPONDING");
    EXPECT_EQ(dropped.Ping, 9999);
    EXPECT_EQ(stream.Name, "Stream");
    EXPECT_TRUE(u.owned.empty()); // the caller's records stay the caller's
}

TEST(SCServerList, IcmpPingsEveryStationOnLoopback) {
    Directory dir;
    dir.answer = ListText({Station("127.0.0.1:8000", "L1"), Station("127.0.0.2:8000", "L2")});
    Update u(dir.Base());
    u.list.PingMode = TPingMode::ICMP;
    ASSERT_TRUE(u.RunAll());
    ASSERT_EQ(u.stations.size(), 2);
    for (TSCServer* s : u.stations) {
        EXPECT_TRUE(s->Responding);
        EXPECT_LT(s->Ping, 1000);
    }
}

} // namespace
