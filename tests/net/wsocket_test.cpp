/*
 * Exercises TWSocket against local servers: the order of its state, connect, data and close
 * events, the errors thrown or reported for bad settings and sends, graceful versus aborted
 * closes, DNS lookups and the THostLookup that runs them, listening and accepting, and SOCKS
 * negotiation through a scripted proxy. EventLog turns every callback into one text line, so a
 * test can compare whole sequences. TTestServer and ScriptedSocks play the remote side. Tests wait
 * with qWaitFor because connection, data and lookup events come from the Qt event loop.
 */
#include "net/WSocket.h"
#include "net/hostlookup.h"
#include "testserver.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records every event of a socket as one line, in order.
struct EventLog {
    QStringList lines;
    QByteArray received;
    // Attach replaces any handlers already set on s; with read false no data handler is installed.
    void Attach(TWSocket& s, bool read = true) {
        s.OnChangeState = [this](TWSocket*, TSocketState o, TSocketState n) {
            // States are logged as their numeric values, so the expected lists spell them as
            // numbers.
            lines << QString("state %1->%2").arg(o).arg(n);
        };
        s.OnSessionConnected = [this](TWSocket*, int e) {
            lines << QString("connected %1").arg(e);
        };
        s.OnSessionClosed = [this](TWSocket*, int e) { lines << QString("closed %1").arg(e); };
        s.OnDataSent = [this](TWSocket*, int e) { lines << QString("sent %1").arg(e); };
        s.OnSocksError = [this](TWSocket*, int e, const QString& t) {
            lines << QString("socks %1 %2").arg(e).arg(t);
        };
        if (read)
            s.OnDataAvailable = [this](TWSocket* sock, int) {
                // Reads everything available on each notice, so received holds the whole stream in
                // order however it was split.
                received += sock->ReceiveStr();
                lines << "data";
            };
    }
    bool Has(const QString& line) const { return lines.contains(line); }
};

quint16 FreePort() {
    QTcpServer probe;
    // Port 0 makes the system pick an unused port; once probe is destroyed on return, connections
    // to that port are refused.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes: nobody listens there
}

TEST(WSocket, ConnectSendReceiveAndPeerCloseInOrder) {
    TTestServer server;
    server.WaitForBlankLine = false;
    // With WaitForBlankLine false this runs on every chunk with all bytes so far, so the reply
    // waits until the accumulated text ends in a newline.
    server.OnRequest = [](QTcpSocket* s, const QByteArray& got) {
        if (got.endsWith("\n"))
            TTestServer::Reply(s, "echo:" + got); // data, then the close right behind it
    };
    TWSocket sock;
    EventLog log;
    log.Attach(sock);
    sock.SetAddr(" 127.0.0.1\t");
    EXPECT_EQ(sock.Addr(), "127.0.0.1");
    sock.SetPort(QString::number(server.Port()));
    sock.Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Has("connected 0"); }, 5000));
    EXPECT_EQ(sock.State(), wsConnected);
    // SendStr returns the number of bytes taken, here the 6 of "hello\n".
    EXPECT_EQ(sock.SendStr("hello\n"), 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Has("closed 0"); }, 5000));
    EXPECT_EQ(log.received, "echo:hello\n");
    // "sent 0" follows "connected 0" because the send happens only after it; the peer's data comes
    // before its close, so "data" precedes the drop to state 7 and the closed event.
    const QStringList expected{"state 7->1", "state 1->3", "state 3->4", "connected 0",
                               "sent 0",     "data",       "state 4->7", "closed 0"};
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(sock.State(), wsClosed);
}

TEST(WSocket, RefusedConnectionReports10061ThenClosed) {
    TWSocket sock;
    EventLog log;
    log.Attach(sock);
    sock.SetAddr("127.0.0.1");
    sock.SetPort(QString::number(FreePort()));
    sock.Connect();
    // A refused connect still reports OnSessionConnected, with the error code in place of 0, then
    // OnSessionClosed with the same code; the filter keeps only these two kinds of line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Has("closed 10061"); }, 5000));
    EXPECT_EQ(log.lines.filter(QRegularExpression("connected|closed")),
              (QStringList{"connected 10061", "closed 10061"}));
    EXPECT_EQ(sock.LastError(), 10061);
    // A closed socket can connect again.
    EXPECT_NO_THROW(sock.Connect());
    sock.Abort();
}

TEST(WSocket, SendBeforeConnectedIsReported) {
    TWSocket sock;
    // With no OnError handler, the send error is thrown.
    EXPECT_THROW(sock.SendStr("x"), ESocketException);
    int code = 0;
    QString message;
    sock.OnError = [&](TWSocket*, int c, const QString& m) {
        code = c;
        message = m;
    };
    // Once OnError is set, the same error goes to the handler and SendStr returns -1 instead of
    // throwing; the message is "Error <code> in function Send", a CRLF, then the error text.
    EXPECT_EQ(sock.SendStr("x"), -1);
    EXPECT_EQ(code, 10057);
    EXPECT_EQ(message, "Error 10057 in function Send\r\nSocket is not connected");
}

TEST(WSocket, ConnectRefusesBadSettings) {
    struct {
        const char* addr;
        const char* port;
        const char* message;
    } cases[] = {
        {"127.0.0.1", "", "Connect: No Port Specified"},
        {"", "80", "Connect: No IP Address Specified"},
        {"1.2.3", "80", "connect: WSocketResolveHost: '1.2.3' Invalid IP address."},
        {"300.1.1.1", "80", "connect: WSocketResolveHost: '300.1.1.1' Invalid IP address."},
        {"127.0.0.1", "http-nonsense",
         "connect: WSocketResolvePort: Cannot convert port 'http-nonsense'"},
        {"127.0.0.1", "99999", "connect: WSocketResolvePort: Cannot convert port '99999'"},
    };
    // Every bad setting is caught inside Connect before the state leaves wsClosed. Missing values
    // are named, and unparsable or out-of-range ones are quoted: 99999 does not fit a 16-bit port.
    for (const auto& c : cases) {
        TWSocket sock;
        sock.SetAddr(c.addr);
        sock.SetPort(c.port);
        try {
            sock.Connect();
            ADD_FAILURE() << c.message;
        } catch (const ESocketException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(sock.State(), wsClosed);
    }
    TWSocket longName;
    longName.SetAddr(QString(300, 'a'));
    longName.SetPort("80");
    // A 300-character name is rejected at Connect too; only the exception type is checked.
    EXPECT_THROW(longName.Connect(), ESocketException);
}

TEST(WSocket, SettingsCannotChangeWhileOpen) {
    TTestServer server;
    TWSocket sock;
    EventLog log;
    log.Attach(sock);
    sock.SetAddr("127.0.0.1");
    sock.SetPort(QString::number(server.Port()));
    sock.Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Has("connected 0"); }, 5000));
    // While connected, setters throw rather than change the target, and a second Connect throws
    // too; the connection and its settings stay as they were.
    try {
        sock.SetAddr("127.0.0.2");
        FAIL();
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), "Cannot change Addr if not closed");
    }
    EXPECT_THROW(sock.SetSocksLevel("4"), ESocketException);
    EXPECT_THROW(sock.Connect(), ESocketException); // "Connect: Socket already in use"
    EXPECT_EQ(sock.State(), wsConnected);
    EXPECT_EQ(sock.Addr(), "127.0.0.1");
    sock.Close();
    EXPECT_EQ(log.lines.count("closed 0"), 1);
    // A second Close on a closed socket sends no new event.
    sock.Close(); // closing twice reports once
    EXPECT_EQ(log.lines.count("closed 0"), 1);
}

TEST(WSocket, SocksLevels) {
    TWSocket sock;
    // The level defaults to "5"; "4a" is stored in upper case, and anything else throws.
    EXPECT_EQ(sock.SocksLevel(), "5");
    sock.SetSocksLevel("4a");
    EXPECT_EQ(sock.SocksLevel(), "4A");
    try {
        sock.SetSocksLevel("6");
        FAIL();
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), "Invalid socks level. Must be 4, 4A or 5.");
    }
}

TEST(WSocket, CloseLetsSentDataOutAbortDropsIt) {
    for (bool graceful : {true, false}) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QByteArray got;
        bool peerClosed = false;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, [&, s] { got += s->readAll(); });
            QObject::connect(s, &QTcpSocket::disconnected, [&] { peerClosed = true; });
        });
        TWSocket sock;
        EventLog log;
        log.Attach(sock);
        sock.SetAddr("127.0.0.1");
        sock.SetPort(QString::number(server.serverPort()));
        sock.Connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.Has("connected 0"); }, 5000));
        // 4 MiB is more than the system takes at once, so some of it is still queued when the
        // close comes: Close sends all of it before closing, while Abort drops what is queued.
        const QByteArray big(4 << 20, 'z');
        sock.SendStr(big);
        graceful ? sock.Close() : sock.Abort();
        // Both calls take effect at once: the state is wsClosed and the one closed event has fired
        // before the call returns.
        EXPECT_EQ(sock.State(), wsClosed);
        EXPECT_EQ(log.lines.count("closed 0"), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return peerClosed; }, 10000));
        if (graceful)
            EXPECT_EQ(got.size(), big.size());
        else
            EXPECT_LT(got.size(), big.size());
    }
}

TEST(WSocket, DnsLookup) {
    TWSocket sock;
    int result = -1;
    sock.OnDnsLookupDone = [&](TWSocket*, int e) { result = e; };
    // A literal address is answered with itself, still through OnDnsLookupDone, with an error code
    // of 0.
    sock.DnsLookup("127.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return result >= 0; }, 5000));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sock.DnsResult(), "127.0.0.1");

    result = -1;
    sock.DnsLookup("localhost");
    ASSERT_TRUE(QTest::qWaitFor([&] { return result >= 0; }, 5000));
    EXPECT_EQ(result, 0);
    // A name may give several addresses; DnsResultList holds all of them.
    EXPECT_TRUE(sock.DnsResultList().contains("127.0.0.1"));

    result = -1;
    sock.DnsLookup(QString(300, 'x')); // not a valid name: no lookup is made
    ASSERT_TRUE(QTest::qWaitFor([&] { return result >= 0; }, 5000));
    // Even with no lookup made, the invalid name is reported from the event loop, with 11001.
    EXPECT_EQ(result, 11001);

    result = -1;
    sock.DnsLookup("localhost");
    // Cancelling right after the start means no report at all, checked over 200 ms.
    sock.CancelDnsLookup();
    QTest::qWait(200);
    EXPECT_EQ(result, -1);
}

// A later lookup replaces the running one; a socket may go in its own lookup's report, or before
// the answer has come.
TEST(WSocket, ALookupIsAnsweredOnceAndNeverAfterItsSocketIsGone) {
    QStringList reports;
    TWSocket sock;
    sock.OnDnsLookupDone = [&](TWSocket* s, int e) {
        reports << s->DnsResult() + " " + QString::number(e);
    };
    sock.DnsLookup("localhost");
    // The second call replaces the first, so only its result is reported; the extra 100 ms wait
    // catches a late report for localhost.
    sock.DnsLookup("127.0.0.2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(reports, QStringList{"127.0.0.2 0"});

    bool reported = false;
    auto ending = std::make_unique<TWSocket>();
    ending->OnDnsLookupDone = [&](TWSocket*, int) {
        reported = true;
        // Deleting the socket from inside its own lookup report must not crash, and ending is null
        // afterwards.
        ending.reset();
    };
    ending->DnsLookup("127.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported; }, 5000));
    EXPECT_EQ(ending, nullptr);

    // Each socket is deleted before its answer arrives, once for a literal and once for a name
    // that needs resolving; reported stays true only if neither callback runs.
    for (const char* name : {"127.0.0.1", "localhost"}) {
        auto gone = std::make_unique<TWSocket>();
        gone->OnDnsLookupDone = [&](TWSocket*, int) { reported = false; };
        gone->DnsLookup(name);
        gone.reset();
    }
    QTest::qWait(200);
    EXPECT_TRUE(reported);
}

// Lookups answered out of order, one aborted before its answer: only the others are answered,
// each once with its own name's result; an abort after the answer changes nothing.
TEST(HostLookup, AnAbortedLookupIsNeverAnsweredAndTheOthersAre) {
    THostLookup lookup;
    QStringList answers;
    const auto answer = [&](const QString& tag) {
        return [&answers, tag](const QHostInfo& info) {
            answers << tag + " " +
                           (info.addresses().isEmpty() ? "-" : info.addresses()[0].toString());
        };
    };
    // Start returns an id per lookup; answers may come in any order, so they are sorted before
    // comparing.
    lookup.Start("127.0.0.3", answer("a"));
    const int aborted = lookup.Start("localhost", answer("b"));
    const int last = lookup.Start("127.0.0.4", answer("c"));
    lookup.Abort(aborted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lookup.Running(); }, 5000));
    QTest::qWait(100);
    answers.sort();
    EXPECT_EQ(answers, (QStringList{"a 127.0.0.3", "c 127.0.0.4"}));
    // Aborting a finished lookup, or an id never issued, changes nothing and leaves Running false.
    lookup.Abort(last);
    lookup.Abort(12345); // never started
    EXPECT_FALSE(lookup.Running());
}

TEST(WSocket, ListenAndAcceptOneConnection) {
    TWSocket listener;
    listener.SetAddr("127.0.0.1");
    // Port "0" lets the system choose; LocalPort reads back the port actually bound.
    listener.SetPort("0");
    // Accept is called on the listener itself, and the test then expects the listener to reach
    // wsConnected and to carry the accepted connection's data both ways.
    listener.OnSessionAvailable = [](TWSocket* s, int) { s->Accept(); };
    EventLog serverLog;
    serverLog.Attach(listener);
    listener.Listen();
    EXPECT_EQ(listener.State(), wsListening);
    ASSERT_NE(listener.LocalPort(), 0);

    TWSocket client;
    EventLog clientLog;
    clientLog.Attach(client);
    client.SetAddr("127.0.0.1");
    client.SetPort(QString::number(listener.LocalPort()));
    client.Connect();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return clientLog.Has("connected 0") && listener.State() == wsConnected; }, 5000));
    client.SendStr("PORT data");
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverLog.received == "PORT data"; }, 5000));
    listener.SendStr("back");
    ASSERT_TRUE(QTest::qWaitFor([&] { return clientLog.received == "back"; }, 5000));
    client.Close();
    // A close by the client reaches the listener side as "closed 0".
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverLog.Has("closed 0"); }, 5000));

    TWSocket viaSocks;
    viaSocks.SetSocksServer("127.0.0.1");
    try {
        // Listen refuses to work through a SOCKS server even when no address or port is set.
        viaSocks.Listen();
        FAIL();
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), "listening is not supported thru socks server");
    }
}

TEST(WSocket, LocalAddressList) {
    const QStringList list = LocalIPList();
    ASSERT_FALSE(list.isEmpty());
    for (const QString& a : list)
        EXPECT_FALSE(QHostAddress(a).isNull()) << a.toStdString();
    // Never a loopback address first while the machine has another one (the USER line and
    // DCC offers tell others this address).
    bool other = false;
    // other is true when any IPv4 address is not loopback; only then is the order of the list
    // checked.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        other = other || (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback());
    if (other) {
        EXPECT_FALSE(QHostAddress(list.first()).isLoopback()) << list.join(' ').toStdString();
    }
}

// A SOCKS server of our own: answers the client's bytes with scripted replies.
struct ScriptedSocks {
    QTcpServer server;
    QList<QByteArray> replies; // one per message received
    QByteArray received;
    bool closeAfter = false;
    ScriptedSocks() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = server.nextPendingConnection();
            // Each readyRead answers with the next scripted reply, so one reply goes out per read,
            // however many client messages it holds. Once the script is used up and closeAfter is
            // set, the proxy disconnects.
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                received += s->readAll();
                if (!replies.isEmpty())
                    s->write(replies.takeFirst());
                if (replies.isEmpty() && closeAfter)
                    s->disconnectFromHost();
            });
        });
    }
};

TEST(WSocket, Socks4AThroughOurOwnServerCarriesTheHostName) {
    ScriptedSocks proxy;
    // One write holds the 8-byte SOCKS 4 grant and 17 bytes from the target, 25 in all; the socket
    // must pass the trailing bytes on as data after it reports connected.
    proxy.replies = {QByteArray("\x00\x5a\0\0\0\0\0\0hello from target", 25)};
    TWSocket sock;
    EventLog log;
    log.Attach(sock);
    sock.SetSocksServer("127.0.0.1");
    sock.SetSocksPort(QString::number(proxy.server.serverPort()));
    sock.SetSocksLevel("4A");
    sock.SetSocksUsercode("me");
    sock.SetAddr("station.example");
    sock.SetPort("8000");
    sock.Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.received == "hello from target"; }, 5000));
    EXPECT_EQ(proxy.received, QByteArray("\x04\x01\x1f\x40\0\0\0\x01me\0station.example\0", 27));
    EXPECT_EQ(log.lines.filter("connected"), QStringList{"connected 0"});
    EXPECT_EQ(log.lines.indexOf("connected 0") < log.lines.indexOf("data"), true);
}

TEST(WSocket, MalformedProxyAnswersFailTheConnection) {
    struct {
        const char* level;
        QByteArray reply;
        bool closeAfter;
        QString expected;
    } cases[] = {
        {"5", QByteArray("garbage!", 8), false, "socks 20001 too much data availaible"},
        {"5", QByteArray("\x04\x00", 2), false, "socks 20002 socks version error"},
        {"4", QByteArray("\x00\x5b\0\0\0\0\0\0", 8), false,
         "socks 20016 request rejected or failed"},
        {"5", QByteArray("\x05", 1), true, "socks 10053 data receive error"},
    };
    // Eight bytes where a two-byte method answer is due count as too much data, and a lone 05
    // followed by the proxy's close fails with 10053. Each failure must report the socks error,
    // then connected and closed with the same code.
    for (const auto& c : cases) {
        ScriptedSocks proxy;
        proxy.replies = {c.reply};
        proxy.closeAfter = c.closeAfter;
        TWSocket sock;
        EventLog log;
        log.Attach(sock);
        sock.SetSocksServer("127.0.0.1");
        sock.SetSocksPort(QString::number(proxy.server.serverPort()));
        sock.SetSocksLevel(c.level);
        sock.SetAddr("127.0.0.1");
        sock.SetPort("80");
        sock.Connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sock.State() == wsClosed; }, 5000))
            << c.expected.toStdString();
        // The code is the second word of the expected line, e.g. 20001 from "socks 20001 too much
        // data availaible".
        const int code = c.expected.section(' ', 1, 1).toInt();
        EXPECT_EQ(log.lines.filter(QRegularExpression("^(socks|connected|closed)")),
                  (QStringList{c.expected, QString("connected %1").arg(code),
                               QString("closed %1").arg(code)}));
    }
}

} // namespace
