// The service's message of the day and usage reports: answers by table, and reports sent
// over UDP on loopback into a real store.
#include "directoryservice.h"
#include "messageservice.h"
#include "service/offersignature.h"
#include "stationstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

QByteArray BodyOf(const QByteArray& response) {
    const qsizetype end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

TEST(MotdAnswer, FromTheNewsFile) {
    QTemporaryDir dir;
    const auto file = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    };
    const QString plain = file("plain.txt", "Hello listeners\n");
    const QString withHeader = file("header.txt", "bannerinterval=60000\r\nMOTD\r\nNews\r\n");
    const QString rtf = file("news.rtf", "{\\rtf1 Bold {\\b news}}");
    const QString cmd = "cmd=MOTD%7C100126%7Ctavlox%7C%7C%7CNormal%7C1%7C1%7C%7C%7C%7C";
    const struct {
        const char* what;
        QString query, file;
        const char* status;
        QByteArray body;
    } cases[] = {
        {"no file: our greeting", cmd, "", "200", "MOTD\r\n" + QByteArray(DefaultMotdText)},
        {"a plain file is all body", cmd, plain, "200", "MOTD\r\nHello listeners\n"},
        {"a file with its own header", cmd, withHeader, "200",
         "bannerinterval=60000\r\nMOTD\r\nNews\r\n"},
        {"an RTF file", cmd, rtf, "200", "MOTD\r\n{\\rtf1 Bold {\\b news}}"},
        {"no command", "x=1", plain, "400", ""},
        {"another command", "cmd=TIME%7C1", plain, "400", ""},
        {"a bad escape", "cmd=MOTD%7", plain, "400", ""},
        {"a news file that went away", cmd, dir.filePath("gone.txt"), "503", ""},
    };
    for (const auto& c : cases) {
        const QByteArray answer = MotdAnswer(c.query.toLatin1(), c.file);
        EXPECT_TRUE(answer.startsWith(QByteArray("HTTP/1.0 ") + c.status)) << c.what;
        if (!c.body.isEmpty()) {
            EXPECT_EQ(BodyOf(answer), c.body) << c.what;
        }
    }
    EXPECT_TRUE(MotdAnswer(cmd.toLatin1(), rtf).contains("Content-Type: text/rtf"));
    EXPECT_TRUE(BodyOf(MotdAnswer(cmd.toLatin1(), plain, {}, true)).isEmpty()); // HEAD
}

// The service signs the offer of its news file: the signature the program checks, first in
// the header; a stale one from the file is dropped; a file without a whole offer is as it was.
TEST(MotdAnswer, TheUpdateOfferIsSigned) {
    const TSigningKeyPair key = NewSigningKeyPair().value();
    const QString sha(64, u'f');
    const QByteArray offer =
        "updatever=10.02.00\r\nupdatesig=stale\r\nUPDATESHA256=" + sha.toLatin1() +
        "\r\ndl1=ftp://127.0.0.1/pub/app.deb\r\nMOTD\r\nupdatesig=body\r\n";
    const QByteArray signedText = SignNewsOffer(offer, key.PrivatePem);
    ASSERT_TRUE(signedText.startsWith("updatesig=")) << signedText.toStdString();
    const QList<QByteArray> lines = signedText.split('\n');
    const QString signature = QString::fromLatin1(lines[0].mid(10).trimmed());
    EXPECT_TRUE(VerifyOffer(key.PublicKey, OfferSignedText("10.02.00", "app.deb", sha), signature));
    EXPECT_FALSE(signedText.contains("stale"));
    EXPECT_TRUE(signedText.endsWith("MOTD\r\nupdatesig=body\r\n")) << "the body is the body";
    EXPECT_EQ(SignNewsOffer(offer, {}), QByteArray(offer).replace("updatesig=stale\r\n", ""))
        << "without a key: unsigned";
    const QByteArray noMirror = "updatever=1\r\nupdatesha256=" + sha.toLatin1() + "\r\nMOTD\r\nx";
    EXPECT_EQ(SignNewsOffer(noMirror, key.PrivatePem), noMirror);
    EXPECT_EQ(SignNewsOffer("just text\n", key.PrivatePem), "just text\n");
}

TEST(UsageReport, OnlyWellFormedReportsCount) {
    const auto r = ParseUsageReport("TIME|100126|tavlox|AB12-cd|12|7|");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Code, "AB12-cd");
    EXPECT_EQ(r->RunMinutes, 12);
    EXPECT_EQ(r->VisibleMinutes, 7);
    for (const char* bad :
         {"TIME|100126|tavlox|AB|12|7", "TIME|1|t|AB|12|7|x", "MOTD|1|t|AB|1|1|", "TIME|1|t||1|1|",
          "TIME|1|t|A B|1|1|", "TIME|1|t|AB|-1|1|", "TIME|1|t|AB|1|x|",
          "TIME|1|t|AB|99999999999|1|", "", "TIME|1|t|AB'); DROP TABLE usage;--|1|1|"})
        EXPECT_FALSE(ParseUsageReport(bad)) << bad;
}

TEST(UsageReport, ReportsOverUdpAddUpPerInstallation) {
    QTemporaryDir dir;
    TStationStore store(dir.filePath("s.db"));
    TTimeReportReceiver receiver(store);
    QString error;
    ASSERT_TRUE(receiver.Listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    QUdpSocket sender;
    for (const QByteArray& d :
         {QByteArray("TIME|100126|tavlox|ABC|10|4|"), QByteArray("TIME|100126|tavlox|ABC|5|5|"),
          QByteArray("TIME|100126|tavlox|XYZ|1|0|"), QByteArray("garbage"), QByteArray(60000, 'x')})
        sender.writeDatagram(d, QHostAddress::LocalHost, receiver.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.Usage("XYZ").Reports == 1; }, 5000));
    QTest::qWait(50);
    const TUsageTotals abc = store.Usage("ABC");
    EXPECT_EQ(abc.Reports, 2);
    EXPECT_EQ(abc.RunMinutes, 15);
    EXPECT_EQ(abc.VisibleMinutes, 9);
    EXPECT_EQ(store.Usage("nobody").Reports, 0);
}

} // namespace
