// The updater window under the offscreen platform: the offer and its mirrors, downloads from
// vsftpd on loopback (whole, resumed, a wrong digest) and from an HTTP server of the test,
// and the rule that nothing is opened before the user agrees.
#include "net/scriptedftp.h"
#include "peers/ports.h"
#include "platform/registry.h"
#include "service/offersignature.h"
#include "service/ui/update_main.h"
#include "settings/settingsstore.h"

#include <QCryptographicHash>
#include <QDir>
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

    // The service's key: the program trusts it (a user setting).
    const TSigningKeyPair key = NewSigningKeyPair().value();

    // An offer as our service pushes it, signed unless `signature` says otherwise.
    std::unique_ptr<Tupdate_form> Make(const QStringList& mirrors, const QString& sha,
                                       std::optional<QString> signature = std::nullopt) {
        settings.WriteSetting("updatekeys", "somebody+else= " + key.PublicKey);
        if (!signature && !mirrors.isEmpty())
            signature =
                SignOffer(key.PrivatePem,
                          OfferSignedText("10.02.00",
                                          MirrorFileName(ParseMirrorAddress(mirrors[0])), sha))
                    .value();
        settings.WriteSetting("updatesig", signature.value_or(QString()));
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

    // Again with a partial download of an earlier run there: "resume?" yes, then "open?" yes.
    // The finished file of the first download is not touched: the new one gets a free name.
    const QString first = keptFile;
    {
        QFile partial(dir.filePath("Downloads/update.bin.sonavire-part"));
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        partial.write(served.left(100000));
    }
    answer = true;
    ASSERT_TRUE(RunDownload(*form));
    EXPECT_TRUE(asked.filter("would you like to attempt to resume").size());
    EXPECT_TRUE(form->TransferLog->toPlainText().contains("> REST 100000"));
    EXPECT_EQ(keptFile, dir.filePath("Downloads/update (1).bin"));
    EXPECT_EQ(opened, QStringList{keptFile});
    QFile second(keptFile);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), served);
    ASSERT_TRUE(kept.seek(0));
    EXPECT_EQ(kept.readAll(), served);
    EXPECT_FALSE(QFile::exists(dir.filePath("Downloads/update.bin.sonavire-part")));
    EXPECT_TRUE(form->progress_text->text().startsWith("Downloaded and checked"))
        << form->progress_text->text().toStdString();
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

// A wrong download is deleted, and a user's file of the same name is left as it was.
TEST_F(Updater, AFileWhoseDigestDiffersIsDeleted) {
    QDir().mkpath(dir.filePath("Downloads"));
    QFile mine(dir.filePath("Downloads/update.bin"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own file");
    mine.close();
    auto form =
        Make({QString("ftp://127.0.0.1:%1/pub/update.bin").arg(VsftpdPort)}, QString(64, u'a'));
    ASSERT_TRUE(RunDownload(*form));
    EXPECT_EQ(problem, "deleted: the file's SHA-256 is not the one offered");
    EXPECT_EQ(form->progress_text->text(), problem);
    EXPECT_EQ(QDir(dir.filePath("Downloads")).entryList(QDir::Files), QStringList{"update.bin"});
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "the user's own file");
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
    EXPECT_TRUE(problem.contains("the mirror sent more than the 1000 bytes"))
        << problem.toStdString();
    QTest::qWait(200); // the aborted request's last events
    EXPECT_EQ(form->progress_text->text(), problem);
    EXPECT_TRUE(QDir(dir.filePath("Downloads")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

// The offer comes over plain HTTP: one that is not signed by a trusted key downloads nothing,
// and neither does a mirror serving another file than the one signed.
TEST_F(Updater, OnlyAnOfferSignedByATrustedKeyIsDownloaded) {
    const QString sha(64, u'a');
    const QString url = "http://127.0.0.1:1/app.deb";
    const TSigningKeyPair stranger = NewSigningKeyPair().value();
    const QString forged =
        SignOffer(stranger.PrivatePem, OfferSignedText("10.02.00", "app.deb", sha)).value();
    const QString otherVersion =
        SignOffer(key.PrivatePem, OfferSignedText("10.02.01", "app.deb", sha)).value();
    struct {
        const char* name;
        std::optional<QString> signature;
        const char* said; // nullptr: trusted
    } const cases[] = {
        {"signed by our key", std::nullopt, nullptr},
        {"not signed", QString(), "not signed"},
        {"signed by another key", forged, "not from a key Sonavire trusts"},
        {"a signature of another offer", otherVersion, "not from a key Sonavire trusts"},
        {"not a signature", QString("bm90IGEgc2lnbmF0dXJl"), "not from a key Sonavire trusts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = Make({url}, sha, c.signature);
        EXPECT_EQ(form->download_butt->isEnabled(), c.said == nullptr);
        EXPECT_EQ(form->Trust().Trusted, c.said == nullptr);
        if (c.said)
            EXPECT_TRUE(form->progress_text->text().contains(c.said))
                << form->progress_text->text().toStdString();
    }
    // A second mirror that serves another file than the signed one is refused at Download.
    auto form = Make({url, "http://127.0.0.1:1/evil.sh"}, sha);
    ASSERT_TRUE(form->Trust().Trusted);
    form->MirrorList->setCurrentItem(form->MirrorList->topLevelItem(1));
    form->DownloadClick();
    EXPECT_FALSE(form->Downloading());
    EXPECT_TRUE(told.filter("serves evil.sh, not the signed app.deb").size());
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

// HTTP downloads: what is kept, and what every failure leaves (nothing) and says (the truth,
// never "DONE" after it).
TEST_F(Updater, HttpDownloadsAndTheirFailures) {
    const QByteArray body(200000, 'h');
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QByteArray status = "200 OK";
    qsizetype sent = body.size(); // less: the connection is cut
    bool hold = false;            // keep sending nothing after the first bytes (for a cancel)
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&, s] {
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            s->write("HTTP/1.0 " + status + "\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body.left(sent));
            if (!hold)
                s->disconnectFromHost();
        });
    });
    const QString url = QString("http://127.0.0.1:%1/files/app.deb").arg(server.serverPort());
    const QDir downloads(dir.filePath("Downloads"));
    answer = false;
    const auto settle = [] { QTest::qWait(200); }; // the request's last events after its end
    {
        auto form = Make({url}, Sha(body));
        ASSERT_TRUE(RunDownload(*form));
        EXPECT_EQ(problem, "");
        EXPECT_EQ(keptFile, dir.filePath("Downloads/app.deb"));
        EXPECT_TRUE(form->TransferLog->toPlainText().contains("Content-Length: 200000"));
    }
    struct {
        const char* name;
        QByteArray status;
        qsizetype sent;
        const char* said;
    } const failures[] = {
        {"an error answer", "404 Not Found", body.size(), "The server answered 404 Not Found"},
        {"a cut download", "200 OK", 1000, "The download was cut at 1000 of 200000 bytes"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        status = f.status;
        sent = f.sent;
        auto form = Make({url}, Sha(body));
        ASSERT_TRUE(RunDownload(*form));
        settle();
        EXPECT_TRUE(problem.startsWith(f.said)) << problem.toStdString();
        EXPECT_EQ(form->progress_text->text(), problem);
        EXPECT_EQ(downloads.entryList(QDir::Files), QStringList{"app.deb"});
    }
    EXPECT_TRUE(told.contains("Not Found"));
    {
        // A cancel while the body arrives leaves nothing and says so.
        status = "200 OK";
        sent = 1000;
        hold = true;
        auto form = Make({url}, Sha(body));
        ended = false;
        form->DownloadClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->progress_text->text() == "DATA"; }, 10000));
        form->CancelClick();
        ASSERT_TRUE(ended);
        settle();
        EXPECT_EQ(problem, "cancelled");
        EXPECT_EQ(form->progress_text->text(), "cancelled");
        EXPECT_EQ(downloads.entryList(QDir::Files), QStringList{"app.deb"});
        hold = false;
    }
    {
        // A link in place of the partial file is not followed: its target stays as it was, and
        // the new download goes to a free name beside the user's app.deb.
        const QString target = dir.filePath("elsewhere.txt");
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("keep me");
        t.close();
        ASSERT_TRUE(QFile::link(target, dir.filePath("Downloads/app.deb.sonavire-part")));
        sent = body.size();
        auto form = Make({url}, Sha(body));
        ASSERT_TRUE(RunDownload(*form));
        EXPECT_EQ(problem, "");
        EXPECT_EQ(keptFile, dir.filePath("Downloads/app (1).deb"));
        ASSERT_TRUE(t.open(QIODevice::ReadOnly));
        EXPECT_EQ(t.readAll(), "keep me");
    }
    {
        // Nobody listens: the failure is said, nothing is kept.
        auto form = Make({"http://127.0.0.1:1/app.deb"}, Sha(body));
        ASSERT_TRUE(RunDownload(*form));
        settle();
        EXPECT_TRUE(problem.startsWith("Could not download from http://127.0.0.1:1/app.deb"))
            << problem.toStdString();
        EXPECT_EQ(form->progress_text->text(), problem);
        EXPECT_FALSE(form->Downloading());
        EXPECT_TRUE(opened.isEmpty());
    }
}

// A hand-over to the desktop that fails is said.
TEST_F(Updater, AnOpenerThatFailsIsSaid) {
    const QByteArray served = ServedFile();
    auto form = Make({QString("ftp://127.0.0.1:%1/pub/update.bin").arg(VsftpdPort)}, Sha(served));
    form->Opener = [](const QString&) { return false; };
    answer = true;
    ASSERT_TRUE(RunDownload(*form));
    EXPECT_TRUE(told.filter("could not be opened").size());
    EXPECT_TRUE(form->progress_text->text().startsWith("The desktop could not open"));
}

} // namespace
