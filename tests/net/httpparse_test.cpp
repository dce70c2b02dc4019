#include "net/httpparse.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpParse, SplitsAddresses) {
    struct {
        const char* url;
        THttpUrl expected;
    } cases[] = {
        {"http://host/path?q=1", {"http", "", "", "host", "", "/path?q=1"}},
        {"http://u:p@host:8080/", {"http", "u", "p", "host", "8080", "/"}},
        {"http://u@host", {"http", "u", "", "host", "", ""}},
        {"host:81/x", {"", "", "", "host", "81", "/x"}},
        {"http://host?ip=1", {"http", "", "", "host", "", "/?ip=1"}},
        {"http://a:b@c@host/", {"http", "a", "b@c", "host", "", "/"}},
    };
    for (const auto& c : cases) {
        const THttpUrl u = ParseHttpUrl(QString(c.url));
        EXPECT_EQ(u.Scheme, c.expected.Scheme) << c.url;
        EXPECT_EQ(u.User, c.expected.User) << c.url;
        EXPECT_EQ(u.Password, c.expected.Password) << c.url;
        EXPECT_EQ(u.Host, c.expected.Host) << c.url;
        EXPECT_EQ(u.Port, c.expected.Port) << c.url;
        EXPECT_EQ(u.Path, c.expected.Path) << c.url;
    }
}

TEST(HttpParse, DocumentNames) {
    struct {
        const char* url;
        const char* type;
        const char* name;
    } cases[] = {
        {"http://h/", "", "document.htm"},
        {"http://h", "", "document.htm"},
        {"http://h/a/b/file.zip?x=/y", "", "file.zip"},
        {"http://h/a/dir/", "", "dir"},
        {"http://h/setup.exe", "application/octet-stream", "setup.exe"},
        {"http://h/setup.exe", "text/html", "setup.htm"},
        {"http://h/SETUP.EXE", "text/html", "SETUP.htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentNameOf(c.url, c.type), c.name) << c.url;
}

TEST(HttpParse, RedirectLocations) {
    EXPECT_EQ(ResolveLocation("http://h:81/a/b?x", "/c"), "http://h:81/c");
    EXPECT_EQ(ResolveLocation("http://h/a/b", "http://o:9/z"), "http://o:9/z");
    EXPECT_EQ(ResolveLocation("http://h/a/b?x=/y", "c"), "http://h/a/c");
    // An address inside the query does not make a relative location absolute.
    EXPECT_EQ(ResolveLocation("http://h:81/a", "/b.gif?shttp://s:8/live"),
              "http://h:81/b.gif?shttp://s:8/live");
    EXPECT_EQ(ResolveLocation("http://h", "c"), "http://h/c");
}

TEST(HttpParse, RequestHasExactlyTheSpecifiedLinesInOrder) {
    THttpRequestHeaders h;
    h.Path = "/motd?cmd=1";
    h.Host = "127.0.0.1";
    EXPECT_EQ(BuildHttpRequest(h), "GET /motd?cmd=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    h.Reference = "http://ref/";
    h.Agent = "ZuridOZ 1.0";
    h.NoCache = true;
    h.User = "Aladdin";
    h.Password = "open sesame";
    h.SendProxyAuth = true;
    h.ProxyUsername = "p";
    h.ProxyPassword = "q";
    EXPECT_EQ(BuildHttpRequest(h), "GET /motd?cmd=1 HTTP/1.0\r\n"
                                   "Referer: http://ref/\r\n"
                                   "User-Agent: ZuridOZ 1.0\r\n"
                                   "Host: 127.0.0.1\r\n"
                                   "Pragma: no-cache\r\n"
                                   "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
                                   "Proxy-Authorization: Basic cDpx\r\n"
                                   "\r\n");
}

TEST(HttpParse, LineSplitterKeepsItsLimit) {
    THttpLineSplitter s;
    QByteArray line;
    s.Feed("HTTP/1.0 200 OK\r\nA: b\nrest");
    EXPECT_EQ(s.Next(line), THttpLineSplitter::TResult::Line);
    EXPECT_EQ(line, "HTTP/1.0 200 OK");
    EXPECT_EQ(s.Next(line), THttpLineSplitter::TResult::Line);
    EXPECT_EQ(line, "A: b");
    EXPECT_EQ(s.Next(line), THttpLineSplitter::TResult::NeedMore);
    EXPECT_EQ(s.TakeRest(), "rest");

    THttpLineSplitter exact;
    exact.Feed(QByteArray(8192, 'x') + "\r\n");
    EXPECT_EQ(exact.Next(line), THttpLineSplitter::TResult::Line);
    THttpLineSplitter over;
    over.Feed(QByteArray(8193, 'x'));
    EXPECT_EQ(over.Next(line), THttpLineSplitter::TResult::TooLong);

    // Short lines add up: the whole header is bounded too, and Clear starts a new one.
    THttpLineSplitter many;
    const QByteArray shortLine = "X-A: " + QByteArray(25, 'a') + "\r\n"; // 32 bytes
    for (qsizetype i = 0; i < THttpLineSplitter::MaxHeaderSize / 32; ++i)
        many.Feed(shortLine);
    while (many.Next(line) == THttpLineSplitter::TResult::Line) {
    }
    many.Feed(shortLine);
    EXPECT_EQ(many.Next(line), THttpLineSplitter::TResult::HeaderTooLarge);
    many.Clear();
    many.Feed(shortLine);
    EXPECT_EQ(many.Next(line), THttpLineSplitter::TResult::Line);
}

} // namespace
