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

#include "net/testserver.h"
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

// One service process and one temporary folder are shared by the whole suite; each test asserts
// Service->Ready before using it.
class WebEngine : public ::testing::Test {
protected:
    // Started once before the first test, with its database in Dir, which as an inline static
    // already exists by then.
    static void SetUpTestSuite() {
        Service = std::make_unique<TServiceProcess>(Dir->filePath("s.db"), 2);
    }
    // Stopping the service here, before the static Dir is destroyed at exit, keeps its database
    // folder in place while it runs.
    static void TearDownTestSuite() { Service.reset(); }

    // The program's own way to the engine: the plugin, loaded at the first pane.
    static TWebControlFactory Plugin() {
        // The function-local static loads the plugin on the first call only and gives every later
        // test the same factory.
        static const TWebControlFactory controls = PluginWebControls(SONAVIRE_WEBPANE_PLUGIN);
        return controls;
    }
    // Both addresses use the loopback port the service reported; Demo(i) is the station at
    // DemoBase plus i.
    static QString Site() { return QString("http://127.0.0.1:%1/").arg(Service->Port); }
    static QString Demo(int i) { return QString("127.0.0.1:%1").arg(Service->DemoBase + i); }
    // Clicks the first element `selector` finds with the mouse, as the user would (a click
    // from a script has no user gesture, and the pane refuses what it starts).
    static void Click(QWidget& pane, const QString& selector) {
        auto* view = pane.findChild<QWebEngineView*>();
        ASSERT_TRUE(view);
        QVariant where;
        // The script returns the centre of the element's box in view coordinates; the callback
        // arrives later through the event loop, so the test waits for where to become valid.
        view->page()->runJavaScript("(function(){const r = document.querySelector('" + selector +
                                        "').getBoundingClientRect();"
                                        "return [r.left + r.width / 2, r.top + r.height / 2];})()",
                                    [&where](const QVariant& v) { where = v; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return where.isValid(); }, 10000));
        const QVariantList xy = where.toList();
        ASSERT_EQ(xy.size(), 2);
        const QPoint at(qRound(xy[0].toDouble()), qRound(xy[1].toDouble()));
        // A focus proxy, when the view has one, is the widget that takes the input, so the click
        // goes there.
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

    static inline std::unique_ptr<QTemporaryDir> Dir = std::make_unique<QTemporaryDir>();
    static inline std::unique_ptr<TServiceProcess> Service;
};

TEST_F(WebEngine, APageLoadsTheCoverGoesAndHistoryMovesTheButtons) {
    ASSERT_TRUE(Service->Ready);
    TNotifyWebForm pane(Plugin()(nullptr));
    pane.resize(800, 500);
    pane.show();
    // The cover shows until a page has loaded.
    EXPECT_TRUE(pane.CoverShown());
    pane.Navigate(Site() + "program/serverinfo.asp?ip=" + Demo(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.CoverShown(); }, 20000));
    EXPECT_FALSE(pane.Hider->isVisible());
    // The first page has no history yet.
    EXPECT_FALSE(pane.CanGoBack);

    pane.Navigate(Site() + "program/news.shtml");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.CanGoBack; }, 20000));
    EXPECT_FALSE(pane.CanGoForward);
    pane.GoBack->click();
    // Back must land on the info page with forward on and back off; all three are awaited together
    // as they may change in separate steps.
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
    // Each link the pane hands over instead of loading is recorded here.
    pane.OnLaunchLink = [&](const QString& link) { links << link; };
    pane.resize(800, 500);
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
    // A short wait gives a wrongly started navigation time to happen before the address and the
    // count are checked.
    QTest::qWait(300);
    EXPECT_EQ(pane.webControl()->Address(), page) << "the pane stays on its page";
    EXPECT_EQ(links.size(), 1);
}

// A page's own navigations to a station link (a script, a timer, a frame, a redirect) are
// refused: only what the user starts is handed over.
TEST_F(WebEngine, StationLinksAPageOpensByItselfAreRefused) {
    ASSERT_TRUE(Service->Ready);
    // A station link encoded by hand, naming the station Forced, so that parsing shows which link
    // arrived.
    const QString link =
        "sonavire:%60fieldcount%604%60type%60action%60ip%60hostname%600%60play%60" +
        QString(QUrl::toPercentEncoding(Demo(1))) + "%60Forced%60";
    TTestServer server;
    // /redirect answers with a 302 to the station link, /frame with a script that goes there, and
    // any other path with the play link, both frames, an immediate script navigation, one after
    // 200 ms and a scripted click after 400 ms.
    server.OnRequest = [&](QTcpSocket* s, const QByteArray& request) {
        if (request.startsWith("GET /redirect"))
            TTestServer::Reply(s, "HTTP/1.0 302 Found\r\nLocation: " + link.toUtf8() + "\r\n\r\n");
        else if (request.startsWith("GET /frame"))
            TTestServer::Reply(s, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                  "<script>location.href='" +
                                      link.toUtf8() + "'</script>");
        else
            TTestServer::Reply(
                s, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                   "<a class=\"play\" href=\"" +
                       link.toUtf8() +
                       "\" style=\"font-size:40px\">Play</a>"
                       "<iframe src=\"/frame\"></iframe><iframe src=\"/redirect\"></iframe>"
                       "<script>location.href='" +
                       link.toUtf8() +
                       "';"
                       "setTimeout(function(){location.href='" +
                       link.toUtf8() +
                       "'}, 200);"
                       "setTimeout(function(){document.querySelector('a.play').click()}, 400);"
                       "</script>");
    };
    TNotifyWebForm pane(Plugin()(nullptr));
    QStringList links;
    pane.OnLaunchLink = [&](const QString& l) { links << l; };
    pane.resize(800, 500);
    pane.show();
    pane.Navigate(server.Url("/page"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.CoverShown(); }, 20000));
    QTest::qWait(1500); // the timers, the frames and the redirect have run
    // None of the five navigations the page starts itself may reach OnLaunchLink.
    EXPECT_TRUE(links.isEmpty()) << links.join(" ").toStdString();
    Click(pane, "a.play"); // the user's own click is handed over
    ASSERT_TRUE(QTest::qWaitFor([&] { return !links.isEmpty(); }, 10000));
    const TLaunchCommand command = ParseLaunchCommand(links.first(), [](const QString&) {});
    ASSERT_TRUE(command.Station);
    // The name from the link shows it is this page's own link that was handed over.
    EXPECT_EQ(command.Station->Name, "Forced");
}

// Given the plugin factory, the main window makes a web pane only when a macro opens the station
// info tab, and a play click there reaches the attached player.
TEST_F(WebEngine, TheMainWindowsStationInfoPanePlaysTheStationItLinks) {
    ASSERT_TRUE(Service->Ready);
    QTemporaryDir dir;
    TAppContext app(dir.filePath("registry.ini"), dir.path());
    // The window's pages are served by the suite's service.
    app.Settings().Const.website = Site();
    Tqzmp3_form form(app, Tqzmp3_form::TOptions{[](auto&&...) { return true; }, QtRuntimeProbe(),
                                                false, Plugin()});
    form.FormCreate();
    form.Settings()->Values.program_dir = WriteStandInPlayer(dir.path());
    Tplayer_form player(form.Settings());
    form.Attach(nullptr, nullptr, &player);
    form.show();
    EXPECT_TRUE(form.findChildren<QWebEngineView*>().isEmpty()) << "no pane before its tab";

    // A showinfo macro for demo station 0 opens the station info tab, which creates the pane.
    form.HandleMacro("sonavire:`fieldcount`4`type`action`ip`hostname`0`showinfo`" + Demo(0) +
                     "`Demo`");
    TNotifyWebForm* pane = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (pane = form.WebPanes()->Pane(TWebTab::StationInfo)) != nullptr; }, 2000));
    EXPECT_EQ(form.findChildren<QWebEngineView*>().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->CoverShown(); }, 20000));
    Click(*pane, "a.play");
    // The player's station line fills in once playing starts from the clicked link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.StationLine().isEmpty(); }, 10000));
    EXPECT_TRUE(player.StationLine().startsWith("Sonavire Demo"))
        << player.StationLine().toStdString();
    // Playback is stopped before the player and the window go out of scope.
    player.stop_butt->click();
}

} // namespace
