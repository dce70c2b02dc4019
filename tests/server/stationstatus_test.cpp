// What station servers say about themselves: answer heads, Icecast and SHOUTcast status pages,
// and the ICY metadata block, read from bytes.

#include "httprequest.h"
#include "songannouncer.h"
#include "stationstatus.h"

#include <gtest/gtest.h>

namespace {

TEST(ResponseHead, StatusLinesAndHeaders) {
    struct Case {
        const char* Name;
        QByteArray Data;
        THttpResponseParse::TStatus Status;
        int Code;
        QByteArray Metaint;
    };
    using S = THttpResponseParse::TStatus;
    const Case cases[] = {
        {"http", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nbody", S::OK, 200, ""},
        {"icy with metaint", "ICY 200 OK\r\nicy-metaint: 8192\r\n\r\n", S::OK, 200, "8192"},
        {"bare line feeds", "HTTP/1.1 404 Not Found\nX: y\n\n", S::OK, 404, ""},
        {"not yet ended", "HTTP/1.0 200 OK\r\nServer: x\r\n", S::Incomplete, 0, ""},
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n", S::Bad, 0, ""},
        {"letters for a code", "HTTP/1.0 2x0 OK\r\n\r\n", S::Bad, 0, ""},
        {"header without a name", "HTTP/1.0 200 OK\r\n: value\r\n\r\n", S::Bad, 0, ""},
        {"endless header", "HTTP/1.0 200 OK\r\n" + QByteArray(20000, 'a'), S::Bad, 0, ""},
    };
    for (const Case& c : cases) {
        const THttpResponseParse r = ParseHttpResponseHead(c.Data, 16384);
        EXPECT_EQ(r.Status, c.Status) << c.Name;
        EXPECT_EQ(r.Head.Code, c.Code) << c.Name;
        EXPECT_EQ(r.Head.Header("icy-metaint"), c.Metaint) << c.Name;
    }
    const QByteArray withBody = "HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody";
    EXPECT_EQ(ParseHttpResponseHead(withBody, 16384).FrameSize, withBody.indexOf("body"));
}

TEST(IcecastStatus, TheSourceOfTheStationsMount) {
    const QByteArray two = R"({"icestats":{"server_id":"Icecast 2.4.4","source":[
        {"listenurl":"http://127.0.0.1:18000/other","listeners":1,"title":"Other"},
        {"listenurl":"http://127.0.0.1:18000/stream","listeners":7,"title":"Artist - Tune",
         "bitrate":128,"stream_start_iso8601":"2026-12-13T07:00:00+0000"}]}})";
    const auto r = ParseIcecastStatus(two, "/stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->SongTitle, "Artist - Tune");
    EXPECT_EQ(r->Listeners, 7);
    EXPECT_EQ(r->Bitrate, 128);
    EXPECT_EQ(r->UpSince, 1797145200);
    EXPECT_FALSE(ParseIcecastStatus(two, "/missing"));
    EXPECT_FALSE(ParseIcecastStatus(two, "")); // two sources and no mount: which one?

    const QByteArray one = R"({"icestats":{"source":{"listenurl":"http://h:8000/live",
        "listeners":"3","artist":"Band","title":"Song\r\nTwo","audio_bitrate":96000,
        "stream_start":"Sun, 13 Dec 2026 06:00:00 +0000"}}})";
    const auto single = ParseIcecastStatus(one, "");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->SongTitle, "Band - Song  Two");
    EXPECT_EQ(single->Listeners, 3);
    EXPECT_EQ(single->Bitrate, 96);
    EXPECT_EQ(single->UpSince, 1797141600);
    for (const QByteArray& bad :
         {QByteArray("not json"), QByteArray("{\"icestats\":{}}"),
          QByteArray("{\"icestats\":{\"source\":[1,2]}}"), QByteArray("[]")})
        EXPECT_FALSE(ParseIcecastStatus(bad, "/stream")) << bad.constData();
}

TEST(ShoutcastStatus, JsonStatisticsAndSevenHtml) {
    const auto stats = ParseShoutcastStats(
        R"({"currentlisteners":12,"songtitle":"DJ - Set","bitrate":"128","streamuptime":600})",
        1000000);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->SongTitle, "DJ - Set");
    EXPECT_EQ(stats->Listeners, 12);
    EXPECT_EQ(stats->Bitrate, 128);
    EXPECT_EQ(stats->UpSince, 1000000 - 600);
    EXPECT_FALSE(ParseShoutcastStats(R"({"other":1})", 0));
    EXPECT_FALSE(ParseShoutcastStats("<html>", 0));

    struct Case {
        const char* Name;
        QByteArray Html;
        bool Read;
        int Listeners, Bitrate;
        const char* Title;
    };
    const Case cases[] = {
        {"plain", "<html><body>5,1,9,100,4,64,Band - Song</body></html>", true, 5, 64,
         "Band - Song"},
        {"commas in the title", "<html><body>0,1,0,32,0,128,Hello, Goodbye, Again</body></html>",
         true, 0, 128, "Hello, Goodbye, Again"},
        {"too few fields", "<html><body>5,1,9</body></html>", false, 0, 0, ""},
        {"no body", "5,1,9,100,4,64,Song", false, 0, 0, ""},
        {"letters for listeners", "<html><body>x,1,9,100,4,64,Song</body></html>", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const auto r = ParseShoutcast7(c.Html);
        ASSERT_EQ(r.has_value(), c.Read) << c.Name;
        if (!r)
            continue;
        EXPECT_EQ(r->Listeners, c.Listeners) << c.Name;
        EXPECT_EQ(r->Bitrate, c.Bitrate) << c.Name;
        EXPECT_EQ(r->SongTitle, c.Title) << c.Name;
    }
}

TEST(IcyMetadata, StreamTitleValues) {
    const std::pair<QByteArray, const char*> cases[] = {
        {"StreamTitle='Artist - Song';StreamUrl='';", "Artist - Song"},
        {"StreamTitle='Don't Stop';", "Don't Stop"},
        {QByteArray("StreamTitle='Padded';\0\0\0\0", 24), "Padded"},
        {"StreamTitle='Cut off", "Cut off"},
        {"StreamUrl='x';", ""},
        {"StreamTitle='Caf\xe9';", "Caf\u00e9"}, // Latin-1
        {"StreamTitle='Caf\xc3\xa9';", "Caf\u00e9"},
    };
    for (const auto& [block, want] : cases)
        EXPECT_EQ(StreamTitleOf(block), QString::fromUtf8(want)) << block.constData();
}

QByteArray IcyAnswer(int metaint, const QByteArray& title, const QByteArray& extraHead = {}) {
    QByteArray meta = "StreamTitle='" + title + "';";
    meta.append(QByteArray((16 - meta.size() % 16) % 16, '\0'));
    return "ICY 200 OK\r\nicy-br: 128\r\nicy-metaint: " + QByteArray::number(metaint) + "\r\n" +
           extraHead + "\r\n" + QByteArray(metaint, '\xff') + char(meta.size() / 16) + meta +
           QByteArray(100, '\xff');
}

TEST(IcyMetadata, TheReaderTakesTheFirstBlockInAnyPieces) {
    const QByteArray answer = IcyAnswer(1000, "Band - First");
    for (int piece : {1, 7, 1000, int(answer.size())}) {
        TIcyMetaReader reader;
        TIcyMetaReader::TStatus status = TIcyMetaReader::TStatus::NeedMore;
        for (qsizetype at = 0; at < answer.size() && status == TIcyMetaReader::TStatus::NeedMore;
             at += piece)
            status = reader.Feed(
                QByteArrayView(answer).sliced(at, qMin<qsizetype>(piece, answer.size() - at)));
        ASSERT_EQ(status, TIcyMetaReader::TStatus::Done) << piece;
        EXPECT_EQ(reader.Reading().SongTitle, "Band - First") << piece;
        EXPECT_EQ(reader.Reading().Bitrate, 128) << piece;
    }
}

TEST(IcyMetadata, AnswersWithoutMetadataFail) {
    struct Case {
        const char* Name;
        QByteArray Answer;
    };
    const Case cases[] = {
        {"no metaint", "ICY 200 OK\r\nicy-br: 128\r\n\r\n" + QByteArray(5000, 'x')},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n"},
        {"garbage", QByteArray(100, '\x01') + "\r\n\r\n"},
        {"metaint too large", "ICY 200 OK\r\nicy-metaint: 99999999\r\n\r\n"},
        {"endless head", "ICY 200 OK\r\n" + QByteArray(40000, 'h')},
    };
    for (const Case& c : cases) {
        TIcyMetaReader reader;
        EXPECT_EQ(reader.Feed(c.Answer), TIcyMetaReader::TStatus::Failed) << c.Name;
        EXPECT_FALSE(reader.Failure().isEmpty()) << c.Name;
    }
}

TEST(AnnouncerLine, ValuesCannotBreakTheLineAndTheLineStaysShort) {
    TStation s;
    s.Host = "127.0.0.1";
    s.Port = 8801;
    s.Genre = "Rock\\Pop";
    s.Name = "Demo\r\nOne";
    s.SongTitle = "A \\song\\ with \x01 backslashes";
    s.Bitrate = 128;
    EXPECT_EQ(TSongAnnouncer::LineFor(s),
              "\\genre\\Rock Pop\\server\\127.0.0.1:8801\\bitrate\\128\\song\\A  song  with   "
              "backslashes\\title\\Demo  One\\");
    s.StreamURL = "http://radio.example:8000/live.mp3";
    EXPECT_EQ(TSongAnnouncer::ServerOf(s), "radio.example:8000/live.mp3");
    s.StreamURL = "http://radio.example/live";
    EXPECT_EQ(TSongAnnouncer::ServerOf(s), "radio.example:80/live");
    s.SongTitle = QString(2000, u'\u00e9');
    s.Name = QString(500, u'n');
    const QString line = TSongAnnouncer::LineFor(s);
    EXPECT_LE(line.toUtf8().size(), TSongAnnouncer::MaxLineBytes);
    EXPECT_TRUE(line.endsWith("\\"));
    EXPECT_TRUE(line.contains("\\song\\\u00e9"));
}

} // namespace
