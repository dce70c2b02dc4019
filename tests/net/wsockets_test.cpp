/*
 * Tests the handle-based socket classes: TTCPServer and TTCPClient exchanging data, their states
 * and their close and error callbacks, TUDPClient against a plain Qt UDP peer, and the ICMP
 * helpers used by TPinger. The last two suites depend on the machine. SilentNet needs echo answers
 * switched off, and NoIcmp expects opening the echo socket to be refused, so each passes only
 * where that holds.
 */
#include "core/error.h"
#include "net/WSockets.h"
#include "platform/icmp.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

TEST(WSockets, TcpClientAndServerExchangeDataAndCloses) {
    TTCPServer server;
    // Port "0" lets the system choose; ListeningPort then gives the bound port to the client.
    server.Port = "0";
    server.Open();
    ASSERT_EQ(server.State, TCustomWSockets::StateListening);
    QByteArray atServer;
    TSocketHandle accepted = nullptr;
    int serverCloses = 0;
    server.OnAccept = [&](TTCPServer*, TSocketHandle s) { accepted = s; };
    server.OnData = [&](TTCPServer* srv, TSocketHandle s) {
        char buf[64];
        const int n = srv->Read(s, buf, sizeof buf);
        atServer.append(buf, n);
    };
    server.OnClose = [&](TTCPServer* srv, TSocketHandle s) {
        ++serverCloses;
        // While OnClose runs, the closing client is still listed exactly once; afterwards
        // Clients() is empty.
        EXPECT_EQ(std::count(srv->Clients().begin(), srv->Clients().end(), s), 1);
    };

    TTCPClient client;
    client.Host = "127.0.0.1";
    client.Port = QString::number(server.ListeningPort());
    QByteArray atClient;
    bool connected = false;
    client.OnConnect = [&](TTCPClient*, TSocketHandle) { connected = true; };
    client.OnData = [&](TTCPClient* c, TSocketHandle) { atClient += c->Read(); };
    client.Open();
    // Right after Open the client is only StateOpen; StateConnected follows with OnConnect from
    // the event loop.
    EXPECT_EQ(client.State, TCustomWSockets::StateOpen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected && accepted; }, 5000));
    EXPECT_EQ(client.State, TCustomWSockets::StateConnected);

    client.Write("ack1");
    // Write and WriteBuffer feed the same stream, so the server sees both in order; WriteBuffer
    // returns the byte count.
    EXPECT_EQ(client.WriteBuffer("ack2", 4), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return atServer == "ack1ack2"; }, 5000));
    EXPECT_EQ(server.Write(accepted, "block", 5), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return atClient == "block"; }, 5000));

    client.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverCloses == 1; }, 5000));
    EXPECT_TRUE(server.Clients().empty());
    server.Close();
    EXPECT_EQ(server.State, TCustomWSockets::StateClosed);
}

TEST(WSockets, WhatIsWrittenRightBeforeACloseStillArrives) {
    const QByteArray payload(4 << 20, 'd'); // more than the system takes at once
    TTCPServer server;
    server.Port = "0";
    server.Open();
    QByteArray atServer;
    server.OnData = [&](TTCPServer* s, TSocketHandle h) {
        char buffer[65536];
        int n;
        // Reads in 64 KiB steps until Read returns 0 or less, draining everything available on
        // each notice.
        while ((n = s->Read(h, buffer, sizeof buffer)) > 0)
            atServer.append(buffer, n);
    };
    TSocketHandle accepted = nullptr;
    server.OnAccept = [&](TTCPServer*, TSocketHandle h) { accepted = h; };
    TTCPClient client;
    client.Host = "127.0.0.1";
    client.Port = QString::number(server.ListeningPort());
    QByteArray atClient;
    bool closed = false;
    client.OnData = [&](TTCPClient* c, TSocketHandle) { atClient += c->Read(); };
    client.OnClose = [&](TTCPClient*, TSocketHandle) { closed = true; };
    client.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted != nullptr; }, 5000));
    // The server writes and disconnects at once: the client still gets every byte.
    server.Write(accepted, payload.constData(), int(payload.size()));
    // Disconnect comes right after Write, while most of the 4 MiB is still queued; OnClose must
    // come only after the client has read every byte.
    server.Disconnect(accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    EXPECT_EQ(atClient.size(), payload.size());

    // And the other way: a client that writes and closes at once.
    accepted = nullptr;
    client.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted != nullptr; }, 5000));
    client.Write(payload);
    client.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return atServer.size() == payload.size(); }, 10000))
        << atServer.size();
}

TEST(WSockets, APeerCloseClosesTheClientAndALaterWriteFails) {
    QTcpServer peer;
    peer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = peer.nextPendingConnection();
        // The peer closes 100 ms after accepting, after the client has connected.
        QTimer::singleShot(100, s, [s] { s->disconnectFromHost(); });
    });
    TTCPClient client;
    client.Host = "127.0.0.1";
    client.Port = QString::number(peer.serverPort());
    bool connected = false, closed = false;
    QList<int> errors;
    client.OnConnect = [&](TTCPClient*, TSocketHandle) { connected = true; };
    client.OnClose = [&](TTCPClient*, TSocketHandle) { closed = true; };
    client.OnError = [&](TCustomWSockets*, int e, const QString& text) {
        errors << e;
        if (e == 10057) {
            EXPECT_EQ(text, "Socket is not connected");
        }
    };
    client.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    EXPECT_TRUE(connected);
    // A close by the peer is no error: OnClose runs and OnError does not.
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(client.State, TCustomWSockets::StateClosed);
    // A write on the closed client goes to OnError as 10057 instead of throwing.
    client.Write("late");
    EXPECT_EQ(errors, QList<int>{10057});
}

TEST(WSockets, BadPortsAndRefusedConnections) {
    TTCPClient client;
    client.Host = "127.0.0.1";
    client.Port = "not-a-port-name";
    // An unknown port name fails at once with EError, while a refused connection is reported later
    // through OnError.
    EXPECT_THROW(client.Open(), EError);

    TTCPServer probe;
    probe.Port = "0";
    probe.Open();
    const quint16 port = probe.ListeningPort();
    // Closing the probe leaves a port nobody listens on.
    probe.Close();
    client.Port = QString::number(port);
    int error = 0;
    client.OnError = [&](TCustomWSockets*, int e, const QString& text) {
        error = e;
        EXPECT_EQ(text, "Connection refused");
    };
    client.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return error != 0; }, 5000));
    EXPECT_EQ(error, 10061);
}

TEST(WSockets, UdpClientSendsAndReceivesDatagrams) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QUdpSocket::readyRead, [&] {
        while (peer.hasPendingDatagrams()) {
            QByteArray d(peer.pendingDatagramSize(), '\0');
            QHostAddress from;
            quint16 port;
            peer.readDatagram(d.data(), d.size(), &from, &port);
            // The peer sends each datagram back to its sender with "re:" in front.
            peer.writeDatagram("re:" + d, from, port);
        }
    });
    TUDPClient udp;
    udp.Host = "127.0.0.1";
    udp.Port = QString::number(peer.localPort());
    QByteArray answer;
    udp.OnData = [&](TUDPClient* c, QUdpSocket*) { answer = c->Read(); };
    udp.Open();
    udp.Write("time 42");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answer.isEmpty(); }, 5000));
    EXPECT_EQ(answer, "re:time 42");
}

TEST(Icmp, EchoRequestLayoutAndChecksum) {
    const QByteArray data = TPinger::EchoData(0x04030201);
    ASSERT_EQ(data.size(), 37);
    // The value is laid out little-endian in bytes 1 to 4; bytes 5 to 36 count up from 0x20 to
    // 0x3F, 32 bytes.
    EXPECT_EQ(data.mid(1, 4), QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(data.at(5), char(0x20));
    EXPECT_EQ(data.at(36), char(0x3F));
    const QByteArray packet = BuildEchoRequest(1000, 1001, data);
    // 8 header bytes plus the 37 data bytes make 45: type 08, code 00, then the two 16-bit values
    // big-endian, 1000 as 03 E8 and 1001 as 03 E9.
    ASSERT_EQ(packet.size(), 45);
    EXPECT_EQ(packet.left(2), QByteArray("\x08\x00", 2));
    EXPECT_EQ(packet.mid(4, 4), QByteArray("\x03\xe8\x03\xe9", 4));
    EXPECT_EQ(IcmpChecksum(packet), 0); // a packet with its checksum sums to zero
    // The odd byte counts as the high half of a word, 0x0100, whose ones' complement is 0xFEFF.
    EXPECT_EQ(IcmpChecksum(QByteArray("\x01", 1)), 0xFEFF); // odd last byte alone
    // Input too short to parse gives no value in either mode.
    EXPECT_FALSE(ParseIcmp(QByteArray(7, '\0'), false).has_value());
    EXPECT_FALSE(ParseIcmp(QByteArray("\x4f", 1), true).has_value());
}

TEST(Pinger, LoopbackAnswersEveryEcho) {
    TPinger pinger;
    pinger.Host = "127.0.0.1";
    pinger.NPings = 4;
    pinger.Timeout = 2000;
    bool replied = false;
    QString error;
    pinger.OnError = [&](TCustomWSockets*, int, const QString& t) { error = t; };
    pinger.OnReply = [&](TPinger*) { replied = true; };
    pinger.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replied; }, 5000)) << error.toStdString();
    // By the time OnReply runs, all four echoes are counted and the pinger is closed again.
    EXPECT_EQ(pinger.Replies, 4);
    EXPECT_LT(pinger.AverageTime, 1000);
    EXPECT_EQ(pinger.State, TCustomWSockets::StateClosed);
}

// Runs only inside the network namespaces of tests/net/icmp_netns.sh.
TEST(SilentNet, AnUnansweredHostGives9999AfterTheTimeout) {
    TPinger pinger;
    pinger.Host = "127.0.0.1"; // echo answers are switched off in this namespace
    pinger.Timeout = 300;
    bool replied = false;
    pinger.OnReply = [&](TPinger*) { replied = true; };
    QElapsedTimer t;
    t.start();
    pinger.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replied; }, 5000));
    EXPECT_GE(t.elapsed(), 250); // timers may fire a little early
    // With no answer in time, OnReply still comes, with no replies and 9999 as the average.
    EXPECT_EQ(pinger.Replies, 0);
    EXPECT_EQ(pinger.AverageTime, 9999);
}

TEST(NoIcmp, StartReportsTheRefusalAndNoReplyFollows) {
    TPinger pinger;
    pinger.Host = "127.0.0.1";
    pinger.Timeout = 200;
    int error = 0;
    QString text;
    bool replied = false;
    pinger.OnError = [&](TCustomWSockets*, int e, const QString& t) {
        error = e;
        text = t;
    };
    pinger.OnReply = [&](TPinger*) { replied = true; };
    // The refusal comes through OnError as 10013 "Permission denied", and within 400 ms no OnReply
    // follows, even with a 200 ms timeout.
    pinger.Start();
    QTest::qWait(400);
    EXPECT_EQ(error, 10013);
    EXPECT_EQ(text, "Permission denied");
    EXPECT_FALSE(replied);
}

} // namespace
