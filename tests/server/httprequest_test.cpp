#include "httprequest.h"

#include <gtest/gtest.h>

namespace {

using S = THttpParseResult::TStatus;

TEST(HttpRequestParser, Heads) {
    struct {
        const char* name;
        QByteArray data;
        S status;
        int code;
        qsizetype frame;
    } cases[] = {
        {"complete", "GET /?compress=1 HTTP/1.0\r\nHost: x\r\n\r\nextra", S::OK, 0, 38},
        {"bare LF", "GET / HTTP/1.1\nHost: x\n\n", S::OK, 0, 24},
        {"no headers", "GET / HTTP/1.0\r\n\r\n", S::OK, 0, 18},
        {"partial", "GET / HTTP/1.0\r\nHost:", S::Incomplete, 0, 0},
        {"one byte", "G", S::Incomplete, 0, 0},
        {"no version", "GET /\r\n\r\n", S::Bad, 400, 0},
        {"not HTTP", "GET / FTP/1.0\r\n\r\n", S::Bad, 400, 0},
        {"lower-case method", "get / HTTP/1.0\r\n\r\n", S::Bad, 400, 0},
        {"header without colon", "GET / HTTP/1.0\r\nNoColon\r\n\r\n", S::Bad, 400, 0},
        {"binary junk", QByteArray("\x16\x03\x01\x02\x00\r\n\r\n", 9), S::Bad, 400, 0},
        {"long target", "GET /?" + QByteArray(9000, 'a'), S::Bad, 414, 0},
        {"long headers", "GET / HTTP/1.0\r\nX: " + QByteArray(9000, 'h'), S::Bad, 431, 0},
        {"headers over the cap",
         "GET / HTTP/1.0\r\n" + QByteArray(100, 'X').append(": y\r\n").repeated(90) + "\r\n",
         S::Bad, 431, 0},
    };
    for (const auto& c : cases) {
        const THttpParseResult r = ParseHttpRequest(c.data);
        EXPECT_EQ(r.Status, c.status) << c.name;
        EXPECT_EQ(r.ErrorCode, c.code) << c.name;
        EXPECT_EQ(r.FrameSize, c.frame) << c.name;
    }
}

TEST(HttpRequestParser, TargetsWithBlanksAndHeaders) {
    const THttpParseResult r =
        ParseHttpRequest("GET /?compress=1&genre=top 40 HTTP/1.0\r\nIcy-MetaData:  1 \r\n\r\n");
    ASSERT_EQ(r.Status, S::OK);
    EXPECT_EQ(r.Request.Target, "/?compress=1&genre=top 40");
    EXPECT_EQ(r.Request.Path(), "/");
    EXPECT_EQ(r.Request.Query(), "compress=1&genre=top 40");
    EXPECT_EQ(r.Request.Header("icy-metadata"), "1");
    EXPECT_EQ(r.Request.Version, "HTTP/1.0");
}

} // namespace
