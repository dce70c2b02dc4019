// The service's own pages as a browser or the program's panes fetch them from the running
// service: station info with a play link, the song search, the message board, the news and the
// click-through, with hostile input to each.

#include "core/launchlink.h"

#include "peers/serviceprocess.h"
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Fixture whose static state is shared by every test in the suite. Tests also share the service's
// data, so they keep to separate boards: Demo(0)'s board must still be empty when the board test
// starts, and only the flood test posts to Demo(1).
class WebPages : public ::testing::Test {
protected:
    static inline QTemporaryDir* Dir = nullptr;
    static inline TServiceProcess* Service = nullptr;

    // Runs once before the suite. It writes the news file, imports the hostile playlist and the
    // radiobrowser fixture into s.db, and only then starts the service on that database. The
    // service is started with one-second titles and the news file as its message of the day.
    static void SetUpTestSuite() {
        Dir = new QTemporaryDir;
        QFile news(Dir->filePath("news.txt"));
        news.open(QIODevice::WriteOnly);
        // The header line above MOTD must never show on the news page. The body holds markup that
        // must come back escaped, and the blank line splits it into two paragraphs.
        news.write(
            "bannerinterval=60000\r\nMOTD\r\nNew <b>stations</b> tonight.\r\n\r\nSee you.\r\n");
        news.close();
        // A station whose name and home page try to inject markup.
        QFile m3u(Dir->filePath("evil.m3u"));
        m3u.open(QIODevice::WriteOnly);
        m3u.write("#EXTM3U\n#EXTINF:-1,<script>alert(1)</script> FM\nhttp://127.0.0.1:8399/evil\n");
        m3u.close();
        // The same QProcess runs both imports one after the other. Exit codes are not checked, so
        // a failed import shows up only later, as a 404 from the station page.
        QProcess import;
        import.start(SONAVIRE_SERVICE_BIN,
                     {"import", "m3u", m3u.fileName(), "--db", Dir->filePath("s.db")});
        import.waitForFinished(10000);
        import.start(SONAVIRE_SERVICE_BIN,
                     {"import", "radiobrowser",
                      QStringLiteral(SONAVIRE_TEST_DIR) + "/server/fixtures/radiobrowser.json",
                      "--db", Dir->filePath("s.db")});
        import.waitForFinished(10000);
        Service = new TServiceProcess(Dir->filePath("s.db"), 2,
                                      {"--title-seconds", "1", "--motd", news.fileName()});
    }
    // Service is deleted before Dir, which holds its database and news file.
    static void TearDownTestSuite() {
        delete Service;
        delete Dir;
    }

    // One request; the whole answer (head and body), or nothing.
    static QByteArray Request(const QByteArray& raw) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, Service->Port);
        if (!s.waitForConnected(3000))
            return {};
        s.write(raw);
        QByteArray got;
        while (s.waitForReadyRead(3000))
            got += s.readAll();
        return got + s.readAll();
    }
    // Sends HTTP/1.0 with no Host header. The click-through tests that depend on Host build their
    // requests by hand.
    static QByteArray Get(const QByteArray& target) {
        return Request("GET " + target + " HTTP/1.0\r\n\r\n");
    }
    // The form must already be percent-encoded, because Content-Length is its byte count as given.
    static QByteArray Post(const QByteArray& target, const QByteArray& form) {
        return Request("POST " + target +
                       " HTTP/1.0\r\nContent-Type: "
                       "application/x-www-form-urlencoded\r\nContent-Length: " +
                       QByteArray::number(form.size()) + "\r\n\r\n" + form);
    }
    // Reads the three digits after "HTTP/1.x ". For example, "HTTP/1.0 404 Not Found" gives 404.
    // An empty or short answer yields 0.
    static int Status(const QByteArray& answer) { return answer.mid(9, 3).toInt(); }
    // The host and port of the i-th demo station, counted from Service->DemoBase.
    static QByteArray Demo(int i) {
        return "127.0.0.1:" + QByteArray::number(Service->DemoBase + i);
    }
    // Percent-encodes every byte except unreserved characters, so "<" becomes %3C and a space
    // becomes %20.
    static QByteArray Encoded(const QString& text) { return QUrl::toPercentEncoding(text); }
};

TEST_F(WebPages, StationInfoHasThePlayLinkTheProgramUnderstands) {
    ASSERT_TRUE(Service->Ready);
    const QByteArray page = Get("/program/serverinfo.asp?ip=" + Demo(0));
    ASSERT_EQ(Status(page), 200) << page.left(300).toStdString();
    EXPECT_TRUE(page.contains("Content-Type: text/html; charset=utf-8"));
    EXPECT_TRUE(page.contains("Playing now"));
    // Finds the play link in the page. Adding 6 skips the six characters of href=" so the slice
    // starts at "sonavire:" and ends before the closing quote.
    const qsizetype at = page.indexOf("href=\"sonavire:");
    ASSERT_GE(at, 0);
    const QByteArray href = page.mid(at + 6, page.indexOf('"', at + 6) - at - 6);
    // As a pane does: percent-decode the address, then read it as a launch command.
    const QString link = QUrl::fromPercentEncoding(href).replace("&amp;", "&");
    // The callback discards any message the parser reports. Only the returned command is checked.
    const TLaunchCommand command = ParseLaunchCommand(link, [](const QString&) {});
    EXPECT_EQ(command.Action, "play");
    ASSERT_TRUE(command.Station.has_value()) << link.toStdString();
    EXPECT_EQ(StationWebAddress(*command.Station), QString::fromLatin1(Demo(0)));

    // An unknown station, a missing ip, a broken escape and an SQL-looking ip each get a plain
    // 404.
    for (const QByteArray& target :
         {QByteArray("/program/serverinfo.asp?ip=10.255.0.1:1"),
          QByteArray("/program/serverinfo.asp"), QByteArray("/program/serverinfo.asp?ip=%zz"),
          QByteArray("/program/serverinfo.asp?ip=%27%20OR%201%3D1--")})
        EXPECT_EQ(Status(Get(target)), 404) << target.toStdString();
    EXPECT_GE(Status(Get("/program/serverinfo.asp?ip=" + QByteArray(20000, 'x'))), 400)
        << "a huge query is refused";
    // A normal page right after the oversized query shows the listener survived it.
    EXPECT_EQ(Status(Get("/?compress=0")), 200) << "and the service goes on";
}

TEST_F(WebPages, MarkupInStationDataComesBackEscaped) {
    const QByteArray page = Get("/program/serverinfo.asp?ip=127.0.0.1:8399/evil");
    ASSERT_EQ(Status(page), 200) << page.left(300).toStdString();
    EXPECT_TRUE(page.contains("&lt;script&gt;alert(1)&lt;/script&gt; FM"));
    EXPECT_FALSE(page.contains("<script>"));
    // A stream played as MP3 is named by its host and port alone: the same station.
    const QByteArray byServer = Get("/program/serverinfo.asp?ip=127.0.0.1:8399");
    ASSERT_EQ(Status(byServer), 200);
    EXPECT_TRUE(byServer.contains("&lt;script&gt;alert(1)&lt;/script&gt; FM"));
}

TEST_F(WebPages, TheSearchFindsWhatPlaysNowAndWhatPlayedBefore) {
    // The demo stations change songs every second: wait until some went into the history.
    QByteArray title;
    // Polls the search for a common letter until the played-before table appears, or 15 s pass.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QByteArray page = Get("/program/titlesearch.asp?q=" + Encoded("a"));
            return page.contains("<h2>Played before</h2>\n<table>");
        },
        15000));
    // Snapshot of the station list, compared byte for byte after the hostile searches.
    const QByteArray list = Get("/?compress=0");
    // A word of a title some demo station plays now.
    const QByteArray info = Get("/program/serverinfo.asp?ip=" + Demo(1));
    const qsizetype at = info.indexOf("<th>Playing now</th><td>");
    ASSERT_GE(at, 0);
    // The offset 24 is the length of "<th>Playing now</th><td>": 4 + 11 + 5 + 4. The slice runs up
    // to the next "</td>".
    const QString playing =
        QString::fromUtf8(info.mid(at + 24, info.indexOf("</td>", at + 24) - at - 24));
    const QString word = playing.split(' ', Qt::SkipEmptyParts).value(0);
    ASSERT_FALSE(word.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Get("/program/serverinfo.asp?ip=" + Demo(1))
                .contains("<th>Recently played</th>");
        },
        15000))
        << "the station's page lists its played songs";
    const QByteArray found = Get("/program/titlesearch.asp?q=" + Encoded(word));
    EXPECT_EQ(Status(found), 200);
    EXPECT_TRUE(found.contains("<h2>Playing now</h2>\n<table>")) << word.toStdString();
    EXPECT_TRUE(found.contains("href=\"sonavire:"));

    const struct {
        const char* name;
        QByteArray query;
    } hostile[] = {
        {"SQL", Encoded("' OR 1=1; DROP TABLE stations; --")},
        {"FTS syntax", Encoded("\"a\" NEAR(b c) OR title:* -x ^y")},
        {"tsquery syntax", Encoded("a & !b | c:* <-> d")},
        {"markup", Encoded("<img src=x onerror=alert(1)>")},
        {"long", QByteArray(7000, 'q')},
        {"bad encoding", "%ff%fe%zz"},
    };
    // Every hostile query must still get a 200 page, with no raw markup echoed and a size under
    // 40000 bytes. The "bad encoding" query is sent raw rather than re-encoded.
    for (const auto& c : hostile) {
        const QByteArray page = Get("/program/titlesearch.asp?q=" + c.query);
        EXPECT_EQ(Status(page), 200) << c.name;
        EXPECT_FALSE(page.contains("<img src=x")) << c.name;
        EXPECT_LT(page.size(), 40000) << c.name;
    }
    EXPECT_EQ(Get("/?compress=0"), list) << "the stations are all still there";
}

TEST_F(WebPages, TheBoardKeepsPostsEscapedBoundedAndPaced) {
    const QByteArray board = "/program/forums.asp?ip=" + Demo(0);
    EXPECT_TRUE(Get(board).contains("No posts yet"));
    // The name and the text both carry markup, and the text carries a CRLF. The page must show the
    // CRLF as <br> and the markup escaped.
    const QByteArray posted =
        Post(board, "name=" + Encoded("Eve <i>") +
                        "&text=" + Encoded("<script>alert('x')</script>\r\nsecond line"));
    ASSERT_EQ(Status(posted), 303) << posted.toStdString();
    EXPECT_TRUE(posted.contains("Location: /program/forums.asp?ip="));
    const QByteArray page = Get(board);
    EXPECT_TRUE(page.contains("&lt;script&gt;alert('x')&lt;/script&gt;<br>second line"))
        << page.toStdString();
    EXPECT_TRUE(page.contains("<b>Eve &lt;i&gt;</b>"));
    EXPECT_FALSE(page.contains("<script>"));

    const struct {
        const char* name;
        QByteArray raw;
        int status;
    } cases[] = {
        {"at once again", "text=" + Encoded("hello again"), 429},
        {"empty", "text=++&name=x", 400},
        {"too long", "text=" + QByteArray(2001, 'a'), 413},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Status(Post(board, c.raw)), c.status) << c.name;
    EXPECT_EQ(Status(Post("/program/forums.asp?ip=10.255.0.1:1", "text=hi")), 404);
    // A body with no Content-Length gets 411. A declared 99999 gets 413 from the head alone, since
    // no body follows.
    EXPECT_EQ(Status(Request("POST " + board + " HTTP/1.0\r\n\r\ntext=hi")), 411);
    EXPECT_EQ(Status(Request("POST " + board + " HTTP/1.0\r\nContent-Length: 99999\r\n\r\n")), 413);
    // The body may come after the head, in pieces.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, Service->Port);
    ASSERT_TRUE(s.waitForConnected(3000));
    // The head declares 9 bytes of body but only "tex" is sent. After 200 ms nothing must have
    // come back, and "t=late" completes the 9 bytes. The answer is 429 because this address
    // already posted above.
    s.write("POST " + board + " HTTP/1.0\r\nContent-Length: 9\r\n\r\ntex");
    s.waitForBytesWritten(1000);
    QTest::qWait(200);
    EXPECT_EQ(s.bytesAvailable(), 0) << "no answer before the whole body";
    s.write("t=late");
    ASSERT_TRUE(s.waitForReadyRead(3000));
    EXPECT_EQ(Status(s.readAll()), 429) << "whole, it is read (and paced)";
}

// Posts from many addresses at once (each within its own pace) are bounded all together.
TEST_F(WebPages, ManyAddressesTogetherAreHeldToAFewPostsAMinute) {
    const QByteArray board = "/program/forums.asp?ip=" + Demo(1);
    const QByteArray form = "text=" + Encoded("flood");
    int stored = 0, busy = 0;
    for (int i = 1; i <= 80; ++i) {
        QTcpSocket s;
        ASSERT_TRUE(s.bind(QHostAddress(QString("127.0.1.%1").arg(i))));
        s.connectToHost(QHostAddress::LocalHost, Service->Port);
        ASSERT_TRUE(s.waitForConnected(3000));
        s.write("POST " + board +
                " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: " +
                QByteArray::number(form.size()) + "\r\n\r\n" + form);
        QByteArray answer;
        while (s.waitForReadyRead(3000))
            answer += s.readAll();
        if (Status(answer) == 303)
            ++stored;
        else if (Status(answer) == 429 && answer.contains("very busy"))
            ++busy;
        else
            ADD_FAILURE() << answer.left(200).toStdString();
    }
    // Of the 80 posts, at most 60 may be stored and at least 20 refused, with no other outcome.
    EXPECT_LE(stored, 60);
    EXPECT_GE(busy, 20);
    EXPECT_EQ(stored + busy, 80);
}

TEST_F(WebPages, TheClickThroughFollowsOnlyItsOwnAddresses) {
    const struct {
        const char* name;
        QByteArray url;
        int status;
        const char* location;
    } cases[] = {
        {"our own page", "/program/news.shtml", 302, "Location: /program/news.shtml"},
        {"a station's home page", Encoded("http://127.0.0.1/jazz"), 302,
         "Location: http://127.0.0.1/jazz"},
        {"elsewhere: shown", Encoded("http://evil.example/"), 200, nullptr},
        {"scheme-relative", Encoded("//evil.example/"), 400, nullptr},
        {"script", Encoded("javascript:alert(1)"), 400, nullptr},
        {"header splitting", Encoded("/x\r\nSet-Cookie: a=b"), 400, nullptr},
    };
    for (const auto& c : cases) {
        // product and area are given as the program sends them. The check at the end omits them.
        const QByteArray answer = Get("/redirect.asp?product=2&area=1&url=" + c.url);
        EXPECT_EQ(Status(answer), c.status) << c.name;
        // Only the head is searched for Location, so a URL echoed in the body does not count.
        // Set-Cookie is checked in the whole answer, which catches the header-splitting case.
        const QByteArray head = answer.left(answer.indexOf("\r\n\r\n"));
        if (c.location)
            EXPECT_TRUE(head.contains(c.location)) << c.name << ": " << head.toStdString();
        else
            EXPECT_FALSE(head.contains("Location:")) << c.name;
        EXPECT_FALSE(answer.contains("Set-Cookie")) << c.name;
    }
    // An address that is not followed gets a 200 page that shows it as a plain link.
    EXPECT_TRUE(Get("/redirect.asp?url=" + Encoded("http://evil.example/"))
                    .contains("<a href=\"http://evil.example/\">"));
}

TEST_F(WebPages, BannersByGenreAreaAndTheirClickThrough) {
    const struct {
        const char* name;
        QByteArray path;
        QByteArray type, magic;
    } cases[] = {
        {"ours, animated", "/banners/SITE=sonavire/?12345", "image/gif", "GIF89a"},
        {"a genre with its own", "/banners/SITE=sonavire/AREA=M_JAZZ/?1", "image/jpeg",
         "\xff\xd8\xff"},
        {"a genre without", "/banners/SITE=sonavire/AREA=M_POLKA/?1", "image/gif", "GIF89a"},
        {"a hostile area", "/banners/SITE=x/AREA=M_..%2F..%2Fetc/?1", "image/gif", "GIF89a"},
    };
    // Each banner is checked by its Content-Type and by the first bytes of its body: GIF89a for
    // GIF and FF D8 FF for JPEG. An unknown or path-walking area falls back to the GIF.
    for (const auto& c : cases) {
        const QByteArray answer = Get(c.path);
        EXPECT_EQ(Status(answer), 200) << c.name;
        EXPECT_TRUE(answer.contains("Content-Type: " + c.type)) << c.name;
        EXPECT_TRUE(answer.mid(answer.indexOf("\r\n\r\n") + 4).startsWith(c.magic)) << c.name;
    }
    EXPECT_TRUE(Get("/bannerclick/SITE=sonavire/AREA=M_JAZZ/?1")
                    .contains("Location: /program/titlesearch.asp"));
    // The program opens the click address through the click-through: our own absolute address
    // is followed, the same path on another host is not.
    const QByteArray host = "127.0.0.1:" + QByteArray::number(Service->Port);
    const QByteArray own = Encoded("http://" + host + "/bannerclick/SITE=sonavire/?1");
    // The same absolute click address is followed only when the request's Host header names this
    // service. The address with Host evil.example is shown instead, with a 200.
    EXPECT_EQ(Status(Request("GET /redirect.asp?area=1&url=" + own + " HTTP/1.0\r\nHost: " + host +
                             "\r\n\r\n")),
              302);
    EXPECT_EQ(Status(Request("GET /redirect.asp?area=1&url=" + own +
                             " HTTP/1.0\r\nHost: evil.example\r\n\r\n")),
              200);
}

TEST_F(WebPages, TheNewsIsTheMessageOfTheDaysText) {
    const QByteArray page = Get("/program/news.shtml");
    ASSERT_EQ(Status(page), 200);
    // The body's markup is escaped inside its paragraph, and the header line before MOTD does not
    // appear at all.
    EXPECT_TRUE(page.contains("<p>New &lt;b&gt;stations&lt;/b&gt; tonight.</p>"))
        << page.toStdString();
    EXPECT_TRUE(page.contains("<p>See you.</p>"));
    EXPECT_FALSE(page.contains("bannerinterval"));
}

} // namespace
