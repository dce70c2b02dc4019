// Two engines on a real IRC server (ngircd on loopback): what one does, the other sees.

#include "chat/ircclient.h"
#include "ircpeerclient.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// One engine with a log of what it saw, as "event text" lines.
struct TPeer {
    TIRCClient irc;
    QStringList seen;
    explicit TPeer(const QString& nick) {
        irc.Server = "127.0.0.1";
        irc.Port = QString::number(NgircdPort);
        irc.SetNick(nick);
        irc.AltNick = nick + "_";
        irc.Username = nick;
        // Each callback captures `this` and appends one line of "event text" to `seen`. The tests
        // compare these lines as exact strings, so a TPeer must stay where it was constructed, and
        // changing any format here breaks the matching `Saw` calls.
        irc.OnJoin = [this](TIRCClient*, TUser* u, TChannel* c) {
            seen << "join " + u->Nick() + " " + c->Name();
        };
        irc.OnPart = [this](TIRCClient*, TUser* u, TChannel*, const QString& r) {
            seen << "part " + u->Nick() + " " + r;
        };
        irc.OnQuit = [this](TIRCClient*, TUser* u) {
            seen << "quit " + u->Nick() + " " + u->Message();
        };
        irc.OnKick = [this](TIRCClient*, TUser* k, TUser* v, TChannel*) {
            seen << "kick " + v->Nick() + " by " + k->Nick();
        };
        irc.OnKicked = [this](TIRCClient*, TUser* k, TChannel*) {
            seen << "kicked by " + k->Nick();
        };
        irc.OnNickChange = [this](TIRCClient*, TUser* u, const QString& n) {
            seen << "nick " + u->Nick() + " " + n;
        };
        irc.OnTopic = [this](TIRCClient*, TUser*, TChannel* c) { seen << "topic " + c->Topic(); };
        irc.OnMessage = [this](TIRCClient*, TUser* u, TChannel* c, const QString& t) {
            // A private message arrives with a null channel, and the channel name is then left
            // out. For example, "msg bob hi" is a private message and "msg bob #c hi" is a channel
            // message.
            seen << "msg " + u->Nick() + (c ? " " + c->Name() : QString()) + " " + t;
        };
        irc.OnNotice = [this](TIRCClient*, TUser* u, TChannel*, const QString& t) {
            // A server prefix has no nick part (for ":irc.test.local 001" the nick is empty and
            // only the address is filled), so server notices are kept out of the log and only
            // notices from users are recorded.
            if (!u->Nick().isEmpty())
                seen << "notice " + u->Nick() + " " + t;
        };
        irc.OnCTCPReply = [this](TIRCClient*, TUser* u, TChannel*, const QString& c,
                                 const QString& a) {
            seen << "ctcpreply " + u->Nick() + " " + c + " " + a;
        };
        irc.OnOp = [this](TIRCClient*, TUser*, TChannel*, TUser* t) { seen << "op " + t->Nick(); };
        irc.OnVoice = [this](TIRCClient*, TUser*, TChannel*, TUser* t) {
            seen << "voice " + t->Nick();
        };
        irc.OnBan = [this](TIRCClient*, TUser*, TChannel*, const QString& m) {
            seen << "ban " + m;
        };
        irc.OnDisconnect = [this](TIRCClient*) { seen << "disconnected"; };
        irc.OnError = [this](TIRCClient*, TUser*, const QString& n, const QString& e) {
            seen << "error " + n + " " + e;
        };
    }
    // `qWaitFor` keeps processing events while it polls, so the socket makes progress during the
    // wait. The result is false if the logon has not reached stReady within 10 s.
    bool Ready() {
        irc.Connect();
        return QTest::qWaitFor([this] { return irc.State() == TIRCState::stReady; }, 10000);
    }
    // Matches a whole logged line, not a substring. Callers that only know part of a line use
    // `seen.filter` instead.
    bool Saw(const QString& what, int ms = 5000) {
        return QTest::qWaitFor([&] { return seen.contains(what); }, ms);
    }
    // A `flags` value of -1 accepts any member flags. Any other value must equal the member's
    // flags exactly, so MemberOp alone does not match a member who holds MemberOp | MemberVoice.
    // `Channels()` is reached through a const_cast so that `Member` can stay const.
    bool Member(const QString& channel, const QString& nick, int flags = -1) const {
        TChannel* c = const_cast<TIRCClient&>(irc).Channels().Find(channel);
        if (!c)
            return false;
        const int i = c->IndexOfMember(nick);
        return i >= 0 && (flags < 0 || c->Members()[size_t(i)].Flags == flags);
    }
};

TEST(IrcPeer, TwoEnginesSeeEachOthersJoinsMessagesModesAndLeaving) {
    TPeer ann(UniqueIrcName("ann")), bob(UniqueIrcName("bob"));
    ASSERT_TRUE(ann.Ready());
    ASSERT_TRUE(bob.Ready());
    const QString chan = "#" + UniqueIrcName("room");
    ann.irc.Join(chan);
    // Waits until ann's own member list shows her with operator status only, as the first member
    // of the new channel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ann.Member(chan, ann.irc.Nick(), MemberOp); }, 5000));
    bob.irc.Join(chan);
    ASSERT_TRUE(ann.Saw("join " + bob.irc.Nick() + " " + chan));
    // Bob learns ann's operator status from the server's names reply when he joins, not from any
    // mode change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob.Member(chan, ann.irc.Nick(), MemberOp); }, 5000))
        << "bob's names reply lacks ann as operator";

    bob.irc.Say(chan, "hello all");
    EXPECT_TRUE(ann.Saw("msg " + bob.irc.Nick() + " " + chan + " hello all"));
    bob.irc.Notice(ann.irc.Nick(), "psst");
    EXPECT_TRUE(ann.Saw("notice " + bob.irc.Nick() + " psst"));

    ann.irc.SetTopic(chan, "today: tests");
    EXPECT_TRUE(bob.Saw("topic today: tests"));
    ann.irc.Mode(chan, "+v", bob.irc.Nick());
    EXPECT_TRUE(bob.Saw("voice " + bob.irc.Nick()));
    // Bob holds voice only at this point, so the exact flag compare expects MemberVoice alone.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return bob.Member(chan, bob.irc.Nick(), MemberVoice); }, 5000));
    ann.irc.Mode(chan, "+o", bob.irc.Nick());
    EXPECT_TRUE(ann.Saw("op " + bob.irc.Nick()));
    // After "+o", bob holds both flags, and ann's list must show the two combined.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ann.Member(chan, bob.irc.Nick(), MemberOp | MemberVoice); }, 5000));
    // One mode string carries two parameters in order: the limit 5 for "l" and the key "secret"
    // for "k".
    ann.irc.Mode(chan, "+lk", "5 secret");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TChannel* c = bob.irc.Channels().Find(chan);
            // Besides the limit and key values, both mode bits 64 and 128 must be set on the
            // channel, which makes the masked value 192.
            return c && c->Limit() == 5 && c->Key() == "secret" && (c->Modes() & (64 | 128)) == 192;
        },
        5000));
    ann.irc.Mode(chan, "+b", "*!*@banned.example");
    EXPECT_TRUE(bob.Saw("ban *!*@banned.example"));

    // Nick change seen by the other engine, and followed in its member list.
    const QString oldNick = bob.irc.Nick(), newNick = UniqueIrcName("robert");
    bob.irc.SetNick(newNick);
    EXPECT_TRUE(ann.Saw("nick " + oldNick + " " + newNick));
    // Bob's own nick changes only once the server echoes the NICK back, so this line has to be
    // polled rather than checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bob.irc.Nick() == newNick; }, 5000));
    EXPECT_TRUE(ann.Member(chan, newNick));
    // The old nick must be dropped from ann's user list, not just renamed in the channel's member
    // list.
    EXPECT_FALSE(ann.irc.Users().Contains(oldNick));

    // CTCP: answered by the engine itself.
    ann.irc.SendCTCPQuery(newNick, "version", "");
    EXPECT_TRUE(ann.Saw("ctcpreply " + newNick + " VERSION " + bob.irc.Replies.Version));
    ann.irc.SendCTCPQuery(newNick, "PING", "4242");
    EXPECT_TRUE(ann.Saw("ctcpreply " + newNick + " PING 4242"));
    ann.irc.SendCTCPQuery(newNick, "TIME", "");
    // The TIME answer holds the current time, so only its fixed leading words are matched, through
    // a substring filter.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !ann.seen.filter("TIME Local time is").isEmpty(); }, 5000));

    // Part, kick, quit.
    bob.irc.Part(chan, "brb");
    EXPECT_TRUE(ann.Saw("part " + newNick + " brb"));
    EXPECT_FALSE(ann.Member(chan, newNick));
    // The channel now has key "secret" from "+lk", so rejoining needs the key.
    bob.irc.Join(chan, "secret");
    ASSERT_TRUE(ann.Saw("join " + newNick + " " + chan));
    ann.irc.SendLine(QString("KICK %1 %2 :out").arg(chan, newNick));
    EXPECT_TRUE(bob.Saw("kicked by " + ann.irc.Nick()));
    // The kicked engine drops the channel from its own list as soon as it is kicked.
    EXPECT_EQ(bob.irc.Channels().Find(chan), nullptr);
    EXPECT_TRUE(ann.Saw("kick " + newNick + " by " + ann.irc.Nick()));
    bob.irc.Join(chan, "secret");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ann.Member(chan, newNick); }, 5000));
    bob.irc.Quit("bye now");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !ann.seen.filter("quit " + newNick).isEmpty(); }, 5000));
    // Checks that the quit line carries bob's quit message, with the whole log printed if it does
    // not.
    EXPECT_TRUE(ann.seen.filter("quit " + newNick).value(0).contains("bye now"))
        << ann.seen.join("\n").toStdString();
    EXPECT_TRUE(bob.Saw("disconnected"));
    // A user who quit is removed from ann's user list as well as from the channel.
    EXPECT_FALSE(ann.irc.Users().Contains(newNick));
    ann.irc.Disconnect(false); // graceful
    EXPECT_TRUE(ann.Saw("disconnected"));
}

TEST(IrcPeer, NickInUseDuringLogonAndAForcedDisconnect) {
    const QString nick = UniqueIrcName("dup");
    TPeer first(nick), second(nick);
    ASSERT_TRUE(first.Ready());
    // The server answers the duplicate nick with error 433, and the engine retries with `AltNick`
    // (nick + "_"). The error must be logged exactly once.
    ASSERT_TRUE(second.Ready()); // with the alternative nick
    EXPECT_EQ(second.irc.Nick(), nick + "_");
    EXPECT_TRUE(second.seen.filter("error 433").size() == 1);
    // The forced disconnect must still raise OnDisconnect and leave the state at stDisconnected.
    second.irc.Disconnect(true);
    EXPECT_TRUE(second.Saw("disconnected"));
    EXPECT_EQ(second.irc.State(), TIRCState::stDisconnected);
    first.irc.Disconnect(false);
    EXPECT_TRUE(first.Saw("disconnected"));
}

TEST(IrcPeer, TheServerPingIsAnsweredAndTheServerClosingIsSeen) {
    TPeer one(UniqueIrcName("pinged"));
    ASSERT_TRUE(one.Ready());
    // Ask the server to close us: an ERROR line, then the connection goes.
    bool pong = false;
    one.irc.OnPingPong = [&](TIRCClient*) { pong = true; };
    // `pong` is checked right after the call with no wait, so the PING is answered and OnPingPong
    // fires inside HandleLine itself.
    one.irc.HandleLine("PING :local-check"); // the same path a server PING takes
    EXPECT_TRUE(pong);
    one.irc.SendLine("QUIT :closing");
    EXPECT_TRUE(one.Saw("disconnected"));
    // Once the connection is gone, the engine's user list is empty.
    EXPECT_EQ(one.irc.Users().Count(), 0u);
}

TEST(IrcPeer, LogsOnThroughSocks4And5) {
    // A fresh peer is built for each SOCKS level, which is given as the string "4" or "5". The
    // proxy on DanteNoAuthPort needs no credentials.
    for (const char* level : {"4", "5"}) {
        TPeer peer(UniqueIrcName("socks"));
        peer.irc.Socket().SetSocksServer("127.0.0.1");
        peer.irc.Socket().SetSocksPort(QString::number(DanteNoAuthPort));
        peer.irc.Socket().SetSocksLevel(level);
        ASSERT_TRUE(peer.Ready()) << "SOCKS " << level << ": "
                                  << peer.seen.join(", ").toStdString();
        peer.irc.Quit("done");
        EXPECT_TRUE(peer.Saw("disconnected"));
    }
}

TEST(IrcPeer, TlsRefusesAnUntrustedCertificateUntilItsFingerprintIsAccepted) {
    QByteArray fingerprint;
    QString refusal;
    {
        TPeer peer(UniqueIrcName("tls"));
        peer.irc.Port = QString::number(NgircdTlsPort);
        peer.irc.UseTls = true;
        peer.irc.OnCertificateRefused = [&](TIRCClient*, const QString& m, const QByteArray& f) {
            refusal = m;
            fingerprint = f;
        };
        peer.irc.Connect();
        ASSERT_TRUE(peer.Saw("disconnected", 10000)) << peer.seen.join(", ").toStdString();
        EXPECT_TRUE(refusal.startsWith("The server's certificate is not trusted: "))
            << refusal.toStdString();
        EXPECT_EQ(fingerprint.size(), 64); // SHA-256 in hex
        // The refusal is also reported through OnError, with "TLS" in the nick slot.
        EXPECT_TRUE(peer.seen.contains("error TLS " + refusal));
        EXPECT_NE(peer.irc.State(), TIRCState::stReady);
    }
    // Another certificate's fingerprint does not open the door.
    {
        TPeer peer(UniqueIrcName("tls"));
        peer.irc.Port = QString::number(NgircdTlsPort);
        peer.irc.UseTls = true;
        // A well-formed 64-character fingerprint of the wrong certificate is still refused.
        peer.irc.AcceptedFingerprint = QByteArray(64, 'a');
        peer.irc.Connect();
        ASSERT_TRUE(peer.Saw("disconnected", 10000));
        EXPECT_FALSE(peer.seen.filter("error TLS").isEmpty());
    }
    // Accepted: two engines talk over TLS.
    TPeer ann(UniqueIrcName("tlsann")), bob(UniqueIrcName("tlsbob"));
    for (TPeer* p : {&ann, &bob}) {
        p->irc.Port = QString::number(NgircdTlsPort);
        p->irc.UseTls = true;
        // The fingerprint captured from the first refusal lets both engines log on over TLS.
        p->irc.AcceptedFingerprint = fingerprint;
        ASSERT_TRUE(p->Ready()) << p->seen.join(", ").toStdString();
    }
    const QString chan = "#" + UniqueIrcName("secure");
    ann.irc.Join(chan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ann.Member(chan, ann.irc.Nick()); }, 5000));
    bob.irc.Join(chan);
    ASSERT_TRUE(ann.Saw("join " + bob.irc.Nick() + " " + chan));
    bob.irc.Say(chan, "over tls");
    EXPECT_TRUE(ann.Saw("msg " + bob.irc.Nick() + " " + chan + " over tls"));
    bob.irc.Quit("bye");
    // Only ann's disconnect is awaited, since bob's quit needs no further check here.
    ann.irc.Quit("bye");
    EXPECT_TRUE(ann.Saw("disconnected"));
}

} // namespace
