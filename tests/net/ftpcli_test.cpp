// The FTP client: reply lines by table; downloads against vsftpd on loopback (passive and
// active, resumed after a cut, a missing file, a refused login); and a scripted server for
// the replies vsftpd never sends.
#include "net/WSocket.h"
#include "net/ftpcli.h"
#include "net/ftpreply.h"
#include "peers/ports.h"
#include "scriptedftp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

TEST(FtpReply, LinesCodesAndNumbers) {
    const struct {
        const char* line;
        bool final;
        int code;
    } cases[] = {{"220 (vsFTPd 3.0.3)", true, 220},
                 {"230-Welcome", false, 0},
                 {"230 Login successful.", true, 230},
                 {" 230 indented", false, 0},
                 {"2x0 nonsense", false, 0},
                 {"55", false, 0},
                 {"550", true, 550},
                 {"", false, 0}};
    for (const auto& c : cases) {
        const TFtpReplyLine r = ParseFtpReplyLine(c.line);
        EXPECT_EQ(r.Final, c.final) << c.line;
        EXPECT_EQ(r.Code, c.code) << c.line;
    }
    EXPECT_EQ(PassivePort("227 Entering Passive Mode (127,0,0,1,121,44)."), 121 * 256 + 44);
    EXPECT_EQ(PassivePort("227 =(10,9,8,7,1,2"), 258);
    EXPECT_FALSE(PassivePort("227 Entering Passive Mode"));
    EXPECT_FALSE(PassivePort("227 (1,2,3,4,999,1)"));
    EXPECT_FALSE(PassivePort("227 (1,2,3,4,0,0)"));
    EXPECT_EQ(SizeOf("213 307200"), 307200);
    EXPECT_FALSE(SizeOf("213 "));
    EXPECT_FALSE(SizeOf("213 99999999999999999999"));
}

QByteArray ServedFile() {
    QFile f(qEnvironmentVariable("TMPDIR", "/tmp") + "/sonavire-peers/vsftpd/root/pub/update.bin");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Read(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class Vsftpd : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TFtpCli ftp;
    QStringList log;
    void SetUp() override {
        ftp.HostName = "127.0.0.1";
        ftp.Port = QString::number(VsftpdPort);
        ftp.UserName = "anonymous";
        ftp.PassWord = "sonavire@";
        ftp.HostDirName = "pub";
        ftp.HostFileName = "update.bin";
        ftp.LocalFileName = dir.filePath("update.bin");
        ftp.OnDisplay = [this](TFtpCli*, const QString& line) { log << line; };
    }
    bool LogIn() { return ftp.OpenLogin() && ftp.ChangeDir() && ftp.SetType() && ftp.QuerySize(); }
};

TEST_F(Vsftpd, DownloadsWholePassiveAndActive) {
    const QByteArray served = ServedFile();
    ASSERT_EQ(served.size(), 307200);
    for (bool passive : {true, false}) {
        ftp.PassiveMode = passive;
        QFile::remove(ftp.LocalFileName);
        ASSERT_TRUE(LogIn()) << ftp.ErrorMessage.toStdString();
        EXPECT_EQ(ftp.SizeResult, 307200);
        qint64 lastProgress = 0;
        ftp.OnProgress = [&](TFtpCli*, qint64 count, bool&) { lastProgress = count; };
        EXPECT_TRUE(ftp.Fetch()) << passive << ftp.ErrorMessage.toStdString();
        EXPECT_EQ(lastProgress, 307200);
        EXPECT_EQ(Read(ftp.LocalFileName), served) << passive;
        EXPECT_TRUE(ftp.Logout());
    }
    EXPECT_FALSE(log.filter("PASS sonavire@").size()) << "the password stays out of the log";
    EXPECT_TRUE(log.filter(QRegularExpression("^! 307200 bytes received/sent in")).size());
}

// Through dante: both connections go through the SOCKS server, and the data connection is
// passive even when active was asked for (a SOCKS server cannot take the server's connection).
// A wrong SOCKS password fails the login with the proxy's reason.
TEST_F(Vsftpd, DownloadsThroughASocksServer) {
    const QByteArray served = ServedFile();
    ASSERT_EQ(served.size(), 307200);
    struct {
        const char* level;
        quint16 port;
        QString user, password;
    } proxies[] = {{"5", DanteNoAuthPort, "", ""},
                   {"4", DanteNoAuthPort, "", ""},
                   {"5", DanteUserPassPort, DanteUser, DantePassword}};
    for (const auto& proxy : proxies) {
        const std::string name =
            std::string("SOCKS ") + proxy.level + " on " + std::to_string(proxy.port);
        int prepared = 0;
        ftp.PrepareSocket = [&](TWSocket& socket) {
            ++prepared;
            socket.SetSocksServer("127.0.0.1");
            socket.SetSocksPort(QString::number(proxy.port));
            socket.SetSocksLevel(proxy.level);
            if (!proxy.user.isEmpty()) {
                socket.SetSocksUsercode(proxy.user);
                socket.SetSocksPassword(proxy.password);
                socket.SetSocksAuthentication(socksAuthenticateUsercode);
            }
        };
        ftp.PassiveMode = false;
        log.clear();
        QFile::remove(ftp.LocalFileName);
        ASSERT_TRUE(LogIn()) << name << ": " << ftp.ErrorMessage.toStdString();
        EXPECT_TRUE(ftp.Fetch()) << name << ": " << ftp.ErrorMessage.toStdString();
        EXPECT_EQ(Read(ftp.LocalFileName), served) << name;
        EXPECT_TRUE(ftp.Logout()) << name;
        EXPECT_EQ(prepared, 2) << name << ": the control and the data socket";
        EXPECT_TRUE(log.filter("PASV").size()) << name;
        EXPECT_FALSE(log.filter(QRegularExpression("^> ?PORT")).size()) << name;
    }

    ftp.PrepareSocket = [](TWSocket& socket) {
        socket.SetSocksServer("127.0.0.1");
        socket.SetSocksPort(QString::number(DanteUserPassPort));
        socket.SetSocksLevel("5");
        socket.SetSocksUsercode(DanteUser);
        socket.SetSocksPassword("wrong");
        socket.SetSocksAuthentication(socksAuthenticateUsercode);
    };
    EXPECT_FALSE(ftp.OpenLogin());
    EXPECT_TRUE(ftp.ErrorMessage.contains("authentication", Qt::CaseInsensitive))
        << ftp.ErrorMessage.toStdString();
}

TEST_F(Vsftpd, ACutDownloadResumesFromTheLocalFilesLength) {
    const QByteArray served = ServedFile();
    ASSERT_TRUE(LogIn());
    // The first try is cut after about 100 KiB (the handler asks to stop).
    ftp.OnProgress = [](TFtpCli*, qint64 count, bool& abort) { abort = count >= 100000; };
    EXPECT_FALSE(ftp.Fetch());
    const qint64 kept = QFileInfo(ftp.LocalFileName).size();
    EXPECT_GE(kept, 100000);
    EXPECT_LT(kept, 307200);
    EXPECT_EQ(Read(ftp.LocalFileName), served.left(kept)); // what came is kept as it came
    ftp.Logout();

    qint64 firstProgress = -1;
    ftp.OnProgress = [&](TFtpCli*, qint64 count, bool&) {
        if (firstProgress < 0)
            firstProgress = count;
    };
    ASSERT_TRUE(LogIn());
    EXPECT_TRUE(ftp.Resume()) << ftp.ErrorMessage.toStdString();
    EXPECT_TRUE(log.contains("> REST " + QString::number(kept)));
    EXPECT_GT(firstProgress, kept); // progress counts the part already there
    EXPECT_EQ(ftp.ByteCount, 307200 - kept);
    EXPECT_EQ(Read(ftp.LocalFileName), served);
}

TEST_F(Vsftpd, FailuresCarryTheServersReply) {
    // A missing file.
    ftp.HostFileName = "missing.bin";
    ASSERT_TRUE(ftp.OpenLogin() && ftp.ChangeDir() && ftp.SetType());
    EXPECT_FALSE(ftp.QuerySize());
    EXPECT_EQ(ftp.StatusCode, 550);
    EXPECT_TRUE(ftp.ErrorMessage.startsWith("550")) << ftp.ErrorMessage.toStdString();
    EXPECT_FALSE(ftp.Fetch());
    EXPECT_EQ(ftp.StatusCode, 550);
    ftp.Logout();
    // An empty file ends once the data connection closed and the final reply came.
    ftp.HostFileName = "empty.bin";
    ftp.LocalFileName = dir.filePath("empty.bin");
    ASSERT_TRUE(ftp.OpenLogin() && ftp.ChangeDir() && ftp.SetType());
    EXPECT_TRUE(ftp.Fetch()) << ftp.ErrorMessage.toStdString();
    EXPECT_TRUE(QFileInfo::exists(ftp.LocalFileName));
    EXPECT_EQ(QFileInfo(ftp.LocalFileName).size(), 0);
    ftp.Logout();
    // A user the server does not take.
    ftp.UserName = "someone";
    EXPECT_FALSE(ftp.OpenLogin());
    EXPECT_EQ(ftp.StatusCode, 530);
    // A port nobody listens on.
    ftp.Port = "1";
    EXPECT_FALSE(ftp.OpenLogin());
    EXPECT_TRUE(ftp.ErrorMessage.startsWith("500 ")) << ftp.ErrorMessage.toStdString();
    EXPECT_TRUE(ftp.ErrorMessage.contains("(Winsock error #")) << ftp.ErrorMessage.toStdString();
    // A local file that cannot be written.
    ftp.Port = QString::number(VsftpdPort);
    ftp.UserName = "anonymous";
    ftp.HostFileName = "update.bin";
    ftp.LocalFileName = dir.filePath("no/such/folder/update.bin");
    ASSERT_TRUE(LogIn());
    EXPECT_FALSE(ftp.Fetch());
    EXPECT_EQ(ftp.ErrorMessage, "Unable to open local file " + ftp.LocalFileName);
}

TEST(FtpScripted, RepliesVsftpdNeverSends) {
    QTemporaryDir dir;
    ScriptedServer server;
    server.Replies["USER"] = "230-No password needed here\r\n230-really\r\n230 logged in\r\n";
    server.Replies["REST"] = "502 no restarts\r\n";
    server.Payload = QByteArray(5000, 'p');
    TFtpCli ftp;
    QStringList log;
    ftp.OnDisplay = [&](TFtpCli*, const QString& line) { log << line; };
    ftp.HostName = "127.0.0.1";
    ftp.Port = QString::number(server.Port());
    ftp.UserName = "me";
    ftp.PassWord = "secret";
    ftp.HostFileName = "f.bin";
    ftp.LocalFileName = dir.filePath("f.bin");
    // A multi-line 230 logs in without PASS.
    ASSERT_TRUE(ftp.OpenLogin()) << ftp.ErrorMessage.toStdString();
    EXPECT_FALSE(server.Commands.filter("PASS").size());
    EXPECT_TRUE(log.contains("< 230-really"));
    // PASV names 10.99.99.99: the data connection still goes to the control connection's
    // server, and the file arrives.
    ASSERT_TRUE(ftp.Fetch()) << ftp.ErrorMessage.toStdString();
    EXPECT_EQ(Read(ftp.LocalFileName), server.Payload);
    // REST answered 502: the resumed download fails with that reply.
    EXPECT_FALSE(ftp.Resume());
    EXPECT_EQ(ftp.StatusCode, 502);
    EXPECT_EQ(ftp.ErrorMessage, "502 no restarts");
    EXPECT_EQ(Read(ftp.LocalFileName), server.Payload); // untouched
}

// Replies out of order: the end of a transfer that never began fails the retrieval with that
// reply; a reply nobody asked for is only written to the log.
TEST(FtpScripted, RepliesOutOfOrder) {
    QTemporaryDir dir;
    ScriptedServer server;
    server.Replies["USER"] = "230 in\r\n";
    server.Replies["RETR"] = "226 Transfer complete.\r\n200 nobody asked\r\n";
    TFtpCli ftp;
    QStringList log;
    ftp.OnDisplay = [&](TFtpCli*, const QString& line) { log << line; };
    ftp.HostName = "127.0.0.1";
    ftp.Port = QString::number(server.Port());
    ftp.HostFileName = "f.bin";
    ftp.LocalFileName = dir.filePath("f.bin");
    ASSERT_TRUE(ftp.OpenLogin());
    EXPECT_FALSE(ftp.Fetch());
    EXPECT_EQ(ftp.ErrorMessage, "226 Transfer complete."); // the status is the last reply's
    EXPECT_FALSE(ftp.Busy());
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("< 200 nobody asked"); }, 2000));
    EXPECT_TRUE(ftp.SetType()); // the next request works
}

TEST(FtpScripted, AWrongGreetingAWrongPasswordAndAnEndlessLine) {
    {
        ScriptedServer server;
        server.Greeting = "421 too busy\r\n";
        TFtpCli ftp;
        ftp.HostName = "127.0.0.1";
        ftp.Port = QString::number(server.Port());
        EXPECT_FALSE(ftp.OpenLogin());
        EXPECT_EQ(ftp.StatusCode, 421);
        EXPECT_EQ(ftp.ErrorMessage, "421 too busy");
    }
    {
        ScriptedServer server;
        server.Replies["USER"] = "331 Please specify the password.\r\n";
        server.Replies["PASS"] = "530 Login incorrect.\r\n";
        TFtpCli ftp;
        ftp.HostName = "127.0.0.1";
        ftp.Port = QString::number(server.Port());
        ftp.UserName = "me";
        ftp.PassWord = "wrong";
        EXPECT_FALSE(ftp.OpenLogin());
        EXPECT_EQ(ftp.StatusCode, 530);
        EXPECT_EQ(ftp.ErrorMessage, "530 Login incorrect.");
    }
    {
        // A line without end: read in pieces, never held whole; the request then times out.
        ScriptedServer server;
        server.Greeting = QByteArray(1 << 20, 'x');
        TFtpCli ftp;
        ftp.HostName = "127.0.0.1";
        ftp.Port = QString::number(server.Port());
        ftp.Timeout = 1;
        int pieces = 0;
        ftp.OnDisplay = [&](TFtpCli*, const QString&) { ++pieces; };
        EXPECT_FALSE(ftp.OpenLogin());
        EXPECT_EQ(ftp.ErrorMessage, "426 Timeout");
        EXPECT_GE(pieces, 16); // read in pieces of 4096 bytes at most
        EXPECT_EQ(ftp.StatusCode, 426);
        EXPECT_FALSE(ftp.Busy());
    }
}

} // namespace
