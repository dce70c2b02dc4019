// The updater window under the offscreen platform: the offer and its mirrors, downloads from
// vsftpd on loopback (whole, resumed, a wrong digest) and from an HTTP server of the test,
// and the rule that nothing is opened before the user agrees.
#include "net/scriptedftp.h"
#include "peers/ports.h"
#include "platform/registry.h"
#include "service/ui/update_main.h"
#include "settings/settingsstore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QByteArray ServedFile() {
    QFile f(qEnvironmentVariable("TMPDIR", "/tmp") + "/sonavire-peers/vsftpd/root/pub/update.bin");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Sha(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

class Updater : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("r.ini")};
    TSettingsStore settings{reg};
    QStringList asked, told, opened;
    bool answer = true;
    QString keptFile, problem;
    bool ended = false;

    std::unique_ptr<Tupdate_form> Make(const QStringList& mirrors, const QString& sha) {
        settings.WriteSetting("updatever", "10.02.00");
        settings.WriteSetting("updatedesc", "A test update");
        settings.WriteSetting("updatesize", "300 kb");
        settings.WriteSetting("updateurl", "http://127.0.0.1/direct");
        settings.WriteSetting("updatesha256", sha);
        for (int i = 0; i < mirrors.size(); ++i) {
            settings.WriteSetting("dl" + QString::number(i + 1), mirrors[i]);
            settings.WriteSetting("dl" + QString::number(i + 1) + "desc",
                                  "Mirror " + QString::number(i + 1));
        }
        auto form = std::make_unique<Tupdate_form>(
            &settings,
            [this](const QString& text, const QString&, TPromptKind kind, TPromptButtons buttons) {
                (buttons == TPromptButtons::Ok ? told : asked) << text;
                (void)kind;
                return answer;
            });
        form->DownloadFolder = dir.filePath("Downloads");
        form->Opener = [this](const QString& file) {
            opened << file;
            return true;
        };
        form->OnDownloadEnded = [this](const QString& file, const QString& why) {
            keptFile = file;
            problem = why;
            ended = true;
        };
        form->LoadOffer();
        return form;
    }
    bool RunDownload(Tupdate_form& form) {
        ended = false;
        form.DownloadClick();
        return QTest::qWaitFor([&] { return ended; }, 15000);
    }
};

TEST_F(Updater, AnFtpDownloadIsCheckedAndOpenedOnlyWhenTheUserAgrees) {
    const QByteArray served = ServedFile();
    ASSERT_FALSE(served.isEmpty());
    const QString url = QString("ftp://127.0.0.1:%1/pub/update.bin").arg(VsftpdPort);
    auto form = Make({url, "http://127.0.0.1:1/other.bin"}, Sha(served));
    EXPECT_EQ(form->version_text->text(), "10.02.00");
    ASSERT_EQ(form->MirrorList->topLevelItemCount(), 2);
    EXPECT_EQ(form->MirrorList->topLevelItem(0)->text(1), "ftp");
    EXPECT_EQ(form->MirrorList->topLevelItem(0)->text(3), url);
    EXPECT_TRUE(form->download_butt->isEnabled());
    // Mirrors on loopback answer their pings.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->MirrorList->topLevelItem(1)->text(0) != "???"; },
                                15000));
    EXPECT_LT(form->MirrorList->topLevelItem(0)->text(0).toInt(), 9999);

    answer = false; // "open it now?": no
    ASSERT_TRUE(RunDownload(*form));
    EXPECT_EQ(problem, "");
    EXPECT_EQ(keptFile, dir.filePath("Downloads/update.bin"));
    QFile kept(keptFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), served);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(form->ProgressBar->value(), 100);

    // Again with the file there: "resume?" yes, then "open?" yes.
    QFile::resize(keptFile, 100000);
    answer = true;
    ASSERT_TRUE(RunDownload(*form));
    EXPECT_TRUE(asked.filter("would you like to attempt to resume").size());
    EXPECT_TRUE(form->TransferLog->toPlainText().contains("> REST 100000"));
    EXPECT_EQ(opened, QStringList{keptFile});
    ASSERT_TRUE(kept.seek(0));
    EXPECT_EQ(kept.readAll(), served);
}

// With the chat's SOCKS proxy set, the FTP download goes through it (dante with a user and
// password here); a proxy that refuses explains itself in the transfer log.
TEST_F(Updater, AnFtpDownloadGoesThroughTheSocksProxy) {
    const QByteArray served = ServedFile();
    ASSERT_FALSE(served.isEmpty());
    settings.Net.SocksServer = "127.0.0.1";
    settings.Net.SocksPort = QString::number(DanteUserPassPort); // the store's is always 1080
    settings.Net.SocksLevel = "5";
    settings.Net.SocksUsercode = DanteUser;
    settings.Net.SocksPassword = DantePassword;
    settings.Net.SocksAuthentication = true;
    auto form = Make({QString("ftp://127.0.0.1:%1/pub/update.bin").arg(VsftpdPort)}, Sha(served));
    answer = false;
    ASSERT_TRUE(RunDownload(*form));
    EXPECT_EQ(problem, "");
    QFile kept(keptFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), served);
    EXPECT_TRUE(form->TransferLog->toPlainText().contains("PASV"));

    settings.Net.SocksPassword = "wrong";
    QFile::remove(keptFile);
    ASSERT_TRUE(RunDownload(*form));
    EXPECT_FALSE(QFile::exists(keptFile));
    EXPECT_TRUE(problem.contains("socks authentication failed")) << problem.toStdString();
}

TEST_F(Updater, AFileWhoseDigestDiffersIsDeleted) {
    auto form =
        Make({QString("ftp://127.0.0.1:%1/pub/update.bin").arg(VsftpdPort)}, QString(64, u'a'));
    ASSERT_TRUE(RunDownload(*form));
    EXPECT_TRUE(problem.contains("SHA-256")) << problem.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("Downloads/update.bin")));
    EXPECT_TRUE(told.filter("SHA-256").size());
    EXPECT_TRUE(opened.isEmpty());
}

// A mirror with its own user and password, whose server sends more than its SIZE said.
TEST_F(Updater, MoreBytesThanAnnouncedStopAndDeleteTheDownload) {
    ScriptedServer server;
    server.Replies["USER"] = "331 password please\r\n";
    server.Replies["PASS"] = "230 welcome\r\n";
    server.Replies["SIZE"] = "213 1000\r\n";
    server.Payload = QByteArray(200000, 'x');
    auto form =
        Make({QString("ftp://mirroruser:mirrorpass@127.0.0.1:%1/dir/app.deb").arg(server.Port())},
             Sha(server.Payload));
    ASSERT_TRUE(RunDownload(*form));
    EXPECT_TRUE(server.Commands.contains("USER mirroruser"));
    EXPECT_TRUE(server.Commands.contains("PASS mirrorpass"));
    EXPECT_TRUE(server.Commands.contains("CWD /dir/"));
    EXPECT_TRUE(problem.contains("more than the 1000 bytes")) << problem.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("Downloads/app.deb")));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Updater, AnOfferWithoutADigestDownloadsNothing) {
    auto form = Make({"http://127.0.0.1:1/x.bin"}, "");
    EXPECT_FALSE(form->download_butt->isEnabled());
    EXPECT_TRUE(form->progress_text->text().contains("no checksum"));
    EXPECT_TRUE(form->direct_link->text().contains("http://127.0.0.1/direct"));
    auto none = Make({}, "");
    Tupdate_form empty;
    empty.LoadOffer();
    EXPECT_EQ(empty.progress_text->text(), "No update is on offer.");
}

TEST_F(Updater, HttpDownloadsAndTheirFailures) {
    const QByteArray body(200000, 'h');
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QByteArray status = "200 OK";
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&, s] {
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            s->write("HTTP/1.0 " + status +
                     "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    const QString url = QString("http://127.0.0.1:%1/files/app.deb").arg(server.serverPort());
    answer = false;
    {
        auto form = Make({url}, Sha(body));
        ASSERT_TRUE(RunDownload(*form));
        EXPECT_EQ(problem, "");
        EXPECT_EQ(keptFile, dir.filePath("Downloads/app.deb"));
        EXPECT_TRUE(form->TransferLog->toPlainText().contains("Content-Length: 200000"));
    }
    {
        status = "404 Not Found";
        auto form = Make({url}, Sha(body));
        ASSERT_TRUE(RunDownload(*form));
        EXPECT_TRUE(problem.contains("404"));
        EXPECT_TRUE(told.contains("Not Found"));
    }
    {
        // Nobody listens: the failure is said, nothing is kept.
        auto form = Make({"http://127.0.0.1:1/app.deb"}, Sha(body));
        ASSERT_TRUE(RunDownload(*form));
        EXPECT_TRUE(problem.startsWith("Could not download from http://127.0.0.1:1/app.deb"))
            << problem.toStdString();
        EXPECT_FALSE(form->Downloading());
        EXPECT_TRUE(opened.isEmpty());
    }
}

} // namespace
