// The news window against our own service on loopback: the message of the day fetched, its
// header written as settings, the bring-to-front-once rule, rich text, the update offer, and
// the usage report arriving in the service's store.
#include "core/text.h"
#include "peers/serviceprocess.h"
#include "platform/registry.h"
#include "service/ui/motd_main.h"
#include "settings/settingsstore.h"
#include "stationstore.h"

#include <QFile>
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

// A reply with 10,000 header lines sets the first 256 values, written to the file at once.
TEST_F(NewsWindow, AFloodOfHeaderLinesSetsOnlyTheFirstValues) {
    Tmotd_form form(*settings);
    QByteArray many;
    for (int i = 0; i < 10000; ++i)
        many += "name" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    form.HandleReply(many + "updatever=2\r\nMOTD\r\nHi");
    EXPECT_EQ(form.Header.size(), 10001);
    EXPECT_EQ(settings->ReadSetting("name0"), "0");
    EXPECT_EQ(settings->ReadSetting("name255"), "255");
    EXPECT_EQ(settings->ReadSetting("name256"), "");
    TRegistry again(dir.filePath("r.ini")); // what the file holds
    EXPECT_EQ(again.ReadString(RegKeys::Product, "name255").value_or(""), "255");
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
