// The news window against our own service on loopback: the message of the day fetched, its
// header written as settings, the bring-to-front-once rule, rich text, the update offer, and
// the usage report arriving in the service's store.
#include "consolelines.h"
#include "core/text.h"
#include "net/testserver.h"
#include "peers/serviceprocess.h"
#include "platform/registry.h"
#include "service/motd.h"
#include "service/ui/motd_main.h"
#include "service/ui/update_main.h"
#include "service/updateoffer.h"
#include "settings/settingsstore.h"
#include "stationstore.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

class NewsWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString newsFile = dir.filePath("news.txt");
    quint16 reportPort = FreePortRun(1);
    std::unique_ptr<TServiceProcess> service;
    TRegistry reg{dir.filePath("r.ini")};
    std::unique_ptr<TSettingsStore> settings;

    void SetUp() override {
        WriteNews("bannerinterval=60000\r\nupdatever=10.02.00\r\n<html>=no\r\nMOTD\r\n"
                  "Hello from the test, see http://127.0.0.1/x\r\n");
        service =
            std::make_unique<TServiceProcess>(dir.filePath("s.db"), 0,
                                              QStringList{"--motd", newsFile, "--time-report",
                                                          QString("127.0.0.1:%1").arg(reportPort)});
        ASSERT_TRUE(service->Ready);
        settings = std::make_unique<TSettingsStore>(reg);
        settings->WriteSetting(
            "motdurl", QString("http://127.0.0.1:%1/motd/motd.asp?cmd=").arg(service->Port));
        settings->WriteSetting("timereporthost", "127.0.0.1");
        settings->WriteSetting("timereportport", QString::number(reportPort));
    }

    void WriteNews(const QByteArray& text) {
        QFile f(newsFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    struct TRun {
        std::unique_ptr<Tmotd_form> form;
        int broughtToFront = 0, updateOffers = 0, pushed = 0;
    };
    std::unique_ptr<TRun> Run(const QString& expectedText) {
        auto run = std::make_unique<TRun>();
        run->form = std::make_unique<Tmotd_form>(*settings);
        run->form->OnBringToFront = [r = run.get()] { ++r->broughtToFront; };
        run->form->OnUpdateOffer = [r = run.get()] { ++r->updateOffers; };
        run->form->OnPushedValues = [r = run.get()] { ++r->pushed; };
        run->form->Request();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return run->form->motd_text->toPlainText().contains(expectedText); }, 10000))
            << run->form->motd_text->toPlainText().toStdString();
        return run;
    }
};

TEST_F(NewsWindow, TheMessageIsShownItsHeaderWrittenAndItComesToTheFrontOnce) {
    const auto first = Run("Hello from the test");
    EXPECT_EQ(first->broughtToFront, 1);
    EXPECT_EQ(first->updateOffers, 1); // any "updatever" offers the updater
    EXPECT_EQ(first->pushed, 1);
    EXPECT_EQ(settings->ReadSetting("bannerinterval"), "60000");
    EXPECT_EQ(settings->BannerInterval, 60000);
    EXPECT_EQ(settings->ReadSetting("<html>"), "");
    QFile news(newsFile);
    ASSERT_TRUE(news.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings->ReadSetting("motdck"), QString::number(CharSum(news.readAll())));
    // The address in the text is a link.
    EXPECT_TRUE(first->form->motd_text->toHtml().contains("href=\"http://127.0.0.1/x\""));

    // The next run gets the same message: it stays where it is.
    const auto second = Run("Hello from the test");
    EXPECT_EQ(second->broughtToFront, 0);

    // A changed message in rich text comes to the front again, formatted.
    WriteNews("MOTD\r\n{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}Big {\\b news} today\\par "
              "second line}");
    const auto third = Run("Big news today");
    EXPECT_EQ(third->broughtToFront, 1);
    EXPECT_EQ(third->updateOffers, 0);
    EXPECT_EQ(third->pushed, 0); // no header: no settings
    EXPECT_TRUE(third->form->motd_text->toPlainText().contains("second line"));
    EXPECT_FALSE(third->form->motd_text->toPlainText().contains("rtf"));
    EXPECT_FALSE(third->form->motd_text->toPlainText().contains("Arial"));
    EXPECT_TRUE(third->form->motd_text->toHtml().contains("font-weight:700"));
}

// An enormous message is shown in part, with a word that the rest is left out; its header
// still counts.
TEST_F(NewsWindow, AnEnormousMessageIsShownInPart) {
    Tmotd_form form(*settings);
    form.HandleReply("bannerinterval=70000\r\nMOTD\r\nStart " + QByteArray(5 << 20, 'x'));
    const QString shown = form.motd_text->toPlainText();
    EXPECT_TRUE(shown.startsWith("Start xxx"));
    EXPECT_LT(shown.size(), 100 * 1024);
    EXPECT_TRUE(shown.contains("the rest is not shown"));
    EXPECT_EQ(settings->ReadSetting("bannerinterval"), "70000");
}

// A hostile message of the day from the service: it may set the values a service pushes and
// nothing else, whatever the letter case; what it may not set is named once on the console.
TEST_F(NewsWindow, AHostileMessageSetsOnlyWhatAServicePushes) {
    settings->WriteSetting("playerargs", "--ao=null");
    const QString directory = settings->DirectoryURL();
    const QString motd = settings->MotdURL();
    WriteNews("PLAYERARGS=--script=/tmp/evil.lua\r\ndirectoryurl=http://127.0.0.2/\r\n"
              "MOTDURL=http://127.0.0.2/\r\nchatserver=127.0.0.2\r\ncode=AAAA-BBBB-CCCC-DDDD\r\n"
              "genre=7\r\nbannerinterval=5\r\nLB1TEXT=Pushed\r\nplayerargs=--again\r\n"
              "MOTD\r\nHostile\r\n");
    TConsoleLines console;
    const auto run = Run("Hostile");
    EXPECT_EQ(settings->ReadSetting("playerargs"), "--ao=null");
    EXPECT_EQ(settings->DirectoryURL(), directory);
    EXPECT_EQ(settings->MotdURL(), motd);
    EXPECT_EQ(settings->ReadSetting("chatserver"), "");
    EXPECT_NE(settings->ReadSetting("code"), "AAAA-BBBB-CCCC-DDDD");
    EXPECT_EQ(settings->ReadSetting("genre"), "");
    EXPECT_EQ(settings->BannerInterval, 300000); // out of bounds: the old one stays
    EXPECT_EQ(settings->lb[0].Text, "Pushed");
    ASSERT_TRUE(console.Has("may not set: PLAYERARGS, directoryurl, MOTDURL, chatserver, code, "
                            "genre, bannerinterval"))
        << console.Lines.join("\n").toStdString();
    EXPECT_EQ(console.Lines.filter("may not set").size(), 1);
}

// A new offer replaces the old one whole: no mirror, digest or count of an older offer stays.
TEST_F(NewsWindow, ANewOfferReplacesTheOldOneWhole) {
    Tmotd_form form(*settings);
    QByteArray eight = "updatever=1\r\nupdatesha256=aaaa\r\ndlcount=8\r\n";
    for (int n = 1; n <= 8; ++n)
        eight += "dl" + QByteArray::number(n) + "=ftp://127.0.0.1/f\r\n";
    form.HandleReply(eight + "MOTD\r\nFirst");
    EXPECT_EQ(settings->ReadSetting("dl8"), "ftp://127.0.0.1/f");
    form.HandleReply("updatever=2\r\ndl1=http://127.0.0.1/g\r\nMOTD\r\nSecond");
    const TUpdateOffer offer =
        ReadUpdateOffer([this](const QString& name) { return settings->ReadSetting(name); });
    EXPECT_EQ(offer.Version, "2");
    EXPECT_EQ(offer.Sha256, "");
    ASSERT_EQ(offer.Mirrors.size(), 1u);
    EXPECT_EQ(offer.Mirrors[0].Location.Address, "http://127.0.0.1/g");
    TRegistry again(dir.filePath("r.ini")); // what the file holds
    EXPECT_FALSE(again.ValueExists(RegKeys::Product, "dl2"));
    EXPECT_FALSE(again.ValueExists(RegKeys::Product, "dlcount"));
    // A message without an offer leaves the standing offer alone.
    form.HandleReply("lb2text=x\r\nMOTD\r\nThird");
    EXPECT_EQ(settings->ReadSetting("dl1"), "http://127.0.0.1/g");
}

// An endless reply is read up to its cap: the message is shown from what came, and the memory
// stays bounded.
TEST_F(NewsWindow, AnEndlessReplyIsReadUpToItsCap) {
    TTestServer endless;
    endless.OnRequest = [](QTcpSocket* s, const QByteArray&) {
        TTestServer::Stream(s, "HTTP/1.0 200 OK\r\n\r\nlb3text=Endless\r\nMOTD\r\nEndless " +
                                   QByteArray(64 << 10, 'e'));
    };
    settings->WriteSetting("motdurl", endless.Url("/motd/motd.asp?cmd="));
    TConsoleLines console;
    const auto run = Run("Endless");
    EXPECT_EQ(settings->lb[2].Text, "Endless");
    EXPECT_TRUE(console.Has("the rest is dropped"));
}

// The whole way of a signed offer: a key made with the service's keygen, the service signing
// its news file's offer, the program taking it and its updater trusting it. The same offer
// from a service without the key is not downloaded.
TEST(SignedOffer, FromOurServiceTheUpdaterTrustsIt) {
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("update.key");
    QProcess keygen;
    keygen.start(SONAVIRE_SERVICE_BIN, {"keygen", keyFile});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
    QFile pub(keyFile + ".pub");
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    const QString publicKey = QString::fromLatin1(pub.readAll()).trimmed();
    EXPECT_EQ(QFileInfo(keyFile).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    keygen.start(SONAVIRE_SERVICE_BIN, {"keygen", keyFile}); // never over a key
    ASSERT_TRUE(keygen.waitForFinished(10000));
    EXPECT_NE(keygen.exitCode(), 0);

    QFile news(dir.filePath("news.txt"));
    ASSERT_TRUE(news.open(QIODevice::WriteOnly));
    news.write("updatever=10.02.00\r\nupdatesha256=" + QByteArray(64, 'a') +
               "\r\ndl1=ftp://127.0.0.1/pub/app.deb\r\nMOTD\r\nAn update\r\n");
    news.close();
    for (const bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "signed" : "unsigned");
        QStringList args{"--motd", news.fileName(), "--time-report", "off"};
        if (withKey)
            args << "--update-key" << keyFile;
        TServiceProcess service(dir.filePath(withKey ? "a.db" : "b.db"), 0, args);
        ASSERT_TRUE(service.Ready);
        TRegistry reg(dir.filePath(withKey ? "a.ini" : "b.ini"));
        TSettingsStore settings(reg);
        settings.WriteSetting("motdurl",
                              QString("http://127.0.0.1:%1/motd/motd.asp?cmd=").arg(service.Port));
        settings.WriteSetting("updatekeys", publicKey);
        Tmotd_form form(settings);
        form.Request();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return form.motd_text->toPlainText().contains("An update"); }, 10000));
        Tupdate_form updater(&settings);
        updater.LoadOffer();
        EXPECT_EQ(updater.Trust().Trusted, withKey) << updater.Trust().Problem.toStdString();
        EXPECT_EQ(updater.download_butt->isEnabled(), withKey);
    }
}

TEST_F(NewsWindow, AServiceThatIsNotThereChangesNothing) {
    settings->WriteSetting("motdurl", "http://127.0.0.1:1/motd/motd.asp?cmd=");
    Tmotd_form form(*settings);
    int calls = 0;
    form.OnBringToFront = form.OnPushedValues = form.OnUpdateOffer = [&] { ++calls; };
    form.Request();
    QTest::qWait(500);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(form.motd_text->toPlainText().isEmpty());
    EXPECT_EQ(settings->ReadSetting("motdck"), "");
}

TEST_F(NewsWindow, TheUsageReportReachesTheServicesTotals) {
    Tmotd_form form(*settings);
    settings->RunStartTick = TickCount() - 5 * 60000 - 36000; // 5.6 minutes: 6
    settings->VisibleTime = 2 * 60000;
    settings->LastRestoreTick = 0; // minimised now: the visible time is what was summed
    form.SendTimeReport();
    TStationStore store(dir.filePath("s.db"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.Usage(settings->Code).Reports == 1; }, 10000));
    EXPECT_EQ(store.Usage(settings->Code).RunMinutes, 6);
    EXPECT_EQ(store.Usage(settings->Code).VisibleMinutes, 2);
}

} // namespace
