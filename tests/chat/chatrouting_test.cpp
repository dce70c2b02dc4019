// The chat module's windows on a real IRC server: channels open and close windows, lines go to
// the window of their channel, the lock keeps a channel when auto-joining.

#include "chat/chatmod_main.h"
#include "chat/ui/chat_main.h"
#include "ircpeerclient.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Returns the last paragraph of the chat browser, which is the newest line shown.
QString LastLine(const Tchat_form& w) {
    return w.mainchat->document()->lastBlock().text();
}

TEST(ChatRouting, ChannelsOpenAndCloseWindowsAndLinesFindTheirWindow) {
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("r.ini"));
    TSettingsStore settings(reg);
    settings.Values.nick = UniqueIrcName("me");
    const QString home = "#" + UniqueIrcName("home");
    settings.Values.homechanneledit = home;
    TChatModule module(&settings);
    module.IRCClient1.Port = QString::number(NgircdPort);
    Tchat_form first;
    first.Client = &module.IRCClient1;
    first.Module = &module;
    // With the lock off, auto-joining replaces this window's channel instead of opening a new
    // window.
    first.chanlock_butt->setChecked(false);
    // This caption is what the window falls back to once the connection is gone.
    first.SetCaption("Chat (No Channel)");
    module.RegisterChatWindow(&first);
    std::vector<std::unique_ptr<Tchat_form>> more;
    // New windows are owned by the vector and stay alive until the test ends. DestroyView only
    // counts the calls.
    module.CreateView = [&]() -> IChatView* {
        more.push_back(std::make_unique<Tchat_form>());
        return more.back().get();
    };
    int destroyed = 0;
    module.DestroyView = [&](IChatView*) { ++destroyed; };

    module.ConnectChat();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return first.Channel && first.Channel->Name() == home; }, 10000));
    EXPECT_EQ(first.windowTitle(), home);
    EXPECT_EQ(LastLine(first), "*** You are now chatting in " + home);
    EXPECT_TRUE(first.connect_butt->isChecked());

    TIRCClient other;
    const QString otherNick = UniqueIrcName("other");
    ASSERT_TRUE(LogOnToPeer(other, otherNick));
    other.Join(home);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return LastLine(first) == "*** " + otherNick + " has joined " + home; }, 5000));
    // Two members are listed: this module's client and the other client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.name_box->count() == 2; }, 5000));
    other.Say(home, "hi there");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return LastLine(first) == "<" + otherNick + "> hi there"; }, 5000));

    // Unlocked, the start-up window's channel is replaced.
    const QString second = "#" + UniqueIrcName("second");
    // Unlocked, the start-up window is reused: the home channel is left, and no new window is
    // created.
    module.JoinChannel(second);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return first.Channel && first.Channel->Name() == second; }, 5000));
    EXPECT_TRUE(more.empty());
    EXPECT_EQ(module.IRCClient1.Channels().Find(home), nullptr);

    // Locked, it stays and a window of its own opens.
    first.chanlock_butt->setChecked(true);
    const QString third = "#" + UniqueIrcName("third");
    module.JoinChannel(third);
    // Locked, the start-up window keeps its channel, so the third channel gets a window created
    // through CreateView.
    ASSERT_TRUE(QTest::qWaitFor([&] { return more.size() == 1 && more[0]->Channel; }, 5000));
    EXPECT_EQ(more[0]->windowTitle(), third);
    EXPECT_EQ(first.Channel->Name(), second);

    // Kicked from it: the window goes, the current window says why.
    other.Join(third);
    QTest::qWait(200);
    // The raw KICK names this client's own nick, so the module sees itself kicked from the third
    // channel.
    module.IRCClient1.SendLine("KICK " + third + " " + module.IRCClient1.Nick() + " :bye");
    ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed == 1; }, 5000));
    // Only the start-up window remains registered after the kicked channel's window goes.
    EXPECT_EQ(module.Windows().size(), 1u);
    EXPECT_TRUE(LastLine(first).startsWith("*** You were kicked from " + third))
        << LastLine(first).toStdString();

    // The connection goes: the start-up window is left without a channel, and says so.
    module.IRCClient1.Disconnect(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !module.IRCClient1.Connected(); }, 5000));
    EXPECT_EQ(first.Channel, nullptr);
    EXPECT_EQ(first.windowTitle(), "Chat (No Channel)");
    EXPECT_FALSE(first.connect_butt->isChecked());
    // The last line shown is exactly the text of the not-connected line.
    EXPECT_EQ(LastLine(first), ChatLines::NotConnected().Text);
    other.Quit("done");
}

// Two programs' chat modules, each with its own settings and window, meet in a genre channel.
TEST(ChatRouting, TwoModulesMeetInAGenreChannel) {
    // Members are destroyed in reverse order, so the window goes before the module and settings it
    // points into, and the directory outlives the registry file inside it.
    struct TSide {
        QTemporaryDir dir;
        std::unique_ptr<TRegistry> reg;
        std::unique_ptr<TSettingsStore> settings;
        std::unique_ptr<TChatModule> module;
        Tchat_form window;
        explicit TSide(const QString& nick) {
            reg = std::make_unique<TRegistry>(dir.filePath("r.ini"));
            settings = std::make_unique<TSettingsStore>(*reg);
            settings->Values.nick = nick;
            module = std::make_unique<TChatModule>(settings.get());
            module->IRCClient1.Port = QString::number(NgircdPort);
            window.Client = &module->IRCClient1;
            window.Module = module.get();
            window.chanlock_butt->setChecked(false);
            module->RegisterChatWindow(&window);
        }
    };
    TSide ann(UniqueIrcName("ann")), bob(UniqueIrcName("bob"));
    const QString genre = "#" + UniqueIrcName("Jazz");
    for (TSide* side : {&ann, &bob}) {
        // Each side is connected and then moved into the genre channel in turn, before the next
        // side starts.
        side->module->ConnectChat();
        // Ready: the default channel first, then the genre chosen replaces it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return side->window.Channel != nullptr; }, 10000));
        side->module->JoinChannel(genre);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return side->window.Channel && side->window.Channel->Name() == genre; }, 5000));
    }
    // Ann's window lists both members once Bob is in the channel too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ann.window.name_box->count() == 2; }, 5000));
    // Bob's own line is expected in his window right after Enter returns, while Ann only sees it
    // once the server passes it on.
    bob.window.Enter("good evening");
    EXPECT_EQ(LastLine(bob.window), "<" + bob.module->IRCClient1.Nick() + "> good evening");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return LastLine(ann.window) == "<" + bob.module->IRCClient1.Nick() + "> good evening";
        },
        5000));
    // A "/me" line is sent as an action, which the other side shows as "* nick waves".
    ann.window.Enter("/me waves");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return LastLine(bob.window) == "* " + ann.module->IRCClient1.Nick() + " waves"; },
        5000));
}

} // namespace
