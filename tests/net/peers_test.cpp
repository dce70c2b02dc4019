// Against real peers on loopback, started by the CTest fixtures: dante (SOCKS 4/5) and
// tinyproxy (HTTP proxy).

#include "net/HttpProt.h"
#include "net/WSocket.h"
#include "peers/ports.h"
#include "settings/settingsstore.h"
#include "testserver.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct SocksResult {
    QList<int> connected;
    QList<int> closed;
    QStringList socksErrors;
    QByteArray data;
};

SocksResult ConnectThroughDante(const char* level, quint16 proxyPort, const QString& user,
                                const QString& password, quint16 targetPort) {
    SocksResult r;
    TWSocket sock;
    sock.SetSocksServer("127.0.0.1");
    sock.SetSocksPort(QString::number(proxyPort));
    sock.SetSocksLevel(level);
    if (!user.isEmpty()) {
        sock.SetSocksUsercode(user);
        sock.SetSocksPassword(password);
        sock.SetSocksAuthentication(socksAuthenticateUsercode);
    }
    sock.SetAddr("127.0.0.1");
    sock.SetPort(QString::number(targetPort));
    sock.OnSessionConnected = [&](TWSocket* s, int e) {
        r.connected << e;
        if (e == 0)
            s->SendStr("GET /through-socks HTTP/1.0\r\n\r\n");
    };
    sock.OnSessionClosed = [&](TWSocket*, int e) { r.closed << e; };
    sock.OnSocksError = [&](TWSocket*, int e, const QString& t) {
        r.socksErrors << QString("%1 %2").arg(e).arg(t);
    };
    sock.OnDataAvailable = [&](TWSocket* s, int) { r.data += s->ReceiveStr(); };
    sock.Connect();
    (void)QTest::qWaitFor([&] { return !r.closed.isEmpty(); }, 10000);
    return r;
}

TEST(Dante, Socks4And5ReachALoopbackHttpServer) {
    TTestServer target;
    target.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\nthrough");
    };
    struct {
        const char* level;
        quint16 port;
        QString user, password;
    } cases[] = {
        {"5", DanteNoAuthPort, "", ""},
        {"4", DanteNoAuthPort, "", ""},
        {"5", DanteUserPassPort, DanteUser, DantePassword},
    };
    for (const auto& c : cases) {
        const SocksResult r =
            ConnectThroughDante(c.level, c.port, c.user, c.password, target.Port());
        EXPECT_EQ(r.connected, QList<int>{0}) << c.level << " " << c.port;
        EXPECT_EQ(r.data, "HTTP/1.0 200 OK\r\n\r\nthrough") << c.level << " " << c.port;
        EXPECT_EQ(r.closed, QList<int>{0});
    }
    EXPECT_EQ(target.Requests.size(), 3);
    EXPECT_EQ(target.Requests.value(0), "GET /through-socks HTTP/1.0\r\n\r\n");
}

TEST(Dante, ARefusedSocks5LoginFailsWith20015) {
    TTestServer target;
    const SocksResult r =
        ConnectThroughDante("5", DanteUserPassPort, DanteUser, "wrong", target.Port());
    EXPECT_EQ(r.socksErrors, QStringList{"20015 socks authentication failed"});
    EXPECT_EQ(r.connected, QList<int>{20015});
    EXPECT_EQ(r.closed, QList<int>{20015});
    EXPECT_EQ(target.Connections, 0);
}

TEST(Dante, ASocks5ServerThatWantsALoginRefusesAnAnonymousClient) {
    TTestServer target;
    const SocksResult r = ConnectThroughDante("5", DanteUserPassPort, "", "", target.Port());
    EXPECT_EQ(r.socksErrors, QStringList{"20003 authentification method not acceptable"});
    EXPECT_EQ(r.connected, QList<int>{20003});
}

// A proxy that dies in the middle of the negotiation: the connection fails with a reason and
// ends (no hang), and the next connection through a working proxy goes through.
TEST(Dante, AProxyDyingMidNegotiationFailsAndTheNextConnectionWorks) {
    TTestServer target;
    target.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\nthrough");
    };
    const struct {
        const char* name;
        std::function<void(QTcpSocket*)> die;
    } cases[] = {
        {"closes after the greeting", [](QTcpSocket* s) { s->disconnectFromHost(); }},
        {"resets after the greeting", [](QTcpSocket* s) { s->abort(); }},
        {"half an answer, then closes", [](QTcpSocket* s) { TTestServer::Reply(s, "\x05"); }},
    };
    for (const auto& c : cases) {
        TTestServer proxy;
        proxy.WaitForBlankLine = false;
        proxy.OnRequest = [&](QTcpSocket* s, const QByteArray&) { c.die(s); };
        const SocksResult failed = ConnectThroughDante("5", proxy.Port(), "", "", target.Port());
        ASSERT_EQ(failed.connected.size(), 1) << c.name;
        EXPECT_NE(failed.connected.first(), 0) << c.name;
        EXPECT_EQ(failed.closed.size(), 1) << c.name;
        EXPECT_TRUE(failed.data.isEmpty()) << c.name;
        EXPECT_EQ(target.Connections, 0) << c.name;
        EXPECT_EQ(failed.socksErrors, QStringList{"10053 data receive error"}) << c.name;
    }
    const SocksResult next = ConnectThroughDante("5", DanteNoAuthPort, "", "", target.Port());
    EXPECT_EQ(next.connected, QList<int>{0});
    EXPECT_EQ(next.data, "HTTP/1.0 200 OK\r\n\r\nthrough");
}

TEST(Dante, AnHttpRequestGoesThroughTheSocksSettingsOfTheStore) {
    TTestServer target;
    target.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\nsocks-doc");
    };
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("r.ini"));
    reg.WriteString(RegKeys::Config, "usesocksproxies_Checked", "True");
    reg.WriteString(RegKeys::Config, "socksproxyaddr_Text", "127.0.0.1");
    TSettingsStore settings(reg);
    settings.Net.SocksPort = QString::number(DanteNoAuthPort); // the store's port is always 1080
    THttpCli http;
    http.URL = target.Url("/doc");
    settings.SetHttpProxy(http);
    EXPECT_EQ(http.CtrlSocket().SocksServer(), "127.0.0.1");
    EXPECT_EQ(http.CtrlSocket().SocksLevel(), "5");
    EXPECT_TRUE(http.Proxy.isEmpty());
    QByteArray body;
    http.OnDocData = [&](THttpCli*, const char* d, int n) { body.append(d, n); };
    http.GetAsync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return http.State() == httpReady; }, 10000));
    EXPECT_EQ(body, "socks-doc");
    EXPECT_EQ(target.Connections, 1);

    // Switched off, the same client goes direct again.
    settings.Values.usesocksproxies = false;
    settings.TakeOverNetSettings();
    settings.SetHttpProxy(http);
    EXPECT_TRUE(http.CtrlSocket().SocksServer().isEmpty());
}

TEST(Tinyproxy, AGetThroughTheProxySendsTheWholeUrlAndGetsTheDocument) {
    TTestServer target;
    target.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nproxied");
    };
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("r.ini"));
    reg.WriteString(RegKeys::Config, "useproxies_Checked", "True");
    reg.WriteString(RegKeys::Config, "proxyaddr_Text", "127.0.0.1");
    reg.WriteString(RegKeys::Config, "proxyport_Text", QString::number(TinyproxyPort));
    TSettingsStore settings(reg);

    THttpCli http;
    http.URL = target.Url("/list?genre=Rock");
    settings.SetHttpProxy(http);
    EXPECT_EQ(http.Proxy, "127.0.0.1");
    QByteArray body;
    http.OnDocData = [&](THttpCli*, const char* d, int n) { body.append(d, n); };
    http.GetAsync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return http.State() == httpReady; }, 10000));
    EXPECT_EQ(http.StatusCode, 200);
    EXPECT_EQ(body, "proxied");
    // The proxy asked our server for the path: the client had given it the whole URL.
    EXPECT_TRUE(target.Requests.value(0).startsWith("GET /list?genre=Rock HTTP/1."))
        << target.Requests.value(0).constData();
}

TEST(Tinyproxy, ProxyCredentialsAreSentWhenSet) {
    TTestServer target;
    target.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\nok");
    };
    for (bool withCredentials : {false, true}) {
        THttpCli http;
        http.URL = target.Url("/x");
        http.Proxy = "127.0.0.1";
        http.ProxyPort = QString::number(TinyproxyAuthPort);
        if (withCredentials) {
            http.ProxyUsername = TinyproxyUser;
            http.ProxyPassword = TinyproxyPassword;
        }
        http.GetAsync();
        ASSERT_TRUE(QTest::qWaitFor([&] { return http.State() == httpReady; }, 10000));
        EXPECT_EQ(http.StatusCode, withCredentials ? 200 : 407);
    }
}

} // namespace
