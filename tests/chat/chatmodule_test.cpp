// The chat session module on a real IRC server (ngircd on loopback): set-up from the
// settings, the song-title and home channels, song listeners, auto-away, deferred disconnect.

#include "chat/chatmod_main.h"
#include "ircpeerclient.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary directory holding the registry file. The members are built in
// declaration order, so the directory exists before the registry and the registry before the
// settings. Make writes the nick into the settings before building the module, which takes its
// engine set-up from them, and then points the client at the test server's plain port.
class ChatModule : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TRegistry> reg = std::make_unique<TRegistry>(dir.filePath("r.ini"));
    std::unique_ptr<TSettingsStore> settings = std::make_unique<TSettingsStore>(*reg);
    std::unique_ptr<TChatModule> Make(const QString& nick) {
        settings->Values.nick = nick;
        auto module = std::make_unique<TChatModule>(settings.get());
        module->IRCClient1.Port = QString::number(NgircdPort);
        return module;
    }
};

// A chat window that keeps the lines it is shown.
struct TRecordingView : IChatView {
    // Lines records the text of every line shown, in order. Every other override does nothing, so
    // ShowLine is the only thing observed.
    QStringList Lines;
    TChannel* ViewChannel() const override { return nullptr; }
    void SetViewChannel(TChannel*) override {}
    bool Locked() const override { return false; }
    QString Caption() const override { return "Chat"; }
    void SetCaption(const QString&) override {}
    void ShowLine(const TChatLine& line) override { Lines << line.Text; }
    void ShowTopicOf(const QString&, bool) override {}
    void RebuildMembers() override {}
    void SetConnectPressed(bool) override {}
    void ShowView() override {}
};

// Each listener writes "name: text" into a log shared with the other listener, so the log also
// records the order in which listeners were called.
struct TRecordingListener : ISongListener {
    QString Name;
    QStringList* Log;
    TRecordingListener(QString name, QStringList* log) : Name(std::move(name)), Log(log) {}
    void NewSong(const QString& text) override { *Log << Name + ": " + text; }
};

TEST_F(ChatModule, TheEngineIsSetUpFromTheSettings) {
    auto named = Make("big dave");
    // A blank in the nick becomes an underscore for IRC. The alternative nick adds a trailing
    // underscore, and the username keeps the nick as typed.
    EXPECT_EQ(named->IRCClient1.Nick(), "big_dave");
    EXPECT_EQ(named->IRCClient1.AltNick, "big_dave_");
    EXPECT_EQ(named->IRCClient1.Username, "big dave");
    EXPECT_EQ(named->IRCClient1.Server, "127.0.0.1");

    // An empty nick makes the module invent one matching "Anon" followed by one to four digits,
    // and write it back into the settings.
    auto anonymous = Make("");
    const QString nick = settings->Values.nick;
    EXPECT_TRUE(QRegularExpression("^Anon\\d{1,4}$").match(nick).hasMatch()) << nick.toStdString();
    EXPECT_EQ(anonymous->IRCClient1.Nick(), nick);
    // The new nick is kept for the next start.
    TRegistry again(dir.filePath("r.ini"));
    TSettingsStore reread(again);
    reread.LoadDialogValues();
    EXPECT_EQ(reread.Values.nick, nick);
}

TEST_F(ChatModule, JoinsTheSongChannelAndHomeAndTellsListenersInOrder) {
    const QString home = "#" + UniqueIrcName("home");
    settings->Values.homechanneledit = home;
    auto module = Make(UniqueIrcName("mod"));
    QStringList songs;
    TRecordingListener first("first", &songs), second("second", &songs);
    module->AddSongListener(&first);
    module->AddSongListener(&second);
    // Adding the same listener a second time has no effect, so each song later reaches two
    // listeners, not three.
    module->AddSongListener(&first); // once only
    module->ConnectChat();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return module->IRCClient1.Channels().Find(TChatModule::SongChannel) &&
                   module->IRCClient1.Channels().Find(home);
        },
        10000));

    // The announcer the settings name posts into the song channel, with voice there; anyone
    // else's lines there, and the announcer's own before it has voice, are no songs.
    const QString annNick = UniqueIrcName("ann");
    settings->WriteSetting("songannouncer", annNick);
    TIRCClient announcer, chatter;
    ASSERT_TRUE(LogOnToPeer(announcer, annNick));
    ASSERT_TRUE(LogOnToPeer(chatter, UniqueIrcName("fake")));
    for (TIRCClient* c : {&announcer, &chatter})
        c->Join(TChatModule::SongChannel);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return announcer.Channels().Find(TChatModule::SongChannel) &&
                   chatter.Channels().Find(TChatModule::SongChannel);
        },
        5000));
    // The module was in the channel first: the announcer joined without voice.
    chatter.Say(TChatModule::SongChannel, "\\server\\6.6.6.6:8000\\song\\Fake Song");
    // Neither line counts as a song at this point: the chatter is not the announcer, and the
    // announcer has no voice yet. The wait gives any wrong delivery time to show up.
    announcer.Say(TChatModule::SongChannel, "\\server\\6.6.6.6:8000\\song\\Early");
    QTest::qWait(300);
    EXPECT_TRUE(songs.isEmpty()) << songs.join(" | ").toStdString();
    // The wait is on the module's own view of the announcer's voice flag, so the next line is only
    // sent once the module knows about it.
    ASSERT_TRUE(VoiceOnPeer(announcer, TChatModule::SongChannel, annNick));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TChannel* seen = module->IRCClient1.Channels().Find(TChatModule::SongChannel);
            const int at = seen ? seen->IndexOfMember(QStringView(annNick)) : -1;
            return at >= 0 && (seen->Members()[size_t(at)].Flags & MemberVoice);
        },
        5000));
    announcer.Say(TChatModule::SongChannel, "\\server\\1.2.3.4:8000\\song\\Artist - Title");
    // Both listeners receive the raw line unchanged, in the order they were added.
    ASSERT_TRUE(QTest::qWaitFor([&] { return songs.size() == 2; }, 5000));
    EXPECT_EQ(songs, (QStringList{"first: \\server\\1.2.3.4:8000\\song\\Artist - Title",
                                  "second: \\server\\1.2.3.4:8000\\song\\Artist - Title"}));
    // Lines elsewhere are no songs.
    announcer.Join(home);
    QTest::qWait(200);
    announcer.Say(home, "just talk");
    QTest::qWait(300);
    EXPECT_EQ(songs.size(), 2);
    module->RemoveSongListener(&first);
    // From a voiced announcer, even a line that is not in the server/song form is passed on, as
    // "next" shows. Only the remaining listener gets it.
    announcer.Say(TChatModule::SongChannel, "next");
    ASSERT_TRUE(QTest::qWaitFor([&] { return songs.size() == 3; }, 5000));
    EXPECT_EQ(songs.last(), "second: next");
    // The chatter is still ignored after the announcer has voice.
    chatter.Say(TChatModule::SongChannel, "\\server\\6.6.6.6:8000\\song\\Fake Song");
    QTest::qWait(300);
    EXPECT_EQ(songs.size(), 3);
    announcer.Quit("done");
    chatter.Quit("done");
}

TEST_F(ChatModule, AwayAfterAWhileBackWhenActiveAndADeferredDisconnect) {
    const QString nick = UniqueIrcName("aw");
    auto module = Make(nick);
    // The shortened interval lets the away check fire within the test's waits.
    module->activetimer.setInterval(100); // ten seconds in the program
    module->ConnectChat();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return module->IRCClient1.State() == TIRCState::stReady; }, 10000));
    module->SetActive(false); // nobody has looked at a chat window
    // Going away adds the "[AWAY]" prefix to the nick, and becoming active again removes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return module->IRCClient1.Nick() == "[AWAY]" + nick; }, 5000))
        << module->IRCClient1.Nick().toStdString();
    EXPECT_FALSE(module->Active());
    module->SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return module->IRCClient1.Nick() == nick; }, 5000));
    EXPECT_TRUE(module->Active());

    // "Don't set auto-away" keeps the nick.
    settings->Values.noautoaway = true;
    module->SetActive(false);
    // The 400 ms wait covers several intervals, so the nick would have changed by now if the
    // setting were ignored.
    QTest::qWait(400);
    EXPECT_EQ(module->IRCClient1.Nick(), nick);

    // Starting the timer does not disconnect at once. The disconnect only happens when it runs
    // out.
    module->disconnecttimer.start();
    EXPECT_TRUE(module->IRCClient1.Connected()); // not at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return !module->IRCClient1.Connected(); }, 5000));
}

TEST_F(ChatModule, FileOffersThatCanBeReceivedGoToTheWindowLayer) {
    // The view is declared before the module, so it is destroyed after the module that holds a
    // pointer to it.
    TRecordingView view; // outlives the module
    auto module = Make(UniqueIrcName("rcv"));
    QStringList offers;
    module->OnFileOffer = [&](const QString& peer, const TDccOffer& o) {
        offers
            << QString("%1 %2 %3:%4 %5").arg(peer, o.FileName, o.Address).arg(o.Port).arg(o.Size);
    };
    module->RegisterChatWindow(&view);
    module->ConnectChat();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return module->IRCClient1.State() == TIRCState::stReady; }, 10000));
    TIRCClient sender;
    const QString nick = UniqueIrcName("snd");
    ASSERT_TRUE(LogOnToPeer(sender, nick));
    const QString to = module->IRCClient1.Nick();
    sender.SendCTCPQuery(to, "DCC", "SEND ../../evil.sh 2130706433 0 10"); // port 0: refused
    sender.SendCTCPQuery(to, "DCC", "SEND empty.txt 2130706433 5000 0");   // nothing to receive
    sender.SendCTCPQuery(to, "DCC", "SEND trap.bin 3758096385 5000 10");   // multicast
    sender.SendCTCPQuery(to, "DCC", "SEND ssh.bin 2130706433 22 10");      // a system port
    sender.SendCTCPQuery(to, "DCC", "SEND song.mp3 2130706433 5000 1234");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offers.isEmpty(); }, 5000));
    // The short extra wait lets any later offer arrive, so the single-entry check is meaningful.
    QTest::qWait(100);
    // The offer comes through with its file name in upper case and its address in dotted form.
    EXPECT_EQ(offers, QStringList{nick + " SONG.MP3 127.0.0.1:5000 1234"});
    // Each refusal is said in the chat window.
    EXPECT_EQ(view.Lines.filter("File offer from " + nick + " refused").size(), 3)
        << view.Lines.join("\n").toStdString();
    EXPECT_TRUE(view.Lines.filter("(224.0.0.1) is not a host's").size());
    sender.Quit("done");
}

TEST_F(ChatModule, AnUntrustedCertificateAcceptedOnceIsRememberedForTheServer) {
    // TLS and its port are written to the registry before the module is built, so the client
    // starts with UseTls already set.
    reg->WriteString(RegKeys::Product, "chattls", "1");
    reg->WriteString(RegKeys::Product, "chatport", QString::number(NgircdTlsPort));
    QStringList questions;
    bool answer = false;
    {
        auto module = Make(UniqueIrcName("tls"));
        module->IRCClient1.Port = QString::number(NgircdTlsPort);
        EXPECT_TRUE(module->IRCClient1.UseTls);
        // The callback is asked about the certificate, and its return value decides whether the
        // connection goes on.
        module->OnAcceptCertificate = [&](const QString& m) {
            questions << m;
            return answer;
        };
        module->ConnectChat(); // refused: nothing is connected, nothing remembered
        ASSERT_TRUE(QTest::qWaitFor([&] { return questions.size() == 1; }, 10000));
        QTest::qWait(300);
        EXPECT_NE(module->IRCClient1.State(), TIRCState::stReady);
        EXPECT_TRUE(
            settings->AcceptedCertificate("127.0.0.1:" + QString::number(NgircdTlsPort)).isEmpty());
        answer = true; // accepted: remembered, and connected again
        module->ConnectChat();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return module->IRCClient1.State() == TIRCState::stReady; }, 10000));
        EXPECT_EQ(questions.size(), 2);
        // The module is disconnected and then destroyed at the end of the block. The acceptance
        // stays only in the settings.
        module->DisconnectChat(true);
    }
    // A later start connects without asking.
    auto again = Make(UniqueIrcName("tls"));
    again->IRCClient1.Port = QString::number(NgircdTlsPort);
    // This callback would refuse. Reaching the ready state while the question count stays at two
    // shows that the remembered certificate is used without asking.
    again->OnAcceptCertificate = [&](const QString& m) {
        questions << m;
        return false;
    };
    again->ConnectChat();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return again->IRCClient1.State() == TIRCState::stReady; }, 10000));
    EXPECT_EQ(questions.size(), 2);
}

} // namespace
