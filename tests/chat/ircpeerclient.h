#pragma once
// Helpers for the tests that talk to the IRC peer (ngircd on loopback).

#include "chat/ircclient.h"
#include "peers/ports.h"

#include <QCoreApplication>
#include <QTest>

// A nick or channel name no other run of the tests uses, so a slow server from an earlier test
// cannot mix in.
inline QString UniqueIrcName(const char* base) {
    static int n = 0;
    return QString("%1%2x%3").arg(base).arg(QCoreApplication::applicationPid() % 10000).arg(++n);
}

// Points the engine at the peer and logs it on as `nick`; true once the server welcomed it.
inline bool LogOnToPeer(TIRCClient& irc, const QString& nick) {
    irc.Server = "127.0.0.1";
    irc.Port = QString::number(NgircdPort);
    irc.SetNick(nick);
    irc.Connect();
    return QTest::qWaitFor([&] { return irc.State() == TIRCState::stReady; }, 10000);
}

// Gives `nick` voice in `channel` as the peer's IRC operator (tests/peers/ngircd.sh), whoever
// made the channel; true once `irc` sees it with voice or operator status (a channel operator
// with voice is listed as an operator only).
inline bool VoiceOnPeer(TIRCClient& irc, const QString& channel, const QString& nick) {
    irc.SendLine("OPER sonavire operpass");
    irc.SendLine("MODE " + channel + " +v " + nick);
    return QTest::qWaitFor(
        [&] {
            const TChannel* c = irc.Channels().Find(channel);
            const int at = c ? c->IndexOfMember(QStringView(nick)) : -1;
            return at >= 0 && (c->Members()[size_t(at)].Flags & (MemberVoice | MemberOp)) != 0;
        },
        5000);
}
