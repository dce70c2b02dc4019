// The IRC engine against a scripted server on loopback: logon, dispatch of raw lines, the
// automatic answers, nick in use, modes, and bad input.

#include "chat/chatlines.h"
#include "chat/ircclient.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A server that takes one client, records its lines and sends what the test says.
class TScriptedServer {
public:
    TScriptedServer() {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            Client = FServer.nextPendingConnection();
            QObject::connect(Client, &QTcpSocket::readyRead, [this] {
                Buffer += Client->readAll();
                qsizetype nl;
                while ((nl = Buffer.indexOf("\r\n")) >= 0) {
                    Lines << QString::fromUtf8(Buffer.left(nl));
                    Buffer.remove(0, nl + 2);
                }
            });
        });
    }
    QString Port() const { return QString::number(FServer.serverPort()); }
    void Send(const QByteArray& bytes) {
        Client->write(bytes);
        Client->flush();
    }
    bool WaitFor(const QString& line, int ms = 5000) {
        return QTest::qWaitFor([&] { return Lines.contains(line); }, ms);
    }
    QTcpSocket* Client = nullptr;
    QStringList Lines;
    QByteArray Buffer;

private:
    QTcpServer FServer;
};

class IrcClient : public ::testing::Test {
protected:
    TScriptedServer server;
    TIRCClient irc;
    QStringList events;
    void SetUp() override {
        irc.Server = "127.0.0.1";
        irc.Port = server.Port();
        irc.SetNick("me");
        irc.AltNick = "me_";
        irc.LocalAddresses = [] { return QStringList{"192.0.2.7"}; };
        irc.OnError = [this](TIRCClient*, TUser*, const QString& n, const QString& e) {
            events << "error " + n + " " + e;
        };
    }
    // Logs on and joins #c with ann (op), bob (voice) and carl as members.
    void LogOnAndJoin() {
        irc.Connect();
        ASSERT_TRUE(server.WaitFor("USER username 192.0.2.7 127.0.0.1 :Real name"));
        server.Send(":srv 001 me :Welcome\r\n:me!u@h JOIN #c\r\n"
                    ":srv 353 me = #c :@ann +bob carl me\r\n:srv 366 me #c :End\r\n");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return irc.Channels().Find(u"#c") &&
                       irc.Channels().Find(u"#c")->Members().size() == 4;
            },
            5000));
    }
};

TEST_F(IrcClient, LogsOnInOrderAndGetsReady) {
    QStringList states;
    irc.Password = "pw";
    irc.IRCX = true;
    irc.OnStateChange = [&](TIRCClient* c) { states << QString::number(int(c->State())); };
    irc.OnSystem = [&](TIRCClient*, TUser* u, const QString& k, const QString& t) {
        events << k + " " + t + " from " + u->Address();
    };
    irc.Connect();
    ASSERT_TRUE(server.WaitFor("USER username 192.0.2.7 127.0.0.1 :Real name"));
    EXPECT_EQ(server.Lines, (QStringList{"MODE ISIRCX", "IRCX", "PASS pw", "NICK me",
                                         "USER username 192.0.2.7 127.0.0.1 :Real name"}));
    EXPECT_EQ(irc.State(), TIRCState::stConnected);
    server.Send(":irc.test 001 me :Welcome to the net\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return irc.State() == TIRCState::stReady; }, 5000));
    EXPECT_EQ(events, QStringList{"WELCOME me :Welcome to the net from irc.test"});
    EXPECT_EQ(states, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(irc.Users().Count(), 1u); // only the own user: the server entry went after the line
}

TEST_F(IrcClient, PingsAndCtcpQueriesAreAnsweredByItself) {
    LogOnAndJoin();
    bool pong = false;
    irc.OnPingPong = [&](TIRCClient*) { pong = true; };
    server.Send("PING :abc\r\n");
    ASSERT_TRUE(server.WaitFor("PONG :abc"));
    EXPECT_TRUE(pong);
    server.Send(":bob!b@h PRIVMSG me :\x01VERSION\x01\r\n");
    ASSERT_TRUE(server.WaitFor("NOTICE bob :\x01VERSION " + irc.Replies.Version + "\x01"));
    server.Send(":carl!c@h PRIVMSG me :\x01PING 12345\x01\r\n");
    ASSERT_TRUE(server.WaitFor("NOTICE carl :\x01PING 12345\x01"));
    // A handler may keep the automatic answer from going out.
    irc.OnCTCPQuery = [](TIRCClient*, TUser*, TChannel*, const QString&, const QString&,
                         bool& suppress) { suppress = true; };
    server.Send(":bob!b@h PRIVMSG me :\x01"
                "FINGER\x01\r\n:bob!b@h PRIVMSG me :\x01TIME\x01\r\n");
    QTest::qWait(200);
    EXPECT_EQ(server.Lines.filter("FINGER").size() + server.Lines.filter("TIME").size(), 0);
    // CTCP replies: DCC raises nothing, an unknown word does.
    QStringList replies;
    irc.OnCTCPReply = [&](TIRCClient*, TUser*, TChannel*, const QString& c, const QString& a) {
        replies << c + "=" + a;
    };
    server.Send(":bob!b@h NOTICE me :\x01"
                "DCC SEND x\x01\r\n:bob!b@h NOTICE me :\x01ODD 1\x01\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 5000));
    EXPECT_EQ(replies, QStringList{"ODD=1"});
}

// A flood of queries gets a handful of answers, not one each (a server kills a client that
// floods it).
TEST_F(IrcClient, AFloodOfCtcpQueriesGetsAFewAnswers) {
    LogOnAndJoin();
    QByteArray flood;
    for (int i = 0; i < 200; ++i)
        flood += ":u" + QByteArray::number(i % 20) + "!x@h PRIVMSG me :\x01VERSION\x01\r\n";
    server.Send(flood + "PING :after\r\n");
    ASSERT_TRUE(server.WaitFor("PONG :after"));
    QTest::qWait(100);
    EXPECT_EQ(server.Lines.filter("NOTICE").size(), TAnswerBudget::MaxInWindow);
}

TEST(AnswerBudget, AFewPerSenderAndAFewInAll) {
    TAnswerBudget budget;
    struct {
        const char* sender;
        qint64 at;
        bool answered;
    } const steps[] = {
        {"bob", 0, true},       {"BOB", 100, true},    {"bob", 200, true}, // any case
        {"bob", 300, false},    {"bob", 5999, false},                      // three in 6 s
        {"bob", 6000, true},    {"ann", 6001, true}, // the first has left bob's window
        {"carl", 6002, false},                       // five in 10 s
        {"carl", 10000, true},                       // the first has left the window
        {"dave", 10001, false}, {"dave", 10100, true},
    };
    for (const auto& s : steps)
        EXPECT_EQ(budget.Take(s.sender, s.at), s.answered) << s.sender << " at " << s.at;
}

TEST_F(IrcClient, NickInUseDuringLogonTriesTheAlternativeThenGivesUp) {
    irc.Connect();
    ASSERT_TRUE(server.WaitFor("NICK me"));
    server.Send(":srv 433 * me :Nickname already in use\r\n");
    ASSERT_TRUE(server.WaitFor("NICK me_"));
    EXPECT_EQ(irc.Nick(), "me_");
    bool disconnected = false;
    irc.OnDisconnect = [&](TIRCClient*) { disconnected = true; };
    server.Send(":srv 433 * me_ :Nickname already in use\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected; }, 5000));
    EXPECT_EQ(irc.State(), TIRCState::stDisconnected);
    EXPECT_EQ(events.filter("error 433").size(), 2);
}

TEST_F(IrcClient, ANickWrittenWhileConnectedWaitsForTheServersEcho) {
    LogOnAndJoin();
    irc.SetNick("newme");
    ASSERT_TRUE(server.WaitFor("NICK newme"));
    EXPECT_EQ(irc.Nick(), "me");
    server.Send(":srv 433 me newme :in use\r\n"); // after the welcome: only an error
    server.Send(":me!u@h NICK :newme\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return irc.Nick() == "newme"; }, 5000));
    EXPECT_EQ(irc.Channels().Find(u"#c")->IndexOfMember(u"newme"), 3);
    EXPECT_EQ(events.filter("error 433").size(), 1);
}

TEST_F(IrcClient, ChannelModesApplyInOrderWithTheirArguments) {
    LogOnAndJoin();
    TChannel* c = irc.Channels().Find(u"#c");
    QStringList seen;
    irc.OnOp = [&](TIRCClient*, TUser* by, TChannel*, TUser* t) {
        seen << "op " + t->Nick() + " by " + by->Nick();
    };
    irc.OnDevoice = [&](TIRCClient*, TUser*, TChannel*, TUser* t) {
        seen << "devoice " + t->Nick();
    };
    irc.OnBan = [&](TIRCClient*, TUser*, TChannel*, const QString& m) { seen << "ban " + m; };
    int modeReports = 0;
    // Reports go to the handler the channel was created with: count them on a new channel.
    irc.OnChannelUpdate = [&](TChannel*, TChannelUpdateType t, TUser*, int) {
        if (t == TChannelUpdateType::cuModes)
            ++modeReports;
    };
    // The names reply ends it (366): the old channel had the same four members, so waiting for
    // them would take the old channel, which the PART then destroys.
    bool named = false;
    irc.OnSystem = [&](TIRCClient*, TUser*, const QString& keyword, const QString& text) {
        named = named || (keyword == "NAMES" && text.startsWith("#c :End"));
    };
    server.Send(":me!u@h PART #c\r\n:me!u@h JOIN #c\r\n:srv 353 me = #c :@ann +bob carl me\r\n"
                ":srv 366 me #c :End\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return named; }, 5000));
    c = irc.Channels().Find(u"#c");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->Members().size(), 4u);
    server.Send(":ann!a@h MODE #c +ol-v carl 10 bob\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->Limit() == 10; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(seen, (QStringList{"op carl by ann", "devoice bob"}));
    EXPECT_EQ(c->Members()[2].Flags, MemberOp);
    EXPECT_EQ(c->Members()[1].Flags, 0);
    EXPECT_EQ(c->Modes(), 64);
    EXPECT_EQ(modeReports, 2); // the limit at once, the flags after the last letter
    server.Send(":ann!a@h MODE #c +kb secret *!*@bad\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->Key() == "secret"; }, 5000));
    EXPECT_EQ(seen.last(), "ban *!*@bad");
    server.Send(":ann!a@h MODE #c -k\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->Key().isEmpty(); }, 5000));
    EXPECT_EQ(c->Modes(), 64);
    // More arguments than modes, and the reverse: nothing breaks.
    server.Send(":ann!a@h MODE #c +o carl extra more\r\n:ann!a@h MODE #c +oovv\r\n");
    server.Send("PING :after\r\n");
    ASSERT_TRUE(server.WaitFor("PONG :after"));
}

// A handler that leaves the channel (the own PART handled inside it, as a nested event loop may
// do) ends the mode line's work on that channel: nothing of the gone channel is touched after.
TEST_F(IrcClient, AModeHandlerThatLeavesTheChannelEndsTheModeLine) {
    LogOnAndJoin();
    // The line raises: mode, ban, limit (the report of +l), limit (+k), unban, op, limit (the
    // modes). The handler of `which` leaves #c, and with `rejoin` joins it again: a new channel,
    // which the rest of the line is not for.
    QString which;
    bool rejoin = false;
    QStringList seen;
    const auto leaveOn = [&](const QString& event) {
        seen << event;
        if (event != which || seen.count(event) > 1)
            return;
        irc.HandleLine(":me!u@h PART #c");
        if (rejoin)
            irc.HandleLine(":me!u@h JOIN #c");
    };
    irc.OnChannelMode = [&](TIRCClient*, TUser*, TChannel*, const QString&) { leaveOn("mode"); };
    irc.OnBan = [&](TIRCClient*, TUser*, TChannel*, const QString&) { leaveOn("ban"); };
    irc.OnUnban = [&](TIRCClient*, TUser*, TChannel*, const QString&) { leaveOn("unban"); };
    irc.OnOp = [&](TIRCClient*, TUser*, TChannel*, TUser*) { leaveOn("op"); };
    irc.OnChannelUpdate = [&](TChannel*, TChannelUpdateType type, TUser*, int) {
        if (type == TChannelUpdateType::cuModes)
            leaveOn("limit");
    };
    for (const bool again : {false, true}) {
        for (const QString event : {"mode", "ban", "limit", "unban", "op"}) {
            which = event;
            rejoin = again;
            irc.HandleLine(":me!u@h JOIN #c");
            irc.HandleLine(":srv 353 me = #c :@ann carl bob me");
            seen.clear();
            irc.HandleLine(":ann!a@h MODE #c +blk-b+o x!*@* 5 key y!*@* carl");
            const std::string label = event.toStdString() + (again ? ", joined again" : "");
            EXPECT_EQ(seen.last(), event) << label; // nothing after the leave
            const TChannel* now = irc.Channels().Find(u"#c");
            if (!again) {
                EXPECT_EQ(now, nullptr) << label;
                continue;
            }
            ASSERT_NE(now, nullptr) << label;
            EXPECT_EQ(now->Modes(), 0) << label;
            EXPECT_EQ(now->Limit(), 0) << label;
            EXPECT_EQ(now->Key(), "") << label;
            EXPECT_TRUE(now->Members().empty()) << label;
            rejoin = false;
            irc.HandleLine(":me!u@h PART #c");
        }
    }
    irc.OnChannelMode = nullptr;
    irc.OnBan = irc.OnUnban = nullptr;
    irc.OnOp = nullptr;
    irc.OnChannelUpdate = nullptr;
    EXPECT_FALSE(irc.Users().Contains(u"carl")); // released with the channel
}

// Leaving a channel, a handler joins it again (as a nested event loop may): the channel joined
// now stays; the leave was the old one's.
TEST_F(IrcClient, AChannelJoinedAgainInsideItsOwnLeaveStaysJoined) {
    LogOnAndJoin();
    const auto rejoin = [&] { irc.HandleLine(":me!u@h JOIN #c"); };
    irc.OnParted = [&](TIRCClient*, TChannel*) { rejoin(); };
    irc.OnKicked = [&](TIRCClient*, TUser*, TChannel*) { rejoin(); };
    for (const char* leave : {":me!u@h PART #c", ":ann!a@h KICK #c me :out"}) {
        irc.HandleLine(":me!u@h JOIN #c");
        const TChannel* before = irc.Channels().Find(u"#c");
        irc.HandleLine(leave);
        const TChannel* now = irc.Channels().Find(u"#c");
        ASSERT_NE(now, nullptr) << leave;
        EXPECT_NE(now, before) << leave;
    }
    irc.OnParted = nullptr;
    irc.OnKicked = nullptr;
}

// A handler of a channel's own change report that leaves a channel (the own PART handled inside
// it, as a nested event loop may): the line goes on with that channel unlisted but still
// allocated, its members already released; a channel the line reaches after it is left alone.
TEST_F(IrcClient, AChannelLeftInsideAChangeReportStaysValidUntilTheLineEnds) {
    LogOnAndJoin();
    const struct {
        const char* line;
        TChannelUpdateType on;
        const char* leave;
        QStringList seen; // the channels of the reports and events, in order
    } cases[] = {
        {":dan!d@h JOIN #c", TChannelUpdateType::cuJoin, "#c", {"update #c", "join #c"}},
        {":ann!a@h TOPIC #c :new", TChannelUpdateType::cuTopic, "#c", {"update #c", "topic #c"}},
        // bob is in #c and #d, in that order: #d goes while #c reports
        {":bob!b@h NICK :robert", TChannelUpdateType::cuNick, "#d", {"update #c"}},
        {":bob!b@h QUIT :bye", TChannelUpdateType::cuQuit, "#d", {"update #c"}},
        {":bob!b@h QUIT :bye", TChannelUpdateType::cuQuit, "#c", {"update #c", "update #d"}},
    };
    const auto* current = &cases[0];
    QStringList seen;
    bool left = false;
    irc.OnChannelUpdate = [&](TChannel* c, TChannelUpdateType type, TUser*, int) {
        if (type == TChannelUpdateType::cuNames || type == TChannelUpdateType::cuModes)
            return;
        seen << "update " + c->Name();
        if (type == current->on && !left) {
            left = true;
            irc.HandleLine(QByteArray(":me!u@h PART ") + current->leave);
        }
    };
    irc.OnJoin = [&](TIRCClient*, TUser*, TChannel* c) { seen << "join " + c->Name(); };
    irc.OnTopic = [&](TIRCClient*, TUser*, TChannel* c) { seen << "topic " + c->Name(); };
    for (const auto& c : cases) {
        current = &c;
        for (const char* line : {":me!u@h JOIN #c", ":srv 353 me = #c :@ann bob carl me",
                                 ":me!u@h JOIN #d", ":srv 353 me = #d :bob me"})
            irc.HandleLine(line);
        seen.clear();
        left = false;
        irc.HandleLine(c.line);
        EXPECT_EQ(seen, c.seen) << c.line;
        EXPECT_EQ(irc.Channels().Find(QString::fromLatin1(c.leave)), nullptr) << c.line;
        EXPECT_EQ(irc.Channels().Count(), 1u) << c.line;
        for (TChannel* channel : irc.Channels().All())
            for (const TChannelMember& m : channel->Members())
                EXPECT_NE(irc.Users().Find(m.NameBytes()), nullptr) << c.line;
        irc.HandleLine(":me!u@h PART #c");
        irc.HandleLine(":me!u@h PART #d");
        EXPECT_FALSE(irc.Users().Contains(u"bob")) << c.line; // released with the channels
    }
}

TEST_F(IrcClient, JoinsPartsKicksAndQuitsKeepTheRegistryClean) {
    LogOnAndJoin();
    TChannel* c = irc.Channels().Find(u"#c");
    QStringList seen;
    irc.OnJoin = [&](TIRCClient*, TUser* u, TChannel*) { seen << "join " + u->Nick(); };
    irc.OnPart = [&](TIRCClient*, TUser* u, TChannel*, const QString& r) {
        seen << "part " + u->Nick() + " " + r;
    };
    irc.OnKick = [&](TIRCClient*, TUser* k, TUser* v, TChannel*) {
        seen << "kick " + v->Nick() + " by " + k->Nick() + ": " + v->Message();
    };
    irc.OnQuit = [&](TIRCClient*, TUser* u) { seen << "quit " + u->Nick() + " " + u->Message(); };
    server.Send(":dan!d@h JOIN #c\r\n:dan!d@h PART #c :bye\r\n:ann!a@h KICK #c bob :spam\r\n"
                ":carl!c@h QUIT :gone\r\n:ghost!g@h NICK :spook\r\n:x!y@z JOIN #notjoined\r\n");
    server.Send("PING :done\r\n");
    ASSERT_TRUE(server.WaitFor("PONG :done"));
    EXPECT_EQ(seen,
              (QStringList{"join dan", "part dan bye", "kick bob by ann: spam", "quit carl gone"}));
    QStringList members;
    for (const TChannelMember& m : c->Members())
        members << m.Nick();
    EXPECT_EQ(members, (QStringList{"ann", "me"}));
    // Only the own user and the members are registered: nobody who left stays behind.
    for (const char* nick : {"dan", "bob", "carl", "ghost", "spook", "x"})
        EXPECT_FALSE(irc.Users().Contains(QString::fromLatin1(nick))) << nick;
    EXPECT_TRUE(irc.Users().Contains(u"ann"));

    // Kicked ourselves: the channel goes.
    bool kicked = false;
    irc.OnKicked = [&](TIRCClient*, TUser*, TChannel*) { kicked = true; };
    server.Send(":ann!a@h KICK #c me :out\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return kicked; }, 5000));
    EXPECT_EQ(irc.Channels().Find(u"#c"), nullptr);
    EXPECT_FALSE(irc.Users().Contains(u"ann"));
}

// A nick sent once as Windows-1252 and once as UTF-8 is the same person; a quit reaches
// every channel the user is in, and only those.
TEST_F(IrcClient, OneUserAcrossEncodingsAndChannels) {
    LogOnAndJoin();
    QStringList seen;
    irc.OnChannelUpdate = [&](TChannel* c, TChannelUpdateType t, TUser* u, int info) {
        if (t == TChannelUpdateType::cuQuit || t == TChannelUpdateType::cuJoin)
            seen << QString("%1 %2 %3 %4").arg(c->Name()).arg(int(t)).arg(u->Nick()).arg(info);
    };
    server.Send(":me!u@h JOIN #b\r\n:me!u@h JOIN #d\r\n:me!u@h JOIN #e\r\n"
                ":J\xf6rg!j@h JOIN #d\r\n:J\xc3\xb6rg!j@h JOIN #b\r\n"
                ":J\xc3\xb6rg!j@h QUIT :bye\r\nPING :done\r\n");
    ASSERT_TRUE(server.WaitFor("PONG :done"));
    const QString joerg = QString::fromUtf8("J\u00f6rg");
    EXPECT_EQ(seen, (QStringList{"#d 5 " + joerg + " 0", "#b 5 " + joerg + " 0",
                                 "#b 8 " + joerg + " 0", "#d 8 " + joerg + " 0"}));
    EXPECT_FALSE(irc.Users().Contains(joerg));
}

// A handler may make another line be handled meanwhile (a nested event loop does): the line
// being handled keeps its own parts.
TEST_F(IrcClient, ALineHandledInsideAHandlerLeavesTheCurrentOneIntact) {
    LogOnAndJoin();
    irc.OnOp = [&](TIRCClient*, TUser*, TChannel*, TUser*) {
        irc.HandleLine(":bob!b@h PRIVMSG #c :one two three");
    };
    server.Send(":ann!a@h MODE #c +ov carl carl\r\nPING :done\r\n");
    ASSERT_TRUE(server.WaitFor("PONG :done"));
    TChannel* c = irc.Channels().Find(u"#c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Members()[size_t(c->IndexOfMember(u"carl"))].Flags, MemberOp | MemberVoice);
}

TEST_F(IrcClient, BadInputNeitherCrashesNorGrows) {
    LogOnAndJoin();
    QStringList unknown;
    irc.OnUnknownCommand = [&](TIRCClient*, TUser*, const QString& c, const QString& r) {
        unknown << c + "|" + r.left(20);
    };
    QByteArray bad;
    bad += "PRIVMSG #c :" + QByteArray(2000, 'y') + "\r\n";     // over 512 bytes
    bad += "CMD 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\r\n"; // over 15 slots
    bad += ":prefix.only\r\n";                                  // no command
    bad += ":srv 311\r\n:srv 322\r\n:srv 353\r\n:srv 332\r\n";  // numerics without params
    bad += QByteArray("PRIVMSG #c :a\0b\rc\r\n", 18);           // NUL and bare CR
    bad += ":srv 353 me = #other :@x +y z\r\n";                 // names of an unjoined channel
    bad += ":nobody!n@h NICK :someone\r\n";                     // NICK of an unknown user
    bad += ":a!b@c PRIVMSG #c :\x01\r\n:a!b@c PRIVMSG #c :\r\n:a!b@c NOTICE #c :\x01\r\n";
    bad += ":a!b@c KICK #c\r\n:a!b@c MODE\r\n:a!b@c JOIN\r\n:a!b@c PART\r\n";
    bad += "NOBLANK\r\n";
    server.Send(bad);
    // An endless line without LF: the buffer stays bounded, the connection stays.
    for (int i = 0; i < 40; ++i)
        server.Send(QByteArray(8192, 'z'));
    server.Send("\r\nPING :alive\r\n");
    ASSERT_TRUE(server.WaitFor("PONG :alive", 10000));
    EXPECT_TRUE(unknown.contains("CMD|1 2 3 4 5 6 7 8 9 10")) << unknown.join(", ").toStdString();
    EXPECT_TRUE(unknown.contains("|NOBLANK"));
    for (const char* nick : {"x", "y", "z", "someone", "nobody", "a"})
        EXPECT_FALSE(irc.Users().Contains(QString::fromLatin1(nick))) << nick;
    EXPECT_EQ(irc.Channels().Count(), 1u);
    EXPECT_EQ(irc.State(), TIRCState::stReady);
}

TEST_F(IrcClient, SendingWhileDisconnectedAndAServerThatClosesDuringLogon) {
    irc.Say("#c", "hello");
    EXPECT_EQ(events, QStringList{"error  Not connected to server."});
    bool disconnected = false;
    irc.OnDisconnect = [&](TIRCClient*) { disconnected = true; };
    irc.Connect();
    ASSERT_TRUE(server.WaitFor("NICK me"));
    server.Client->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected; }, 5000));
    EXPECT_EQ(irc.State(), TIRCState::stDisconnected);
    EXPECT_EQ(irc.Nick(), "me");
    EXPECT_EQ(irc.Users().Count(), 0u); // the own user was released
}

TEST_F(IrcClient, TypedLinesAndSlashCommands) {
    LogOnAndJoin();
    const struct {
        const char* typed;
        const char* sent;  // the line the server gets ("" for none)
        const char* shown; // the window's line ("" for none)
    } cases[] = {
        {"hello all", "PRIVMSG #c :hello all", "<me> hello all"},
        {"/me waves",
         "PRIVMSG #c :\x01"
         "ACTION  waves\x01",
         "* me waves"},
        {"/msg bob   hi there  ", "PRIVMSG bob :hi there", "*me:bob* hi there"},
        {"/NOTICE bob look", "NOTICE bob : look", "-me:bob-  look"},
        {"/topic new words", "TOPIC #c :new words", ""},
        {"/topic #jazz cool", "TOPIC #jazz : cool", ""},
        {"/whois bob", " whois bob", ""},
        {"/list", "LIST", ""},
        {"/leave", "PART #c", ""},
    };
    for (const auto& c : cases) {
        const int before = int(server.Lines.size());
        const TChatInputResult r = RunChatInput(irc, "#c", c.typed);
        if (QString(c.sent).isEmpty()) {
            QTest::qWait(50);
            EXPECT_EQ(server.Lines.size(), before) << c.typed;
        } else {
            ASSERT_TRUE(server.WaitFor(c.sent))
                << c.typed << " | got: " << server.Lines.mid(before).join(" | ").toStdString();
        }
        EXPECT_EQ(r.Lines.empty() ? QString() : r.Lines.front().Text, c.shown) << c.typed;
        EXPECT_EQ(r.ListRequested, QString(c.typed) == "/list") << c.typed;
    }
    // Without a channel: told so, nothing sent.
    EXPECT_EQ(RunChatInput(irc, "", "hello").Lines.front(), ChatLines::NotOnAChannel());
    irc.Disconnect(true);
    EXPECT_EQ(RunChatInput(irc, "", "hello").Lines.front(), ChatLines::NotConnected());
    EXPECT_TRUE(RunChatInput(irc, "#c", "/me waves").Lines.empty()); // commands need a connection
}

} // namespace
