// The channel list window filled from a real server with 200 channels.

#include "chat/chatmod_main.h"
#include "chat/ui/channellist_main.h"
#include "ircpeerclient.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ChannelListWindow, FillsFromAServerWith200ChannelsAndJoinsOnDoubleClick) {
    // The prefix is built from the process id, so this run's channel names differ from those of
    // other runs on the same server, and only names starting with it are counted below.
    const QString prefix = QString("#list%1x").arg(QCoreApplication::applicationPid() % 100000);
    // A helper makes the channels by joining them.
    TIRCClient maker;
    ASSERT_TRUE(LogOnToPeer(maker, UniqueIrcName("maker")));
    for (int i = 0; i < 200; ++i)
        maker.Join(prefix + QString::number(i));
    // The wait lasts until the helper itself is in all 200 channels, so the server holds every one
    // of them before the list is asked for. On a timeout the count reached is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return maker.Channels().Count() == 200; }, 20000))
        << maker.Channels().Count();

    QTemporaryDir dir;
    TRegistry reg(dir.filePath("r.ini"));
    TSettingsStore settings(reg);
    settings.Values.nick = QString("lister%1").arg(QCoreApplication::applicationPid() % 100000);
    TChatModule module(&settings);
    // The client is pointed at the local test server's port instead of the port the settings would
    // give.
    module.IRCClient1.Port = QString::number(NgircdPort);
    Tchannellist_form window;
    window.Client = &module.IRCClient1;
    // The window is attached before connecting, so that list replies reach it.
    module.SetChannelListView(&window);
    QStringList messages;
    // Messages are collected instead of shown, so the exact refusal text can be compared later.
    window.ShowMessage = [&](const QString& m) { messages << m; };
    module.ConnectChat();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return module.IRCClient1.State() == TIRCState::stReady; }, 10000));
    window.show();
    window.refresh_butt->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.busy->maximum() == 1 && window.Model().Channels() >= 200; }, 20000))
        << window.Model().Channels() << " rows";
    int ours = 0;
    for (int r = 0; r < window.Model().Channels(); ++r)
        ours += window.Model().Row(r).Name.startsWith(prefix) ? 1 : 0;
    EXPECT_EQ(ours, 200);
    // The window's label must show exactly the text the model builds from its own user and channel
    // counts.
    EXPECT_EQ(window.totals->text(), window.Model().TotalsText());
    EXPECT_EQ(window.Model().TotalsText(), QString("%1 users on %2 channels")
                                               .arg(window.Model().Users())
                                               .arg(window.Model().Channels()));

    if (qEnvironmentVariableIsSet("SONAVIRE_SHOT"))
        window.grab().save(qEnvironmentVariable("SONAVIRE_SHOT"));
    // With no row selected, the join button only shows a message and leaves the window open.
    window.join_butt->click(); // nothing selected
    EXPECT_EQ(messages, QStringList{"You must select a channel to join first"});
    int row = 0;
    // The loop stops at the first of this run's channels. The earlier count of 200 guarantees it
    // stops inside the rows.
    while (!window.Model().Row(row).Name.startsWith(prefix))
        ++row;
    const QString chosen = window.Model().Row(row).Name;
    window.channelview->selectRow(row);
    window.JoinSelected();
    // The window hides as soon as a join is asked for. The join itself arrives later from the
    // server, hence the wait on the client's channel list.
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.IRCClient1.Channels().Find(chosen); }, 5000));
    maker.Quit("done");
}

} // namespace
