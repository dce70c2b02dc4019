// The web panes on the real web engine, against the service's own pages: a page loads and the
// cover goes, history moves the back and forward buttons, a play link clicked in the page plays
// the station instead of loading, and the main window makes its panes only when their tab shows.

#include "browser/ui/webpanes.h"
#include "core/launchlink.h"
#include "player/ui/player_main.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"
#include "webengine/ui/webpaneplugin.h"

#include "peers/serviceprocess.h"
#include "peers/standinplayer.h"
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

class WebEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Service = std::make_unique<TServiceProcess>(Dir->filePath("s.db"), 2);
    }
    static void TearDownTestSuite() { Service.reset(); }

    // The program's own way to the engine: the plugin, loaded at the first pane.
    static TWebControlFactory Plugin() {
        static const TWebControlFactory controls = PluginWebControls(SONAVIRE_WEBPANE_PLUGIN);
        return controls;
    }
    static QString Site() { return QString("http://127.0.0.1:%1/").arg(Service->Port); }
    static QString Demo(int i) { return QString("127.0.0.1:%1").arg(Service->DemoBase + i); }
    // Clicks the first element `selector` finds, as the user would.
    static void Click(QWidget& pane, const QString& selector) {
        auto* view = pane.findChild<QWebEngineView*>();
        ASSERT_TRUE(view);
        view->page()->runJavaScript("document.querySelector('" + selector + "').click()");
    }

    static inline std::unique_ptr<QTemporaryDir> Dir = std::make_unique<QTemporaryDir>();
    static inline std::unique_ptr<TServiceProcess> Service;
};

TEST_F(WebEngine, APageLoadsTheCoverGoesAndHistoryMovesTheButtons) {
    ASSERT_TRUE(Service->Ready);
    TNotifyWebForm pane(Plugin()(nullptr));
    pane.resize(800, 500);
    pane.show();
    EXPECT_TRUE(pane.CoverShown());
    pane.Navigate(Site() + "program/serverinfo.asp?ip=" + Demo(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.CoverShown(); }, 20000));
    EXPECT_FALSE(pane.Hider->isVisible());
    EXPECT_FALSE(pane.CanGoBack);

    pane.Navigate(Site() + "program/news.shtml");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.CanGoBack; }, 20000));
    EXPECT_FALSE(pane.CanGoForward);
    pane.GoBack->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return pane.CanGoForward && !pane.CanGoBack &&
                   pane.webControl()->Address().contains("serverinfo.asp");
        },
        20000))
        << pane.webControl()->Address().toStdString() << pane.CanGoBack << pane.CanGoForward;
}

TEST_F(WebEngine, APlayLinkClickedInThePageIsHandedOverNotLoaded) {
    ASSERT_TRUE(Service->Ready);
    TNotifyWebForm pane(Plugin()(nullptr));
    QStringList links;
    pane.OnLaunchLink = [&](const QString& link) { links << link; };
    pane.show();
    const QString page = Site() + "program/serverinfo.asp?ip=" + Demo(1);
    pane.Navigate(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.CoverShown(); }, 20000));
    Click(pane, "a.play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !links.isEmpty(); }, 10000));
    const TLaunchCommand command = ParseLaunchCommand(links.first(), [](const QString&) {});
    EXPECT_EQ(command.Action, "play");
    ASSERT_TRUE(command.Station);
    EXPECT_EQ(command.Station->Address + ":" + command.Station->Port, Demo(1));
    QTest::qWait(300);
    EXPECT_EQ(pane.webControl()->Address(), page) << "the pane stays on its page";
    EXPECT_EQ(links.size(), 1);
}

TEST_F(WebEngine, TheMainWindowsStationInfoPanePlaysTheStationItLinks) {
    ASSERT_TRUE(Service->Ready);
    QTemporaryDir dir;
    TAppContext app(dir.filePath("registry.ini"), dir.path());
    app.Settings().Const.website = Site();
    Tqzmp3_form form(app, Tqzmp3_form::TOptions{[](auto&&...) { return true; }, QtRuntimeProbe(),
                                                false, Plugin()});
    form.FormCreate();
    form.Settings()->Values.program_dir = WriteStandInPlayer(dir.path());
    Tplayer_form player(form.Settings());
    form.Attach(nullptr, nullptr, &player);
    form.show();
    EXPECT_TRUE(form.findChildren<QWebEngineView*>().isEmpty()) << "no pane before its tab";

    form.HandleMacro("sonavire:`fieldcount`4`type`action`ip`hostname`0`showinfo`" + Demo(0) +
                     "`Demo`");
    TNotifyWebForm* pane = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (pane = form.WebPanes()->Pane(TWebTab::StationInfo)) != nullptr; }, 2000));
    EXPECT_EQ(form.findChildren<QWebEngineView*>().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->CoverShown(); }, 20000));
    Click(*pane, "a.play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.StationLine().isEmpty(); }, 10000));
    EXPECT_TRUE(player.StationLine().startsWith("Sonavire Demo"))
        << player.StationLine().toStdString();
    player.stop_butt->click();
}

} // namespace
