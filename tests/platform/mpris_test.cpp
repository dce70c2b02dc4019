// The media controls on a private session bus, driven by dbus-send as a desktop would.

#include "platform/mpris.h"
#include "sessionbus.h"

#include <QDBusMessage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A player that does what it is told and remembers it.
class TFakePlayer : public IMediaControls {
public:
    // The service reads Now through State. Done records every command in order, so the checks can
    // test both the call and where it falls in the sequence.
    TMediaState Now;
    QStringList Done;
    TMediaState State() const override { return Now; }
    void Play() override {
        Done << "play";
        Now.Status = TMediaState::TStatus::Playing;
    }
    void Pause() override {
        Done << "pause";
        Now.Status = TMediaState::TStatus::Paused;
    }
    void Stop() override {
        Done << "stop";
        Now.Status = TMediaState::TStatus::Stopped;
    }
    // The value is formatted with QString::arg, so a volume of 0.25 is recorded as "volume 0.25".
    void SetVolume(double v) override {
        Done << QString("volume %1").arg(v);
        Now.Volume = v;
    }
    void Raise() override { Done << "raise"; }
    void Quit() override { Done << "quit"; }
};

// Collects the PropertiesChanged signals of the player interface.
class TChangeListener : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> Changes;
public slots:
    // Only maps for the Player interface are kept. Changes to the root org.mpris.MediaPlayer2
    // interface are ignored.
    void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == "org.mpris.MediaPlayer2.Player")
            Changes << changed;
    }
};

// The arguments for a dbus-send Properties.Get on the Player interface. dbus-send needs every
// argument typed, hence the "string:" prefixes.
const QStringList Get(const char* property) {
    return {"--dest=" + MprisService, MprisPath, "org.freedesktop.DBus.Properties.Get",
            "string:org.mpris.MediaPlayer2.Player", QString("string:") + property};
}
// The arguments for calling a Player method by name with no arguments.
const QStringList Call(const QString& method) {
    return {"--dest=" + MprisService, MprisPath, "org.mpris.MediaPlayer2.Player." + method};
}

// The fake starts out playing at volume 0.5, with a station, a title and a url. Every check reads
// or drives it through dbus-send from a separate process, as a desktop would.
TEST(Mpris, DesktopSeesAndControlsWhatPlays) {
    TPrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    TFakePlayer player;
    player.Now = {TMediaState::TStatus::Playing, "Ambient Central", "Artist - First",
                  "http://example.invalid/", 0.5};
    TMprisService service(player, bus.Connect("program"));
    ASSERT_TRUE(service.Registered());

    EXPECT_TRUE(bus.Send(Get("PlaybackStatus")).contains("\"Playing\""));
    const QString meta = bus.Send(Get("Metadata"));
    EXPECT_TRUE(meta.contains("xesam:title")) << meta.toStdString();
    EXPECT_TRUE(meta.contains("Artist - First"));
    EXPECT_TRUE(meta.contains("xesam:url"));
    // The service reports that it cannot skip ahead, which dbus-send prints as "boolean false".
    EXPECT_TRUE(bus.Send(Get("CanGoNext")).contains("boolean false"));
    EXPECT_TRUE(
        bus.Send({"--dest=" + MprisService, MprisPath, "org.freedesktop.DBus.Properties.Get",
                  "string:org.mpris.MediaPlayer2", "string:Identity"})
            .contains("Sonavire"));

    // The listener subscribes on a connection of its own, just as a desktop program would.
    TChangeListener listener;
    QDBusConnection watcher = bus.Connect("watcher");
    ASSERT_TRUE(watcher.connect(MprisService, MprisPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", &listener,
                                SLOT(Changed(QString, QVariantMap, QStringList))));

    // PlayPause pauses what plays, and the desktop is told.
    EXPECT_NE(bus.Send(Call("PlayPause")), QString());
    // PlayPause on a playing state calls only Pause. The second PlayPause, made from Paused, calls
    // Play.
    EXPECT_EQ(player.Done, QStringList{"pause"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listener.Changes.isEmpty(); }, 5000));
    EXPECT_EQ(listener.Changes.last().value("PlaybackStatus").toString(), "Paused");
    EXPECT_NE(bus.Send(Call("PlayPause")), QString());
    EXPECT_EQ(player.Done.last(), "play");

    // A new title reaches the desktop without a command.
    listener.Changes.clear();
    // Only the fake's state changes here, and no D-Bus call is made. The service must notice the
    // new title by itself and emit PropertiesChanged.
    player.Now.Title = "Artist - Second";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listener.Changes.isEmpty(); }, 5000));
    EXPECT_TRUE(bus.Send(Get("Metadata")).contains("Artist - Second"));

    // Properties.Set with a typed variant is how the volume is set from outside. It must reach
    // SetVolume as 0.25.
    EXPECT_NE(
        bus.Send({"--dest=" + MprisService, MprisPath, "org.freedesktop.DBus.Properties.Set",
                  "string:org.mpris.MediaPlayer2.Player", "string:Volume", "variant:double:0.25"}),
        QString());
    EXPECT_EQ(player.Done.last(), "volume 0.25");
    EXPECT_NE(bus.Send(Call("Stop")), QString());
    EXPECT_TRUE(bus.Send(Get("PlaybackStatus")).contains("\"Stopped\""));
    EXPECT_NE(bus.Send({"--dest=" + MprisService, MprisPath, "org.mpris.MediaPlayer2.Raise"}),
              QString());
    EXPECT_NE(bus.Send({"--dest=" + MprisService, MprisPath, "org.mpris.MediaPlayer2.Quit"}),
              QString());
    // mid(size - 2) takes the last two commands, so the earlier ones need not be counted.
    EXPECT_EQ(player.Done.mid(player.Done.size() - 2), (QStringList{"raise", "quit"}));
}

// Two services on one bus compete for the same well-known name, and only the first gets it. A
// connection to a socket that does not exist must leave the service unregistered. "none" is
// disconnected at the end to drop that named connection.
TEST(Mpris, SecondCopyAndNoBus) {
    TPrivateSessionBus bus;
    TFakePlayer a, b;
    TMprisService first(a, bus.Connect("first"));
    TMprisService second(b, bus.Connect("second"));
    EXPECT_TRUE(first.Registered());
    EXPECT_FALSE(second.Registered()); // the name is taken: no media controls, no crash
    TMprisService none(a, QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"));
    EXPECT_FALSE(none.Registered());
    QDBusConnection::disconnectFromBus("none");
}

// A default state gives empty metadata. With only a station name set, the station fills both title
// and artist, and no url key appears while the url is empty.
TEST(Mpris, MetadataOfAState) {
    EXPECT_TRUE(MprisMetadata({}).isEmpty()); // nothing plays
    const QVariantMap m = MprisMetadata({TMediaState::TStatus::Playing, "Station", "", "", 1});
    EXPECT_EQ(m.value("xesam:title").toString(), "Station"); // no song title: the station
    EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{"Station"});
    EXPECT_FALSE(m.contains("xesam:url"));
}

} // namespace

#include "mpris_test.moc"
