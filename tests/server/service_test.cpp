// The service as users run it: a process on loopback with demo stations.

#include "framedaudio.h"

#include "peers/hostileload.h"
#include "peers/serviceprocess.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One service process for the whole suite: 34 demo stations (32 MP3, then 2 framed).
class Service : public ::testing::Test {
protected:
    static inline QTemporaryDir* Dir = nullptr;
    static inline TServiceProcess* Process = nullptr;
    static inline quint16 Port = 0, DemoBase = 0;

    static void SetUpTestSuite() {
        Dir = new QTemporaryDir;
        Process = new TServiceProcess(Dir->filePath("s.db"), 34,
                                      {"--title-seconds", "1", "--request-timeout", "2"});
        Port = Process->Port;
        DemoBase = Process->DemoBase;
    }
    static void TearDownTestSuite() {
        delete Process;
        delete Dir;
    }
    static QByteArray Get(quint16 port, const QByteArray& request, int waitMs = 3000) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(3000))
            return {};
        s.write(request);
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < waitMs && s.state() == QAbstractSocket::ConnectedState) {
            s.waitForReadyRead(100);
            got += s.readAll();
        }
        return got + s.readAll();
    }
};

TEST_F(Service, ServesTheDefaultSetAndTheDemoStations) {
    ASSERT_TRUE(Process->Running());
    const QByteArray all = Get(Port, "GET /?compress=0 HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(all.startsWith("HTTP/1.0 200 OK")) << all.left(200).constData();
    EXPECT_EQ(all.count("\\127.0.0.1:88"), 64); // two of every default genre
    EXPECT_TRUE(
        all.contains(QString("\\127.0.0.1:%1\\Sonavire Demo 1\\Alt\\").arg(DemoBase).toLatin1()));
    for (const char* genre : {"Alt", "Ambient", "Blues", "Jazz", "Rock", "Trance"}) {
        const QByteArray one =
            Get(Port, QByteArray("GET /?compress=0&genre=") + genre + " HTTP/1.0\r\n\r\n");
        EXPECT_GE(one.count(QByteArray("\\") + genre + "\\"), 2) << genre;
    }
}

TEST_F(Service, TenClientsAtOnceAreAllAnswered) {
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 10; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, Port);
    }
    for (auto& c : clients) {
        ASSERT_TRUE(c->waitForConnected(3000));
        c->write("GET /?compress=1 HTTP/1.0\r\n\r\n");
    }
    int answered = 0;
    for (auto& c : clients) {
        QByteArray got;
        while (c->state() == QAbstractSocket::ConnectedState && c->waitForReadyRead(3000))
            got += c->readAll();
        got += c->readAll();
        answered += got.startsWith("HTTP/1.0 200 OK");
    }
    EXPECT_EQ(answered, 10);
}

TEST_F(Service, AClientSendingOneByteASecondHoldsNobodyElse) {
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, Port);
    ASSERT_TRUE(slow.waitForConnected(3000));
    QElapsedTimer t;
    t.start();
    const QByteArray request = "GET /?compress=1 HTTP/1.0\r\n\r\n";
    QByteArray answer;
    for (int i = 0; i < request.size() && slow.state() == QAbstractSocket::ConnectedState; ++i) {
        slow.write(request.mid(i, 1));
        slow.flush();
        // Meanwhile another client is served at once.
        if (i == 1) {
            QElapsedTimer other;
            other.start();
            EXPECT_TRUE(Get(Port, "GET / HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 200"));
            EXPECT_LT(other.elapsed(), 1500);
        }
        if (slow.waitForReadyRead(1000))
            answer += slow.readAll();
    }
    while (slow.state() == QAbstractSocket::ConnectedState && slow.waitForReadyRead(1000))
        answer += slow.readAll();
    answer += slow.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.0 408 Request Timeout")) << answer.constData();
    EXPECT_LT(t.elapsed(), 6000);
}

// 200 clients from one address that send a byte a second and come back whenever closed:
// the service keeps their descriptors bounded (a per-address limit, refusals and timeouts
// closed at once) and everyone else is answered.
TEST_F(Service, SlowReconnectingClientsFromOneAddressLockNobodyOut) {
    const auto openFiles = [] { return OpenDescriptors(Process->ProcessId()); };
    const qsizetype idle = openFiles();
    auto slow = std::make_unique<TSlowClients>(200, QHostAddress("127.0.0.2"), Port, 200);
    qsizetype most = 0;
    int answered = 0, asked = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 7000) { // past the suite's 2 s request deadline, several times over
        QTest::qWait(250);
        most = std::max(most, openFiles());
        if (t.elapsed() > 1000 * (asked + 1)) {
            ++asked;
            answered += Get(Port, "GET /?compress=1 HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 200");
        }
    }
    const long closes = slow->Reconnects();
    slow.reset();
    EXPECT_EQ(answered, asked);
    EXPECT_GT(closes, 200) << "the slow clients were never turned away";
    // 64 from the one address, and a margin for refusals being closed.
    EXPECT_LE(most, idle + 64 + 32) << "idle " << idle;
    EXPECT_TRUE(QTest::qWaitFor([&] { return openFiles() <= idle + 2; }, 5000)) << openFiles();
}

TEST_F(Service, BadRequestsAreAnsweredAndTheServiceGoesOn) {
    EXPECT_TRUE(Get(Port, "GET /?genre=%zz HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 400"));
    EXPECT_TRUE(Get(Port, "GET /x HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 404"));
    EXPECT_TRUE(Get(Port, "GET /?" + QByteArray(20000, 'q') + " HTTP/1.0\r\n\r\n")
                    .startsWith("HTTP/1.0 414"));
    EXPECT_TRUE(
        Get(Port, QByteArray("\x16\x03\x01\x00\x05hello\r\n\r\n", 14)).startsWith("HTTP/1.0 400"));
    EXPECT_TRUE(Get(Port, "GET / HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 200"));
}

TEST_F(Service, DemoMp3StationsSpeakIcyWithChangingTitles) {
    QProcess curl;
    curl.start("curl", {"-s", "--max-time", "4", "-D", "-", "-H", "Icy-MetaData: 1",
                        QString("http://127.0.0.1:%1/").arg(DemoBase)});
    ASSERT_TRUE(curl.waitForFinished(10000));
    const QByteArray out = curl.readAllStandardOutput();
    const qsizetype headEnd = out.indexOf("\r\n\r\n");
    ASSERT_GT(headEnd, 0) << out.left(300).constData();
    const QByteArray head = out.left(headEnd);
    EXPECT_TRUE(head.contains("icy-name:Sonavire Demo 1"));
    EXPECT_TRUE(head.contains("icy-genre:Alt"));
    EXPECT_TRUE(head.contains("icy-br:128"));
    EXPECT_TRUE(head.contains("icy-metaint:16000"));
    // Walk the metadata blocks: every 16000 audio bytes one length byte and its text.
    QByteArray body = out.mid(headEnd + 4);
    QStringList titles;
    qsizetype pos = 16000;
    while (pos < body.size()) {
        const int length = static_cast<unsigned char>(body[pos]) * 16;
        const QByteArray meta = body.mid(pos + 1, length);
        if (meta.startsWith("StreamTitle='"))
            titles << QString::fromUtf8(meta.mid(13, meta.indexOf("';") - 13));
        pos += 1 + length + 16000;
    }
    ASSERT_GE(titles.size(), 2) << body.size();
    EXPECT_NE(titles.first(), titles.last());

    // A classic HTTP/1.0 request gets the ICY status line.
    EXPECT_TRUE(Get(quint16(DemoBase), "GET / HTTP/1.0\r\n\r\n", 300).startsWith("ICY 200 OK\r\n"));
}

TEST_F(Service, DemoMp3StationsPlayInFfmpeg) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-t", "3", "-i",
                            QString("http://127.0.0.1:%1/").arg(DemoBase + 1), "-f", "null", "-"});
    ASSERT_TRUE(ffmpeg.waitForFinished(20000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
}

TEST_F(Service, DemoFramedStationsSendParsableFramesAndCountListeners) {
    const quint16 framed = quint16(DemoBase + 32);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, framed);
    ASSERT_TRUE(s.waitForConnected(3000));
    s.write("GET / HTTP/1.0\r\n\r\n");
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2500)
        if (s.waitForReadyRead(100))
            got += s.readAll();
    // While we listen, the directory counts us.
    const QByteArray list = Get(Port, "GET /?compress=0&ip=127%2E0%2E0%2E1%3A" +
                                          QByteArray::number(framed) + " HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(list.contains("\\1\\32\\176\\")) << list.constData();

    const qsizetype headEnd = got.indexOf("\r\n\r\n");
    ASSERT_GT(headEnd, 0);
    const QByteArray head = got.left(headEnd);
    EXPECT_TRUE(head.startsWith("ICY 200 OK"));
    const qsizetype genre = head.indexOf("icy-genre:");
    ASSERT_GE(genre, 0);
    const QByteArray value = head.mid(genre + 10, head.indexOf("\r\n", genre) - genre - 10);
    ASSERT_TRUE(value.startsWith('\t'));
    const QByteArray format = QByteArray::fromBase64(value.split('\t').value(1));
    EXPECT_EQ(format, PcmWaveFormat(11025, 1, 16));

    QByteArray body = got.mid(headEnd + 4);
    int audioFrames = 0;
    QStringList titles;
    qsizetype pos = 0;
    const auto u32 = [&](qsizetype at) {
        return uint32_t(uint8_t(body[at])) | uint32_t(uint8_t(body[at + 1])) << 8 |
               uint32_t(uint8_t(body[at + 2])) << 16 | uint32_t(uint8_t(body[at + 3])) << 24;
    };
    while (pos + 8 <= body.size()) {
        ASSERT_EQ(u32(pos), FrameMagic) << "at " << pos;
        const uint32_t length = u32(pos + 4);
        if (pos + 8 + length > uint32_t(body.size()))
            break;
        if (length >= 4 && u32(pos + 8) == InfoMagic) {
            const QByteArray payload = body.mid(pos + 8, length);
            const qsizetype tag2 = payload.indexOf('\x02', 13);
            titles << QString::fromUtf8(
                payload.mid(tag2 + 1, payload.indexOf('\0', tag2) - tag2 - 1));
        } else {
            ++audioFrames;
        }
        pos += 8 + length;
    }
    EXPECT_GT(audioFrames, 10);
    ASSERT_GE(titles.size(), 2);
    EXPECT_NE(titles.first(), titles.last());
}

TEST(ServiceCommandLine, HelpBadOptionsAndImport) {
    QProcess help;
    help.start(SONAVIRE_SERVICE_BIN, {"--help"});
    ASSERT_TRUE(help.waitForFinished(5000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option : {"--listen", "--db", "--demo-stations", "import"})
        EXPECT_TRUE(text.contains(option)) << option;

    for (const QStringList& bad :
         {QStringList{"--nope"}, QStringList{"--demo-stations", "many"}, QStringList{"--listen"},
          QStringList{"import", "yp"}, QStringList{"--listen", "localhost:x"}}) {
        QProcess p;
        p.start(SONAVIRE_SERVICE_BIN, bad);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(p.readAllStandardError().isEmpty());
    }

    QTemporaryDir dir;
    QProcess import;
    import.start(SONAVIRE_SERVICE_BIN,
                 {"import", "yp", QStringLiteral(SONAVIRE_TEST_DIR) + "/server/fixtures/yp.xml",
                  "--db", dir.filePath("i.db")});
    ASSERT_TRUE(import.waitForFinished(5000));
    EXPECT_EQ(import.exitCode(), 0);
    EXPECT_TRUE(import.readAllStandardOutput().startsWith("imported 3 station(s)"));
    EXPECT_EQ(import.readAllStandardError().count("skipped:"), 2);

    QProcess broken;
    broken.start(SONAVIRE_SERVICE_BIN,
                 {"import", "radiobrowser",
                  QStringLiteral(SONAVIRE_TEST_DIR) + "/server/fixtures/yp.xml", "--db",
                  dir.filePath("i.db")});
    ASSERT_TRUE(broken.waitForFinished(5000));
    EXPECT_EQ(broken.exitCode(), 1); // not JSON at all
}

} // namespace
