// The players against real peers started by the CTest fixtures: a PulseAudio null sink as the
// audio device, and icecast2 fed by ffmpeg (mount /stream on 127.0.0.1:18000).

#include "demostation.h"
#include "platform/registry.h"
#include "player/externalplayer.h"
#include "player/mediaplayerbackend.h"
#include "player/qtaudiooutput.h"
#include "player/streamplayer.h"
#include "player/ui/player_main.h"
#include "settings/settingsstore.h"
#include "stationvalue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The fixture's sound server, for every client in this program.
const bool PulseServerSet = [] {
    const QByteArray tmp = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
    qputenv("PULSE_SERVER", "unix:" + tmp + "/sonavire-peers/pulse/socket");
    return true;
}();

void SetIcecastTitle(const QString& title) {
    QProcess curl;
    curl.start("curl", {"-s", "-u", "admin:hackme", "-G", "http://127.0.0.1:18000/admin/metadata",
                        "--data-urlencode", "mount=/stream", "--data-urlencode", "mode=updinfo",
                        "--data-urlencode", "song=" + title});
    curl.waitForFinished(5000);
}

TEST(AudioDevice, PcmPlaysAtRealTimeOnTheNullSink) {
    TQtAudioOutput out;
    TWaveFormat format;
    format.FormatTag = 1;
    format.Channels = 1;
    format.SampleRate = 22050;
    format.BitsPerSample = 16;
    format.BlockAlign = 2;
    format.ByteRate = 44100;
    ASSERT_EQ(out.Open(format), "");
    qint64 done = 0;
    out.OnBlockDone = [&](qsizetype bytes) { done += bytes; };
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i)
        out.Write(QByteArray(4410, '\0')); // ten blocks of 100 ms
    // All of it is played, and no block is reported done before it could have been heard
    // (one second of sound takes the device most of a second; how much longer it takes on a
    // loaded machine is not this test's business).
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 44100; }, 10000)) << done;
    EXPECT_GE(t.elapsed(), 700);
    TWaveFormat odd = format;
    odd.BitsPerSample = 12;
    EXPECT_FALSE(out.Open(odd).isEmpty());
}

TEST(AudioDevice, TheBarPlaysAFramedStationOnTheDevice) {
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("r.ini"));
    TSettingsStore settings(reg);
    Tplayer_form bar(&settings);
    QStringList errors;
    bar.ShowError = [&](const QString& e) { errors << e; };
    TDemoStationConfig config;
    config.Framed = true;
    config.Name = "Device Demo";
    config.Titles = {"Ping Floyd - Echo Request"};
    TDemoStation station(config, {});
    QString error;
    ASSERT_TRUE(station.Start(&error));
    TStationInfo s = StationAt("127.0.0.1", QString::number(station.Config().Port));
    s.Name = "Device Demo";
    s.StreamType = 1;
    bar.LaunchServer(s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar.DisplayText().endsWith("Echo Request") || !errors.isEmpty(); }, 8000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.QueuedBlocks() > 0; }, 5000));
    bar.StopPlayer();
}

TEST(Icecast, MpvPlaysTheMountAndItsTitlesReachTheSongLine) {
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("r.ini"));
    TSettingsStore settings(reg);
    settings.WriteSetting("playerargs", "--no-config --vo=null");
    TExternalPlayer player(settings, dir.path());
    QString song;
    QStringList errors;
    player.OnSongLine = [&](const QString& s) { song = s; };
    player.OnError = [&](const QString& e) { errors << e; };
    TStationInfo s = StationAt("127.0.0.1", "18000/stream");
    SetIcecastTitle("Icecast Artist - First Tune");
    ASSERT_TRUE(player.Start(s)) << errors.join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return song == "Icecast Artist - First Tune"; }, 15000))
        << song.toStdString();
    SetIcecastTitle("Icecast Artist - Second Tune");
    EXPECT_TRUE(QTest::qWaitFor([&] { return song == "Icecast Artist - Second Tune"; }, 20000))
        << song.toStdString();
    player.Close();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST(Icecast, TheMediaPlayerPlaysTheMount) {
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("r.ini"));
    TSettingsStore settings(reg);
    Tplayer_form bar(&settings);
    QStringList errors;
    bar.ShowError = [&](const QString& e) { errors << e; };
    TStationInfo s = StationAt("127.0.0.1", "18000/stream");
    s.Name = "Icecast Test";
    s.StreamType = 3;
    s.StreamURL = "http://127.0.0.1:18000/stream";
    bar.LaunchServer(s);
    // Playing: the play/pause button is enabled by the timer once the stream runs.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return bar.play_butt->isEnabled() || !errors.isEmpty(); }, 15000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(bar.Active());
    bar.StopPlayer();
}

// A station of our own (MP3 over ICY) that goes away while the media player plays it and
// comes back on the same port: "Reconnecting..." and then it plays on without an error.
TEST(MediaPlayer, ReconnectsToAStationThatComesBack) {
    QFile loop(QStringLiteral(SONAVIRE_DATA_DIR) + "/demo-loop.mp3");
    ASSERT_TRUE(loop.open(QIODevice::ReadOnly));
    const QByteArray mp3 = loop.readAll();
    TDemoStationConfig config;
    config.Name = "Media Comeback";
    config.Titles = {"Back - Again"};
    auto station = std::make_unique<TDemoStation>(config, mp3);
    QString error;
    ASSERT_TRUE(station->Start(&error)) << error.toStdString();
    const quint16 port = station->Config().Port;

    TMediaPlayerBackend player;
    player.Reconnect.DelaysMs = {300, 600, 1000, 1000, 1000, 1000, 2000, 2000};
    QStringList lines, errors;
    bool playing = false;
    player.OnStationLine = [&](const QString& l) { lines << l; };
    player.OnError = [&](const QString& e) { errors << e; };
    player.OnPauseAvailable = [&](bool on) { playing = on; };
    TStationInfo s = StationAt("127.0.0.1", QString::number(port));
    s.StreamURL = QString("http://127.0.0.1:%1/").arg(port);
    s.StreamType = 3;
    ASSERT_TRUE(player.Start(s));
    QTimer tick; // the bar's tick
    QObject::connect(&tick, &QTimer::timeout, [&] { player.Tick(); });
    tick.start(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return playing || !errors.isEmpty(); }, 15000));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    station.reset();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lines.contains(TReconnectPlan::ReconnectingText) || !errors.isEmpty(); },
        20000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    playing = false;
    config.Port = port;
    station = std::make_unique<TDemoStation>(config, mp3);
    ASSERT_TRUE(station->Start(&error)) << error.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return playing || !errors.isEmpty(); }, 20000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_GE(station->Listeners(), 1);
    player.Stop();
}

} // namespace
