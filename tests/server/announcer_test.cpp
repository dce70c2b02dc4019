// The service's song announcer and station watcher: against a scripted IRC server that drops
// the announcer, against small hostile station servers, and (the whole service) against the
// real IRC server and icecast2.

#include "alerts/songline.h"
#include "chat/ircpeerclient.h"
#include "chat/ircusers.h"
#include "peers/serviceprocess.h"
#include "songannouncer.h"
#include "stationstore.h"
#include "stationwatcher.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

// An IRC server that welcomes whoever logs on, confirms their joins, records their channel
// lines, and can drop them.
class TScriptedIrc : public QObject {
public:
    // Listens on a free loopback port. Every new connection counts as a logon, and Client always
    // points to the newest socket, the one that Drop resets.
    TScriptedIrc() {
        Server.listen(QHostAddress::LocalHost);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                ++Logons;
                Client = s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
            }
        });
    }
    // A nick longer than 9 characters gets a 432 refusal, and the USER line that follows then gets
    // no welcome. Only channel messages to #svstu are kept, with the 16-character "PRIVMSG #svstu
    // :" prefix cut off. MODE lines are kept whole.
    void Read(QTcpSocket* s) {
        while (s->canReadLine()) {
            const QByteArray line = s->readLine().trimmed();
            if (line.startsWith("NICK ")) {
                Nick = line.mid(5);
                if (Nick.size() > 9)
                    s->write(":irc.test 432 * " + Nick + " :Erroneous nickname\r\n");
            } else if (line.startsWith("USER ") && Nick.size() <= 9)
                s->write(":irc.test 001 " + Nick + " :Welcome\r\n");
            else if (line.startsWith("JOIN "))
                s->write(":" + Nick + "!u@h JOIN " + line.mid(5) + "\r\n");
            else if (line.startsWith("PRIVMSG #svstu :"))
                Lines << QString::fromUtf8(line.mid(16));
            else if (line.startsWith("MODE "))
                Modes << QString::fromUtf8(line);
        }
    }
    void Drop() {
        if (Client)
            Client->abort();
    }
    QTcpServer Server;
    // QPointer becomes null once the socket object is deleted, so Drop never touches a freed
    // socket.
    QPointer<QTcpSocket> Client;
    QByteArray Nick;
    QStringList Lines, Modes;
    int Logons = 0;
};

TStation Station(int n, const QString& song) {
    TStation s;
    s.Host = "127.0.0.1";
    s.Port = 9000 + n;
    s.Name = QString("Station %1").arg(n);
    s.Genre = "rock";
    s.Bitrate = 128;
    s.SongTitle = song;
    return s;
}

// A fast retry and a high line rate keep the test short. Before Start, the queue keeps one entry
// per station: "One B" replaces "One A", and the repeated "Two A" is ignored. The two lines go out
// in the order their stations were first queued.
TEST(SongAnnouncer, QueuesWhileDisconnectedOneLinePerStationAndComesBack) {
    TScriptedIrc irc;
    TSongAnnouncer announcer("127.0.0.1", irc.Server.serverPort(), "announcer");
    announcer.Retry.FirstMs = 50;
    announcer.LinesPerSecond = 50;
    QStringList log;
    announcer.Log = [&](const QString& line) { log << line; };
    // Before the logon: queued, a newer song replacing a queued one, repeats ignored.
    announcer.Announce(Station(1, "One A"));
    announcer.Announce(Station(2, "Two A"));
    announcer.Announce(Station(1, "One B"));
    announcer.Announce(Station(2, "Two A"));
    EXPECT_EQ(announcer.QueueLength(), 2);
    announcer.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return irc.Lines.size() == 2; }, 5000));
    EXPECT_TRUE(irc.Lines[0].contains("\\song\\One B\\")) << irc.Lines[0].toStdString();
    EXPECT_TRUE(irc.Lines[1].contains("\\song\\Two A\\"));
    // Only the announcer may speak in the channel, and it keeps voice (programs take song
    // lines from it only with voice or operator status).
    EXPECT_EQ(irc.Modes.filter("+"), (QStringList{"MODE #svstu +mt", "MODE #svstu +v announcer"}));
    // A song already sent for a station is not sent again.
    announcer.Announce(Station(1, "One B")); // sent already
    QTest::qWait(100);
    EXPECT_EQ(irc.Lines.size(), 2);

    // The server drops the announcer: what comes meanwhile waits, then goes out.
    irc.Drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announcer.InChannel(); }, 5000));
    for (int i = 0; i < 10; ++i)
        announcer.Announce(Station(10 + i, "Later"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return irc.Lines.size() == 12; }, 10000));
    EXPECT_EQ(irc.Logons, 2);
    EXPECT_TRUE(irc.Lines[2].contains("\\server\\127.0.0.1:9010\\"));
    EXPECT_TRUE(irc.Lines[11].contains("\\server\\127.0.0.1:9019\\"));
    EXPECT_TRUE(log.join('\n').contains("trying again"));
}

TEST(SongAnnouncer, KeepsToItsRateAndRetriesAServerThatIsNotThere) {
    TScriptedIrc irc;
    TSongAnnouncer announcer("127.0.0.1", irc.Server.serverPort(), "announcer");
    announcer.LinesPerSecond = 20;
    announcer.Burst = 4;
    announcer.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return announcer.InChannel(); }, 5000));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 24; ++i)
        announcer.Announce(Station(i, "Song"));
    // Right after announcing, every line is either already sent (the burst) or still queued, so
    // the two counts add up to 24.
    EXPECT_EQ(announcer.LinesSent() + announcer.QueueLength(), 24);
    ASSERT_TRUE(QTest::qWaitFor([&] { return irc.Lines.size() == 24; }, 10000));
    // 4 at once, then 20 more at 20 a second: about a second, never much less.
    EXPECT_GE(clock.elapsed(), 900);

    // The announcer is pointed at the port named closed. Retries grow from 20 ms to at most 80 ms,
    // so two log lines with "0.08 s" show the pause has reached its cap and stays there.
    const quint16 closed = FreePortRun(1);
    TSongAnnouncer lost("127.0.0.1", closed, "announcer");
    lost.Retry = TBackoff(20, 80);
    QStringList log;
    lost.Log = [&](const QString& line) { log << line; };
    lost.Start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return log.filter("trying again in 0.08 s").size() >= 2; }, 5000));
    EXPECT_FALSE(lost.InChannel());
}

// The scripted server refuses the 15-character nick. The 5 s first retry leaves room for just one
// attempt while the test waits, and the refusal must be logged exactly once, with the server's
// reason and the option for choosing another nick.
TEST(SongAnnouncer, ANickTheServerRefusesIsToldNotWaitedOn) {
    TScriptedIrc irc;
    TSongAnnouncer announcer("127.0.0.1", irc.Server.serverPort(), "muchtoolongnick");
    announcer.Retry.FirstMs = 5000;
    QStringList log;
    announcer.Log = [&](const QString& line) { log << line; };
    announcer.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.filter("trying again").isEmpty(); }, 5000));
    EXPECT_EQ(log.filter("the server refuses the nick 'muchtoolongnick' (Erroneous nickname); "
                         "choose another with --irc-nick")
                  .size(),
              1)
        << log.join('\n').toStdString();
}

// A station server that misbehaves in one way.
class THostileStation : public QObject {
public:
    enum class TKind { Garbage, Silent, EndlessHead, Shoutcast7, Icy, ResetAtOnce };
    // Accepted sockets are parented to the station, so they are deleted along with it.
    explicit THostileStation(TKind kind) : Kind(kind) {
        Server.listen(QHostAddress::LocalHost);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                s->setParent(this);
                ++Connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Answer(s); });
            }
        });
    }
    // readyRead may deliver only part of a request, so nothing is answered until the blank line
    // that ends the header has arrived. Because readAll has already consumed those bytes, the
    // blank line has to arrive in a single read for the request to be answered.
    void Answer(QTcpSocket* s) {
        const QByteArray request = s->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        Paths << QString::fromUtf8(request.split(' ').value(1));
        switch (Kind) {
        case TKind::Garbage:
            s->write(QByteArray(3000, '\x07'));
            s->disconnectFromHost();
            break;
        case TKind::Silent:
            break;
        // The status line is followed by a 4000-byte header line every millisecond, so the header
        // never ends. The timer is a child of the socket and dies with it.
        case TKind::EndlessHead: {
            s->write("HTTP/1.0 200 OK\r\n");
            auto* t = new QTimer(s);
            connect(t, &QTimer::timeout, s, [s] { s->write(QByteArray(4000, 'h') + "\r\n"); });
            t->start(1);
            break;
        }
        case TKind::Shoutcast7:
            // Only the /7.html path gets the comma-separated status line. From it the test expects
            // the title "Seven - Song", 4 listeners and a bitrate of 64. Every other path gets
            // 404.
            if (request.startsWith("GET /7.html"))
                s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                         "<html><body>4,1,9,100,4,64,Seven - Song</body></html>");
            else
                s->write("HTTP/1.0 404 Not Found\r\n\r\n");
            s->disconnectFromHost();
            break;
        case TKind::Icy:
            // Audio and metadata are sent only for /live with Icy-MetaData requested: 512 audio
            // bytes, one block with the title, and then endless audio every 5 ms. The bitrate of
            // 56 comes from icy-br.
            if (request.startsWith("GET /live ") && request.contains("Icy-MetaData: 1")) {
                QByteArray meta = "StreamTitle='Icy - Song';";
                meta.append(QByteArray((16 - meta.size() % 16) % 16, '\0'));
                s->write("ICY 200 OK\r\nicy-br: 56\r\nicy-metaint: 512\r\n\r\n" +
                         QByteArray(512, '\xff') + char(meta.size() / 16) + meta);
                // ...and the stream goes on: the reader must leave by itself.
                auto* t = new QTimer(s);
                connect(t, &QTimer::timeout, s, [s] { s->write(QByteArray(512, '\xff')); });
                t->start(5);
            } else {
                s->write("HTTP/1.0 404 Not Found\r\n\r\n");
                s->disconnectFromHost();
            }
            break;
        case TKind::ResetAtOnce:
            s->abort();
            break;
        }
    }
    TKind Kind;
    QTcpServer Server;
    int Connections = 0;
    QStringList Paths;
};

// Each kind is paired with whether the watcher should read a title and which title it should find.
// Stations that are not read must keep their stored title.
TEST(StationWatcher, ReadsWhatItCanAndSurvivesHostileStations) {
    using K = THostileStation::TKind;
    struct Case {
        const char* Name;
        K Kind;
        bool Reads;
        const char* Title;
    };
    const Case cases[] = {
        {"garbage", K::Garbage, false, ""},
        {"silent", K::Silent, false, ""},
        {"endless head", K::EndlessHead, false, ""},
        {"reset at once", K::ResetAtOnce, false, ""},
        {"SHOUTcast 7.html", K::Shoutcast7, true, "Seven - Song"},
        {"ICY metadata", K::Icy, true, "Icy - Song"},
    };
    QTemporaryDir dir;
    TStationStore store(dir.filePath("s.db"));
    std::vector<std::unique_ptr<THostileStation>> servers;
    std::vector<TStation> stations;
    for (const Case& c : cases) {
        servers.push_back(std::make_unique<THostileStation>(c.Kind));
        TStation s;
        s.Host = "127.0.0.1";
        s.Port = servers.back()->Server.serverPort();
        s.StreamURL = QString("http://127.0.0.1:%1/live").arg(s.Port);
        s.Name = c.Name;
        s.Genre = "test";
        s.SongTitle = "Stored";
        stations.push_back(s);
    }
    store.Upsert(stations);
    QStringList songs;
    store.OnSongChanged = [&](const TStation& s) { songs << s.Name + "=" + s.SongTitle; };

    TStationWatcher watcher(store);
    // Each attempt is bounded by 500 ms, and the one-hour interval means only one round runs
    // during the test.
    watcher.TimeoutMs = 500;
    watcher.IntervalSeconds = 3600;
    QHash<QString, bool> checked;
    // A method present means one of the watcher's methods read the station, and an empty one means
    // none did.
    watcher.OnChecked = [&](const QString& key, std::optional<TStationWatcher::TMethod> method) {
        checked[key] = method.has_value();
    };
    watcher.Start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return checked.size() == qsizetype(std::size(cases)); }, 30000))
        << checked.size();
    // Waiting for no connections in flight makes sure no late attempt is still open when the
    // servers are examined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.InFlight() == 0; }, 1000));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TStation* s = store.Find(stations[i].Key());
        ASSERT_TRUE(s);
        EXPECT_EQ(checked.value(stations[i].Key()), cases[i].Reads) << cases[i].Name;
        EXPECT_EQ(s->SongTitle, cases[i].Reads ? cases[i].Title : "Stored") << cases[i].Name;
        // Every method was tried on a station that answered none.
        if (!cases[i].Reads && cases[i].Kind != K::Silent && cases[i].Kind != K::ResetAtOnce) {
            EXPECT_EQ(servers[i]->Connections, 4) << cases[i].Name;
        }
    }
    EXPECT_EQ(store.Find(stations[4].Key())->NumPlayers, 4);
    EXPECT_EQ(store.Find(stations[4].Key())->Bitrate, 64);
    EXPECT_EQ(store.Find(stations[5].Key())->Bitrate, 56);
    // Only the two stations that were read change their song, and the changes arrive in this
    // order.
    EXPECT_EQ(songs, QStringList({"SHOUTcast 7.html=Seven - Song", "ICY metadata=Icy - Song"}));
    // The peak number of simultaneous connections must never exceed the watcher's limit.
    EXPECT_LE(watcher.Stats().MaxInFlight, watcher.MaxConnections);
}

// The IRC peer's channel as a listener hears it: lines from one nick.
struct TChannelListener {
    TIRCClient Irc;
    QString From;
    QStringList Lines;
    // Only lines in #svstu whose sender matches the watched nick, ignoring case, are kept.
    explicit TChannelListener(QString from) : From(std::move(from)) {
        Irc.OnMessage = [this](TIRCClient*, TUser* user, TChannel* channel, const QString& text) {
            if (channel && channel->Name() == "#svstu" && user &&
                user->Nick().compare(From, Qt::CaseInsensitive) == 0)
                Lines << text;
        };
    }
    // The listener logs on under a unique name and counts as joined only once the channel shows up
    // in its own channel list.
    bool Join() {
        if (!LogOnToPeer(Irc, UniqueIrcName("listen")))
            return false;
        Irc.Join("#svstu");
        return QTest::qWaitFor([&] { return Irc.Channels().Find("#svstu") != nullptr; }, 5000);
    }
};

TEST(ServiceAnnouncer, DemoTitlesReachTheSongChannelOncePerSong) {
    QTemporaryDir dir;
    const QString nick = UniqueIrcName("svann");
    TChannelListener listener(nick);
    ASSERT_TRUE(listener.Join());
    // The service runs 3 demo stations with one-second titles. Nine lines give each station
    // several changes, and no server may announce the same song twice in a row.
    TServiceProcess service(dir.filePath("s.db"), 3,
                            {"--irc", QString("127.0.0.1:%1").arg(NgircdPort), "--irc-nick", nick,
                             "--title-seconds", "1"});
    ASSERT_TRUE(service.Ready);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.Lines.size() >= 9; }, 20000))
        << listener.Lines.size();
    QHash<QString, QString> lastSong;
    for (const QString& text : listener.Lines) {
        const TSongLine line = ParseSongLine(text);
        ASSERT_TRUE(line.Usable()) << text.toStdString();
        const int port = line.Server.section(':', 1).toInt();
        EXPECT_TRUE(line.Server.startsWith("127.0.0.1:")) << text.toStdString();
        EXPECT_GE(port, service.DemoBase);
        EXPECT_LT(port, service.DemoBase + 3);
        EXPECT_FALSE(line.Title.isEmpty());
        EXPECT_FALSE(line.Genre.isEmpty());
        EXPECT_GT(line.BitrateValue(), 0);
        EXPECT_NE(lastSong.value(line.Server), line.Song) << "a song announced twice";
        lastSong[line.Server] = line.Song;
    }
    EXPECT_EQ(lastSong.size(), 3);
}

// One HTTP exchange on loopback; the whole answer.
QByteArray HttpGet(quint16 port, const QByteArray& target, const QByteArray& extra = {}) {
    // The request uses HTTP/1.0, so the server closes the connection after its answer. Reading
    // continues until the connection closes or 3 s pass with no data, and the last readAll picks
    // up whatever arrived with the close. A failed connection gives an empty answer.
    QTcpSocket s;
    s.connectToHost("127.0.0.1", port);
    if (!s.waitForConnected(3000))
        return {};
    s.write("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
    QByteArray answer;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(3000))
        answer += s.readAll();
    return answer + s.readAll();
}

// The directory's plain answer as records of named values.
QList<QHash<QString, QString>> DirectoryRecords(const QByteArray& body) {
    // The body after the headers is split on backslashes. After "fieldcount" come the count n,
    // then n field names, then the values n at a time. For "\fieldcount\2\name\songtitle\A\x\B\y",
    // this gives {name:A, songtitle:x} and {name:B, songtitle:y}, and a trailing partial record is
    // dropped. A body without "fieldcount" gives no records.
    const QStringList tokens =
        QString::fromUtf8(body.mid(body.indexOf("\r\n\r\n") + 4)).split('\\');
    QList<QHash<QString, QString>> records;
    const int at = int(tokens.indexOf("fieldcount"));
    if (at < 0)
        return records;
    const int n = tokens.value(at + 1).toInt();
    const QStringList names = tokens.mid(at + 2, n);
    for (int i = at + 2 + n; i + n <= tokens.size(); i += n) {
        QHash<QString, QString> record;
        for (int f = 0; f < n; ++f)
            record[names[f]] = tokens[i + f];
        records << record;
    }
    return records;
}

TEST(ServiceAnnouncer, AnIcecastStationIsWatchedAnnouncedAndListedLive) {
    constexpr quint16 IcecastPort = 18000;
    QTemporaryDir dir;
    // A title no other test sets, and a listener on the mount.
    const QString title = "Peer Artist - " + UniqueIrcName("tune");
    // The admin request authenticates with a Basic header built from the fixture's credentials.
    const QByteArray admin =
        "Authorization: Basic " + QByteArray("admin:hackme").toBase64() + "\r\n";
    ASSERT_TRUE(
        HttpGet(IcecastPort,
                "/admin/metadata?mount=/stream&mode=updinfo&song=" + QUrl::toPercentEncoding(title),
                admin)
            .contains("200 OK"));
    // The tuner keeps one listener on the mount for the rest of the test, and the directory's
    // numplayers check relies on that.
    QTcpSocket tuner;
    tuner.connectToHost("127.0.0.1", IcecastPort);
    ASSERT_TRUE(tuner.waitForConnected(3000));
    tuner.write("GET /stream HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(tuner.waitForReadyRead(5000));

    QFile list(dir.filePath("peer.json"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The imported entry has bitrate 0 and the tag "peerwatch". The tag becomes the genre in the
    // song line, and the directory query below filters by it.
    list.write(R"([{"stationuuid":"p1","name":"Icecast Peer","url":"http://127.0.0.1:18000/stream",
                    "tags":"peerwatch","codec":"MP3","bitrate":0}])");
    list.close();
    QProcess import;
    import.start(SONAVIRE_SERVICE_BIN,
                 {"import", "radiobrowser", list.fileName(), "--db", dir.filePath("s.db")});
    ASSERT_TRUE(import.waitForFinished(10000));
    ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();

    const QString nick = UniqueIrcName("svwatch");
    TChannelListener listener(nick);
    ASSERT_TRUE(listener.Join());
    // With no demo stations, the only station to watch and announce is the imported icecast mount.
    TServiceProcess service(dir.filePath("s.db"), 0,
                            {"--irc", QString("127.0.0.1:%1").arg(NgircdPort), "--irc-nick", nick});
    ASSERT_TRUE(service.Ready);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.Lines.isEmpty(); }, 20000));
    const TSongLine line = ParseSongLine(listener.Lines.first());
    EXPECT_EQ(line.Server, "127.0.0.1:18000/stream");
    EXPECT_EQ(line.Song, title);
    EXPECT_EQ(line.Title, "Icecast Peer");
    EXPECT_EQ(line.Genre, "peerwatch");

    // compress=0 asks for the plain answer that DirectoryRecords parses.
    const auto records = DirectoryRecords(HttpGet(service.Port, "/?compress=0&genre=peerwatch"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].value("songtitle"), title);
    EXPECT_GE(records[0].value("numplayers").toInt(), 1);
    EXPECT_GT(records[0].value("uptime").toLongLong(), 1700000000);
}

} // namespace
