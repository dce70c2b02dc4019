#include "directoryanswer.h"
#include "directoryservice.h"
#include "goldenstations.h"
#include "stationstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

class ServiceAnswers : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TStationStore store{dir.filePath("s.db")};
    TDirectoryService service{store};
    void SetUp() override { store.Upsert(GoldenStations()); }
    QByteArray Body(const QByteArray& target) {
        const QByteArray answer = service.Answer("GET", target);
        return answer.mid(answer.indexOf("\r\n\r\n") + 4);
    }
    static QByteArray Inflate(const QByteArray& z) {
        QByteArray out(1 << 20, '\0');
        uLongf size = uLongf(out.size());
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(z.constData()), uLong(z.size())),
                  Z_OK);
        out.truncate(qsizetype(size));
        return out;
    }
};

TEST_F(ServiceAnswers, TheListMatchesTheGoldenFile) {
    QFile golden(QStringLiteral(SONAVIRE_TEST_DIR) + "/server/golden/small-list.txt");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(Body("/?compress=0"), golden.readAll());
    EXPECT_EQ(Inflate(Body("/?compress=1")), Body("/"));
    EXPECT_TRUE(
        service.Answer("GET", "/?compress=1").contains("Content-Type: application/octet-stream"));
}

TEST_F(ServiceAnswers, GenreSelection) {
    struct {
        const char* query;
        QStringList names;
    } cases[] = {
        {"genre=rock", {"Rock One"}},
        {"genre=ROCK", {"Rock One"}},
        {"genre=Pop", {"Pop Two"}},
        {"genre=rock\\pop", {"Rock One", "Pop Two"}},
        {"genre=smooth%20jazz", {"Stream/Name"}},
        {"genre=jazz", {"Stream/Name"}},
        {"genre=metal", {}},
        {"", {"Rock One", "Pop Two", "Stream/Name"}},
    };
    for (const auto& c : cases) {
        QByteArray body = Body(QByteArray("/?compress=0&") + c.query);
        QStringList names;
        const QList<QByteArray> tokens = body.split('\\');
        for (qsizetype i = 17; i + 14 <= tokens.size(); i += 14)
            names << QString::fromUtf8(tokens[i + 1]);
        EXPECT_EQ(names, c.names) << c.query;
    }
}

TEST_F(ServiceAnswers, IpSelectionFindsOnlyKnownStations) {
    const QByteArray body = Body("/?compress=0&ip=127%2E0%2E0%2E2%3A8002\\10%2E9%2E9%2E9%3A1\\"
                                 "http%3A%2F%2F127%2E0%2E0%2E9%3A8000%2Flive");
    EXPECT_TRUE(body.contains("\\127.0.0.2:8002\\Pop Two\\"));
    EXPECT_TRUE(body.contains("\\http://127.0.0.9:8000/live\\Stream/Name\\"));
    EXPECT_FALSE(body.contains("Rock One"));
    EXPECT_FALSE(body.contains("10.9.9.9"));
}

TEST_F(ServiceAnswers, BadRequestsGetClearErrors) {
    struct {
        QByteArray method, target;
        const char* status;
    } cases[] = {
        {"GET", "/?genre=%zz", "HTTP/1.0 400 "},
        {"GET", "/?ip=%4", "HTTP/1.0 400 "},
        {"GET", "/motd", "HTTP/1.0 404 "},
        {"GET", "/buttons/../etc/passwd.bmp", "HTTP/1.0 404 "},
        {"POST", "/", "HTTP/1.0 405 "},
        {"GET", "/buttons/b1.bmp", "HTTP/1.0 200 "},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(service.Answer(c.method, c.target).startsWith(c.status))
            << c.target.constData();
    const QByteArray bmp = Body("/buttons/b1.bmp");
    EXPECT_TRUE(bmp.startsWith("BM"));
    EXPECT_EQ(bmp.size(), 14 + 40 + 88 * 3 * 31);
}

TEST_F(ServiceAnswers, AnswersAreCachedUntilTheStoreChanges) {
    const QByteArray before = Body("/?compress=0&genre=rock");
    store.SetLive("127.0.0.1:8001", 7, "New - Song");
    const QByteArray after = Body("/?compress=0&genre=rock");
    EXPECT_NE(before, after);
    EXPECT_TRUE(after.contains("\\7\\32\\"));
    EXPECT_TRUE(after.contains("New - Song"));
}

TEST(DirectoryQuery, Parsing) {
    QString error;
    auto q = ParseDirectoryQuery("compress=1&genre=Rock\\Jazz&ip=a%3A1\\b+c", &error);
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->Compress);
    EXPECT_EQ(*q->Genres, (QStringList{"rock", "jazz"}));
    EXPECT_EQ(*q->Keys, (QStringList{"a:1", "b c"}));
    q = ParseDirectoryQuery("", &error);
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->Compress);
    EXPECT_FALSE(q->Genres.has_value());
    EXPECT_FALSE(ParseDirectoryQuery("genre=%G0", &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
