// The desktop's media controls of the running program: the main window's player bar plays a
// demo station of our own (the built-in player), and a desktop client on a private session
// bus sees its titles change and pauses it.

#include "alerts/songalerts.h"
#include "alerts/ui/informuser_main.h"
#include "demostation.h"
#include "platform/mpris.h"
#include "platform/notificationserver.h"
#include "platform/sessionbus.h"
#include "player/audiooutput.h"
#include "player/ui/player_main.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"

#include "peers/standinplayer.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A demo station loops a file with framed titles changing every second. The main form publishes
// media controls on a private session bus, and the test drives them through property Gets and
// method calls as a desktop client would.
TEST(MediaControls, TitleChangesReachTheDesktopAndPlayPausePauses) {
    TPrivateSessionBus bus;
    // An empty address means no private bus is running; every later step talks over it.
    ASSERT_FALSE(bus.Address.isEmpty());
    QFile loop(QStringLiteral(SONAVIRE_DATA_DIR) + "/demo-loop.mp3");
    ASSERT_TRUE(loop.open(QIODevice::ReadOnly));
    TDemoStationConfig config;
    config.Framed = true;
    config.Name = "Framed Demo";
    config.Titles = {"Carrier Wave - First", "Carrier Wave - Second"};
    // One-second titles let a change show up well within the ten-second waits below.
    config.TitleSeconds = 1;
    TDemoStation station(config, loop.readAll());
    QString error;
    ASSERT_TRUE(station.Start(&error)) << error.toStdString();

    QTemporaryDir dir;
    TAppContext app(dir.filePath("registry.ini"), dir.path());
    Tqzmp3_form form(app, {[](auto&&...) { return false; }, QtRuntimeProbe(), false});
    form.DesktopBus = bus.Connect("program");
    form.FormCreate();
    Tplayer_form player(&app.Settings());
    // A null output keeps playback state working without any sound device.
    player.SetAudioOutputFactory([] { return std::make_unique<TNullAudioOutput>(); });
    // Only the player is attached; the other two slots stay null.
    form.Attach(nullptr, nullptr, &player);
    ASSERT_TRUE(form.MediaControls()->Registered());

    // Asks the bus for one property of the player interface and returns the reply text; checks
    // only search that text rather than parse it.
    const auto get = [&](const char* property) {
        return bus.Send({"--dest=" + MprisService, MprisPath, "org.freedesktop.DBus.Properties.Get",
                         "string:org.mpris.MediaPlayer2.Player", QString("string:") + property});
    };
    // Before any station plays, the status reads Stopped.
    EXPECT_TRUE(get("PlaybackStatus").contains("\"Stopped\""));

    TStationInfo s;
    s.Address = "127.0.0.1";
    // The stream port and the query port both point at the demo station.
    s.Port = s.QueryPort = QString::number(station.Config().Port);
    s.Name = "Framed Demo";
    s.HomeURL = "http://127.0.0.1/framed";
    s.StreamType = 1;
    player.LaunchServer(s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return get("Metadata").contains("Carrier Wave - "); }, 10000));
    EXPECT_TRUE(get("PlaybackStatus").contains("\"Playing\""));
    // The first title seen depends on where the loop was when the player joined, so the test takes
    // that one and waits for the other; seeing "First" means it waits for "Second".
    const QString first = get("Metadata").contains("First") ? "First" : "Second";
    const QString second = first == "First" ? "Second" : "First";
    EXPECT_TRUE(QTest::qWaitFor([&] { return get("Metadata").contains(second); }, 10000));
    // The metadata also carries the station's HomeURL.
    EXPECT_TRUE(get("Metadata").contains("http://127.0.0.1/framed"));

    // The test only requires some reply text from the call; an empty string counts as failure.
    EXPECT_NE(
        bus.Send({"--dest=" + MprisService, MprisPath, "org.mpris.MediaPlayer2.Player.PlayPause"}),
        QString());
    // The built-in player cannot hold a live stream: it stops, and says Paused.
    EXPECT_FALSE(player.Active());
    EXPECT_TRUE(get("PlaybackStatus").contains("\"Paused\""));
    EXPECT_NE(
        bus.Send({"--dest=" + MprisService, MprisPath, "org.mpris.MediaPlayer2.Player.PlayPause"}),
        QString());
    // A second PlayPause starts the station again, and the status reads Playing.
    EXPECT_TRUE(player.Active());
    EXPECT_TRUE(get("PlaybackStatus").contains("\"Playing\""));
    EXPECT_NE(bus.Send({"--dest=" + MprisService, MprisPath, "org.mpris.MediaPlayer2.Player.Stop"}),
              QString());
    // Stop leaves the player inactive.
    EXPECT_FALSE(player.Active());
    // Play after Stop plays the last station again.
    EXPECT_NE(bus.Send({"--dest=" + MprisService, MprisPath, "org.mpris.MediaPlayer2.Player.Play"}),
              QString());
    EXPECT_TRUE(player.Active());
    // Stops playback before the locals, the station among them, are destroyed.
    player.StopPlayer();
}

TEST(DesktopNotifications, AnAlertShowsOneAndListenPlaysTheStation) {
    TPrivateSessionBus bus;
    TNotificationServer desktop(bus.Connect("desktop"));
    ASSERT_TRUE(desktop.Registered);
    QTemporaryDir dir;
    TAppContext app(dir.filePath("registry.ini"), dir.path());
    Tqzmp3_form form(app, {[](auto&&...) { return false; }, QtRuntimeProbe(), false});
    form.DesktopBus = bus.Connect("program");
    form.FormCreate();
    app.Settings().Values.program_dir = WriteStandInPlayer(dir.path());
    Tplayer_form player(&app.Settings());
    form.Attach(nullptr, nullptr, &player);

    TSongAlerts& alerts = *app.Alerts();
    // The one alert entry "abba" is expected to match the "(ABBA)" in the song text, and the
    // summary quotes the entry, not the song.
    alerts.List.SetEntries({"abba"});
    // Backslash-separated key and value pairs: genre, server, song, title and bitrate.
    const QString line = "\\genre\\Alt\\server\\127.0.0.1:8999\\song\\Dancing Queen "
                         "(ABBA)\\title\\Demo One\\bitrate\\32\\";
    alerts.NewSong(line); // the option is off: the popup only
    EXPECT_EQ(form.AlertPopups().size(), 1);
    // The pause gives any notification time to arrive before asserting that none did.
    QTest::qWait(200);
    EXPECT_TRUE(desktop.Shown.isEmpty());

    alerts.Options.DesktopNotify = true;
    // Only the song text changes, so the second alert differs from the first.
    alerts.NewSong(QString(line).replace("Dancing Queen", "Waterloo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.Shown.size() == 1; }, 5000));
    EXPECT_EQ(desktop.Shown[0].Summary, "Song alert: abba");
    // The body is the song field, then "on", then the title field.
    EXPECT_EQ(desktop.Shown[0].Body, "Waterloo (ABBA) on Demo One");
    desktop.InvokeAction(desktop.Shown[0].Id, "listen");
    // Listening tunes to the station whose name is the title field, "Demo One".
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.StationLine() == "Demo One"; }, 5000))
        << player.StationLine().toStdString();
    player.StopPlayer();
    // Popups are closed so none outlive the test.
    for (TInformUser* popup : form.AlertPopups())
        popup->close();
}

} // namespace
