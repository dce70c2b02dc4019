// The built-in player against a demo station of our own service (in-process) and scripted servers.

#include "demostation.h"
#include "framedaudio.h"
#include "net/testserver.h"
#include "player/streamplayer.h"
#include "stationvalue.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Bundles a TStreamPlayer that plays into a null output with lists that collect its callbacks.
// maxBlocks keeps the highest queue length the player reported.
struct PlayerRun {
    TStreamPlayer player{nullptr, std::make_unique<TNullAudioOutput>()};
    QStringList stationLines, songs, errors;
    int maxBlocks = 0;
    PlayerRun() {
        player.OnStationLine = [this](const QString& s) { stationLines << s; };
        player.OnSongLine = [this](const QString& s) { songs << s; };
        player.OnError = [this](const QString& e) { errors << e; };
        player.OnQueue = [this](int blocks, qint64) { maxBlocks = qMax(maxBlocks, blocks); };
        // Short pauses keep the reconnect tests fast, and the number of entries fixes how many
        // tries follow a dropped connection.
        player.Reconnect.DelaysMs = {20, 20, 20}; // a drop is asked for again three times
    }
    void Start(quint16 port, const QString& name = "Demo") {
        TStationInfo station = StationAt("127.0.0.1", QString::number(port));
        station.Name = name;
        station.StreamType = 1;
        player.Start(station);
    }
    // The cast is valid only because the player was built with a TNullAudioOutput above.
    qint64 Played() { return static_cast<TNullAudioOutput&>(player.Output()).PlayedBytes(); }
};

// The station's own genre becomes the station line, and with one second per title both titles
// arrive within the measured 2.5 s.
TEST(StreamPlayer, PlaysADemoStationAtRealTimeAndShowsItsTitles) {
    TDemoStationConfig config;
    config.Framed = true;
    config.Name = "Framed Demo";
    config.Genre = "Jazz";
    config.Titles = {"First - Song", "Second - Song"};
    config.TitleSeconds = 1;
    TDemoStation station(config, {});
    QString error;
    ASSERT_TRUE(station.Start(&error)) << error.toStdString();

    PlayerRun run;
    run.Start(station.Config().Port, "Framed Demo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.Played() > 0; }, 5000));
    EXPECT_TRUE(run.stationLines.first().startsWith("Buffering "));
    EXPECT_TRUE(run.stationLines.contains("Framed Demo"));
    const qint64 before = run.Played();
    QTest::qWait(2500);
    // 11025 Hz, 16-bit mono: 22050 bytes a second, within what a timer allows.
    const double rate = double(run.Played() - before) / 2.5;
    EXPECT_GT(rate, 22050 * 0.8);
    EXPECT_LT(rate, 22050 * 1.2);
    EXPECT_GE(run.songs.size(), 2);
    EXPECT_EQ(run.songs.first(), "First - Song");
    EXPECT_TRUE(run.songs.contains("Second - Song"));
    EXPECT_TRUE(run.errors.isEmpty());
    // The player may run one block over MaxQueuedBlocks, but no more.
    EXPECT_LE(run.maxBlocks, TStreamPlayer::MaxQueuedBlocks + 1);
    run.player.Stop();
    EXPECT_FALSE(run.player.Active());
}

TEST(StreamPlayer, WrongStationsAndClosedStreamsStopWithTheirMessages) {
    // The format travels in the icy-genre header between tabs, as a base64 wave format for 8000
    // Hz, mono, 16-bit.
    const QByteArray format = "icy-genre:\t" + PcmWaveFormat(8000, 1, 16).toBase64() + "\tTalk\r\n";
    struct {
        const char* name;
        QByteArray answer;
        QString error;
    } cases[] = {
        {"an MP3 station", "ICY 200 OK\r\nicy-genre:Rock\r\n\r\n\xff\xfb",
         "Not a Windows Audio Server"},
        {"not broadcasting", "ICY 401 Service Unavailable\r\n\r\n",
         "This server is not currently broadcasting\r\n401 Service Unavailable"},
        {"a closed stream", "ICY 200 OK\r\n" + format + "\r\n" + Frame(QByteArray(100, 'a')),
         TStreamPlayer::DisconnectedText},
        {"a format we cannot play",
         "ICY 200 OK\r\nicy-genre:\t" + QByteArray("VQABABErAAAiVgAAAgAQAAAA") + "\tx\r\n\r\n",
         "This station sends audio in a format (tag 85) that cannot be played here."},
    };
    // Each case gets a fresh server and player, so no state carries from one case to the next. The
    // server sends the same canned answer to every request, reconnects included.
    for (const auto& c : cases) {
        TTestServer server;
        server.OnRequest = [&](QTcpSocket* s, const QByteArray&) {
            TTestServer::Reply(s, c.answer);
        };
        PlayerRun run;
        run.Start(server.Port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run.errors.isEmpty(); }, 5000)) << c.name;
        EXPECT_EQ(run.errors.first(), c.error) << c.name;
        EXPECT_FALSE(run.player.Active()) << c.name;
    }
}

// A station that resets the connection in the middle of its stream: the player asks again,
// says so, and after its tries stops with its message; the next station plays.
TEST(StreamPlayer, AStationResettingMidStreamStopsAndTheNextOnePlays) {
    const QByteArray format = "icy-genre:\t" + PcmWaveFormat(8000, 1, 16).toBase64() + "\tTalk\r\n";
    TTestServer broken;
    int requests = 0;
    broken.OnRequest = [&](QTcpSocket* s, const QByteArray&) {
        ++requests;
        // Each answer is one 4000-byte frame, and the connection is reset 200 ms later. Every
        // reconnect meets the same failure until the three tries are used up.
        s->write("ICY 200 OK\r\n" + format + "\r\n" + Frame(QByteArray(4000, 'a')));
        s->flush();
        QTimer::singleShot(200, s, [s] { s->abort(); });
    };
    PlayerRun run;
    run.Start(broken.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.errors.isEmpty(); }, 5000));
    EXPECT_EQ(run.errors.first(), TStreamPlayer::DisconnectedText);
    EXPECT_FALSE(run.player.Active());
    EXPECT_EQ(requests, 4); // the first request and three tries
    EXPECT_EQ(run.stationLines.count(TReconnectPlan::ReconnectingText), 3);

    TDemoStationConfig config;
    config.Framed = true;
    config.Name = "Next";
    TDemoStation station(config, {});
    QString error;
    ASSERT_TRUE(station.Start(&error)) << error.toStdString();
    // The same player is reused. Its error count stays at 1, which shows the new station starts
    // cleanly after the failed one.
    run.Start(station.Config().Port, "Next");
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.Played() > 0; }, 5000));
    EXPECT_EQ(run.errors.size(), 1);
    run.player.Stop();
}

// A station that goes away while it plays and comes back: the player shows "Reconnecting..."
// and plays on, without an error; a silent one is given up after the stall time.
TEST(StreamPlayer, AStationThatGoesAwayAndComesBackPlaysOn) {
    TDemoStationConfig config;
    config.Framed = true;
    config.Name = "Comeback";
    config.Titles = {"Back - Again"};
    auto station = std::make_unique<TDemoStation>(config, QByteArray());
    QString error;
    ASSERT_TRUE(station->Start(&error)) << error.toStdString();
    const quint16 port = station->Config().Port;
    PlayerRun run;
    // The longer pauses keep the player retrying while the station is gone. The 700 ms wait below
    // covers the first two 300 ms pauses before the station comes back on the same port.
    run.player.Reconnect.DelaysMs = {300, 300, 600, 1000, 1000, 1000};
    run.Start(port, "Comeback");
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.stationLines.contains("Comeback"); }, 8000));
    station.reset(); // gone
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run.stationLines.last() == TReconnectPlan::ReconnectingText; }, 5000));
    EXPECT_TRUE(run.player.Active());
    QTest::qWait(700);
    config.Port = port;
    station = std::make_unique<TDemoStation>(config, QByteArray());
    ASSERT_TRUE(station->Start(&error)) << error.toStdString();
    // The station lines are cleared so that the station name can only come from the reconnection.
    // Tries() returning to 0 shows a success resets the plan.
    run.stationLines.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.stationLines.contains("Comeback"); }, 10000));
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_EQ(run.player.Reconnect.Tries(), 0);
    const qint64 before = run.Played();
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.Played() > before; }, 5000));
    run.player.Stop();

    // A server that takes the request and never answers.
    QTcpServer silent;
    // The server accepts nothing and answers nothing, so only StallMs, here 600 ms, ends each
    // attempt.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    PlayerRun quiet;
    quiet.player.StallMs = 600;
    quiet.Start(silent.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !quiet.errors.isEmpty(); }, 5000));
    EXPECT_EQ(quiet.errors.first(), TStreamPlayer::DisconnectedText);
}

// The default pauses double from 1 s up to a 30 s cap, over ten tries.
TEST(StreamPlayer, ReconnectPauses) {
    EXPECT_EQ(TReconnectPlan::DefaultDelays(),
              (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000, 30000}));
}

// InfoRecord announces its title with a delay of 2, so OnTime counts -2, -1, 0 as the audio plays
// toward the title. The song line is shown once.
TEST(StreamPlayer, ATitleDelayCountsDown) {
    TTestServer server;
    const QByteArray format = "icy-genre:\t" + PcmWaveFormat(8000, 1, 16).toBase64() + "\tTalk\r\n";
    server.OnRequest = [&](QTcpSocket* s, const QByteArray&) {
        s->write("ICY 200 OK\r\n" + format + "\r\n" + InfoRecord("Later - Song", 2) +
                 Frame(QByteArray(40000, 'a')));
    };
    PlayerRun run;
    QList<int> times;
    run.player.OnTime = [&](int t) { times << t; };
    run.Start(server.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return times.contains(0); }, 6000));
    EXPECT_EQ(times.first(), -2);
    EXPECT_TRUE(times.contains(-1));
    EXPECT_EQ(run.songs, QStringList{"Later - Song"});
}

} // namespace
