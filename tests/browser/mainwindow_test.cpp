// The main window under the offscreen platform: columns, the placeholder row, and a genre
// update against the real directory service with demo stations.

#include "alerts/songalerts.h"
#include "alerts/ui/informuser_main.h"
#include "alerts/ui/whatsplaying_main.h"
#include "browser/stationbrowser.h"
#include "browser/ui/bannerarea.h"
#include "browser/ui/finddialog.h"
#include "browser/ui/stationdelegate.h"
#include "core/error.h"
#include "directory/customserver.h"
#include "platform/registry.h"
#include "player/ui/player_main.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"

#include "directory/ui/info_main.h"
#include "peers/serviceprocess.h"
#include "peers/standinplayer.h"
#include "service/ui/motd_main.h"
#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <map>

#include <cmath>
#include <gtest/gtest.h>

// Takes the addresses the program gives the desktop to open, in place of a web browser.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    TUrlCatcher() {
        QDesktopServices::setUrlHandler("http", this, "Open");
        QDesktopServices::setUrlHandler("https", this, "Open");
    }
    ~TUrlCatcher() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl& url) { Opened << url; }
};

namespace {

class MainWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList boxes;
    std::unique_ptr<TAppContext> app;
    std::unique_ptr<Tqzmp3_form> Make() {
        app = std::make_unique<TAppContext>(dir.filePath("registry.ini"), dir.path());
        auto form = std::make_unique<Tqzmp3_form>(
            *app, Tqzmp3_form::TOptions{
                      [this](const QString& text, const QString&, TPromptKind, TPromptButtons) {
                          boxes << text;
                          return true;
                      },
                      QtRuntimeProbe(), false});
        form->FormCreate();
        return form;
    }
    QString StandInPlayer() { return WriteStandInPlayer(dir.path()); }
    void Write(const QString& key, const QString& name, const QString& value) {
        TRegistry reg(dir.filePath("registry.ini"));
        reg.WriteString(key, name, value);
    }
};

TEST_F(MainWindow, TheBannerComesFromTheServiceSoonAfterTheFirstShow) {
    TServiceProcess service(dir.filePath("s.db"), 0);
    ASSERT_TRUE(service.Ready);
    const QString site = QString("http://127.0.0.1:%1/").arg(service.Port);
    Write(RegKeys::Product, "bannertext", site + "banners/SITE=sonavire/");
    Write(RegKeys::Product, "bannerurl", site + "bannerclick/SITE=sonavire/");
    auto form = Make();
    auto* area = form->findChild<TBannerArea*>();
    ASSERT_TRUE(area);
    EXPECT_FALSE(area->isVisible()) << "hidden until a banner has loaded";
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->isVisible(); }, 20000));
    EXPECT_TRUE(area->Animated()) << "our banner is an animated GIF";
    EXPECT_EQ(area->size(), QSize(468, 57));
    EXPECT_LE(area->width(), TBannerArea::AreaWidth);
}

TEST_F(MainWindow, StartsWithThePlaceholderRowAndTheDefaultGenres) {
    auto form = Make();
    EXPECT_EQ(form->Browser()->Model.rowCount(), 1);
    EXPECT_EQ(form->Browser()->Model.Caption(0), "Select a genre or click refresh to start");
    EXPECT_EQ(form->genre_list->count(), 33);
    EXPECT_EQ(form->genre_list->item(0)->text(), "(ALL SERVERS)");
    EXPECT_EQ(form->genre_list->currentRow(), 0);
    EXPECT_FALSE(form->launch_act->isEnabled());
    EXPECT_EQ(form->minimumSize(), QSize(500, 230));
}

// WCAG contrast of two colours (1 to 21).
double Contrast(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// The contrast of drawn text: the most common colour is the background, the pixel farthest
// from it is the text's own colour (anti-aliased edges lie in between).
double TextContrast(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > most)
            most = n, background = rgb;
    double best = 1;
    for (const auto& [rgb, n] : counts)
        best = std::max(best, Contrast(QColor(background), QColor(rgb)));
    return best;
}

TEST_F(MainWindow, EveryTextIsReadableAndDisabledButtonsLookDisabled) {
    auto form = Make();
    form->resize(900, 640);
    form->show();
    QApplication::processEvents();
    QTabBar* bar = form->tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        form->tabs->setCurrentIndex(i);
        QApplication::processEvents();
        const QImage tab = bar->grab(bar->tabRect(i).adjusted(4, 4, -4, -4)).toImage();
        EXPECT_GE(TextContrast(tab), 4.5) << "tab " << bar->tabText(i).toStdString();
        if (auto* label = qobject_cast<QLabel*>(form->tabs->widget(i))) {
            EXPECT_GE(TextContrast(label->grab().toImage()), 4.5)
                << "page " << label->text().toStdString();
        }
    }
    EXPECT_GE(TextContrast(form->status_text->grab().toImage()), 4.5);

    // Launch is disabled with no station, Connect... is not: their captions must differ.
    QToolButton *launch = nullptr, *connect = nullptr;
    for (QToolButton* b : form->findChildren<QToolButton*>()) {
        if (b->defaultAction() == form->launch_act)
            launch = b;
        if (b->text() == "Connect...")
            connect = b;
    }
    ASSERT_TRUE(launch && connect);
    ASSERT_FALSE(launch->isEnabled());
    // Inside the frame: only the caption is drawn there.
    const auto caption = [](QWidget* b) {
        return TextContrast(b->grab(b->rect().adjusted(4, 4, -4, -4)).toImage());
    };
    const double disabled = caption(launch), enabled = caption(connect);
    EXPECT_LT(disabled, enabled * 0.7) << disabled << " vs " << enabled;
    EXPECT_GE(disabled, 3.0); // greyed, still legible
}

TEST(StationDrawing, ANameTooLongForItsColumnEndsInAnEllipsis) {
    // Drawn into a narrow name column, a long name must look exactly like the name cut by
    // Qt's elision: the caption's start, then "…", and nothing past the column.
    const auto draw = [](const QString& name, const QString& song) {
        TStationListModel model;
        TStationInfo info;
        info.Address = "10.0.0.1";
        info.Port = info.QueryPort = "8000";
        info.Name = name;
        info.SongTitle = song;
        info.Genre = "Rock";
        model.AddRow(std::make_unique<TSCServer>(info));
        TStationDelegate delegate(model);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 150, 32);
        option.font = QApplication::font();
        option.palette = QApplication::palette();
        QImage image(150, 32, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        delegate.paint(&p, option, model.index(0, 0));
        return image;
    };
    const QString longName = "Wonderful Wide Wandering Waves of Wireless Radio Forever";
    const QFontMetrics fm(QApplication::font());
    const QString cut = fm.elidedText(longName, Qt::ElideRight, 150 - 3);
    ASSERT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_EQ(draw(longName, "").copy(0, 0, 150, 16), draw(cut, "").copy(0, 0, 150, 16));
    // A name that fits is drawn whole.
    EXPECT_NE(draw("Short", "").copy(0, 0, 150, 16), draw(cut, "").copy(0, 0, 150, 16));
}

TEST(StationDrawing, PingIconsSpeedBarsAndTheRamp) {
    struct {
        const char* ping;
        int icon;
    } icons[] = {{"0", 1}, {"250", 1}, {"251", 2}, {"500", 2}, {"501", 3}, {"9999", 3}, {"x", 3}};
    for (auto c : icons)
        EXPECT_EQ(PingIconFor(c.ping), c.icon) << c.ping;
    EXPECT_EQ(SpeedBarWidth(56, 0), 1); // a ping of 9999: a one-pixel bar
    EXPECT_EQ(SpeedBarWidth(56, 63), 55);
    EXPECT_EQ(SpeedBarWidth(64, 33), 33);
    EXPECT_EQ(SpeedBarWidth(8, 4), 1);  // 0.5 rounds to 0 (even), and the bar is at least 1
    EXPECT_EQ(SpeedBarWidth(24, 4), 2); // 1.5 rounds to 2
    EXPECT_EQ(SpeedBarWidth(40, 4), 2); // 2.5 rounds to 2
    EXPECT_EQ(SpeedRampColour(0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(SpeedRampColour(4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(SpeedRampColour(16) & 0xFFFFFF, 0xFF7B00u);
    EXPECT_EQ(SpeedRampColour(30) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(SpeedRampColour(48) & 0xFFFFFF, 0x73FF00u);
    EXPECT_EQ(SpeedRampColour(63) & 0xFFFFFF, 0x00FF00u);
}

// The news page shows the service's message of the day once the window is shown, and comes to
// the front for a message not seen before.
TEST_F(MainWindow, TheNewsPageShowsTheMessageOfTheDay) {
    QFile news(dir.filePath("news.txt"));
    ASSERT_TRUE(news.open(QIODevice::WriteOnly));
    news.write("MOTD\r\nFresh news from the directory\r\n");
    news.close();
    TServiceProcess service(dir.filePath("s.db"), 0, {"--motd", news.fileName()});
    ASSERT_TRUE(service.Ready);
    Write(RegKeys::Product, "motdurl",
          QString("http://127.0.0.1:%1/motd/motd.asp?cmd=").arg(service.Port));
    auto form = Make();
    ASSERT_TRUE(form->News());
    form->tabs->setCurrentIndex(0);
    form->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->News()->motd_text->toPlainText().contains("Fresh news"); }, 10000));
    EXPECT_EQ(form->tabs->currentWidget(), form->News());
    EXPECT_EQ(form->tabs->tabText(form->tabs->indexOf(form->News())), "Sonavire News");
    EXPECT_TRUE(boxes.filter("new version").isEmpty());
}

TEST_F(MainWindow, LinkButtonsConnectStationsOrDoNothing) {
    Write(RegKeys::Product, "lb1url", "shttp://127.0.0.1:8801");
    auto form = Make();
    form->Settings()->Values.program_dir = StandInPlayer();
    Tplayer_form player(form->Settings());
    form->Attach(nullptr, nullptr, &player);
    QToolButton* lb1 = nullptr;
    for (QToolButton* b : form->findChildren<QToolButton*>())
        if (b->text() == "Top Stations")
            lb1 = b;
    ASSERT_TRUE(lb1);
    EXPECT_TRUE(lb1->toolTip().endsWith("\r\nshttp://127.0.0.1:8801"));
    lb1->click();
    EXPECT_TRUE(player.Active());
    EXPECT_EQ(player.Kind(), Tplayer_form::pkWinAmp);
    player.StopPlayer();
    lb1->setToolTip("no line feed here");
    lb1->click(); // nothing happens
    EXPECT_FALSE(player.Active());
}

TEST_F(MainWindow, MaximiseTwiceRestoresTheEarlierBounds) {
    auto form = Make();
    form->show();
    form->setGeometry(40, 50, 700, 500);
    const QRect before = form->geometry();
    form->MaximizeButtonClick();
    EXPECT_TRUE(form->Maximized());
    EXPECT_EQ(form->geometry().size(),
              form->screen()->availableGeometry().size().boundedTo(QSize(1600, 1200)));
    form->MaximizeButtonClick();
    EXPECT_FALSE(form->Maximized());
    EXPECT_EQ(form->geometry(), before);
}

TEST_F(MainWindow, FavouritesAndGenresAreWrittenOnExitEvenWithoutChanges) {
    ASSERT_FALSE(QFile::exists(dir.filePath("tavloxfavors.txt")));
    {
        auto form = Make();
        EXPECT_TRUE(form->Browser()->Favorites.IsEmpty());
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("tavloxfavors.txt")));
    QFile genres(dir.filePath("SonavireGenres.txt"));
    ASSERT_TRUE(genres.open(QIODevice::ReadOnly));
    const QByteArray text = genres.readAll();
    EXPECT_TRUE(text.startsWith("Alt\r\n"));
    EXPECT_FALSE(text.contains("(All Servers)"));
}

TEST_F(MainWindow, BasicAndAdvancedColumns) {
    auto form = Make();
    form->show();
    QHeaderView* header = form->server_list->horizontalHeader();
    auto caption = [&](int i) {
        return form->Browser()->Model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    EXPECT_EQ(caption(1), "Speed");
    EXPECT_EQ(caption(3), "Quality");
    EXPECT_EQ(header->sectionSize(4), 0);
    EXPECT_EQ(header->sectionSize(5), 0);
    form->Settings()->Values.interfacestyle = 1;
    form->SetupColumns();
    EXPECT_EQ(caption(1), "Ping");
    EXPECT_EQ(caption(3), "Bit Rate");
    EXPECT_EQ(caption(5), "Uptime");
    EXPECT_GE(header->sectionSize(5), 60); // at least 60, filling the rest
    EXPECT_EQ(header->sectionSize(4), 0);  // Avg Time keeps its width
    form->Settings()->Values.interfacestyle = 0;
    form->SetupColumns();
    form->Settings()->Values.interfacestyle = 1;
    form->SetupColumns();
    EXPECT_GE(header->sectionSize(5), 60);
    EXPECT_EQ(header->sectionSize(4), 0);
}

TEST_F(MainWindow, AGenreFromTheRealServiceArrivesWithPingsAndTheListenerTotal) {
    TServiceProcess service(dir.filePath("s.db"), 4);
    ASSERT_TRUE(service.Ready);
    Write(RegKeys::Product, "directoryurl", service.DirectoryURL());
    auto form = Make();
    form->show();
    const int alt = form->Browser()->Genres.Names().indexOf("Alt");
    QTest::mouseClick(form->genre_list->viewport(), Qt::LeftButton, {},
                      form->genre_list->visualItemRect(form->genre_list->item(alt)).center());
    ASSERT_TRUE(form->Browser()->Refreshing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Browser()->Refreshing(); }, 15000));
    TStationListModel& model = form->Browser()->Model;
    ASSERT_EQ(model.rowCount(), 3); // Alt Central, Alt Underground, Sonavire Demo 1
    for (int row = 0; row < model.rowCount(); ++row) {
        ASSERT_TRUE(model.Station(row));
        EXPECT_LT(model.Station(row)->Ping, 9999) << model.Caption(row).toStdString();
    }
    EXPECT_EQ(form->listeners_text->text(), "0 listeners on 3 servers");
    EXPECT_FALSE(form->refresh_butt->isChecked());
    EXPECT_TRUE(form->find_act->isEnabled()); // stations to search, no selection needed

    // Selecting a row enables the actions and shows the home page link.
    form->SelectRow(0);
    {
        // Without web panes, the board and the search open in the web browser, on pages the
        // service serves.
        TUrlCatcher browser;
        form->joinforums_act->trigger();
        auto* search = qobject_cast<QLabel*>(form->tabs->widget(1));
        ASSERT_TRUE(search);
        emit search->linkActivated("search");
        ASSERT_EQ(browser.Opened.size(), 2);
        EXPECT_TRUE(browser.Opened[0].toString().contains("/program/forums.asp?ip="));
        EXPECT_TRUE(browser.Opened[1].toString().endsWith("/program/titlesearch.asp"));
        for (QUrl url : browser.Opened) {
            url.setPort(service.Port); // the program's site setting names the default port
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, service.Port);
            ASSERT_TRUE(s.waitForConnected(3000));
            s.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                    " HTTP/1.0\r\n\r\n");
            QByteArray answer;
            while (s.waitForReadyRead(3000))
                answer += s.readAll();
            EXPECT_TRUE(answer.startsWith("HTTP/1.0 200")) << url.toString().toStdString();
        }
    }
    EXPECT_TRUE(form->launch_act->isEnabled());
    EXPECT_TRUE(form->homepage_label->toolTip().startsWith("Server Home Page\r\n"));
    // The station info page shows the selected station's rows, and the next one's after.
    ASSERT_TRUE(form->Info());
    const auto infoRow = [&](int i) {
        const QTreeWidgetItem* item = form->Info()->RuleList->topLevelItem(i);
        return item ? item->text(0) + "=" + item->text(1) : QString();
    };
    EXPECT_EQ(infoRow(3), "Server Name=" + model.Caption(0));
    EXPECT_EQ(infoRow(0), "Server URL=" + model.Station(0)->HomeURL);
    form->SelectRow(1);
    EXPECT_EQ(infoRow(3), "Server Name=" + model.Caption(1));
    EXPECT_EQ(form->Info()->RuleList->topLevelItemCount(), int(model.Station(1)->Rules.size()));
    // Find: a fresh dialog searches down from the first row; the end says "No more found".
    form->find_act->trigger();
    TFindDialog* find = form->FindDialog();
    ASSERT_TRUE(find && find->isVisible());
    EXPECT_TRUE(find->down_butt->isChecked());
    find->find_edit->setText("DEMO");
    int demoRow = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.Caption(r) == "Sonavire Demo 1")
            demoRow = r;
    ASSERT_GE(demoRow, 0);
    find->OnFindNext("DEMO", true);
    EXPECT_EQ(form->SelectedRows(), QList<int>{demoRow});
    find->OnFindNext("DEMO", true);
    EXPECT_EQ(boxes.last(), "No more found");
    EXPECT_FALSE(find->isVisible());
    // With no row selected, Find still works from the top.
    form->server_list->clearSelection();
    EXPECT_TRUE(form->find_act->isEnabled());
    // ...and the home page link does not keep showing the station no longer selected.
    EXPECT_TRUE(form->homepage_label->text().isEmpty());
    form->find_act->trigger();
    find->OnFindNext("demo", true);
    EXPECT_EQ(form->SelectedRows(), QList<int>{demoRow});
    // A refresh empties the list: no station is selected, no home page is shown.
    EXPECT_FALSE(form->homepage_label->text().isEmpty());
    form->refresh_butt->click();
    EXPECT_TRUE(form->homepage_label->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Browser()->Refreshing(); }, 15000));

    if (qEnvironmentVariableIsSet("SONAVIRE_SHOT")) {
        QTest::qWait(500); // button images arrive from the service
        form->grab().save(qEnvironmentVariable("SONAVIRE_SHOT"));
    }
}

TEST_F(MainWindow, ADirectoryThatCannotBeReachedIsToldWithRetry) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(closed.serverPort());
    closed.close();
    Write(RegKeys::Product, "directoryurl", "http://127.0.0.1:" + port + "/?compress=1");
    auto form = Make();
    form->show();
    EXPECT_FALSE(form->retry_butt->isVisible());
    form->refresh_butt->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Browser()->Refreshing(); }, 10000));
    const QString failure =
        "Could not reach the station directory at 127.0.0.1:" + port + ": connection refused";
    EXPECT_EQ(form->status_text->text(), failure);
    EXPECT_EQ(form->Browser()->Model.Caption(0), failure + ".");
    EXPECT_TRUE(form->retry_butt->isVisible());
    // The sentence gets the whole row, and the status line room for all of it.
    EXPECT_EQ(form->server_list->columnSpan(0, 0), form->Browser()->Model.columnCount());
    EXPECT_GE(form->status_text->width(), form->status_text->sizeHint().width());

    // Retry asks again; once the directory answers, the button goes.
    TServiceProcess service(dir.filePath("s.db"), 2);
    ASSERT_TRUE(service.Ready);
    form->Settings()->WriteSetting("directoryurl", service.DirectoryURL());
    form->retry_butt->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Browser()->Refreshing(); }, 15000));
    EXPECT_FALSE(form->retry_butt->isVisible());
    EXPECT_GT(form->Browser()->Model.rowCount(), 1);
    EXPECT_EQ(form->server_list->columnSpan(0, 0), 1);
}

TEST_F(MainWindow, TheHighlightedGenreIsTheOneRefreshed) {
    auto form = Make();
    form->show();
    form->Settings()->RememberSetting("autorefresh", "0"); // moving only selects
    form->genre_list->setFocus();
    form->genre_list->setCurrentRow(2);
    QTest::keyClick(form->genre_list, Qt::Key_Down);
    EXPECT_EQ(form->genre_list->currentRow(), 3);
    EXPECT_EQ(form->Browser()->GenreIndex(), 3);
    // Delete removes the highlighted entry, and the highlight stays on the index refreshed.
    const QString third = form->Browser()->Genres.Name(3);
    for (QToolButton* b : form->findChildren<QToolButton*>())
        if (b->text() == "-")
            b->click();
    EXPECT_FALSE(form->Browser()->Genres.Names().contains(third));
    EXPECT_EQ(form->genre_list->currentRow(), form->Browser()->GenreIndex());
}

TEST_F(MainWindow, TheTrayIconGoesWhileTheBarIsOnTheScreenEdge) {
    Write(RegKeys::Config, "use_taskbar_Checked", "True");
    auto form = Make();
    Tplayer_form player(form->Settings());
    form->Attach(nullptr, nullptr, &player);
    form->show();
    auto* tray = form->findChild<QSystemTrayIcon*>();
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->isVisible());
    player.dock_butt->click(); // to the screen edge: the bar stands for the program
    EXPECT_FALSE(tray->isVisible());
    EXPECT_FALSE(form->isVisible());
    player.dock_butt->click(); // back
    EXPECT_TRUE(tray->isVisible());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindow, LaunchLinksRunFromTheMessageLoop) {
    auto form = Make();
    form->Settings()->Values.program_dir = StandInPlayer();
    Tplayer_form player(form->Settings());
    form->Attach(nullptr, nullptr, &player);
    const QString link =
        "sonavire:`fieldcount`4`type`action`ip`hostname`0`play`10.0.0.7:8123`Linked FM`";
    form->HandleMacro("  " + link); // the prefix past the second character: ignored
    form->HandleMacro(link);
    EXPECT_EQ(player.StationLine(), ""); // not yet: it runs from the loop
    QTest::qWait(20);
    EXPECT_EQ(player.StationLine(), "Linked FM");
    EXPECT_EQ(form->StationInfoQuery(), "?ip=10%2E0%2E0%2E7%3A8123");
    EXPECT_EQ(form->status_text->text(), "Playing Linked FM");
    player.stop_butt->click();
    EXPECT_EQ(form->status_text->text(), "Stopped");

    form->HandleMacro(
        "sonavire:`fieldcount`4`type`action`ip`hostname`0`add`http://10.0.0.8:8000/live`Saved FM`");
    QTest::qWait(20);
    EXPECT_TRUE(form->Browser()->Favorites.Contains("10.0.0.8:8000/live"));
    EXPECT_EQ(boxes.last(),
              "The following station has been added to your favorites menu.\r\nSaved FM");

    form->HandleMacro(
        "sonavire:`fieldcount`4`type`action`ip`hostname`0`showinfo`10.0.0.9`Info FM`");
    QTest::qWait(20);
    EXPECT_EQ(form->tabs->tabText(form->tabs->currentIndex()), "Station Info");
    EXPECT_EQ(form->StationInfoQuery(), "?ip=10%2E0%2E0%2E9%3A8000");

    const QStringList favouritesBefore = form->Browser()->Favorites.Keys();
    const int boxesBefore = int(boxes.size());
    form->HandleMacro("sonavire:`fieldcount`4`type`action`ip`hostname`0`delete`10.0.0.3`Other FM`");
    QTest::qWait(20); // an unknown action does nothing
    EXPECT_EQ(form->Browser()->Favorites.Keys(), favouritesBefore);
    EXPECT_EQ(boxes.size(), boxesBefore);

    form->ConsoleCommand({"toggle", "news"});
    int news = -1;
    for (int i = 0; i < form->tabs->count(); ++i)
        if (form->tabs->tabText(i) == "Sonavire News")
            news = i;
    EXPECT_FALSE(form->tabs->isTabVisible(news));
    form->ConsoleCommand({"toggle", "News"});
    EXPECT_TRUE(form->tabs->isTabVisible(news));
    EXPECT_THROW(form->ConsoleCommand({"top", "Player", "high"}), EError);
}

// Links come from any web page: a station that is not a network address is refused and said,
// and no player is started; the percent-encoded form a browser hands over plays.
TEST_F(MainWindow, LaunchLinksPlayNetworkAddressesOnly) {
    auto form = Make();
    form->Settings()->Values.program_dir = StandInPlayer();
    Tplayer_form player(form->Settings());
    form->Attach(nullptr, nullptr, &player);
    const auto link = [](const QString& type, const QString& ip) {
        return "sonavire:`fieldcount`4`type`action`ip`hostname`" + type + "`play`" + ip +
               "`Bad FM`";
    };
    struct {
        const char* type;
        const char* ip;
    } const refused[] = {
        {"2", "file:///etc/passwd"},
        {"3", "data:audio/mp3;base64,AAAA"},
        {"0", "av://lavfi:sine"},
        {"3", "lavfi://sine"},
        {"0", "/etc/passwd"},
        {"0", "--script=/tmp/x.lua"},
        {"0", "host\nFile2=file:///etc/passwd"},
        {"1", "ftp://10.0.0.1/x"},
        {"0", "10.0.0.1:0"},
        {"0", "10.0.0.1:70000"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.ip);
        form->HandleMacro(link(r.type, r.ip));
        QTest::qWait(20);
        EXPECT_TRUE(form->status_text->text().startsWith("Link not played: "))
            << form->status_text->text().toStdString();
        EXPECT_EQ(player.StationLine(), "");
        player.stop_butt->click();
    }
    // A station that reaches the player's path by another way is refused there too.
    TStationInfo dropped;
    dropped.Address = "-oops";
    dropped.Port = "8000";
    form->Browser()->OnLaunch(dropped);
    EXPECT_TRUE(form->status_text->text().startsWith("Not played: -oops"));
    EXPECT_EQ(player.StationLine(), "");

    // The form a web browser hands over (the service's own "Play this station" link).
    form->HandleMacro("sonavire:%60fieldcount%604%60type%60action%60ip%60hostname%600%60play%60"
                      "10.0.0.7%3A8123%60Encoded%20FM%60");
    QTest::qWait(20);
    EXPECT_EQ(player.StationLine(), "Encoded FM");
    // The media player's schemes are taken for its kinds.
    form->HandleMacro(link("3", "rtsp://10.0.0.9:554/live"));
    QTest::qWait(20);
    EXPECT_FALSE(form->status_text->text().startsWith("Link not played"))
        << form->status_text->text().toStdString();
    player.stop_butt->click();
}

TEST_F(MainWindow, SongAnnouncementsFillWhatsPlayingRaiseAlertsAndPlay) {
    TServiceProcess service(dir.filePath("s.db"), 4);
    ASSERT_TRUE(service.Ready);
    Write(RegKeys::Product, "directoryurl", service.DirectoryURL());
    auto form = Make();
    form->Settings()->Values.program_dir = StandInPlayer();
    Tplayer_form player(form->Settings());
    form->Attach(nullptr, nullptr, &player);
    form->show();
    TSongAlerts& alerts = *app->Alerts();
    alerts.List.SetEntries({"abba", "queen"});

    // The stations of "Alt" are shown; a line of that genre updates the station's row.
    form->Browser()->SelectGenre(form->Browser()->Genres.Names().indexOf("Alt"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Browser()->Refreshing(); }, 15000));
    TStationListModel& model = form->Browser()->Model;
    int demo = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.Caption(r) == "Sonavire Demo 1")
            demo = r;
    ASSERT_GE(demo, 0);
    const QString server = model.Station(demo)->Address + ":" + model.Station(demo)->Port;
    const auto line = [](const QString& genre, const QString& server, const QString& song,
                         const QString& bitrate) {
        return QString("\\genre\\%1\\server\\%2\\song\\%3\\title\\Sonavire Demo "
                       "1\\bitrate\\%4\\")
            .arg(genre, server, song, bitrate);
    };
    alerts.NewSong(line("indie alt", server, "Dancing Queen (ABBA)", "32"));
    EXPECT_EQ(model.Station(demo)->SongTitle, "Dancing Queen (ABBA)");
    alerts.NewSong(line("Alt", server, "Another Song", "32")); // "alt" is not in "Alt"
    EXPECT_EQ(model.Station(demo)->SongTitle, "Dancing Queen (ABBA)");

    // Both lines are rows (the newest first); the first raised one popup.
    TWhatsPlayingPane* pane = form->WhatsPlaying();
    ASSERT_TRUE(pane);
    EXPECT_EQ(form->tabs->tabText(form->tabs->indexOf(pane)), "What's Playing Now");
    ASSERT_EQ(alerts.Model.rowCount(), 1); // one row per station
    EXPECT_EQ(alerts.Model.Row(0).Song, "Another Song");
    ASSERT_EQ(form->AlertPopups().size(), 1);
    TInformUser* popup = form->AlertPopups().first();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->Request->text().contains("abba"));

    // Listen plays the station as a double click would, from the message loop.
    popup->Listen->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.StationLine() == "Sonavire Demo 1"; }, 2000));
    EXPECT_EQ(form->status_text->text(), "Playing Sonavire Demo 1");
    player.stop_butt->click();

    // A double click on a What's Playing row does the same.
    form->tabs->setCurrentWidget(pane);
    pane->NewSongBox->setCurrentIndex(alerts.Model.index(0, 0));
    emit pane->NewSongBox->doubleClicked(alerts.Model.index(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.StationLine() == "Sonavire Demo 1"; }, 2000));
    player.stop_butt->click();
    // The columns take their shares of the list's width; the server column is hidden; the
    // started text fits.
    const int inner = pane->NewSongBox->viewport()->width();
    EXPECT_NEAR(pane->NewSongBox->columnWidth(0), inner * 0.35, 1);
    EXPECT_GE(pane->NewSongBox->columnWidth(TWhatsPlayingModel::StartedColumn),
              pane->NewSongBox->fontMetrics().horizontalAdvance("started ~ 59:59 ago."));
    EXPECT_EQ(pane->NewSongBox->columnWidth(TWhatsPlayingModel::ServerColumn), 0);

    // A flood of hits: at most five popups stand open.
    for (int i = 0; i < 50; ++i)
        alerts.NewSong(line("rock", QString("10.0.0.%1:80").arg(i), "Killer Queen", "32"));
    EXPECT_EQ(form->AlertPopups().size(), Tqzmp3_form::MaxAlertPopups);
    EXPECT_EQ(alerts.Model.rowCount(), 51);
    if (qEnvironmentVariableIsSet("SONAVIRE_SHOT")) {
        QTest::qWait(200);
        form->grab().save(qEnvironmentVariable("SONAVIRE_SHOT"));
        popup->grab().save(qEnvironmentVariable("SONAVIRE_SHOT") + ".popup.png");
    }
    for (TInformUser* p : form->AlertPopups())
        p->close();
}

TEST_F(MainWindow, PopupsAndLaterLinesDoNothingOnceTheWindowHasGone) {
    auto form = Make();
    TSongAlerts& alerts = *app->Alerts();
    alerts.List.SetEntries({"queen"});
    alerts.NewSong("\\server\\h:1\\song\\Killer Queen\\title\\T\\bitrate\\32\\");
    ASSERT_EQ(form->AlertPopups().size(), 1);
    QPointer<TInformUser> popup = form->AlertPopups().first();
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    alerts.NewSong("\\server\\h:2\\song\\Killer Queen\\title\\T\\bitrate\\32\\");
    EXPECT_EQ(alerts.Model.rowCount(), 2); // the list goes on; no window is called
}

} // namespace

#include "mainwindow_test.moc"
