// The web tabs: where they go, the loading cover, the launch links a pane intercepts, the
// pane's buttons, and the main window's panes made when their tab first shows. A stand-in
// browser control records what the program asks of it; the panes on the real web engine are
// tested in webengine_tests.

#include "browser/stationbrowser.h"
#include "browser/ui/webpanes.h"
#include "browser/webtabs.h"
#include "directory/customserver.h"
#include "platform/registry.h"
#include "player/ui/player_main.h"
#include "service/ui/motd_main.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"
#include "skins/currentskin.h"
#include "webengine/ui/webpaneplugin.h"

#include "peers/standinplayer.h"
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// Readable values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Defining PrintTo inside Qt's namespace lets gtest find it by argument-dependent lookup for
// QString, so failed comparisons print the text in quotes rather than through gtest's generic
// printer.
QT_END_NAMESPACE

namespace {

// Records what it is asked; a navigation goes through the pane's question first, as the
// real control's does.
class TStandInControl : public TWebControl {
public:
    using TWebControl::TWebControl;
    // The pane's handler is asked first, and a true answer cancels, so Loaded holds only the
    // addresses the pane let through and never the launch links it took.
    void Navigate(const QString& address) override {
        if (OnBeforeNavigate && OnBeforeNavigate(address))
            return;
        Loaded << address;
    }
    // These counters let tests check that a pane button reached the control, or was held back
    // because its command was off.
    void GoBack() override { ++Backs; }
    void GoForward() override { ++Forwards; }
    void Refresh() override { ++Refreshes; }
    // The current address is the last one let through, or an empty string before any navigation.
    QString Address() const override { return Loaded.isEmpty() ? QString() : Loaded.last(); }
    // This is counted instead of a menu being shown, so the right-click test can tell the
    // control's own menu from the pane's.
    void ShowOwnMenu(const QPoint&) override { ++OwnMenus; }

    QStringList Loaded;
    int Backs = 0, Forwards = 0, Refreshes = 0, OwnMenus = 0;
};

// Every control the factory makes is kept here in creation order, so tests can count panes and
// reach a pane's control; QPointer goes null if the pane destroys it.
struct TStandIns {
    QList<QPointer<TStandInControl>> Made;
    TWebControlFactory Factory() {
        // The lambda captures this, so the TStandIns must outlive every pane that uses the
        // factory; the fixtures declare it before the pane or form for that reason.
        return [this](QWidget* owner) {
            auto control = std::make_unique<TStandInControl>(owner);
            Made << control.get();
            // Ownership goes to the caller, and Made keeps only a guarded pointer.
            return std::unique_ptr<TWebControl>(std::move(control));
        };
    }
};

// The table shows the rule: search and news never reload on entry; station info always navigates,
// with its query or without; forums navigates only when a query is waiting.
TEST(WebTabs, EnteringATabTellsWhereItsPaneGoes) {
    TWebTabNavigation n("http://site/");
    struct {
        TWebTab Tab;
        QString StationQuery, ForumsQuery;
        QString Address;
        bool Navigate;
    } cases[] = {
        {TWebTab::SongSearch, "?ip=a", "?ip=b", "http://site/program/titlesearch.asp", false},
        {TWebTab::News, "?ip=a", "", "http://site/program/news.shtml", false},
        {TWebTab::StationInfo, "?ip=a", "", "http://site/program/serverinfo.asp?ip=a", true},
        {TWebTab::StationInfo, "", "", "http://site/program/serverinfo.asp", true},
        {TWebTab::Forums, "", "?ip=b", "http://site/program/forums.asp?ip=b", true},
        {TWebTab::Forums, "", "", "http://site/program/forums.asp", false},
    };
    // Each case overwrites both queries, so a query used up by one case cannot reach the next.
    for (const auto& c : cases) {
        n.StationInfoQuery = c.StationQuery;
        n.ForumsQuery = c.ForumsQuery;
        const TWebTabNavigation::TEntry e = n.Enter(c.Tab);
        EXPECT_EQ(e.Address, c.Address);
        EXPECT_EQ(e.Navigate, c.Navigate) << c.Address.toStdString();
    }
    // With the same query entered twice, the first entry navigates and uses it up; the second
    // finds none and stays put. A dot in the stream address below is escaped too, as %2E.
    n.ForumsQuery = "?ip=b";
    EXPECT_TRUE(n.Enter(TWebTab::Forums).Navigate);
    EXPECT_FALSE(n.Enter(TWebTab::Forums).Navigate) << "the forums query is used once";
    // A stream address keeps its own "?" and "&" inside the one query value.
    EXPECT_EQ(StationQuery("10.0.0.1:8000/live?a=1&b=2"),
              "?ip=10%2E0%2E0%2E1%3A8000%2Flive%3Fa%3D1%26b%3D2");
}

TEST(WebTabs, TheLoadingCoverBlinksUntilAPageOrElevenSeconds) {
    TLoadingCover cover;
    QString blinks;
    // The loop ends only when the cover stops ticking by itself, so it also checks that the cover
    // stops without any page arriving.
    while (cover.Ticking()) {
        cover.Tick();
        blinks += cover.TextShown() ? 'x' : '.';
    }
    EXPECT_EQ(blinks, "x.x.x.x.x.x"); // eleven ticks, the text on at even counts
    // After the last tick the cover is gone even though no page ever completed.
    EXPECT_FALSE(cover.CoverShown());

    TLoadingCover loaded;
    // One tick before the page finishes is enough to show that a completed page stops the blinking
    // early as well as removing the cover.
    loaded.Tick();
    loaded.PageCompleted();
    EXPECT_FALSE(loaded.CoverShown());
    EXPECT_FALSE(loaded.Ticking());
}

// Only a lowercase "sonavire:" at the very start is taken. Percent escapes decode as UTF-8, so
// %C3%A4 becomes ä and %60 a backtick, while "+" stays as it is. A broken escape is still
// cancelled but yields no link.
TEST(WebTabs, OnlySonavireLinksAreTakenAndDecoded) {
    const struct {
        const char* Address;
        bool Cancel;
        std::optional<QString> Link;
    } cases[] = {
        {"sonavire:%60fieldcount%604%60a%20b%C3%A4", true, QString("sonavire:`fieldcount`4`a bä")},
        {"sonavire:plain+text", true, QString("sonavire:plain+text")},
        {"sonavire:%6", true, std::nullopt}, // broken: stopped, not run
        {"Sonavire:%60x", false, std::nullopt},
        {"http://site/sonavire:%60x", false, std::nullopt},
        {" sonavire:x", false, std::nullopt},
        {"http://site/program/serverinfo.asp?ip=1", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // BeforeNavigate needs no pane, so its answer can be checked for each address on its own.
        const TPaneNavigation n = BeforeNavigate(c.Address);
        EXPECT_EQ(n.Cancel, c.Cancel) << c.Address;
        EXPECT_EQ(n.LaunchLink, c.Link) << c.Address;
    }
}

// The members are built in declaration order: the factory first, then the pane around a control it
// made with no owner, then the reference to that control, which needs Made to be non-empty by
// then.
class WebPane : public ::testing::Test {
protected:
    TStandIns controls;
    std::unique_ptr<TNotifyWebForm> pane =
        std::make_unique<TNotifyWebForm>(controls.Factory()(nullptr));
    // The reference stays valid only while the pane owns this control.
    TStandInControl& control = *controls.Made.first();
};

TEST_F(WebPane, TheCoverGoesWithTheFirstPageAndTheButtonsFollowTheHistory) {
    pane->resize(600, 300);
    pane->show();
    // Showing the pane puts up the loading cover, with its text and blink timer, before any page
    // arrives.
    EXPECT_TRUE(pane->Hider->isVisible());
    EXPECT_EQ(pane->Mess->text(), "Loading...");
    EXPECT_TRUE(pane->Timer1->isActive());
    pane->Navigate("http://site/a");
    // Only the control's completion signal takes the cover down; a Navigate call alone does not.
    control.OnNavigateComplete();
    EXPECT_FALSE(pane->Hider->isVisible());
    EXPECT_FALSE(pane->Timer1->isActive());
    // The strip sits 20 pixels from the right edge.
    EXPECT_EQ(pane->ButtonPanel->geometry().right(), 600 - 20 - 1);

    // While CanGoBack is false, the click never reaches the control.
    pane->GoBack->click(); // nothing to go back to
    EXPECT_EQ(control.Backs, 0);
    // The control's command-state signal sets the pane's flags, and the buttons forward clicks
    // only while their flag is set.
    control.OnCommandStateChange(TWebControl::TCommand::Back, true);
    EXPECT_TRUE(pane->CanGoBack);
    EXPECT_FALSE(pane->CanGoForward);
    pane->GoBack->click();
    EXPECT_EQ(control.Backs, 1);
    control.OnCommandStateChange(TWebControl::TCommand::Forward, true);
    pane->GoForward->click();
    EXPECT_EQ(control.Forwards, 1);
    // Turning back off again stops the next click, so Backs stays at one.
    control.OnCommandStateChange(TWebControl::TCommand::Back, false);
    pane->GoBack->click();
    EXPECT_EQ(control.Backs, 1);

    // Refresh calls OnRefresh only when a handler is set and Refreshable is true, so just one of
    // the three clicks counts.
    int refreshes = 0;
    pane->GoRefresh->click(); // no handler yet: nothing
    pane->OnRefresh = [&] { ++refreshes; };
    pane->GoRefresh->click();
    pane->Refreshable = false;
    pane->GoRefresh->click();
    EXPECT_EQ(refreshes, 1);
}

TEST_F(WebPane, ClosingIsRefusedAndThePageReloads) {
    pane->show();
    pane->Navigate("http://site/b");
    // close() returns false and the pane stays visible; the saved address is loaded a second time,
    // so it appears twice in Loaded.
    EXPECT_FALSE(pane->close());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(control.Loaded, QStringList({"http://site/b", "http://site/b"}));
    EXPECT_EQ(pane->SavedURL, "http://site/b");
}

TEST_F(WebPane, ALaunchLinkIsHandedOverAndNotLoaded) {
    QStringList links;
    pane->OnLaunchLink = [&](const QString& link) { links << link; };
    // A valid link is decoded and handed over, a broken one is cancelled and dropped, and only the
    // ordinary address reaches the control.
    pane->Navigate("sonavire:%60fieldcount%604");
    pane->Navigate("sonavire:%zz");
    pane->Navigate("http://site/c");
    EXPECT_EQ(links, QStringList{"sonavire:`fieldcount`4"});
    EXPECT_EQ(control.Loaded, QStringList{"http://site/c"});
}

TEST_F(WebPane, TheSkinsPicturesAndTheirShapes) {
    QTemporaryDir dir;
    // The registry file lives in the temporary directory, so loading a skin writes no settings
    // outside the test.
    TRegistry registry(dir.filePath("r.ini"));
    TSettingsStore settings(registry);
    TCurrentSkin skin(settings, {SONAVIRE_DATA_DIR "/skins"});
    // Load returns an empty string when the skin loads, which is why an empty result is asserted.
    ASSERT_EQ(skin.Load("default"), "");
    ASSERT_FALSE(skin.Bitmap("goback.bmp").isNull());
    pane->resize(400, 200);
    pane->ApplyPaneSkin(skin);
    // A new pane has no history and its back button is off, so the button shows the unlit picture
    // at that picture's own size.
    EXPECT_EQ(pane->GoBack->iconSize(), skin.Bitmap("gobacki.bmp").size());
    // Only the round pictures take clicks: the strip's corners are not part of it.
    EXPECT_FALSE(pane->ButtonPanel->mask().contains(QPoint(0, 0)));
    // The mask keeps the button area, so clicks on the pictures still land.
    EXPECT_TRUE(pane->ButtonPanel->mask().contains(pane->GoBack->geometry().center()));
}

// A skin with a lit back picture but no unlit one: a back button turned off shows the standard
// arrow, not the lit picture it had.
TEST_F(WebPane, AStateWithoutItsPictureShowsTheStandardArrow) {
    // The partial skin is a copy of every default skin file except the unlit back picture.
    QTemporaryDir dir;
    const QString skinDir = dir.filePath("skins/partial");
    QDir().mkpath(skinDir);
    const QDir source(SONAVIRE_DATA_DIR "/skins/default");
    for (const QString& name : source.entryList(QDir::Files))
        if (name != "gobacki.bmp")
            ASSERT_TRUE(QFile::copy(source.filePath(name), skinDir + "/" + name))
                << name.toStdString();
    TRegistry registry(dir.filePath("r.ini"));
    TSettingsStore settings(registry);
    TCurrentSkin skin(settings, {dir.filePath("skins")});
    ASSERT_EQ(skin.Load("partial"), "");
    pane->resize(400, 200);
    pane->ApplyPaneSkin(skin);
    const QSize lit = skin.Bitmap("goback.bmp").size();
    // This guard is needed: if the lit picture were 16 by 16 itself, the checks below could not
    // tell it from the standard arrow.
    ASSERT_NE(lit, QSize(16, 16));
    // The back button starts off, and with its unlit picture missing it shows the 16 by 16 arrow.
    EXPECT_EQ(pane->GoBack->iconSize(), QSize(16, 16));
    control.OnCommandStateChange(TWebControl::TCommand::Back, true);
    EXPECT_EQ(pane->GoBack->iconSize(), lit);
    // Going off again brings back the arrow rather than keeping the lit picture, and the button is
    // disabled.
    control.OnCommandStateChange(TWebControl::TCommand::Back, false);
    EXPECT_EQ(pane->GoBack->iconSize(), QSize(16, 16));
    EXPECT_FALSE(pane->GoBack->isEnabled());
    // The mask is rebuilt around the arrow, so the button area still takes clicks.
    EXPECT_TRUE(pane->ButtonPanel->mask().contains(pane->GoBack->geometry().center()));
}

TEST(WebPanePlugin, AnEngineThatDoesNotLoadIsExplainedInThePane) {
    QTemporaryDir dir;
    // The file has the plugin's name but holds text, so loading it as a library has to fail.
    QFile broken(dir.filePath("libsonavire-webpanes.so"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    const TWebControlFactory controls = PluginWebControls(broken.fileName());
    TBaseIEForm pane(controls(nullptr));
    pane.show();
    pane.Navigate("http://site/program/news.shtml");
    // A pane whose engine failed shows no loading cover, since no page will ever complete.
    EXPECT_FALSE(pane.CoverShown()) << "nothing to wait for";
    const QLabel* text = pane.webControl()->findChild<QLabel*>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().startsWith("This page cannot be shown: the web engine could not be "
                                        "loaded.\n"));
    // The fixed first line is 63 characters, so a text longer than 70 means the loader's reason
    // follows it.
    EXPECT_GT(text->text().size(), 70) << "with the loader's reason";
    // The factory keeps making controls after the failure, so every later pane shows the same
    // explanation.
    EXPECT_TRUE(controls(nullptr)) << "every pane says so";
}

// The main window with the stand-in control: panes come when their tab first shows.
class MainWindowPanes : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the form goes first, before the context it uses
    // and the factory its panes came from, and the temporary directory goes last.
    QTemporaryDir dir;
    QStringList boxes;
    TStandIns controls;
    std::unique_ptr<TAppContext> app;
    std::unique_ptr<Tqzmp3_form> form;

    void SetUp() override {
        app = std::make_unique<TAppContext>(dir.filePath("registry.ini"), dir.path());
        app->Settings().Const.website = "http://site/";
        form = std::make_unique<Tqzmp3_form>(
            *app, Tqzmp3_form::TOptions{
                      [this](const QString& text, const QString&, TPromptKind, TPromptButtons) {
                          boxes << text;
                          return true;
                      },
                      QtRuntimeProbe(), false, controls.Factory()});
        form->FormCreate();
        form->show();
    }
    // It returns -1 when no tab has the caption, and callers assert a valid index before using it.
    int Tab(const QString& caption) const {
        for (int i = 0; i < form->tabs->count(); ++i)
            if (form->tabs->tabText(i) == caption)
                return i;
        return -1;
    }
    TStandInControl* ControlOf(TWebTab tab) const {
        TNotifyWebForm* pane = form->WebPanes()->Pane(tab);
        return pane ? static_cast<TStandInControl*>(pane->webControl()) : nullptr;
    }
    // Two stations in the list, the way a genre's list leaves them.
    void TwoStations() {
        std::vector<std::unique_ptr<TCustomServer>> rows;
        for (const char* address : {"10.0.0.1", "10.0.0.2"}) {
            // Each station gets port 8000, which is why the station queries below end in %3A8000.
            auto s = std::make_unique<TSCServer>(address, "8000");
            s->Name = QString("Station ") + address;
            rows.push_back(std::move(s));
        }
        form->Browser()->Model.Clear(); // no placeholder row
        form->Browser()->Model.AddRows(std::move(rows));
    }
};

TEST_F(MainWindowPanes, NoPaneBeforeItsTabShowsAndEachTabGetsItsPage) {
    EXPECT_TRUE(form->BrowserAvailable());
    EXPECT_TRUE(controls.Made.isEmpty()) << "no pane at start-up";
    EXPECT_FALSE(form->Info()) << "the station info is a page, not the rows window";
    EXPECT_FALSE(form->News()->isVisible()) << "the news window only fetches";
    // A new message of the day marks the news tab; its pane waits for the user.
    form->News()->OnBringToFront();
    EXPECT_TRUE(form->WebPanes()->MarkedNew(TWebTab::News));
    EXPECT_TRUE(controls.Made.isEmpty());
    for (const TWebTabPage& page : WebTabPages()) {
        const int at = Tab(page.Caption);
        ASSERT_GE(at, 0) << page.Caption;
        form->tabs->setCurrentIndex(at);
        ASSERT_TRUE(ControlOf(page.Tab)) << page.Caption;
        // Each pane's first load is the site address plus the page's path.
        EXPECT_EQ(ControlOf(page.Tab)->Loaded.value(0), QString("http://site/") + page.Path);
        EXPECT_TRUE(form->WebPanes()->Pane(page.Tab)->isVisible());
    }
    EXPECT_EQ(controls.Made.size(), 4);
    EXPECT_FALSE(form->WebPanes()->MarkedNew(TWebTab::News)) << "read now";
    form->tabs->setCurrentIndex(0);
    // Going back to a tab finds the pane it already has, and the search page is not reloaded on
    // entry.
    form->tabs->setCurrentIndex(Tab("Song And Artist Search"));
    EXPECT_EQ(controls.Made.size(), 4) << "one pane per tab";
    EXPECT_EQ(ControlOf(TWebTab::SongSearch)->Loaded.size(), 1) << "the search is not reloaded";
}

TEST_F(MainWindowPanes, AHiddenTabGetsItsPaneWhenShownAndClosingMakesNone) {
    form->hide();
    // Changing the tab while the form is hidden makes no pane; the pane comes later, through the
    // event loop, once the form is shown, so the test waits for it.
    form->tabs->setCurrentIndex(Tab("Forums")); // as a restored window does before it shows
    QTest::qWait(10);
    EXPECT_TRUE(controls.Made.isEmpty());
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ControlOf(TWebTab::Forums) != nullptr; }, 1000));
    // With no station launched, the forums page loads without a query.
    EXPECT_EQ(ControlOf(TWebTab::Forums)->Loaded, QStringList{"http://site/program/forums.asp"});
    form->tabs->setCurrentIndex(Tab("Sonavire News"));
    form->close();
    // Destroying the form after one more tab change leaves exactly the two panes made while it
    // lived.
    form.reset(); // the tabs taken apart: the next one becoming current makes no pane
    QTest::qWait(10);
    EXPECT_EQ(controls.Made.size(), 2);
}

TEST_F(MainWindowPanes, TheStationPagesFollowTheStation) {
    TwoStations();
    form->SelectRow(0);
    form->tabs->setCurrentIndex(Tab("Station Info"));
    TStandInControl* info = ControlOf(TWebTab::StationInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Loaded.last(), "http://site/program/serverinfo.asp?ip=10%2E0%2E0%2E1%3A8000");
    // Changing the selection loads the new station into the station info pane that is already
    // shown.
    form->SelectRow(1); // the shown page follows the selection
    EXPECT_EQ(info->Loaded.last(), "http://site/program/serverinfo.asp?ip=10%2E0%2E0%2E2%3A8000");

    // The forums page shows the launched station's board once, at the next entry.
    form->Settings()->Values.program_dir = dir.filePath("none");
    // The double click launches row 1, leaving that station's query waiting for the forums tab;
    // the program directory points to a path the test never creates.
    emit form->server_list->doubleClicked(form->Browser()->Model.index(1, 0));
    form->tabs->setCurrentIndex(Tab("Forums"));
    TStandInControl* forums = ControlOf(TWebTab::Forums);
    ASSERT_TRUE(forums);
    EXPECT_EQ(forums->Loaded,
              QStringList{"http://site/program/forums.asp?ip=10%2E0%2E0%2E2%3A8000"});
    // Leaving the forums tab and entering it again finds the query used up, so nothing reloads.
    form->tabs->setCurrentIndex(0);
    form->tabs->setCurrentIndex(Tab("Forums"));
    EXPECT_EQ(forums->Loaded.size(), 1);

    // Join Forums: the board of the selected station, in its tab.
    form->SelectRow(0);
    form->tabs->setCurrentIndex(0);
    // Join Forums switches to the tab and loads the selected station's board even though the pane
    // already exists.
    form->joinforums_act->trigger();
    EXPECT_EQ(form->tabs->currentIndex(), Tab("Forums"));
    EXPECT_EQ(forums->Loaded.last(), "http://site/program/forums.asp?ip=10%2E0%2E0%2E1%3A8000");

    // The refresh button of a station page shows the selected station again.
    form->tabs->setCurrentIndex(Tab("Station Info"));
    form->SelectRow(1);
    const qsizetype before = info->Loaded.size();
    // With a station selected, refresh loads that station's page as a new address rather than
    // asking the control to refresh.
    form->WebPanes()->Pane(TWebTab::StationInfo)->GoRefresh->click();
    EXPECT_EQ(info->Loaded.size(), before + 1);
    EXPECT_TRUE(info->Loaded.last().endsWith("?ip=10%2E0%2E0%2E2%3A8000"));
    form->server_list->clearSelection();
    // With nothing selected there is no station to load, so the control's own refresh is used.
    form->WebPanes()->Pane(TWebTab::StationInfo)->GoRefresh->click();
    EXPECT_EQ(info->Refreshes, 1) << "with no selection it reloads";
}

TEST_F(MainWindowPanes, ALinkInAPagePlaysTheStationAndShowInfoOpensItsPage) {
    form->Settings()->Values.program_dir = WriteStandInPlayer(dir.path());
    Tplayer_form player(form->Settings());
    form->Attach(nullptr, nullptr, &player);
    form->tabs->setCurrentIndex(Tab("Song And Artist Search"));
    TStandInControl* search = ControlOf(TWebTab::SongSearch);
    ASSERT_TRUE(search);
    // A play link on the page, as the service writes it.
    search->Navigate("sonavire:%60fieldcount%604%60type%60action%60ip%60hostname%600%60play%60"
                     "10.0.0.7%3A8123%60Linked%20FM%60");
    // The pane cancels the link, so the search page's history keeps only its first page.
    EXPECT_EQ(search->Loaded.size(), 1) << "the link is not loaded as a page";
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.StationLine() == "Linked FM"; }, 2000));
    // Stopping the player leaves nothing running when the test ends.
    player.stop_butt->click();

    form->tabs->setCurrentIndex(0);
    // The address carries no port here, and the page query below shows port 8000 in its place.
    form->HandleMacro(
        "sonavire:`fieldcount`4`type`action`ip`hostname`0`showinfo`10.0.0.9`Info FM`");
    QTest::qWait(20);
    EXPECT_EQ(form->tabs->currentIndex(), Tab("Station Info"));
    ASSERT_TRUE(ControlOf(TWebTab::StationInfo));
    EXPECT_EQ(ControlOf(TWebTab::StationInfo)->Loaded,
              QStringList{"http://site/program/serverinfo.asp?ip=10%2E0%2E0%2E9%3A8000"});
}

TEST_F(MainWindowPanes, ARightClickOpensThePaneMenuUnlessTurnedOff) {
    form->tabs->setCurrentIndex(Tab("Sonavire News"));
    TStandInControl* news = ControlOf(TWebTab::News);
    ASSERT_TRUE(news);
    TWebPanes& panes = *form->WebPanes();
    // A right click opens the shared pane menu through the event loop, so the test waits for it to
    // show.
    news->OnRightClick(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panes.Menu->isVisible(); }, 1000));
    const QList<QAction*> items = panes.Menu->actions();
    // The three items are back, forward and refresh, in that order; back and forward follow the
    // control's command state, which starts off.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "&Back");
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    items[2]->trigger();
    EXPECT_EQ(news->Refreshes, 1);
    panes.Menu->hide();
    news->OnCommandStateChange(TWebControl::TCommand::Back, true);
    // The item's enabled state is read again when the menu opens, so back is now enabled.
    news->OnRightClick(QPoint(100, 100));
    EXPECT_TRUE(items[0]->isEnabled());
    items[0]->trigger();
    EXPECT_EQ(news->Backs, 1);
    panes.Menu->hide();
    // The menu remembers the pane that was right-clicked, which is where its items are sent.
    EXPECT_EQ(panes.MenuPane(), form->WebPanes()->Pane(TWebTab::News));

    // With the setting switched by the console command, a right click goes to the control's own
    // menu and the pane menu stays hidden.
    form->ConsoleCommand({"toggle", "RightClick"});
    news->OnRightClick(QPoint(100, 100));
    EXPECT_EQ(news->OwnMenus, 1);
    EXPECT_FALSE(panes.Menu->isVisible());
}

} // namespace
