// Song alerts end to end: the service announces its demo stations' titles on the real IRC
// server, the program's chat module hears them in the song channel, the What's Playing list
// fills, a notify-list entry raises the popup, and Listen plays the station.

#include "alerts/songalerts.h"
#include "alerts/ui/informuser_main.h"
#include "browser/stationbrowser.h"
#include "chat/chatmod_main.h"
#include "chat/ircpeerclient.h"
#include "demofleet.h"
#include "peers/serviceprocess.h"
#include "platform/registry.h"
#include "player/ui/player_main.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"

#include "peers/standinplayer.h"
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(AlertsEndToEnd, AnnouncedTitlesFillTheListRaiseTheAlertAndPlay) {
    QTemporaryDir dir;
    const QString announcerNick = UniqueIrcName("svann");
    TServiceProcess service(dir.filePath("s.db"), 2,
                            {"--irc", QString("127.0.0.1:%1").arg(NgircdPort), "--irc-nick",
                             announcerNick, "--title-seconds", "2"});
    ASSERT_TRUE(service.Ready);
    {
        TRegistry reg(dir.filePath("registry.ini"));
        reg.WriteString(RegKeys::Product, "directoryurl", service.DirectoryURL());
        reg.WriteString(RegKeys::Product, "songannouncer", announcerNick);
    }
    // The announcer has voice in the song channel: it gave itself voice when it made the
    // channel; when another test's client was there first, the server's operator gives it.
    TIRCClient oper;
    ASSERT_TRUE(LogOnToPeer(oper, UniqueIrcName("oper")));
    oper.Join("#svstu");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TChannel* c = oper.Channels().Find(u"#svstu");
            return c && c->IndexOfMember(QStringView(announcerNick)) >= 0;
        },
        10000));
    ASSERT_TRUE(VoiceOnPeer(oper, "#svstu", announcerNick));
    TAppContext app(dir.filePath("registry.ini"), dir.path());
    Tqzmp3_form form(
        app, {[](const QString&, const QString&, TPromptKind, TPromptButtons) { return true; },
              QtRuntimeProbe(), false});
    form.FormCreate();
    form.Settings()->Values.program_dir = WriteStandInPlayer(dir.path());
    Tplayer_form player(form.Settings());
    form.Attach(nullptr, nullptr, &player);
    form.show();

    // The song the second demo station plays after its first change.
    const QString wanted = TDemoFleet::TitlesFor(1)[1].section(" - ", 1);
    TSongAlerts& alerts = *app.Alerts();
    alerts.List.SetEntries({wanted.toLower()});
    alerts.Capacity = [] { return 999; };

    app.Settings().Values.nick = UniqueIrcName("fan");
    TChatModule chat(&app.Settings());
    chat.IRCClient1.Server = "127.0.0.1";
    chat.IRCClient1.Port = QString::number(NgircdPort);
    chat.AddSongListener(&alerts);
    chat.ConnectChat();

    // Every demo station shows up in What's Playing. (Other tests' services may announce in
    // the same channel at the same time: only this service's stations are looked at.)
    const QString first = QString("127.0.0.1:%1").arg(service.DemoBase);
    const QString second = QString("127.0.0.1:%1").arg(service.DemoBase + 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return alerts.Model.RowOfServer(first) >= 0 && alerts.Model.RowOfServer(second) >= 0;
        },
        20000))
        << alerts.Model.rowCount();
    const auto ours = [&]() -> TInformUser* {
        for (TInformUser* p : form.AlertPopups())
            if (p->Server->text().contains(second))
                return p;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return ours() != nullptr; }, 10000));
    TInformUser* popup = ours();
    EXPECT_TRUE(popup->Result->text().contains(wanted));

    popup->Listen->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.StationLine() == "Sonavire Demo 2"; }, 5000))
        << player.StationLine().toStdString();
    player.stop_butt->click();
    if (qEnvironmentVariableIsSet("SONAVIRE_SHOT")) {
        form.tabs->setCurrentIndex(form.tabs->count() - 1);
        QTest::qWait(300);
        form.grab().save(qEnvironmentVariable("SONAVIRE_SHOT"));
    }
    chat.RemoveSongListener(&alerts);
    chat.DisconnectChat(true);
    for (TInformUser* p : form.AlertPopups())
        p->close();
}

} // namespace
