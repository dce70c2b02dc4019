// The external-player bridge with mpv (no sound: --ao=null) against a demo MP3 station.

#include "demostation.h"
#include "platform/paths.h"
#include "player/externalplayer.h"
#include "settings/settingsstore.h"
#include "stationvalue.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets its own settings file in a temporary folder; dir is declared first so its path
// exists before reg and settings are built from it.
class ExternalPlayer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("r.ini")};
    TSettingsStore settings{reg};
    QStringList errors;
    // Warnings are collected in errors so that each test can check none were raised.
    std::unique_ptr<TExternalPlayer> Make() {
        auto p = std::make_unique<TExternalPlayer>(settings, dir.path());
        p->OnWarning = [this](const QString& e) { errors << e; };
        return p;
    }
    // mpv from the search path, playing without a sound device.
    std::unique_ptr<TExternalPlayer> MakeMpv() {
        // Writing the arguments before the player is built makes them part of its settings;
        // --ao=null and --vo=null let mpv run without sound or video devices.
        settings.WriteSetting("playerargs", "--no-config --ao=null --vo=null");
        return Make();
    }
    // A demo MP3 station on loopback playing `title`; none when it cannot start.
    static std::unique_ptr<TDemoStation> DemoStation(const QString& title) {
        // SONAVIRE_DATA_DIR is a macro path; without the demo file the result is null and the
        // tests that need a station fail their ASSERT.
        QFile loop(QStringLiteral(SONAVIRE_DATA_DIR) + "/demo-loop.mp3");
        if (!loop.open(QIODevice::ReadOnly))
            return nullptr;
        TDemoStationConfig config;
        config.Name = "MP3 Demo";
        config.Genre = "Rock";
        config.Titles = {title};
        auto station = std::make_unique<TDemoStation>(config, loop.readAll());
        QString error;
        // A station that fails to start is dropped, so callers only ever hold a running one.
        return station->Start(&error) ? std::move(station) : nullptr;
    }
};

TEST_F(ExternalPlayer, RecentStationsMakeThePlaylist) {
    // Each recent station becomes an http URL in an INI-style playlist with CRLF line ends; a bare
    // host:port gets a trailing slash.
    EXPECT_EQ(TExternalPlayer::PlaylistText({"b:1", "a:2"}),
              "[playlist]\r\nNumberOfEntries=2\r\nFile1=http://b:1/\r\nFile2=http://a:2/\r\n");
    EXPECT_EQ(TExternalPlayer::PlaylistText({"h:8000/stream"}),
              "[playlist]\r\nNumberOfEntries=1\r\nFile1=http://h:8000/stream\r\n"); // a mount keeps
                                                                                    // its path
    settings.Values.program_dir = "/bin/true"; // another program: started with the playlist
    auto p = Make();
    const TStationInfo a = StationAt("a.example", "8000"), b = StationAt("b.example", "8010");
    // Starting a, b, then a again moves a to the front instead of listing it twice, so the most
    // recent station comes first.
    for (const TStationInfo* s : {&a, &b, &a})
        EXPECT_TRUE(p->Start(*s));
    EXPECT_EQ(p->RecentStations, (QStringList{"a.example:8000", "b.example:8010"}));
    QFile playlist(p->PlaylistFile());
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    EXPECT_EQ(playlist.readAll(),
              "[playlist]\r\nNumberOfEntries=2\r\nFile1=http://a.example:8000/\r\n"
              "File2=http://b.example:8010/\r\n");
    // /bin/true is not taken for mpv, so the player only launches it and polled commands have no
    // answer.
    EXPECT_FALSE(p->IsMpv());
    EXPECT_EQ(p->Command(TPlayerCommand::ElapsedMs), -1); // not driven
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ExternalPlayer, AMissingProgramAndADeclinedBitrate) {
    // A program path that does not exist makes Start fail and warn, with the path appended
    // directly to the message.
    settings.Values.program_dir = dir.filePath("nowhere/player");
    auto p = Make();
    TStationInfo s = StationAt("h", "1");
    EXPECT_FALSE(p->Start(s));
    EXPECT_EQ(errors,
              QStringList{"The following executable does not exist, check your configuration:" +
                          dir.filePath("nowhere/player")});
    settings.Values.program_dir = "/bin/true";
    settings.Values.speedbox = 2; // 56k modem: 48 kbit/s
    // 128 kbit/s is above the chosen line speed, so Start must ask before playing.
    s.Bitrate = 128;
    QString asked;
    // Declining the question stops the start before the station is recorded as recent.
    p->ConfirmBitrate = [&](const QString& text) {
        asked = text;
        return false;
    };
    EXPECT_FALSE(p->Start(s));
    EXPECT_EQ(asked, TExternalPlayer::BitrateWarning);
    EXPECT_TRUE(p->RecentStations.isEmpty());
}

TEST_F(ExternalPlayer, MpvPlaysADemoStationAndReportsTimeAndTitle) {
    // The station is owned here so that it outlives the player and can report its listener count.
    const auto owned = DemoStation("Null Sink - Keep Alive");
    ASSERT_TRUE(owned);
    TDemoStation& station = *owned;
    auto p = MakeMpv();
    ASSERT_TRUE(p->IsMpv()) << p->ProgramPath().toStdString();
    QString song;
    int seconds = 0;
    p->OnSongLine = [&](const QString& s) { song = s; };
    p->OnTime = [&](int s) { seconds = s; };
    TStationInfo s = StationAt("127.0.0.1", QString::number(station.Config().Port));
    ASSERT_TRUE(p->Start(s)) << errors.join('\n').toStdString();
    // The song line reaches OnSongLine without polling; for the elapsed time, the wait below calls
    // Tick on each round.
    ASSERT_TRUE(QTest::qWaitFor([&] { return song == "Null Sink - Keep Alive"; }, 15000))
        << song.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            p->Tick();
            return seconds >= 1;
        },
        10000));
    // Exactly one listener shows that mpv holds a single connection to the station.
    EXPECT_EQ(station.Listeners(), 1);
    EXPECT_EQ(p->Command(TPlayerCommand::Pause), 0); // pause
    EXPECT_EQ(p->Command(TPlayerCommand::Play), 0);  // play
    // The volume goes to mpv and comes back from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->Volume() == 1.0; }, 5000)) << p->Volume();
    p->SetVolume(0.35);
    EXPECT_TRUE(QTest::qWaitFor([&] { return qAbs(p->Volume() - 0.35) < 0.001; }, 5000))
        << p->Volume();
    // Close ends the process at once, and the station sees the connection drop shortly after.
    p->Close();
    EXPECT_FALSE(p->Running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return station.Listeners() == 0; }, 5000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A station that cannot be reached is said, and mpv never falls through to the station played
// before it (the recent stations stay in the playlist file, for other players).
TEST_F(ExternalPlayer, AStationThatCannotBeReachedNeverPlaysTheOneBefore) {
    const auto owned = DemoStation("Earlier - Song");
    ASSERT_TRUE(owned);
    TDemoStation& before = *owned;
    auto p = MakeMpv();
    ASSERT_TRUE(p->IsMpv());
    p->OnError = [this](const QString& e) { errors << e; };
    ASSERT_TRUE(p->Start(StationAt("127.0.0.1", QString::number(before.Config().Port))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return before.Listeners() == 1; }, 15000));
    p->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before.Listeners() == 0; }, 5000));

    ASSERT_TRUE(p->Start(StationAt("127.0.0.1", "9"))); // nothing listens there
    // Both stations stay in the playlist file, yet mpv must be given only the new one.
    EXPECT_EQ(p->RecentStations.size(), 2);
    // The failure reaches OnError asynchronously, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 15000));
    EXPECT_TRUE(errors.last().contains("could not play this station"))
        << errors.last().toStdString();
    EXPECT_EQ(before.Listeners(), 0) << "mpv went on to the station before";
}

TEST_F(ExternalPlayer, AStopRightAfterTheStartEndsThePlayerWithoutAWarning) {
    // --idle=yes keeps mpv running after the failed connection, so only the stop can end it.
    settings.WriteSetting("playerargs", "--no-config --ao=null --vo=null --idle=yes");
    auto p = Make();
    ASSERT_TRUE(p->IsMpv());
    // Nothing listens here: mpv keeps trying while its IPC socket is not connected yet.
    TStationInfo s = StationAt("127.0.0.1", "9");
    ASSERT_TRUE(p->Start(s)) << errors.join('\n').toStdString();
    p->Stop();
    EXPECT_FALSE(p->Running());
    // pgrep -f matches full command lines and exits with 0 when any process carries this
    // instance's IPC socket, built from the instance socket path and this test's process id.
    const auto mpvAlive = [] {
        QProcess pgrep;
        pgrep.start("pgrep", {"-f", "input-ipc-server=" + Paths::InstanceSocket() + ".player-" +
                                        QString::number(QCoreApplication::applicationPid())});
        pgrep.waitForFinished(5000);
        return pgrep.exitCode() == 0;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mpvAlive(); }, 4000));
    // A short pause lets any late warning from the ended process arrive before errors is checked.
    QTest::qWait(100);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ExternalPlayer, APlayerThatEndsByItselfIsReported) {
    // Stand-ins for mpv that end at once: one failing (as mpv does without a sound device), one
    // ending normally.
    const struct {
        const char* script;
        QString error;
        bool ended;
    } cases[] = {
        {"#!/bin/sh\nexit 3\n",
         "The player mpv could not play this station (exit code 3). Check that a sound device is "
         "available and that the station is on the air.",
         false},
        {"#!/bin/sh\nexit 0\n", "", true},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        // The script is named mpv so the player treats it as mpv, which the mpv wording of the
        // expected error bears out.
        QFile script(folder.filePath("mpv"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(c.script);
        script.close();
        // Without the owner's execute bit the script could not be started at all.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        settings.Values.program_dir = folder.path();
        auto p = Make();
        QString error;
        bool ended = false;
        p->OnError = [&](const QString& e) { error = e; };
        p->OnEnded = [&] { ended = true; };
        // Start succeeds because the process launches; its end is reported later, through OnError
        // for a non-zero exit code and through OnEnded for zero.
        ASSERT_TRUE(p->Start(StationAt("127.0.0.1", "9"))) << errors.join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty() || ended; }, 5000)) << c.script;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ended, c.ended);
        EXPECT_FALSE(p->Running());
    }
}

} // namespace
