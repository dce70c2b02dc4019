#include "net/HttpProt.h"
#include "testserver.h"

#include <QBuffer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs one request and records its events.
struct Fetch {
    THttpCli http;
    QStringList events;
    QList<int> states;
    QByteArray body;
    bool done = false;
    explicit Fetch(const QString& url) {
        http.URL = url;
        http.OnStateChange = [this](THttpCli* h) {
            states << h->State();
            if (h->State() == httpReady) {
                events << "ready";
                done = true;
            }
        };
        http.OnHeaderData = [this](THttpCli* h) { events << "header " + h->LastLine; };
        http.OnHeaderEnd = [this](THttpCli*) { events << "headerend"; };
        http.OnDocBegin = [this](THttpCli*) { events << "docbegin"; };
        http.OnDocData = [this](THttpCli*, const char* d, int n) {
            if (events.isEmpty() || events.last() != "data")
                events << "data";
            body.append(d, n);
        };
        http.OnDocEnd = [this](THttpCli*) { events << "docend"; };
    }
    bool Run(int timeoutMs = 10000) {
        done = false;
        http.GetAsync();
        return QTest::qWaitFor([this] { return done; }, timeoutMs);
    }
};

TEST(HttpCli, AGetProducesTheEventsInOrder) {
    TTestServer server;
    server.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\nContent-Type: Text/Plain\r\nContent-Length: 5\r\n"
                              "X-No-Colon-Here\r\n\r\nhello");
    };
    Fetch f(server.Url("/dir/list.txt?genre=Rock"));
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(server.Requests.value(0),
              "GET /dir/list.txt?genre=Rock HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(f.states, (QList<int>{httpNotConnected, httpDnsLookup, httpConnecting, httpConnected,
                                    httpWaitingHeader, httpWaitingBody, httpReady}));
    EXPECT_EQ(f.events, (QStringList{"header HTTP/1.0 200 OK", "header Content-Type: Text/Plain",
                                     "header Content-Length: 5", "header X-No-Colon-Here",
                                     "headerend", "docbegin", "data", "docend", "ready"}));
    EXPECT_EQ(f.body, "hello");
    EXPECT_EQ(f.http.StatusCode, 200);
    EXPECT_EQ(f.http.ReasonText, "OK");
    EXPECT_EQ(f.http.ContentType, "text/plain");
    EXPECT_EQ(f.http.ContentLength, 5);
    EXPECT_EQ(f.http.ReceivedCount, 5);
    EXPECT_EQ(f.http.DocumentName, "list.txt");
    EXPECT_EQ(f.http.HeaderLines.size(), 4);
}

TEST(HttpCli, TheBodyGoesToTheReceiveStreamAndTheClientIsReusable) {
    TTestServer server;
    const QByteArray big(3 << 20, 'b');
    server.OnRequest = [&](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.1 200 OK\r\n\r\n" + big);
    };
    Fetch f(server.Url());
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    f.http.ReceiveStream = &stream;
    for (int round = 0; round < 2; ++round) {
        stream.seek(0);
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.http.ReceivedCount, big.size());
        EXPECT_EQ(stream.data().size(), big.size());
        EXPECT_EQ(f.http.DocumentName, "document.htm");
    }
}

TEST(HttpCli, HeadersFromSettingsAndCredentialsFromTheUrl) {
    TTestServer server;
    server.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 204 No\r\n\r\n");
    };
    Fetch f(QString("http://user:secret@127.0.0.1:%1/b.gif").arg(server.Port()));
    f.http.Agent = "ZuridOZ 1.0";
    f.http.Reference = "http://127.0.0.1/index.html";
    f.http.NoCache = true;
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(server.Requests.value(0),
              "GET /b.gif HTTP/1.0\r\nReferer: http://127.0.0.1/index.html\r\n"
              "User-Agent: ZuridOZ 1.0\r\nHost: 127.0.0.1\r\n"
              "Pragma: no-cache\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
}

TEST(HttpCli, ABusyClientRefusesASecondRequest) {
    TTestServer server;
    server.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        QTimer::singleShot(200, s, [s] { TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\nfirst"); });
    };
    Fetch f(server.Url());
    f.http.GetAsync();
    try {
        f.http.GetAsync();
        FAIL();
    } catch (const EHttpException& e) {
        EXPECT_EQ(e.Message(), "HTTP component is busy");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.done; }, 5000));
    EXPECT_EQ(f.body, "first");
    EXPECT_EQ(server.Connections, 1);
}

TEST(HttpCli, ARequestAfterAnAbortStartsOnceTheAbortedOneHasEnded) {
    TTestServer server;
    server.OnRequest = [](QTcpSocket* s, const QByteArray& request) {
        if (request.startsWith("GET /first "))
            s->write("HTTP/1.0 200 OK\r\n\r\npart of the first"); // and stalls
        else
            TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\nsecond");
    };
    Fetch f(server.Url("/first"));
    f.http.GetAsync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.body.isEmpty(); }, 5000));
    f.http.Abort();
    f.body.clear();
    f.http.URL = server.Url("/second");
    f.http.GetAsyncWhenReady(); // the aborted request has not announced Ready yet
    EXPECT_TRUE(f.http.GetWaiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.done; }, 5000));
    EXPECT_EQ(f.body, "second");
    EXPECT_EQ(f.events.count("ready"), 1); // no Ready between the two requests

    // An abort while a request waits cancels it.
    f.done = false;
    f.http.URL = server.Url("/first");
    f.http.GetAsync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests.size() == 3; }, 5000));
    f.http.Abort();
    f.http.GetAsyncWhenReady();
    f.http.Abort();
    EXPECT_FALSE(f.http.GetWaiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.done; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(server.Connections, 3);
}

TEST(HttpCli, AnswersOfEveryShape) {
    struct Case {
        const char* name;
        QByteArray answer;
        int status;
        QString reason;
        QByteArray body;
        QStringList headerLines;
        QString contentType;
        bool docEvents;
    };
    const Case cases[] = {
        {"header only",
         "HTTP/1.0 200 OK\r\nA: b\r\n\r\n",
         200,
         "OK",
         "",
         {"HTTP/1.0 200 OK", "A: b"},
         "",
         false},
        {"icy",
         "ICY 200 OK\r\nicy-name:Test\r\n\r\n\xff\xfb\x90",
         0,
         "",
         "\xff\xfb\x90",
         {"ICY 200 OK", "icy-name:Test"},
         "",
         true},
        {"no header",
         "<hTmL>\r\n<body>x</body>\r\n",
         0,
         "",
         "<hTmL>\r\n<body>x</body>\r\n",
         {},
         "text/html",
         true},
        {"error status",
         "HTTP/1.1 404 Not Found\r\n\r\nmissing",
         404,
         "Not Found",
         "missing",
         {"HTTP/1.1 404 Not Found"},
         "",
         true},
        {"bad status", "HTTP/1.1 abc\r\n\r\nx", 0, "", "x", {"HTTP/1.1 abc"}, "", true},
        {"lf only",
         "HTTP/1.0 301 Moved\nContent-Type: x/y\n\nbody",
         301,
         "Moved",
         "body",
         {"HTTP/1.0 301 Moved", "Content-Type: x/y"},
         "x/y",
         true},
        {"empty answer", "", 0, "", "", {}, "", false},
    };
    for (const Case& c : cases) {
        TTestServer server;
        server.OnRequest = [&](QTcpSocket* s, const QByteArray&) {
            TTestServer::Reply(s, c.answer);
        };
        Fetch f(server.Url("/a.exe"));
        ASSERT_TRUE(f.Run()) << c.name;
        EXPECT_EQ(f.http.StatusCode, c.status) << c.name;
        EXPECT_EQ(f.http.ReasonText, c.reason) << c.name;
        EXPECT_EQ(f.body, c.body) << c.name;
        EXPECT_EQ(f.http.HeaderLines, c.headerLines) << c.name;
        EXPECT_EQ(f.http.ContentType, c.contentType) << c.name;
        EXPECT_EQ(f.events.contains("docbegin"), c.docEvents) << c.name;
        EXPECT_EQ(f.events.contains("docend"), c.docEvents) << c.name;
    }
}

TEST(HttpCli, RedirectionsAreFollowedWithinABound) {
    TTestServer target;
    target.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\nfinal");
    };
    TTestServer server;
    server.OnRequest = [&](QTcpSocket* s, const QByteArray& request) {
        if (request.startsWith("GET /start "))
            TTestServer::Reply(s, "HTTP/1.0 302 Found\r\nLocation: /second\r\n\r\nignored");
        else if (request.startsWith("GET /second "))
            TTestServer::Reply(
                s, "HTTP/1.0 302 Found\r\nLocation: " + target.Url("/end").toLatin1() + "\r\n\r\n");
        else
            TTestServer::Reply(s, "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
    };
    Fetch f(server.Url("/start"));
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.body, "final");
    EXPECT_EQ(f.http.StatusCode, 200);
    EXPECT_EQ(f.http.Location, target.Url("/end"));
    EXPECT_EQ(f.http.DocumentName, "end");
    EXPECT_EQ(f.http.HeaderLines, QStringList{"HTTP/1.0 200 OK"});
    EXPECT_EQ(f.events.count("headerend"), 3);
    EXPECT_EQ(target.Requests.value(0).left(14), "GET /end HTTP/");

    Fetch loop(server.Url("/loop"));
    ASSERT_TRUE(loop.Run());
    EXPECT_EQ(loop.http.StatusCode, 404);
    EXPECT_EQ(loop.http.ReasonText, "Too many redirections (more than 20)");
    EXPECT_EQ(server.Connections, 2 + 1 + THttpCli::MaxRedirections);
}

TEST(HttpCli, FailuresEndInReadyWithTheirTexts) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    Fetch refused(QString("http://127.0.0.1:%1/").arg(port));
    ASSERT_TRUE(refused.Run());
    EXPECT_EQ(refused.http.StatusCode, 404);
    EXPECT_EQ(refused.http.ReasonText, "Connection refused (Error #10061)");
    EXPECT_FALSE(refused.events.contains("docend"));

    Fetch unresolved("http://" + QString(300, 'h') + "/");
    ASSERT_TRUE(unresolved.Run());
    EXPECT_EQ(unresolved.http.StatusCode, 404);
    EXPECT_EQ(unresolved.http.ReasonText, "can't resolve hostname to IP address");

    TTestServer longLine;
    longLine.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.0 200 OK\r\nX-Big: " + QByteArray(9000, 'x') + "\r\n\r\nbody");
    };
    Fetch tooLong(longLine.Url());
    ASSERT_TRUE(tooLong.Run());
    EXPECT_EQ(tooLong.http.StatusCode, 404);
    EXPECT_EQ(tooLong.http.ReasonText, "HTTP line too long");

    // A header that never ends is also bounded: the line limit stops it.
    TTestServer endless;
    endless.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Stream(s, QByteArray(4096, 'h'));
    };
    Fetch noEnd(endless.Url());
    ASSERT_TRUE(noEnd.Run());
    EXPECT_EQ(noEnd.http.ReasonText, "HTTP line too long");

    // Nor does a header of endless short lines.
    TTestServer manyLines;
    manyLines.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.0 200 OK\r\n");
        TTestServer::Stream(s, QByteArray("X-Pad: 1\r\n").repeated(400));
    };
    Fetch endlessHeader(manyLines.Url());
    ASSERT_TRUE(endlessHeader.Run());
    EXPECT_EQ(endlessHeader.http.StatusCode, 404);
    EXPECT_EQ(endlessHeader.http.ReasonText, "HTTP header too large (more than 64 KB)");
}

TEST(HttpCli, APeerThatResetsMidBodyEndsTheDocument) {
    TTestServer server;
    server.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.0 200 OK\r\n\r\n" + QByteArray(1000, 'p'));
        s->flush();
        QTimer::singleShot(100, s, [s] { s->abort(); });
    };
    Fetch f(server.Url());
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.http.ReceivedCount, 1000);
    EXPECT_EQ(f.events.mid(f.events.size() - 2), (QStringList{"docend", "ready"}));
}

// An endless body stops at the cap: the document ends there with what came before it and the
// answer's status, the connection is closed, and the next request takes the whole body again.
TEST(HttpCli, ABodyPastTheCapEndsTheDocumentThere) {
    TTestServer server;
    server.OnRequest = [](QTcpSocket* s, const QByteArray& request) {
        if (request.startsWith("GET /small"))
            TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(100, 's'));
        else
            TTestServer::Stream(s,
                                QByteArray("HTTP/1.0 200 OK\r\n\r\n") + QByteArray(64 << 10, 'e'));
    };
    Fetch f(server.Url("/endless"));
    f.http.MaxBodyBytes = 100'000;
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    f.http.ReceiveStream = &stream;
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(f.http.Truncated);
    EXPECT_EQ(f.http.StatusCode, 200);
    EXPECT_EQ(f.http.ReceivedCount, 100'000);
    EXPECT_EQ(f.body.size(), 100'000);
    EXPECT_EQ(stream.data().size(), 100'000);
    EXPECT_EQ(f.events.mid(f.events.size() - 2), (QStringList{"docend", "ready"}));

    f.body.clear();
    f.http.URL = server.Url("/small");
    ASSERT_TRUE(f.Run());
    EXPECT_FALSE(f.http.Truncated);
    EXPECT_EQ(f.body.size(), 100);
}

TEST(HttpCli, AbortInEveryStateEndsInReadyWith404) {
    TTestServer silent; // accepts, never answers
    TTestServer streaming;
    streaming.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        s->write("ICY 200 OK\r\n\r\n");
        TTestServer::Stream(s, QByteArray(1024, 'a'), 5);
    };
    struct {
        const char* name;
        QString url;
        THttpState abortIn;
        bool bodyCame;
    } cases[] = {
        {"lookup", silent.Url(), httpDnsLookup, false},
        {"connect", silent.Url(), httpConnecting, false},
        {"header", silent.Url(), httpWaitingHeader, false},
        {"body", streaming.Url(), httpWaitingBody, true},
    };
    for (const auto& c : cases) {
        Fetch f(c.url);
        const auto onState = f.http.OnStateChange;
        f.http.OnStateChange = [&](THttpCli* h) {
            onState(h);
            if (h->State() == c.abortIn && c.abortIn != httpWaitingBody &&
                c.abortIn != httpWaitingHeader)
                h->Abort();
        };
        f.http.GetAsync();
        if (c.abortIn == httpWaitingHeader || c.abortIn == httpWaitingBody) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return f.http.State() == c.abortIn && (!c.bodyCame || f.body.size() > 4096);
                },
                5000))
                << c.name;
            QTest::qWait(50);
            f.http.Abort();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.done; }, 5000)) << c.name;
        EXPECT_EQ(f.http.State(), httpReady) << c.name;
        EXPECT_EQ(f.http.StatusCode, 404) << c.name;
        EXPECT_EQ(f.http.ReasonText, "Connection aborted on request") << c.name;
        EXPECT_TRUE(f.states.contains(httpAborting)) << c.name;
        EXPECT_EQ(f.events.contains("docend"), c.bodyCame) << c.name;
        if (c.abortIn == httpDnsLookup) {
            EXPECT_FALSE(f.states.contains(httpConnecting));
        }
    }
    Fetch idle(silent.Url());
    idle.http.Abort(); // in Ready: nothing to do
    EXPECT_EQ(idle.http.State(), httpReady);
}

TEST(HttpCli, ThroughAProxyTheWholeUrlIsTheRequestPath) {
    TTestServer proxy; // stands in for a proxy, to see exactly what is sent to one
    proxy.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\nvia");
    };
    struct {
        QString url;
        QByteArray requestLine;
    } cases[] = {
        {"http://localhost/list?genre=Jazz", "GET http://localhost/list?genre=Jazz HTTP/1.0\r\n"},
        {"http://127.0.0.1:8000", "GET http://127.0.0.1:8000/ HTTP/1.0\r\n"},
    };
    for (const auto& c : cases) {
        const int before = int(proxy.Requests.size());
        Fetch f(c.url);
        f.http.Proxy = "127.0.0.1";
        f.http.ProxyPort = QString::number(proxy.Port());
        f.http.ProxyUsername = "u";
        f.http.ProxyPassword = "p";
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.body, "via");
        const QByteArray request = proxy.Requests.value(before);
        EXPECT_TRUE(request.startsWith(c.requestLine)) << request.constData();
        EXPECT_TRUE(request.contains("Proxy-Authorization: Basic dTpw\r\n")) << request.constData();
        EXPECT_TRUE(request.contains("\r\nHost: " + QUrl(c.url).host().toLatin1() + "\r\n"));
    }
    // A proxy given as an address with its own port.
    Fetch f("http://localhost/x");
    f.http.Proxy = proxy.Url();
    f.http.ProxyPort = "1";
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.body, "via");
}

} // namespace
